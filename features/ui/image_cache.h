#pragma once
// Network access for QML images (logos, posters): a disk cache bounded in size, so that
// a list scrolled again does not download its logos again.
#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace oskelu::ui {

class ImageCacheFactory : public QQmlNetworkAccessManagerFactory {
 public:
  static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;
  // `folder`: where the cache lives; the user's cache folder when empty.
  explicit ImageCacheFactory(QString folder = {}, qint64 maxBytes = kMaxBytes);
  QNetworkAccessManager* create(QObject* parent) override;
  QString folder() const { return folder_; }

 private:
  QString folder_;
  qint64 maxBytes_;
};

}  // namespace oskelu::ui
