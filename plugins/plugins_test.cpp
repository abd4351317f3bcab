/*
 * Registers plug-ins on a fresh engine and checks what their channels answer, going through the
 * messenger rather than reaching into plug-in objects. The helper `call` sends one method and
 * waits for its reply, so a test reads as a plain sequence of steps. Handlers and plug-in state
 * end with each test's engine. The numeric locale, the bus address and the URL handlers belong to
 * the whole process and outlast it.
 */
#include "engine/engine.h"
#include "engine/messenger.h"
#include "plugins/cloud_auth/cloud_auth_plugin.h"
#include "plugins/cloud_core/cloud_core_plugin.h"
#include "plugins/cloud_firestore/cloud_firestore_plugin.h"
#include "plugins/dnssd/dnssd_plugin.h"
#include "plugins/media_engine/media_engine_plugin.h"
#include "plugins/screen_brightness/screen_brightness_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/video_output/video_output_plugin.h"

#include <QDesktopServices>
#include <QQuickWindow>
#include <QUrl>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace oskelu::plugins {
namespace {

using engine::MethodResult;

// Runs the event loop until the reply arrives, so a handler may answer later than the call itself.
// Without `args` the handler gets an invalid QVariant.
MethodResult call(engine::Engine& e, const char* channel, const char* method, QVariant args = {}) {
  return QCoro::waitFor(e.messenger().invokeMethod(channel, method, std::move(args)));
}

struct Skeleton {
  const char* channel;
  void (*registerWith)(engine::PluginRegistrar&);
};

TEST(Plugins, SkeletonsClaimTheirChannelAndAnswerNotImplemented) {
  const Skeleton skeletons[] = {
      {cloud_firestore::kChannel, cloud_firestore::registerWithRegistrar},
      {cloud_auth::kChannel, cloud_auth::registerWithRegistrar},
      {cloud_core::kChannel, cloud_core::registerWithRegistrar},
      {secure_storage::kChannel, secure_storage::registerWithRegistrar},
  };
  for (const Skeleton& s : skeletons) {
    // A new engine for each row: a handler found below can come only from this row's registration.
    engine::Engine e{engine::EngineProject{}};
    s.registerWith(*e.registrarForPlugin("P"));
    // Checked apart from the reply, because a channel without a handler also answers "not
    // implemented".
    EXPECT_TRUE(e.messenger().hasMethodHandler(s.channel)) << s.channel;
    EXPECT_TRUE(call(e, s.channel, "anything").isNotImplemented()) << s.channel;
  }
}

TEST(Dnssd, FailsClearlyWithoutADaemonAndRefusesUnknownBrowsers) {
  // A system bus address where nothing listens: the client fails at once.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/oskelu-test-bus");
  // Built after the address is set, so that a connection made from here on sees it.
  engine::Engine e{engine::EngineProject{}};
  dnssd::registerWithRegistrar(*e.registrarForPlugin(dnssd::kPluginName));
  MethodResult open = call(e, dnssd::kChannel, "open", QVariantMap{{"serviceType", "_googlecast._tcp"}});
  EXPECT_EQ(open.errorCode(), dnssd::kUnavailable);
  EXPECT_FALSE(open.errorMessage().isEmpty());
  // The failed "open" gave out no id, so 99 names no browser and each method must refuse it.
  for (const char* method : {"startBrowse", "resolve", "stopBrowse"}) {
    EXPECT_EQ(call(e, dnssd::kChannel, method, QVariantMap{{"id", 99}}).errorCode(), dnssd::kUnknownBrowser)
        << method;
  }
}

TEST(ScreenBrightness, KeepsTheApplicationValueAndResetsToTheSystems) {
  engine::Engine e{engine::EngineProject{}};
  screen_brightness::registerWithRegistrar(*e.registrarForPlugin(screen_brightness::kPluginName));
  const char* ch = screen_brightness::kChannel;
  EXPECT_EQ(call(e, ch, "getApplicationBrightness").value().toDouble(), 1.0);
  EXPECT_TRUE(call(e, ch, "setApplicationBrightness", 0.25).isSuccess());
  EXPECT_EQ(call(e, ch, "getApplicationBrightness").value().toDouble(), 0.25);
  // Two numbers outside 0..1, one that fails every comparison, and a text that does not convert to
  // a number.
  for (const QVariant& bad : {QVariant(1.5), QVariant(-0.1), QVariant(std::nan("")), QVariant("x")}) {
    MethodResult r = call(e, ch, "setApplicationBrightness", bad);
    EXPECT_EQ(r.errorCode(), "invalid-argument") << bad.toString().toStdString();
  }
  // A refused value must not disturb the one set before.
  EXPECT_EQ(call(e, ch, "getApplicationBrightness").value().toDouble(), 0.25);
  EXPECT_TRUE(call(e, ch, "resetApplicationBrightness").isSuccess());
  EXPECT_EQ(call(e, ch, "getApplicationBrightness").value().toDouble(), 1.0);
  EXPECT_TRUE(call(e, ch, "somethingElse").isNotImplemented());
}

TEST(MediaEngine, MakesTheProcessReadyForLibmpvAndClaimsNoChannel) {
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; then it stays as it was
  engine::Engine e{engine::EngineProject{}};
  media_engine::registerWithRegistrar(*e.registrarForPlugin(media_engine::kPluginName));
  // With a null name setlocale only reports the current locale and changes nothing.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_TRUE(media_engine::engineAvailable());
  EXPECT_TRUE(call(e, "oskelu/media_engine", "anything").isNotImplemented());
}

TEST(VideoOutput, ChoosesTheOpenGlSceneGraphWhereThePlatformHasOpenGl) {
  // The choice is tested by platform name, so one run covers platforms it is not running on.
  for (auto [platform, gl] : {std::pair{u"xcb", true}, {u"wayland", true}, {u"offscreen", false}, {u"minimal", false}})
    EXPECT_EQ(video_output::usesOpenGl(platform), gl) << QString::fromUtf16(platform).toStdString();
  // The tests run offscreen: the scene graph choice is left as it was.
  const QString before = QQuickWindow::sceneGraphBackend();
  engine::Engine e{engine::EngineProject{}};
  video_output::registerWithRegistrar(*e.registrarForPlugin(video_output::kPluginName));
  EXPECT_EQ(QQuickWindow::sceneGraphBackend(), before);
}

// Records the addresses that QDesktopServices hands over. The handler is looked up by slot name,
// so `open` must stay a slot taking a QUrl.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST(UrlLauncher, OpensWebAndMailAddressesAndRefusesTheRest) {
  UrlCatcher catcher;  // stands in for the browser; nothing is started
  // The schemes to be refused are caught too: one let through by mistake would show up in `opened`
  // instead of starting a program.
  for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "ftp"})
    QDesktopServices::setUrlHandler(scheme, &catcher, "open");
  engine::Engine e{engine::EngineProject{}};
  url_launcher::registerWithRegistrar(*e.registrarForPlugin(url_launcher::kPluginName));
  const char* ch = url_launcher::kChannel;

  // Has an escaped space (%20) and several parameters, to show that the address arrives unaltered.
  const QString consent = "https://accounts.example.com/o/oauth2/v2/auth?client_id=a&state=x%20y";
  MethodResult r = call(e, ch, "openUrl", consent);
  EXPECT_TRUE(r.isSuccess());
  EXPECT_EQ(r.value(), true);
  EXPECT_TRUE(call(e, ch, "openUrl", "mailto:someone@example.com").isSuccess());
  // Three unsupported schemes, an address without a scheme, an empty one, and one whose host holds
  // a space.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x",
                          "relative/path", "", "http://exa mple.com"}) {
    EXPECT_EQ(call(e, ch, "openUrl", bad).errorCode(), "unsupported-url") << bad;
  }
  // Only the consent page and the mail address got through. A hard stop on failure, since the next
  // line indexes the list.
  ASSERT_EQ(catcher.opened.size(), 2);
  EXPECT_EQ(catcher.opened[0], QUrl(consent));
  // The handlers point at `catcher`, a local, so they are removed before it goes away.
  for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "ftp"})
    QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace
}  // namespace oskelu::plugins

#include "plugins_test.moc"
