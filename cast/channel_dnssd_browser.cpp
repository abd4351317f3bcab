/*
 * Runs one DNS-SD search by exchanging requests and events with the platform plug-in. open awaits
 * a reply that carries the search's id, then subscribe stores the id and starts listening, so
 * startBrowse and resolve have no effect until open has finished. Those requests go through call,
 * which adds the id; results come back separately as events, which onEvent turns into the caller's
 * callbacks. context_ ties the listener and pending replies to the browser's lifetime.
 */
#include "cast/channel_dnssd_browser.h"

#include "cast/cast_error.h"
#include "plugins/dnssd/dnssd_protocol.h"

namespace oskelu::cast {

namespace ch = plugins::dnssd;

ChannelDnsSdBrowser::ChannelDnsSdBrowser(engine::Messenger* messenger)
    : messenger_(messenger ? messenger : engine::applicationMessenger()),
      context_(std::make_unique<QObject>()) {}

ChannelDnsSdBrowser::~ChannelDnsSdBrowser() {
  // The subscription goes first, so that events are no longer wanted by the time the stop request
  // is sent. No request is sent if open never stored an id or stopBrowse already ran.
  subscription_.reset();
  if (id_ >= 0 && !stopped_) stopBrowse();
}

namespace {
QString errorText(const engine::MethodResult& r) {
  return r.errorMessage().isEmpty() ? r.errorCode() : r.errorMessage();
}
}  // namespace

// GCC 12 mishandles string literals inside coroutines: texts are made outside.
QCoro::Task<void> ChannelDnsSdBrowser::open(QString serviceType) {
  if (!messenger_) throw CastError(unavailableText());
  // The browser can be destroyed while the reply is pending, which leaves `this` dangling. This
  // pointer lives in the coroutine frame and turns null with context_, so it must be tested after
  // co_await before any member is used.
  QPointer<QObject> alive = context_.get();
  const engine::MethodResult r =
      co_await messenger_->invokeMethod(channelName(), openMethod(), openArguments(serviceType));
  if (!alive) co_return;
  if (r.isNotImplemented()) throw CastError(unavailableText());
  if (r.isError()) throw CastError(errorText(r));
  subscribe(r.value());
}

QString ChannelDnsSdBrowser::unavailableText() { return QStringLiteral("service discovery is not available"); }
QString ChannelDnsSdBrowser::channelName() { return QString::fromLatin1(ch::kChannel); }
QString ChannelDnsSdBrowser::openMethod() { return QStringLiteral("open"); }
QVariant ChannelDnsSdBrowser::openArguments(const QString& serviceType) {
  return QVariantMap{{QStringLiteral("serviceType"), serviceType}};
}

void ChannelDnsSdBrowser::subscribe(const QVariant& opened) {
  id_ = opened.toMap().value(QStringLiteral("id")).toLongLong();
  subscription_ = messenger_->listen(
      QString::fromLatin1(ch::kEventChannel), QVariantMap{{QStringLiteral("id"), id_}}, context_.get(),
      [this](const QVariant& e) { onEvent(e); },
      [this](const engine::MethodResult& e) {
        if (events_.error) events_.error(errorText(e));
      });
}

void ChannelDnsSdBrowser::setEvents(Events events) { events_ = std::move(events); }

void ChannelDnsSdBrowser::call(const char* method, QVariantMap arguments) {
  // id_ stays -1 until subscribe runs, and messenger_ turns null if the messenger is destroyed;
  // either way the request is dropped without an error event.
  if (!messenger_ || id_ < 0) return;
  arguments.insert(QStringLiteral("id"), id_);
  QPointer<QObject> alive = context_.get();
  messenger_->sendMethod(QString::fromLatin1(ch::kChannel), QString::fromLatin1(method), arguments,
                         [this, alive](const engine::MethodResult& r) {
                           // alive must be tested first, because events_ is gone once the browser
                           // is. A successful reply needs no handling here.
                           if (alive && r.isError() && events_.error) events_.error(errorText(r));
                         });
}

void ChannelDnsSdBrowser::startBrowse() { call("startBrowse", {}); }

void ChannelDnsSdBrowser::resolve(const DnsSdService& s) {
  call("resolve", {{QStringLiteral("name"), s.name},
                   {QStringLiteral("type"), s.type},
                   {QStringLiteral("domain"), s.domain},
                   {QStringLiteral("interface"), s.interfaceIndex},
                   {QStringLiteral("protocol"), s.protocol}});
}

void ChannelDnsSdBrowser::stopBrowse() {
  if (stopped_) return;
  call("stopBrowse", {});
  // Keeps a second stop, the destructor's included, from sending another request.
  stopped_ = true;
}

void ChannelDnsSdBrowser::onEvent(const QVariant& event) {
  const QVariantMap e = event.toMap();
  const QString kind = e.value(QStringLiteral("event")).toString();
  // An event of another kind, or one whose callback is unset, is dropped.
  if (kind == QLatin1String("found") && events_.found) {
    events_.found(DnsSdService{e.value(QStringLiteral("name")).toString(),
                               e.value(QStringLiteral("type")).toString(),
                               e.value(QStringLiteral("domain")).toString(),
                               e.value(QStringLiteral("interface")).toInt(),
                               e.value(QStringLiteral("protocol")).toInt()});
  } else if (kind == QLatin1String("resolved") && events_.resolved) {
    DnsSdResolved r{e.value(QStringLiteral("name")).toString(), e.value(QStringLiteral("host")).toString(),
                    e.value(QStringLiteral("address")).toString(), e.value(QStringLiteral("port")).toInt(),
                    {}};
    const QVariantMap txt = e.value(QStringLiteral("txt")).toMap();
    for (auto it = txt.begin(); it != txt.end(); ++it) r.txt.insert(it.key(), it.value().toString());
    events_.resolved(r);
  }
}

}  // namespace oskelu::cast
