/*
 * Turns a web address into an image source QML can load, and serves that source by downloading and
 * decoding the picture. netImageSource() packs the address into an id and netImageUrl() unpacks it
 * when the engine asks the provider for a response. The response downloads on the loader thread
 * that made it, decodes on the global thread pool, and signals finished on success and failure
 * alike.
 */
#include "features/ui/net_image_provider.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickTextureFactory>
#include <QtConcurrent>

#include <memory>
#include <mutex>
#include <utility>

namespace oskelu::ui {

namespace {

// The URL-safe alphabet without padding keeps '/', '+' and '=' out of the id, so it stays one
// piece inside an image address. Both directions must use the same options.
constexpr auto kIdEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

bool isWeb(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// Within `requested` (0: that side is free), proportions kept, never larger than `full`.
QSize fitted(const QSize& full, const QSize& requested) {
  // An unknown size comes back as it is, still invalid, which tells decode() to ask for no
  // scaling.
  if (full.isEmpty()) return full;
  double scale = 1.0;
  if (requested.width() > 0) scale = std::min(scale, double(requested.width()) / full.width());
  if (requested.height() > 0) scale = std::min(scale, double(requested.height()) / full.height());
  if (scale >= 1.0) return full;
  // Rounded to the nearest pixel and kept at 1 or more, so a very thin picture does not vanish.
  // 300 x 450 within 100 x 100 scales by 100/450 = 0.222, giving 67 x 100.
  return QSize(std::max(1, int(full.width() * scale + 0.5)), std::max(1, int(full.height() * scale + 0.5)));
}

// One network access per loader thread: the engine reads its images on its own threads,
// and an access works only on the thread it was made on.
QNetworkAccessManager* threadAccess(QQmlEngine* engine) {
  thread_local std::unique_ptr<QNetworkAccessManager> access;
  if (!access) {
    QQmlNetworkAccessManagerFactory* factory = engine ? engine->networkAccessManagerFactory() : nullptr;
    access.reset(factory ? factory->create(nullptr) : new QNetworkAccessManager());
  }
  return access.get();
}

// One image request from download to decoded picture. The flags record why a reply ended, because
// an abort arrives through the same finished signal as a completed download.
class NetImageResponse : public QQuickImageResponse {
 public:
  NetImageResponse(QNetworkAccessManager* access, const QUrl& url, QSize requested) : requested_(requested) {
    if (!isWeb(url)) {
      finishLater(QStringLiteral("not a web address"));
      return;
    }
    QNetworkRequest request(url);
    // A cached copy is used even when it is stale; the network is asked only when there is none.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    reply_ = access->get(request);
    reply_->setParent(this);
    QObject::connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
      // `total` is -1 while the length is unknown, so the bytes received are checked as well.
      // Exactly kMaxBytes still passes.
      if (received > NetImageProvider::kMaxBytes || total > NetImageProvider::kMaxBytes) {
        // Set before the abort, which can emit finished straight away; downloaded() must already
        // see the flag to report the right error.
        tooLarge_ = true;
        reply_->abort();
      }
    });
    QObject::connect(reply_, &QNetworkReply::finished, this, [this] { downloaded(); });
  }

  QQuickTextureFactory* textureFactory() const override {
    return QQuickTextureFactory::textureFactoryForImage(image_);
  }
  QString errorString() const override { return error_; }
  void cancel() override {
    cancelled_ = true;
    // The abort leads to downloaded(), which emits finished; the engine waits for that signal even
    // after a cancel.
    if (reply_) reply_->abort();
  }

 private:
  void finishLater(QString error) {
    error_ = std::move(error);
    // The engine listens only once the response is handed over.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
  }

  void downloaded() {
    if (cancelled_ || tooLarge_ || reply_->error() != QNetworkReply::NoError) {
      error_ = tooLarge_ ? QStringLiteral("image too large") : reply_->errorString();
      Q_EMIT finished();
      return;
    }
    const QByteArray bytes = reply_->readAll();
    // Deleted later because this code runs inside the reply's own finished signal.
    reply_->deleteLater();
    reply_ = nullptr;  // a cancel from here on only drops the result
    auto* watcher = new QFutureWatcher<std::pair<QImage, QString>>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
      auto [image, error] = watcher->result();
      image_ = std::move(image);
      error_ = std::move(error);
      Q_EMIT finished();
    });
    // The task holds copies and no pointer to the response, so it can finish even when the
    // response is gone. The result is stored by the watcher's handler, on the response's own
    // thread.
    watcher->setFuture(QtConcurrent::run([bytes, requested = requested_] {
      QString error;
      QImage image = NetImageProvider::decode(bytes, requested, &error);
      return std::pair<QImage, QString>(std::move(image), std::move(error));
    }));
  }

  QSize requested_;
  QNetworkReply* reply_ = nullptr;
  QImage image_;
  QString error_;
  bool cancelled_ = false;
  bool tooLarge_ = false;
};

class NetImagesObject : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QString source(const QString& url) const { return netImageSource(url); }
};

}  // namespace

QImage NetImageProvider::decode(const QByteArray& bytes, const QSize& requested, QString* error) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Taken from the header before the pixels are decoded; invalid when the format does not tell its
  // size.
  const QSize full = reader.size();
  const QSize target = fitted(full, requested);
  const QImage::Format format = reader.imageFormat();
  const bool palette = format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
                       format == QImage::Format_Indexed8;
  // Multiplied in 64 bits so that huge dimensions in a header cannot overflow. A 2048 x 4096
  // palette picture is exactly at the limit and is still read whole.
  const bool whole = palette && full.isValid() && qint64(full.width()) * full.height() <= kMaxWholePixels;
  if (!whole && target.isValid()) reader.setScaledSize(target);
  QImage image = reader.read();
  if (image.isNull()) {
    if (error) *error = reader.errorString();
    return image;
  }
  if (whole && image.size() != target) {
    // Smooth scaling works on true colours; palette and one-bit images are widened first.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB ||
        image.format() == QImage::Format_Indexed8)
      image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_RGB32);
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

QQuickImageResponse* NetImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  // An id that decodes to no web address gives an empty URL, which the response turns into an
  // error.
  return new NetImageResponse(threadAccess(engine_), netImageUrl(id), requestedSize);
}

QString netImageSource(const QString& url) {
  const QUrl parsed(url);
  if (url.isEmpty() || !isWeb(parsed)) return url;
  return QStringLiteral("image://%1/").arg(QLatin1String(NetImageProvider::kName)) +
         QString::fromLatin1(url.toUtf8().toBase64(kIdEncoding));
}

QUrl netImageUrl(const QString& id) {
  const auto decoded =
      QByteArray::fromBase64Encoding(id.toLatin1(), kIdEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  const QUrl url(QString::fromUtf8(*decoded));
  // Checked again here because an id need not come from netImageSource(); one that encodes a file
  // address yields an empty URL.
  return isWeb(url) ? url : QUrl();
}

void installNetImages(QQmlEngine* engine) {
  static std::once_flag once;
  // The QML type is registered once per process, while the provider is added once per engine, so
  // repeated calls do nothing more.
  std::call_once(once, [] {
    qmlRegisterSingletonType<NetImagesObject>("Oskelu.Ui", 1, 0, "NetImages",
                                              [](QQmlEngine*, QJSEngine*) -> QObject* { return new NetImagesObject; });
  });
  // The engine takes ownership of the provider.
  if (engine && !engine->imageProvider(QLatin1String(NetImageProvider::kName)))
    engine->addImageProvider(QLatin1String(NetImageProvider::kName), new NetImageProvider(engine));
}

}  // namespace oskelu::ui

#include "net_image_provider.moc"
