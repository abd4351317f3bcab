#pragma once
// What discovery needs of the platform's DNS-SD interface: one browser per
// search, which announces found services and resolves them on request.
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

#include <QCoroTask>

namespace oskelu::cast {

struct DnsSdService {
  QString name;
  QString type;
  QString domain;
  int interfaceIndex = -1;  // where it was seen; resolution asks the same place
  int protocol = -1;
};

struct DnsSdResolved {
  QString name;
  QString host;     // the resolved host name
  QString address;  // the IP address, empty when the resolution gave none
  int port = 0;
  QMap<QString, QString> txt;
};

class DnsSdBrowser {
 public:
  struct Events {
    std::function<void(const DnsSdService&)> found;
    std::function<void(const DnsSdResolved&)> resolved;
    std::function<void(const QString&)> error;
  };

  virtual ~DnsSdBrowser() = default;
  // Creates the browser and waits until it is ready; throws CastError when the
  // DNS-SD interface fails (no daemon, for instance).
  virtual QCoro::Task<void> open(QString serviceType) = 0;
  virtual void setEvents(Events events) = 0;
  virtual void startBrowse() = 0;
  virtual void resolve(const DnsSdService& service) = 0;
  virtual void stopBrowse() = 0;
};

using DnsSdBrowserFactory = std::function<std::unique_ptr<DnsSdBrowser>()>;

}  // namespace oskelu::cast
