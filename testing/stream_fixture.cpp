/*
 * Makes short MPEG-TS clips by running the ffmpeg command, and keeps each one's path under a key
 * built from its spec, so a repeated spec runs no second encode. The byte reader loads that file,
 * and the live response wraps those bytes, so a failed encode throws through all three functions.
 * The folder and the path map are shared by all calls without a lock.
 */
#include "testing/stream_fixture.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace testing_support {

QString testStreamPath(const StreamSpec& spec) {
  static std::unique_ptr<QTemporaryDir> dir;
  static QMap<QString, QString> made;
  // The key is both map key and file name: the default spec gives "10s_320x240_25p", and colour
  // red adds "_red". A new field in StreamSpec must go in here too, or two different specs would
  // share one file.
  const QString key = QStringLiteral("%1s_%2x%3_%4%5")
                          .arg(spec.seconds)
                          .arg(spec.width)
                          .arg(spec.height)
                          .arg(spec.fps)
                          .arg(spec.interlaced ? "i" : "p") +
                      (spec.color.isEmpty() ? QString() : QStringLiteral("_") + spec.color);
  if (auto it = made.find(key); it != made.end()) return *it;
  if (!dir) dir = std::make_unique<QTemporaryDir>();
  const QString out = dir->filePath(key + QStringLiteral(".ts"));
  const QString size = QStringLiteral("%1x%2").arg(spec.width).arg(spec.height);
  const QString pictures = spec.color.isEmpty() ? QStringLiteral("testsrc") : QStringLiteral("color=c=") + spec.color;
  // A filter's first option follows "=" and later ones ":", hence "testsrc=size=320x240:rate=25"
  // but "color=c=red:size=320x240:rate=25".
  const QString source = QStringLiteral("%1%2size=%3:rate=%4")
                             .arg(pictures, spec.color.isEmpty() ? QStringLiteral("=") : QStringLiteral(":"), size)
                             .arg(spec.fps);
  QStringList interlace;
  if (spec.interlaced) interlace = {"-flags", "+ildct+ilme", "-x264-params", "tff=1"};
  QProcess ffmpeg;
  // Both lavfi inputs are endless, so -t is what ends the encode.
  ffmpeg.start(QStringLiteral("ffmpeg"),
               QStringList{"-nostdin", "-loglevel", "error", "-y",
                "-f", "lavfi", "-i", source,
                "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                "-t", QString::number(spec.seconds),
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-g", QString::number(spec.fps), "-keyint_min", QString::number(spec.fps),
                "-c:a", "mp2", "-b:a", "64k"} + interlace + QStringList{"-f", "mpegts", out});
  // The wait also fails when ffmpeg never started; stderr is empty then and errorString() carries
  // the reason.
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
    throw std::runtime_error("ffmpeg could not make the test stream: " +
                             ffmpeg.readAllStandardError().toStdString() + ffmpeg.errorString().toStdString());
  // Recorded only after success, so a failed spec is encoded afresh on the next call.
  made.insert(key, out);
  return out;
}

QByteArray testStreamBytes(const StreamSpec& spec) {
  QFile f(testStreamPath(spec));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("test stream unreadable");
  return f.readAll();
}

ServerResponse liveStreamResponse(const StreamSpec& spec) {
  ServerResponse live;
  live.headers = {{"Content-Type", "video/mp2t"}};
  live.body = testStreamBytes(spec);
  live.endless = true;
  return live;
}

}  // namespace testing_support
