#include "features/ui/image_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>

namespace oskelu::ui {

ImageCacheFactory::ImageCacheFactory(QString folder, qint64 maxBytes)
    : folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/images"
                               : std::move(folder)),
      maxBytes_(maxBytes) {}

// Called on the QML engine's loader threads, so everything here is made per call.
QNetworkAccessManager* ImageCacheFactory::create(QObject* parent) {
  auto* nam = new QNetworkAccessManager(parent);
  auto* cache = new QNetworkDiskCache(nam);
  cache->setCacheDirectory(folder_);
  cache->setMaximumCacheSize(maxBytes_);
  nam->setCache(cache);
  nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  return nam;
}

}  // namespace oskelu::ui
