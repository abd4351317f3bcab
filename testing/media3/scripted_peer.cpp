/*
 * Plays the native side of the player channels from tables that the test fills. Each call enters
 * onCall, which records it, turns away unknown or refused methods, checks the argument, and then
 * fails, holds or answers it. Events travel the other way, through the sink received when the
 * other side starts to listen. Since deliveries are queued, a test runs settleChannels before it
 * looks at the results.
 */
#include "testing/media3/scripted_peer.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QVariantMap>

namespace testing_support {

using oskelu::engine::EventSink;
using oskelu::engine::MethodCall;
using oskelu::engine::MethodReply;
using oskelu::engine::MethodResult;
using oskelu::engine::StreamHandler;

namespace {

const QString kChannel = QStringLiteral("oskelu/media3");
const QString kEvents = QStringLiteral("oskelu/media3/events");

bool isText(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }
// Compares the stored type and does not ask QVariant to convert, so a double or the text "5" is no
// integer here.
bool isInteger(const QVariant& v) {
  const int id = v.metaType().id();
  return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong;
}
bool isOneOf(const QVariant& v, std::initializer_list<const char*> values) {
  if (!isText(v)) return false;
  for (const char* s : values)
    if (v.toString() == QLatin1String(s)) return true;
  return false;
}

// The shapes an argument can take. None means an invalid QVariant; ResizeMode, Profile and Medium
// are closed lists of words.
enum class Arg { None, Text, Integer, TrackAddress, ResizeMode, Profile, Medium };

// Returns a reference to one static table, so an iterator from one call can be compared with
// cend() from another, as onCall does.
const QHash<QString, Arg>& knownMethods() {
  static const QHash<QString, Arg> methods{
      {"setUrl", Arg::Text},          {"play", Arg::None},
      {"pause", Arg::None},           {"stop", Arg::None},
      {"retry", Arg::None},           {"seekTo", Arg::Integer},
      {"position", Arg::None},        {"duration", Arg::None},
      {"getTracks", Arg::None},       {"setTrack", Arg::TrackAddress},
      {"disableTextTrack", Arg::None}, {"setResizeMode", Arg::ResizeMode},
      {"setBufferProfile", Arg::Profile}, {"setBufferProfileLazy", Arg::Medium},
      {"preload", Arg::Text},         {"cancelPreload", Arg::None},
      {"recordStart", Arg::Text},     {"recordStop", Arg::None},
  };
  return methods;
}

bool argumentFits(Arg kind, const QVariant& v) {
  switch (kind) {
    // An empty string is still a valid QVariant and so counts as an argument.
    case Arg::None: return !v.isValid();
    case Arg::Text: return isText(v);
    case Arg::Integer: return isInteger(v);
    case Arg::TrackAddress: {
      if (v.metaType().id() != QMetaType::QVariantMap) return false;
      const QVariantMap m = v.toMap();
      // A missing key yields an invalid QVariant, which isInteger rejects, and the size check
      // rules out extra keys: {"group": 0, "track": 1} passes, a third entry does not.
      return m.size() == 2 && isInteger(m.value("group")) && isInteger(m.value("track"));
    }
    case Arg::ResizeMode: return isOneOf(v, {"fit", "fill", "zoom", "ratio_16_9", "ratio_4_3"});
    case Arg::Profile: return isOneOf(v, {"high", "medium"});
    case Arg::Medium: return isOneOf(v, {"medium"});
  }
  return false;
}

}  // namespace

ScriptedMedia3Peer::ScriptedMedia3Peer(oskelu::engine::Messenger& messenger, bool serveEvents)
    : messenger_(messenger) {
  messenger_.setMethodHandler(kChannel, [this](const MethodCall& c, MethodReply r) { onCall(c, r); });
  if (serveEvents) {
    messenger_.setStreamHandler(
        kEvents, StreamHandler{[this](const QVariant& args, EventSink sink) {
                                 // Arguments are only noted as an error; the listener still gets
                                 // its stream.
                                 if (args.isValid()) protocolErrors_ << QStringLiteral("events listened with arguments");
                                 sink_ = sink;
                                 return MethodResult::success();
                               },
                               [this](const QVariant&) { sink_ = EventSink(); }});
  }
}

// Both handlers capture this, so they must go before the peer does. The messenger has to outlive
// the peer.
ScriptedMedia3Peer::~ScriptedMedia3Peer() {
  messenger_.setMethodHandler(kChannel, {});
  messenger_.setStreamHandler(kEvents, {});
}

void ScriptedMedia3Peer::onCall(const MethodCall& call, MethodReply reply) {
  // Recorded before any check, so refused, failing and held calls show up in calls() too.
  calls_.push_back({call.method, call.arguments});
  const auto known = knownMethods().constFind(call.method);
  if (known == knownMethods().cend() || refused_.contains(call.method)) {
    reply.notImplemented();
    return;
  }
  // A wrong argument is noted but does not change the answer, so a test has to look at
  // protocolErrors() itself.
  if (!argumentFits(*known, call.arguments))
    protocolErrors_ << QStringLiteral("%1 with %2").arg(call.method, call.arguments.toString());
  // Tested before held_, so a method that is both failing and held fails at once.
  if (failing_.contains(call.method)) {
    reply.error(QStringLiteral("native"), QStringLiteral("scripted failure"));
    return;
  }
  // Read when the call arrives: a later answer() does not alter a reply already held. Without a
  // scripted answer the value is an invalid QVariant.
  const QVariant value = answers_.value(call.method);
  if (held_.contains(call.method)) {
    heldReplies_.emplace_back(reply, value);
    return;
  }
  reply.success(value);
}

void ScriptedMedia3Peer::release() {
  held_.clear();
  // The list is moved out first, so a call that comes in while replies are sent cannot disturb the
  // loop. Holds on all methods are lifted, and replies go out in order of arrival.
  auto replies = std::move(heldReplies_);
  heldReplies_.clear();
  for (auto& [reply, value] : replies) reply.success(value);
}

void ScriptedMedia3Peer::emitEvent(const QString& name, const QVariant& value) {
  emitRaw(QVariantMap{{QStringLiteral("event"), name}, {QStringLiteral("value"), value}});
}

void ScriptedMedia3Peer::emitRaw(const QVariant& event) { sink_.success(event); }

// sink_ is kept here; cancelling the stream is what empties it.
void ScriptedMedia3Peer::endStreamWithError() { sink_.error(QStringLiteral("native"), QStringLiteral("stream broke")); }

QStringList ScriptedMedia3Peer::methods() const {
  QStringList out;
  for (const Call& c : calls_) out << c.method;
  return out;
}

// One entry for each call in order, an invalid QVariant where there was no argument, so count()
// can use the size.
std::vector<QVariant> ScriptedMedia3Peer::argumentsOf(const QString& method) const {
  std::vector<QVariant> out;
  for (const Call& c : calls_)
    if (c.method == method) out.push_back(c.argument);
  return out;
}

int ScriptedMedia3Peer::count(const QString& method) const { return int(argumentsOf(method).size()); }

// At three turns a call, 20 rounds carry six calls made one after another. processEvents does not
// wait, so timers that are not yet due stay pending.
void settleChannels() {
  // Each hop of a call (delivery, answer, resumption) is one queued turn.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace testing_support
