#pragma once
// A DNS-SD browser served by the platform's DNS-SD plug-in over its message
// channel.
#include <QString>
#include <QVariant>

#include <memory>

#include "cast/dnssd_browser.h"
#include "engine/messenger.h"

namespace oskelu::cast {

class ChannelDnsSdBrowser final : public DnsSdBrowser {
 public:
  // The application's messenger unless one is given.
  explicit ChannelDnsSdBrowser(engine::Messenger* messenger = nullptr);
  ~ChannelDnsSdBrowser() override;

  QCoro::Task<void> open(QString serviceType) override;
  void setEvents(Events events) override;
  void startBrowse() override;
  void resolve(const DnsSdService& service) override;
  void stopBrowse() override;

 private:
  static QString unavailableText();
  static QString channelName();
  static QString openMethod();
  static QVariant openArguments(const QString& serviceType);
  void subscribe(const QVariant& opened);
  void call(const char* method, QVariantMap arguments);
  void onEvent(const QVariant& event);

  QPointer<engine::Messenger> messenger_;
  std::unique_ptr<QObject> context_;  // events stop when the browser goes
  std::unique_ptr<engine::EventSubscription> subscription_;
  Events events_;
  qlonglong id_ = -1;
  bool stopped_ = false;
};

}  // namespace oskelu::cast
