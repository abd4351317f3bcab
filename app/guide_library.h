#pragma once
// A loopback playlist with a guide around the present, and a finished recording on disk,
// for the guide and recordings end-to-end cases and their screenshots.
#include <QDateTime>
#include <QDir>
#include <QFile>

#include "app/app_harness.h"
#include "core/providers/recorder.h"

namespace oskelu::app::test {

struct GuideLibrary {
  QDateTime soon;  // a programme of the first channel starts then
  QDateTime later;  // and the next one then

  // Serves /guide.m3u (three groups, guide keys) and /guide.xml: on every channel one
  // that began hours ago, a programme running now, one starting `soonSecs` from now and one an hour on.
  void serve(testing_support::HttpServer& server, int soonSecs, int channels = 3) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    soon = now.addSecs(soonSecs);
    later = soon.addSecs(3600);
    static const char* groups[] = {"News", "Sport", "Kultur"};
    static const char* names[] = {"Alpha News", "Beta Sport", "Gamma Kultur"};
    QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/guide.xml").toEncoded() + "\"\n";
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    auto stamp = [](const QDateTime& t) { return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    for (int i = 0; i < channels; ++i) {
      const QByteArray key = "ch" + QByteArray::number(i) + ".tv";
      const QByteArray name = i < 3 ? QByteArray(names[i]) : "Channel " + QByteArray::number(i);
      m3u += "#EXTINF:-1 tvg-id=\"" + key + "\" group-title=\"" + groups[i % 3] + "\"," + name + "\n" +
             "http://127.0.0.1:9/" + QByteArray::number(i) + "\n";
      xml += "<channel id=\"" + key + "\"><display-name>" + name + "</display-name></channel>\n";
      auto add = [&](const QDateTime& from, const QDateTime& to, const QByteArray& title, const QByteArray& desc) {
        xml += "<programme start=\"" + stamp(from) + "\" stop=\"" + stamp(to) + "\" channel=\"" + key + "\"><title>" +
               title + "</title><desc>" + desc + "</desc></programme>\n";
      };
      // Begins before any grid's window: its cell is cut at the window's start.
      add(now.addSecs(-3 * 3600), now.addSecs(-1800), "Morning Report with the Overnight Headlines", "What happened.");
      add(now.addSecs(-1800), soon, "Running Show", "On air now.");
      add(soon, later, "Soon Show", "Starts in a moment.");
      add(later, later.addSecs(5400), "Late Film", "A long film.");
    }
    xml += "</tv>\n";
    server.route("/guide.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
    server.route("/guide.xml", testing_support::ServerResponse::text(xml, "application/xml"));
  }

  // Pushes a route as a button of another page would (the home state's navigator).
  static bool push(QObject* home, const QString& route, const QVariantMap& props = {}) {
    QObject* services = home ? home->property("services").value<QObject*>() : nullptr;
    QObject* navigator = services ? services->property("navigator").value<QObject*>() : nullptr;
    return navigator && QMetaObject::invokeMethod(navigator, "push", Q_ARG(QString, route), Q_ARG(QVariantMap, props),
                                                  Q_ARG(bool, true));
  }

  // A finished recording as the recorder leaves it: the file and its entry.
  static QString storeRecording(const QString& documents, const QString& support, const QString& title,
                                qint64 bytes) {
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch() - 7200'000;
    const QString folder = documents + "/recordings";
    QDir().mkpath(folder);
    QFile f(folder + "/" + core::recordingFileName(startMs, title));
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(QByteArray(bytes, 'G'));
    f.close();
    core::Recording r{QString::number(startMs), "Alpha News", title, f.fileName(),
                      QDateTime::fromMSecsSinceEpoch(startMs), 1800};
    auto prefs = state::Preferences::openIn(support);
    testing_support::runTask(prefs->setString(core::kRecordingsPreference, QString::fromStdString(core::encodeRecordings({r}))));
    return f.fileName();
  }
};

}  // namespace oskelu::app::test
