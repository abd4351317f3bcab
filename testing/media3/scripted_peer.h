#pragma once
// A scripted stand-in for a TV device's native player, answering "oskelu/media3" and
// feeding "oskelu/media3/events" as the test tells it. It records every call, checks
// each argument against the message list (a wrong one lands in protocolErrors) and
// answers unknown methods with "not implemented".
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

#include "engine/messenger.h"

namespace testing_support {

class ScriptedMedia3Peer {
 public:
  struct Call {
    QString method;
    QVariant argument;
  };

  explicit ScriptedMedia3Peer(oskelu::engine::Messenger& messenger, bool serveEvents = true);
  ~ScriptedMedia3Peer();
  ScriptedMedia3Peer(const ScriptedMedia3Peer&) = delete;
  ScriptedMedia3Peer& operator=(const ScriptedMedia3Peer&) = delete;

  // What a method answers from now on (a success with this value).
  void answer(const QString& method, QVariant value) { answers_.insert(method, std::move(value)); }
  // The method fails with a native error from now on.
  void fail(const QString& method) { failing_.insert(method); }
  // The method is answered "not implemented" from now on, as by an older native side.
  void refuse(const QString& method) { refused_.insert(method); }
  // Replies to the method are kept until release(): a slow native side.
  void hold(const QString& method) { held_.insert(method); }
  void release();

  // Sends {"event": name, "value": value}; or any value as it is.
  void emitEvent(const QString& name, const QVariant& value = {});
  void emitRaw(const QVariant& event);
  void endStreamWithError();
  bool listening() const { return sink_.active(); }

  const std::vector<Call>& calls() const { return calls_; }
  QStringList methods() const;
  std::vector<QVariant> argumentsOf(const QString& method) const;
  int count(const QString& method) const;
  void clearCalls() { calls_.clear(); }
  const QStringList& protocolErrors() const { return protocolErrors_; }

 private:
  void onCall(const oskelu::engine::MethodCall& call, oskelu::engine::MethodReply reply);

  oskelu::engine::Messenger& messenger_;
  oskelu::engine::EventSink sink_;
  QHash<QString, QVariant> answers_;
  QSet<QString> failing_;
  QSet<QString> refused_;
  QSet<QString> held_;
  std::vector<std::pair<oskelu::engine::MethodReply, QVariant>> heldReplies_;
  std::vector<Call> calls_;
  QStringList protocolErrors_;
};

// Runs queued deliveries of the message channels (calls, results, events).
void settleChannels();

}  // namespace testing_support
