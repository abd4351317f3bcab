/*
 * Offers DNS service discovery through Avahi on a method channel and an event channel. "open"
 * makes a Browser and returns its id, which the caller then passes to listen, browse, resolve or
 * stop. A method reply only tells whether a request could be started; services found, addresses
 * resolved and later failures come as events. The browsers all run on the plug-in's one
 * AvahiQtPoll and have to be gone before it.
 */
#include "plugins/dnssd/dnssd_plugin.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <memory>

#include <net/if.h>

#include "engine/messenger.h"
#include "plugins/dnssd/avahi_qt_poll.h"

namespace oskelu::plugins::dnssd {
namespace {

QString avahiText(int error) { return QString::fromUtf8(avahi_strerror(error)); }

// One browser per caller's search: its own client, browser and resolvers.
// Events wait in a queue until the caller listens.
class Browser {
 public:
  Browser(const AvahiPoll* poll, QString serviceType) : type_(std::move(serviceType)) {
    int error = 0;
    // Avahi may call onClient before this returns, when client_ is still unset. That works because
    // onClient uses the client it is handed, and the sink and queue are already constructed.
    // Without flags the call fails if the daemon is not running, and error_ then keeps the reason
    // for openError().
    client_ = avahi_client_new(poll, static_cast<AvahiClientFlags>(0), &Browser::onClient, this, &error);
    if (!client_) error_ = avahiText(error);
  }
  ~Browser() {
    // Freeing the client frees its browser and resolvers.
    if (client_) avahi_client_free(client_);
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  const QString& openError() const { return error_; }

  void setSink(engine::EventSink sink) {
    sink_ = std::move(sink);
    // The queue is emptied before the replay, so an event that arrives meanwhile cannot disturb
    // the loop. Events go out in the order they came, errors included.
    for (const auto& [isError, value] : std::exchange(queue_, {})) {
      if (isError) {
        sink_.error(QString::fromLatin1(kUnavailable), value.toString());
      } else {
        sink_.success(value);
      }
    }
  }

  QString startBrowse() {
    // A second call while browsing does nothing and counts as success. After a failure browser_ is
    // still null, so the caller may try again.
    if (browser_) return {};
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                         type_.toUtf8().constData(), nullptr,
                                         static_cast<AvahiLookupFlags>(0), &Browser::onBrowse, this);
    return browser_ ? QString() : avahiText(avahi_client_errno(client_));
  }

  QString resolve(const QVariantMap& a) {
    // Takes the fields of a "found" event as they were sent, so a caller can hand that map back
    // with the id added. The resolver is not stored: onResolve frees it after its first answer,
    // and the client frees one that never answers.
    auto* r = avahi_service_resolver_new(
        client_, a.value(QStringLiteral("interface")).toInt(), a.value(QStringLiteral("protocol")).toInt(),
        a.value(QStringLiteral("name")).toString().toUtf8().constData(),
        a.value(QStringLiteral("type")).toString().toUtf8().constData(),
        a.value(QStringLiteral("domain")).toString().toUtf8().constData(), AVAHI_PROTO_UNSPEC,
        static_cast<AvahiLookupFlags>(0), &Browser::onResolve, this);
    return r ? QString() : avahiText(avahi_client_errno(client_));
  }

 private:
  void emitEvent(const QVariant& event) {
    if (sink_.active()) {
      sink_.success(event);
    } else {
      queue_.push_back({false, event});
    }
  }
  void emitError(const QString& text) {
    if (sink_.active()) {
      sink_.error(QString::fromLatin1(kUnavailable), text);
    } else {
      queue_.push_back({true, text});
    }
  }

  static void onClient(AvahiClient* c, AvahiClientState state, void* self) {
    // The other client states are passed over; only a failure concerns the caller.
    if (state == AVAHI_CLIENT_FAILURE) {
      static_cast<Browser*>(self)->emitError(avahiText(avahi_client_errno(c)));
    }
  }

  static void onBrowse(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                       AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<Browser*>(userdata);
    if (event == AVAHI_BROWSER_FAILURE) {
      self->emitError(avahiText(avahi_client_errno(avahi_service_browser_get_client(b))));
    } else if (event == AVAHI_BROWSER_NEW) {
      self->emitEvent(QVariantMap{{QStringLiteral("event"), QStringLiteral("found")},
                                  {QStringLiteral("name"), QString::fromUtf8(name)},
                                  {QStringLiteral("type"), QString::fromUtf8(type)},
                                  {QStringLiteral("domain"), QString::fromUtf8(domain)},
                                  {QStringLiteral("interface"), static_cast<int>(interface)},
                                  {QStringLiteral("protocol"), static_cast<int>(protocol)}});
    }
  }

  static void onResolve(AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                        const char* name, const char*, const char*, const char* host,
                        const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                        AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<Browser*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND) {
      QString ip;
      if (address) {
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        // The address is turned into text here because Avahi's pointer is only good during the
        // callback.
        if (avahi_address_snprint(text, sizeof text, address)) ip = QString::fromLatin1(text);
        // A link-local IPv6 address is only reachable through the interface it was seen on.
        char ifname[IF_NAMESIZE] = {};
        if (address->proto == AVAHI_PROTO_INET6 && ip.startsWith(QLatin1String("fe80:"), Qt::CaseInsensitive) &&
            interface >= 0 && if_indextoname(static_cast<unsigned>(interface), ifname)) {
          // For example fe80::1 seen on wlan0 becomes fe80::1%wlan0. If the interface has no name
          // any more, the address stays without a suffix.
          ip += QLatin1Char('%') + QString::fromLatin1(ifname);
        }
      }
      QVariantMap records;
      for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        // Splits an entry at its "=": "path=/x" gives the key path and the value /x. An entry
        // without "=" has a null value and is kept with an empty text. The size is passed on
        // because a value may contain zero bytes. Key and value are copies that have to be freed
        // here; of two entries with the same key the later one wins.
        if (avahi_string_list_get_pair(item, &key, &value, &size) == 0) {
          records.insert(QString::fromUtf8(key),
                         value ? QString::fromUtf8(value, static_cast<qsizetype>(size)) : QString());
          avahi_free(key);
          avahi_free(value);
        }
      }
      self->emitEvent(QVariantMap{{QStringLiteral("event"), QStringLiteral("resolved")},
                                  {QStringLiteral("name"), QString::fromUtf8(name)},
                                  {QStringLiteral("host"), QString::fromUtf8(host ? host : "")},
                                  {QStringLiteral("address"), ip},
                                  {QStringLiteral("port"), static_cast<int>(port)},
                                  {QStringLiteral("txt"), records}});
    } else {
      self->emitError(avahiText(avahi_client_errno(avahi_service_resolver_get_client(r))));
    }
    // One answer is enough, found or failed, so the resolver ends here. It has to come last, since
    // the error branch still reads the client from it.
    avahi_service_resolver_free(r);
  }

  QString type_;
  QString error_;
  AvahiClient* client_ = nullptr;
  AvahiServiceBrowser* browser_ = nullptr;
  engine::EventSink sink_;
  // Pairs of "is an error" and the value; for an error the value is its text.
  std::vector<std::pair<bool, QVariant>> queue_;
};

class DnssdPlugin : public engine::Plugin {
 public:
  explicit DnssdPlugin(engine::Messenger& messenger) : messenger_(&messenger) {
    messenger.setMethodHandler(QString::fromLatin1(kChannel),
                               [this](const engine::MethodCall& call, engine::MethodReply reply) {
                                 handle(call, std::move(reply));
                               });
    messenger.setStreamHandler(
        QString::fromLatin1(kEventChannel),
        {[this](const QVariant& arguments, engine::EventSink sink) {
           // The listener names its browser by id, so "open" has to come first. From setSink on,
           // events go straight to the sink.
           Browser* b = find(arguments);
           if (!b) return engine::MethodResult::error(QString::fromLatin1(kUnknownBrowser));
           b->setSink(std::move(sink));
           return engine::MethodResult::success();
         },
         {}});
  }
  ~DnssdPlugin() override {
    // The messenger may be gone before the plug-in. If it is still there, the handlers are taken
    // off, because they hold `this`.
    if (messenger_) {
      messenger_->setMethodHandler(QString::fromLatin1(kChannel), {});
      messenger_->setStreamHandler(QString::fromLatin1(kEventChannel), {});
    }
    browsers_.clear();  // clients go before the poll they run on
  }

 private:
  Browser* find(const QVariant& arguments) {
    // A missing or unreadable id converts to 0, which no browser has, as ids start at 1.
    const auto it = browsers_.find(arguments.toMap().value(QStringLiteral("id")).toLongLong());
    return it == browsers_.end() ? nullptr : it->second.get();
  }

  void handle(const engine::MethodCall& call, const engine::MethodReply& reply) {
    const QVariantMap args = call.arguments.toMap();
    // Handled before the lookup below, because it is the one method that comes without an id.
    if (call.method == QLatin1String("open")) {
      auto b = std::make_unique<Browser>(poll_.poll(), args.value(QStringLiteral("serviceType")).toString());
      // A Browser that could not open is dropped here and never gets an id.
      if (!b->openError().isEmpty()) {
        reply.error(QString::fromLatin1(kUnavailable), b->openError());
        return;
      }
      const qlonglong id = nextId_++;
      browsers_.emplace(id, std::move(b));
      reply.success(QVariantMap{{QStringLiteral("id"), id}});
      return;
    }
    Browser* b = find(call.arguments);
    if (!b) {
      reply.error(QString::fromLatin1(kUnknownBrowser));
      return;
    }
    QString error;
    if (call.method == QLatin1String("startBrowse")) {
      error = b->startBrowse();
    } else if (call.method == QLatin1String("resolve")) {
      error = b->resolve(args);
    } else if (call.method == QLatin1String("stopBrowse")) {
      // Destroys the Browser with its client, so `b` must not be used after this. Ids are not
      // reused, and a later call with this one gets kUnknownBrowser.
      browsers_.erase(args.value(QStringLiteral("id")).toLongLong());
    } else {
      reply.notImplemented();
      return;
    }
    if (error.isEmpty()) {
      reply.success();
    } else {
      reply.error(QString::fromLatin1(kUnavailable), error);
    }
  }

  QPointer<engine::Messenger> messenger_;
  // Declared before browsers_, so that it is also destroyed after them.
  AvahiQtPoll poll_;
  std::map<qlonglong, std::unique_ptr<Browser>> browsers_;
  qlonglong nextId_ = 1;
};

}  // namespace

void registerWithRegistrar(engine::PluginRegistrar& registrar) {
  registrar.addPlugin(std::make_unique<DnssdPlugin>(registrar.messenger()));
}

}  // namespace oskelu::plugins::dnssd
