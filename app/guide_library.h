#pragma once
// A loopback playlist with a guide around the present, and a finished recording on disk,
// for the guide and recordings end-to-end cases and their screenshots.
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_harness.h"
#include "core/providers/recorder.h"

namespace oskelu::app::test {

struct GuideLibrary {
  QDateTime soon;  // a programme of the first channel starts then
  QDateTime later;  // and the next one then
  // With serveMinuteShows: when the first Soon Show of the guide last served starts, in ms.
  std::shared_ptr<std::atomic<qint64>> firstMinuteShow = std::make_shared<std::atomic<qint64>>(0);

  // Serves /guide.m3u (three groups, guide keys) and /guide.xml: on every channel one
  // that began hours ago, a programme running now, one starting `soonSecs` from now and one an hour on.
  void serve(testing_support::HttpServer& server, int soonSecs, int channels = 3) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    soon = now.addSecs(soonSecs);
    later = soon.addSecs(3600);
    const QDateTime s = soon, l = later;
    serveList(server, channels);
    server.route("/guide.xml", testing_support::ServerResponse::text(
                                   guideXml(channels, now, [&](int, const Add& add) {
                                     add(now.addSecs(-1800), s, "Running Show", "On air now.");
                                     add(s, l, "Soon Show", "Starts in a moment.");
                                     add(l, l.addSecs(5400), "Late Film", "A long film.");
                                   }),
                                   "application/xml"));
  }

  // Serves /guide.m3u as serve() does and a /guide.xml made when it is asked for: on the
  // first channel, after the programme running then, a "Soon Show" of one minute at every
  // whole minute for half an hour, then "Late Film"; on the others "Running Show" goes on
  // for an hour. However long the steps before it take, a step finds a Soon Show that begins
  // 30 to 90 s later.
  static constexpr int kMinuteShows = 30;
  void serveMinuteShows(testing_support::HttpServer& server, int channels = 3) {
    serveList(server, channels);
    server.route("/guide.xml", [channels, first = firstMinuteShow](const testing_support::ServerRequest&) {
      const QDateTime now = QDateTime::currentDateTimeUtc();
      const QDateTime next = QDateTime::fromSecsSinceEpoch((now.toSecsSinceEpoch() / 60 + 1) * 60).toUTC();
      first->store(next.toMSecsSinceEpoch());
      const QDateTime late = next.addSecs(kMinuteShows * 60);
      return testing_support::ServerResponse::text(guideXml(channels, now, [&](int channel, const Add& add) {
        if (channel > 0) {
          add(now.addSecs(-1800), now.addSecs(3600), "Running Show", "On air now.");
          return;
        }
        add(now.addSecs(-1800), next, "Running Show", "On air now.");
        for (QDateTime t = next; t < late; t = t.addSecs(60)) add(t, t.addSecs(60), "Soon Show", "Starts in a moment.");
        add(late, late.addSecs(5400), "Late Film", "A long film.");
      }), "application/xml");
    });
  }

  // Pushes a route as a button of another page would (the home state's navigator).
  static bool push(QObject* home, const QString& route, const QVariantMap& props = {}) {
    QObject* services = home ? home->property("services").value<QObject*>() : nullptr;
    QObject* navigator = services ? services->property("navigator").value<QObject*>() : nullptr;
    return navigator && QMetaObject::invokeMethod(navigator, "push", Q_ARG(QString, route), Q_ARG(QVariantMap, props),
                                                  Q_ARG(bool, true));
  }

  // A finished recording as the recorder leaves it, `seconds` long, started `agoSecs` ago:
  // the file and its entry, after those stored already.
  static QString storeRecording(const QString& documents, const QString& support, const QString& title,
                                qint64 bytes, qint64 seconds = 1800, qint64 agoSecs = 7200) {
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch() - agoSecs * 1000;
    const QString folder = documents + "/recordings";
    QDir().mkpath(folder);
    QFile f(folder + "/" + core::recordingFileName(startMs, title));
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(QByteArray(bytes, 'G'));
    f.close();
    core::Recording r{QString::number(startMs), "Alpha News", title, f.fileName(),
                      QDateTime::fromMSecsSinceEpoch(startMs), seconds};
    auto prefs = state::Preferences::openIn(support);
    std::vector<core::Recording> list;
    const auto stored = nlohmann::json::parse(prefs->getString(core::kRecordingsPreference).value_or("[]").toStdString());
    for (const auto& e : stored) list.push_back(core::Recording::fromJson(e.dump()));
    list.push_back(r);
    testing_support::runTask(prefs->setString(core::kRecordingsPreference, QString::fromStdString(core::encodeRecordings(list))));
    return f.fileName();
  }

 private:
  using Add = std::function<void(const QDateTime&, const QDateTime&, const QByteArray&, const QByteArray&)>;
  static constexpr const char* kGroups[] = {"News", "Sport", "Kultur"};
  static constexpr const char* kNames[] = {"Alpha News", "Beta Sport", "Gamma Kultur"};
  static QByteArray keyOf(int i) { return "ch" + QByteArray::number(i) + ".tv"; }
  static QByteArray nameOf(int i) { return i < 3 ? QByteArray(kNames[i]) : "Channel " + QByteArray::number(i); }

  static void serveList(testing_support::HttpServer& server, int channels) {
    QByteArray m3u = "#EXTM3U url-tvg=\"" + server.url("/guide.xml").toEncoded() + "\"\n";
    for (int i = 0; i < channels; ++i)
      m3u += "#EXTINF:-1 tvg-id=\"" + keyOf(i) + "\" group-title=\"" + kGroups[i % 3] + "\"," + nameOf(i) + "\n" +
             "http://127.0.0.1:9/" + QByteArray::number(i) + "\n";
    server.route("/guide.m3u", testing_support::ServerResponse::text(m3u, "audio/x-mpegurl"));
  }
  // The guide of `channels` channels: on each one that ended half an hour before `now`,
  // then what `rest` adds for it.
  static QByteArray guideXml(int channels, const QDateTime& now, const std::function<void(int, const Add&)>& rest) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    auto stamp = [](const QDateTime& t) { return t.toUTC().toString("yyyyMMddHHmmss").toLatin1() + " +0000"; };
    for (int i = 0; i < channels; ++i) {
      const QByteArray key = keyOf(i);
      xml += "<channel id=\"" + key + "\"><display-name>" + nameOf(i) + "</display-name></channel>\n";
      const Add add = [&](const QDateTime& from, const QDateTime& to, const QByteArray& title, const QByteArray& desc) {
        xml += "<programme start=\"" + stamp(from) + "\" stop=\"" + stamp(to) + "\" channel=\"" + key + "\"><title>" +
               title + "</title><desc>" + desc + "</desc></programme>\n";
      };
      // Begins before any grid's window: its cell is cut at the window's start.
      add(now.addSecs(-3 * 3600), now.addSecs(-1800), "Morning Report with the Overnight Headlines", "What happened.");
      rest(i, add);
    }
    return xml + "</tv>\n";
  }
};

}  // namespace oskelu::app::test
