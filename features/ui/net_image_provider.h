#pragma once
// Logos and posters from the network ("image://net/<id>", the id made by netImageSource):
// downloaded through the engine's network access (its disk cache) and decoded off the UI
// thread at the size asked for. The image reader asked for a scaled size gives a wrong
// picture for one-bit palette PNGs (two-colour logos turn to grey speckle), so palette
// and one-bit pictures are read whole (at most a byte a pixel) and scaled down after.
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QUrl>

namespace oskelu::ui {

class NetImageProvider : public QQuickAsyncImageProvider {
 public:
  static constexpr char kName[] = "net";
  // A download larger than this is refused.
  static constexpr qint64 kMaxBytes = 16LL * 1024 * 1024;
  // Palette pictures with more pixels are read scaled by the reader, never whole.
  static constexpr qint64 kMaxWholePixels = 8LL * 1024 * 1024;

  // `engine`: its network access factory (when set) makes the downloads.
  explicit NetImageProvider(QQmlEngine* engine = nullptr) : engine_(engine) {}
  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

  // The picture in `bytes` at most `requested` large (a side of 0 or less: any), its
  // proportions kept; never scaled up. A null image when it cannot be read.
  static QImage decode(const QByteArray& bytes, const QSize& requested, QString* error = nullptr);

 private:
  QPointer<QQmlEngine> engine_;
};

// The image source that loads `url` through the provider; other than http(s): unchanged.
QString netImageSource(const QString& url);
// The address an id of netImageSource names; empty when it names none.
QUrl netImageUrl(const QString& id);

// Adds the provider to the engine and NetImages.source(url) to Oskelu.Ui.
void installNetImages(QQmlEngine* engine);

}  // namespace oskelu::ui
