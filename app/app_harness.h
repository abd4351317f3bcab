#pragma once
// Test support: the application library started as the program starts it, in a temporary
// home folder with a real keyring and a loopback server, driven through its own views with
// synthetic mouse and key events. The end-to-end tests of every screen and the screenshot
// tool share it. Cases that start the program run in their own process (RUN_ISOLATED):
// the box store is process-wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "app/cloud_stand_ins.h"
#include "app/quick_find.h"
#include "app/x_keys.h"
#include "core/models/record_adapters.h"
#include "core/providers/recorder.h"
#include "core/services/secure_store.h"
#include "core/services/secure_store_testing.h"
#include "core/services/transport_stream.h"
#include "core/state/preferences.h"
#include "engine/engine.h"
#include "engine/view_controller.h"
#include "plugins/tv_device/tv_device_plugin.h"
#include "store/kest.h"
#include "testing/http_server.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace oskelu::app::test {

inline constexpr char kPlaylist[] =
    "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Alpha News\nhttp://127.0.0.1:9/a\n"
    "#EXTINF:-1 group-title=\"Sport\",Beta Sport\nhttp://127.0.0.1:9/b\n"
    "#EXTINF:-1,Gamma Movies\nhttp://127.0.0.1:9/c\n";

// A film as a server that serves films sends it: byte ranges honoured, so the player
// knows the length and can seek.
inline testing_support::Handler seekableFile(QByteArray bytes, QByteArray type) {
  return [bytes = std::move(bytes), type = std::move(type)](const testing_support::ServerRequest& r) {
    using testing_support::ServerResponse;
    const QByteArray range = r.header("Range");
    if (!range.startsWith("bytes=")) return ServerResponse::text(bytes, type).withHeader("Accept-Ranges", "bytes");
    const QList<QByteArray> ends = range.mid(6).split('-');
    const qint64 size = bytes.size();
    const qint64 from = ends.value(0).toLongLong();
    const qint64 to = ends.value(1).isEmpty() ? size - 1 : std::min(ends.value(1).toLongLong(), size - 1);
    if (from >= size || to < from)
      return ServerResponse::error(416).withHeader("Content-Range", "bytes */" + QByteArray::number(size));
    return ServerResponse::text(bytes.mid(from, to - from + 1), type, 206)
        .withHeader("Accept-Ranges", "bytes")
        .withHeader("Content-Range", "bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/" +
                                         QByteArray::number(size));
  };
}

// The messages Qt and the views print while it lives (QML errors among them); they still
// reach the log as before.
class PrintedMessages {
 public:
  PrintedMessages() {
    current() = this;
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (PrintedMessages* self = current()) {
        self->lines_ << text;
        if (self->previous_) self->previous_(type, context, text);
      }
    });
  }
  ~PrintedMessages() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  // Those containing `part`.
  QStringList containing(const QString& part) const { return lines_.filter(part); }

 private:
  static PrintedMessages*& current() {
    static PrintedMessages* instance = nullptr;
    return instance;
  }
  QtMessageHandler previous_ = nullptr;
  QStringList lines_;
};

// Qt 6.4's threaded render loop begins a grab's frame on the window's swap chain without
// looking whether the window still has one. Closing a window destroys its surface and the
// swap chain with it, while the render thread stays for a later showing: a grab after a
// close (a case whose program quit) crashed in that thread. Here the render thread ends
// with the surface, and a grab after it gives an empty picture.
class RenderThreadEndsWithSurface : public QObject {
 public:
  explicit RenderThreadEndsWithSurface(QQuickWindow* window) : QObject(window) { window->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Not from the window's destructor: it is no Qt Quick window by then.
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (window && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
      // Hidden by now: released, the scene graph and its graphics go, and the thread ends.
      window->setPersistentGraphics(false);
      window->setPersistentSceneGraph(false);
      window->releaseResources();
      window->setPersistentGraphics(true);
      window->setPersistentSceneGraph(true);
    }
    return QObject::eventFilter(watched, event);
  }
};

// The window's close as the program's host sees it: only once the application lets it
// through, for a quit waits for what must end first. `onClose` runs at that moment, as
// the program would end.
class CloseSeen : public QObject {
 public:
  explicit CloseSeen(QWindow* window) { window->installEventFilter(this); }
  bool seen = false;
  std::function<void()> onClose;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close && !seen) {
      seen = true;
      if (onClose) onClose();
    }
    return false;
  }
};

class AppHarness : public ::testing::Test {
 protected:
  testing_support::TempDir home;
  testing_support::HttpServer server;
  std::unique_ptr<engine::ViewController> vc;
  std::unique_ptr<QSignalSpy> snacks_;

  bool tvDevice_ = false;

  QString documents() const { return home.path() + "/Documents"; }
  QString support() const { return home.path() + "/.local/share/Oskelu/Oskelu"; }
  // The clip being recorded holds enough of the stream to be kept when it stops: a user
  // records for more than a moment, and a slow machine takes longer to fetch it.
  bool clipLongEnough() {
    const QFileInfoList clips = QDir(documents() + "/recordings").entryInfoList({"*.ts"}, QDir::Files);
    if (clips.size() != 1 || clips.first().size() < core::RecorderNotifier::kMinKeptBytes) return false;
    // Scanned again only once it has grown.
    if (clips.first().size() == scannedSize_) return false;
    scannedSize_ = clips.first().size();
    const core::ts::FileScan scan = core::ts::scanFile(clips.first().filePath());
    return scan.transportStream && scan.lengthMs.value_or(0) >= (core::RecorderNotifier::kMinKeptSeconds + 1) * 1000;
  }
  qint64 scannedSize_ = -1;
  // What the recordings folder holds (for failure messages): each clip with its bytes.
  QString clipsShown() {
    QStringList out;
    for (const QFileInfo& f : QDir(documents() + "/recordings").entryInfoList(QDir::Files | QDir::System))
      out << QStringLiteral("%1 %2 B").arg(f.fileName()).arg(f.size());
    return out.isEmpty() ? QStringLiteral("no clip") : out.join(QStringLiteral(", "));
  }

  void SetUp() override {
    const QString& error = core::keyring_test::PrivateKeyring::start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QDir().mkpath(documents());
    QDir().mkpath(support());
    ASSERT_TRUE(server.listen());
    server.route("/list.m3u", testing_support::ServerResponse::text(kPlaylist, "audio/x-mpegurl"));
    // The introduction of a first start stays out of the way; firstStart() brings it back.
    testing_support::runTask(state::Preferences::openIn(support())->setBool("onboarding_done", true));
  }
  void firstStart() { testing_support::runTask(state::Preferences::openIn(support())->remove("onboarding_done")); }
  void TearDown() override { vc.reset(); }

  // Stores one playlist, made active, in the encrypted boxes, as an earlier run would.
  void prepareLibrary(const QString& url = {}, core::IptvPlaylistType type = core::IptvPlaylistType::m3u,
                      const QString& user = {}, const QString& password = {}) {
    storePlaylist("pl-1", "Loopback", url.isEmpty() ? server.url("/list.m3u").toString() : url, type, user, password);
    testing_support::runTask(state::Preferences::openIn(support())->setString("active_playlist_id", "pl-1"));
  }
  // Stores one more playlist, not made active.
  void storePlaylist(const QString& id, const QString& name, const QString& url,
                     core::IptvPlaylistType type = core::IptvPlaylistType::m3u, const QString& user = {},
                     const QString& password = {}) {
    using testing_support::runTask;
    store::KestImpl kest;
    kest.init(documents());
    core::registerRecordAdapters(kest);
    auto secrets = std::make_shared<core::KeychainSecretStore>();
    auto prefs = state::Preferences::openIn(support());
    auto playlists = runTask(core::SecureStore::openEncryptedPlaylistsBox(kest, secrets, prefs));
    auto channels = runTask(core::SecureStore::openEncryptedChannelsBox(kest, secrets, prefs));
    auto p = std::make_shared<core::IptvPlaylist>(id, name, type, url);
    if (!user.isEmpty()) p->username = user;
    if (!password.isEmpty()) p->password = password;
    runTask(playlists->put(p->id, p));
    runTask(playlists->close());
    runTask(channels->close());
  }

  // Theme and language for the next start; the screenshot tool takes them from its
  // environment (OSKELU_SHOT_THEME light|dark, OSKELU_SHOT_LANG a language code).
  void setLook(const QString& theme, const QString& language) {
    using testing_support::runTask;
    auto prefs = state::Preferences::openIn(support());
    if (!theme.isEmpty()) {
      runTask(prefs->setInt("followSystem", 0));
      runTask(prefs->setInt("brightness", theme == QLatin1String("dark") ? 1 : 0));
    }
    if (!language.isEmpty()) runTask(prefs->setString("appLocale", language));
  }

  // Native plug-ins, registered as the program's host does before the start: the cloud
  // ones while a case has started the cloud stand-ins, the TV device stand-in for
  // startTvApp().
  // The window, before the application runs in it: for tests that watch its first frames.
  virtual void windowMade(QQuickWindow*) {}
  virtual void addPlugins(engine::Engine& engine) {
    CloudStandIns::addPlugins(engine);
    if (tvDevice_)
      plugins::tv_device::registerWithRegistrar(
          *engine.registrarForPlugin(QString::fromLatin1(plugins::tv_device::kPluginName)));
  }
  void startApp() {
    engine::EngineProject project;
    project.applicationLibraryPath = QStringLiteral("data/app.so");
    auto engine = std::make_unique<engine::Engine>(project);
    addPlugins(*engine);
    vc = std::make_unique<engine::ViewController>(std::move(engine), QSize(1280, 720));
    ASSERT_NE(vc->view(), nullptr) << vc->errorString().toStdString();
    new RenderThreadEndsWithSurface(vc->view());
    windowMade(vc->view());
    // Before the application's own filters, as the host's: it sees what they let through.
    closeSeen_ = std::make_unique<CloseSeen>(vc->view());
    ASSERT_TRUE(vc->run());
    // On a real display the window is shown as the program's host shows it, so the video
    // gets its render context and decodes; offscreen it only draws when grabbed.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
      window()->show();
      window()->requestActivate();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), 20000));
    }
  }
  // The program in TV device mode (OSKELU_TV_DEVICE=1): the ten-foot interface, driven
  // by key events alone.
  void startTvApp() {
    tvDevice_ = true;
    startApp();
  }
  QQuickWindow* window() { return vc->view(); }
  // The close went through to where the program would end (see CloseSeen).
  bool closedThrough() const { return closeSeen_ && closeSeen_->seen; }
  bool waitClosedThrough(int ms = 20000) {
    return testing_support::waitFor([&] { return closedThrough(); }, ms);
  }
  // Runs at the close that went through, before anything else happens.
  void atClose(std::function<void()> f) {
    if (closeSeen_) closeSeen_->onClose = std::move(f);
  }
  std::unique_ptr<CloseSeen> closeSeen_;
  QQuickItem* item(const char* name) { return findItem(vc->view()->contentItem(), name); }
  QQuickItem* item(const QString& name) { return item(name.toUtf8().constData()); }
  bool visible(const QString& name) {
    auto* i = item(name);
    return i && i->isVisible();
  }
  bool waitVisible(const QString& name, int ms = 20000) {
    return testing_support::waitFor([&] {
      window()->grabWindow();  // a frame lays out what just changed
      return visible(name);
    }, ms);
  }
  // A left click on a shown item, as the user makes it: in its middle, or at a share of
  // its width and height (a point on a slider).
  // The layer that dialogs and sheets open in, with their shades.
  QQuickItem* popupLayer() {
    QQuickItem* root = window()->contentItem()->parentItem();
    if (!root) return nullptr;
    for (QQuickItem* child : root->childItems())
      if (qstrcmp(child->metaObject()->className(), "QQuickOverlay") == 0) return child;
    return nullptr;
  }
  // A dialog or sheet is open, opening or still closing: a click on the page beneath
  // would land on its shade. Tool tips and other popups without a shade do not count.
  bool pageCovered() {
    QQuickItem* layer = popupLayer();
    if (!layer) return false;
    const auto children = layer->childItems();
    return std::any_of(children.begin(), children.end(), [](QQuickItem* c) {
      return c->isVisible() && qstrcmp(c->metaObject()->className(), "QQuickPopupItem") != 0;
    });
  }
  // Waits for the item to be shown first, and for anything over the page to be gone when
  // the item is on the page, as a user waits for what they click.
  bool click(const QString& name, QPointF share = {0.5, 0.5}) {
    // The offscreen window draws no frame by itself, and layouts settle only for one.
    if (!waitVisible(name)) return false;
    QQuickItem* layer = popupLayer();
    if (QQuickItem* target = item(name); target && layer && !layer->isAncestorOf(target))
      static_cast<void>(testing_support::waitFor([&] { return !pageCovered(); }, 20000));
    window()->grabWindow();
    QQuickItem* i = item(name);
    if (!i) return false;
    const QPointF at = i->mapToScene(QPointF(i->width() * share.x(), i->height() * share.y()));
    QTest::mouseClick(window(), Qt::LeftButton, {}, at.toPoint());
    return true;
  }
  // Types into the focused field, then Tab or Enter.
  void type(const QString& text, Qt::Key then = Qt::Key_Tab) {
    for (QChar c : text) keyClickApart(c.toLatin1());
    keyClickApart(then);
  }
  // A press and release, as a person makes them: the next press comes at a later time
  // than this release. A release and a press of one key at the same time are a held
  // key's repeat to the ten-foot interface, and the events' times are the clock's.
  template <typename Key>  // Qt::Key, or a character
  void keyClickApart(Key k) {
    QTest::keyClick(window(), k);
    QTest::qWait(2);
  }
  // The Player singleton the views bind to (position and duration in seconds).
  QObject* player() {
    auto* surface = item("playerPageSurface");
    return surface ? surface->property("player").value<QObject*>() : nullptr;
  }
  double playerPosition() {
    auto* p = player();
    return p ? p->property("position").toDouble() : -1;
  }
  double playerDuration() {
    auto* p = player();
    return p ? p->property("duration").toDouble() : 0;
  }
  // On the page of a film that plays: a click at `share` of the seek bar, as the user
  // seeks, then a few seconds of play from there. The position reached; -1 when it did not
  // get there.
  double seekAndPlayOn(double share) {
    if (!waitVisible("playerSeekBar") || !click("playerSeekSlider", {share, 0.5})) return -1;
    // The handle's ends sit a little inside the bar.
    const double near = share * playerDuration() - 8;
    if (!testing_support::waitFor([&] { return playerPosition() >= near; }, 30000)) return -1;
    const double seekedTo = playerPosition();
    if (!testing_support::waitFor([&] { return playerPosition() >= seekedTo + 2; }, 30000)) return -1;
    return playerPosition();
  }
  // The position the open resume question offers, in whole seconds; -1 when the question
  // says none.
  int offeredResume() {
    static const QRegularExpression said(R"(^You stopped at (?:(\d+):)?(\d+):(\d\d)\. Continue where you left off\?$)");
    const QRegularExpressionMatch m = said.match(textOf("confirmBody"));
    if (!m.hasMatch()) return -1;
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
  }
  QObject* homeState() {
    auto* h = item("homeScreen");
    return h ? h->property("state").value<QObject*>() : nullptr;
  }
  // The text of the bar shown now (the last one's stays on it while it fades out).
  QString snackText() {
    auto* t = item("snackBarText");
    auto* bar = findItem(window()->contentItem(), QStringLiteral("snackBar"), true);
    if (bar && bar->property("showing").isValid() && !bar->property("showing").toBool()) return {};
    return t ? t->property("text").toString() : QString();
  }
  // From here on every snack bar is remembered, so a step that takes longer than a bar
  // stays up still finds it.
  void watchSnacks() {
    // The bar's text exists while no bar shows, only hidden.
    QQuickItem* t = findItem(window()->contentItem(), QStringLiteral("snackBarText"), true);
    ASSERT_NE(t, nullptr);
    snacks_ = std::make_unique<QSignalSpy>(t, SIGNAL(textChanged(QString)));
  }
  // The snack bars shown since watchSnacks(), or since the last call of this.
  QStringList takeSnacks() {
    QStringList texts;
    if (!snacks_) return texts;
    for (const QList<QVariant>& args : std::as_const(*snacks_))
      if (!args.isEmpty() && !args.first().toString().isEmpty()) texts << args.first().toString();
    snacks_->clear();
    return texts;
  }
  // From the empty home or the manager: the form, filled in and saved, then back home.
  void addPlaylist(const QString& name, const QString& url, const QString& user = {}, const QString& password = {}) {
    if (visible("addListButton")) {
      ASSERT_TRUE(click("addListButton"));
    }
    ASSERT_TRUE(waitVisible("playlistManager"));
    ASSERT_TRUE(click("addPlaylistButton"));
    ASSERT_TRUE(waitVisible("playlistForm"));
    if (!user.isEmpty()) {
      ASSERT_TRUE(click("type_xtream"));
    }
    // The name field has the focus; the keyboard moves on and Enter in the last field saves.
    QTest::qWait(50);
    type(name);
    if (user.isEmpty()) {
      type(url, Qt::Key_Return);
    } else {
      type(url);
      type(user);
      type(password, Qt::Key_Return);
    }
    const bool closed = testing_support::waitFor([&] { return !visible("playlistForm") && visible("playlistManager"); }, 10000);
    ASSERT_TRUE(closed) << item("nameFieldInput")->property("text").toString().toStdString() << "|"
                        << item("urlFieldInput")->property("text").toString().toStdString();
    EXPECT_TRUE(waitVisible("playlist_0"));
    QTest::keyClick(window(), Qt::Key_Escape);  // back to the home
    ASSERT_TRUE(waitVisible("homeScreen"));
  }

  // The rows of the home's channel list: the active playlist's groups, closed.
  QStringList titles() { return rows("title"); }
  QStringList rows(const QByteArray& role) { return modelRows("channelList", role); }
  // One role of every row of the model behind the named view.
  QStringList modelRows(const char* view, const QByteArray& role) {
    auto* list = item(view);
    auto* model = list ? qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>()) : nullptr;
    QStringList out;
    if (!model) return out;
    const int r = model->roleNames().key(role);
    for (int i = 0; i < model->rowCount(); ++i) out << model->index(i, 0).data(r).toString();
    return out;
  }

  // Remote keys: a key-down and its key-up, `times` over, as a remote sends a short press.
  void key(Qt::Key k, int times = 1) {
    for (int i = 0; i < times; ++i) keyClickApart(k);
  }
  // A held key: the key-down, `repeats` auto-repeated release and press pairs (as X11
  // sends them), then the key-up.
  void holdKey(Qt::Key k, int repeats) {
    QTest::simulateEvent(window(), true, k, {}, {}, false);
    for (int i = 0; i < repeats; ++i) {
      QTest::simulateEvent(window(), false, k, {}, {}, true);
      QTest::simulateEvent(window(), true, k, {}, {}, true);
    }
    QTest::simulateEvent(window(), false, k, {}, {}, false);
  }
  // A key held on the X server for `ms`, then let go, as a person holds a remote's key:
  // the server repeats it meanwhile (first after 660 ms, then 25 a second, X's defaults),
  // in its own pairs of release and press. Needs RUN_ISOLATED_ON_DISPLAY; false when the
  // display cannot take it.
  bool holdKeyOnX(Qt::Key k, int ms) {
    if (!test::xAutoRepeat(660, 25) || !test::xKeyDown(k)) return false;
    QTest::qWait(ms);
    const bool up = test::xKeyUp(k);
    QTest::qWait(200);  // the release reaches the screens, also one held back for a pair
    return up;
  }
  // A short press on the X server, as a remote sends it: down, a moment, up. The server
  // times the release: this thread, busy with the program, could let it come so late that
  // the key repeats (a held Back leaves the ten-foot interface). Needs
  // RUN_ISOLATED_ON_DISPLAY; false when the display cannot take it.
  bool pressOnX(Qt::Key k) {
    if (!test::xKeyPress(k, 60)) return false;
    QTest::qWait(60);
    return true;
  }
  // The item with the keys, and whether it lies in the named item.
  QQuickItem* focused() { return window()->activeFocusItem(); }
  bool focusIn(const QString& name) {
    QQuickItem* target = item(name);
    for (QQuickItem* i = focused(); i && target; i = i->parentItem())
      if (i == target) return true;
    // A popup's content: its item is not the popup's parent.
    for (QQuickItem* i = focused(); i; i = i->parentItem())
      if (i->parent() && i->parent()->objectName() == name) return true;
    return false;
  }
  // The focus chain, innermost first, by object names (for failure messages).
  QString focusPath() {
    QStringList names;
    for (QQuickItem* i = focused(); i; i = i->parentItem()) {
      QString n = i->objectName();
      if (n.isEmpty() && i->parent()) n = i->parent()->objectName();
      if (!n.isEmpty()) names << n;
    }
    return names.isEmpty() ? QStringLiteral("(nothing)") : names.join(QStringLiteral(" < "));
  }
  bool waitFocusIn(const QString& name, int ms = 20000) {
    return testing_support::waitFor([&] {
      window()->grabWindow();
      return focusIn(name);
    }, ms);
  }
  // The shown text of a named item.
  QString textOf(const QString& name) {
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QString();
  }
  // Every text shown inside a named item, in tree order.
  QStringList shownTexts(const QString& name) {
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
      if (!i->isVisible()) return;
      if (const QString t = i->property("text").toString(); !t.isEmpty()) out << t;
      for (QQuickItem* child : i->childItems()) walk(child);
    };
    if (QQuickItem* root = item(name)) walk(root);
    return out;
  }
  // The ten-foot home's state, and one of its values.
  QObject* tvHome() {
    QQuickItem* h = item("tvHomeScreen");
    return h ? h->property("state").value<QObject*>() : nullptr;
  }
  QVariant homeValue(const char* name) {
    QObject* h = tvHome();
    return h ? h->property(name) : QVariant();
  }
  // The ten-foot full player is shown and reads the remote's keys.
  bool playerTakesKeys() {
    return testing_support::waitFor([&] {
      QQuickItem* p = item("tvFullPlayer");
      QObject* s = p ? p->property("state").value<QObject*>() : nullptr;
      return s && s->property("keysReady").toBool();
    }, 30000);
  }
  // The label of the selected group of the ten-foot home's middle panel.
  QString selectedGroup() {
    const QStringList labels = homeValue("groupLabels").toStringList();
    const int i = homeValue("groupIndex").toInt();
    return i < labels.size() ? labels[i] : QString();
  }
  // The ten-foot sidebar's cursor is on that section.
  bool tvHighlighted(int section) { return homeValue("highlightedSection").toInt() == section; }
  // From the ten-foot sidebar: Down or Up to the section, then Right into it.
  bool enterTvSection(int section) {
    for (int i = 0; i < 8 && !tvHighlighted(section); ++i) {
      key(homeValue("highlightedSection").toInt() < section ? Qt::Key_Down : Qt::Key_Up);
      (void)testing_support::waitFor([&] { return tvHighlighted(section); }, 500);
    }
    if (!tvHighlighted(section)) return false;
    key(Qt::Key_Right);
    return testing_support::waitFor([&] { return homeValue("activeSection").toInt() == section; }, 5000);
  }
  // In the ten-foot middle panel: Down until the group with that label is selected.
  bool downToTvGroup(const QString& label) {
    for (int i = 0; i < 12 && selectedGroup() != label; ++i) key(Qt::Key_Down);
    return testing_support::waitFor([&] { return selectedGroup() == label; }, 2000);
  }
  // From the ten-foot home's columns: Left, a press at a time, until the sidebar has the
  // focus.
  bool backToTvSidebar() {
    for (int i = 0; i < 4 && !focusIn("tv-sidebar"); ++i) {
      const QString before = focusPath();
      key(Qt::Key_Left);
      (void)testing_support::waitFor([&] { return focusPath() != before; }, 2000);
    }
    return waitFocusIn("tv-sidebar");
  }
  // From the ten-foot sidebar: the search section, `text` typed on the on-screen keyboard,
  // and Down into the results.
  void searchOnTv(const QString& text) {
    ASSERT_TRUE(enterTvSection(4));
    ASSERT_TRUE(waitFocusIn("search-field")) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvKeyboard")) << focusPath().toStdString();
    ASSERT_TRUE(typeOnTvKeyboard(text));
    ASSERT_TRUE(waitFocusIn("search-field")) << focusPath().toStdString();
    key(Qt::Key_Down);
    ASSERT_TRUE(waitFocusIn("search-results")) << focusPath().toStdString();
  }
  // The name of the active playlist, as the ten-foot sidebar's chip shows it.
  QString tvActiveList() {
    QObject* sidebar = homeValue("sidebar").value<QObject*>();
    return sidebar ? sidebar->property("chipLabel").toString() : QString();
  }
  // From the ten-foot sidebar on its first row, by keys: the chip, the switcher, and the
  // playlist `steps` rows below (above when negative) the active one.
  void switchTvPlaylist(int steps, const QString& to) {
    key(Qt::Key_Up);
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvPlaylistSwitchDialog")) << focusPath().toStdString();
    key(steps > 0 ? Qt::Key_Down : Qt::Key_Up, std::abs(steps));
    key(Qt::Key_Select);
    ASSERT_TRUE(testing_support::waitFor([&] { return tvActiveList() == to; }, 10000)) << tvActiveList().toStdString();
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    key(Qt::Key_Down);  // back from the chip to the rows
  }
  // From the start of an empty installation in TV device mode: the playlists section's
  // way to the playlist manager, whose form opens with its name field focused.
  void openTvPlaylistFormFromStart() {
    ASSERT_TRUE(waitFocusIn("tv-sidebar")) << focusPath().toStdString();
    ASSERT_TRUE(waitVisible("tvPlaylistsPanel"));
    key(Qt::Key_Right);
    ASSERT_TRUE(waitFocusIn("tvOpenManager")) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitVisible("tvPlaylistScreen"));
    ASSERT_TRUE(waitFocusIn("tvNameField")) << focusPath().toStdString();
  }
  // Presses `k` until the focus is in the named item, at most `max` times.
  bool keyUntil(Qt::Key k, const QString& name, int max = 10) {
    for (int i = 0; i < max && !focusIn(name); ++i) key(k);
    return focusIn(name);
  }
  // Types `text` on the open on-screen keyboard with the arrows and OK alone, as with a
  // remote: the shortest walk to each key (Shift before a capital), then Done unless
  // `done` is off.
  bool typeOnTvKeyboard(const QString& text, bool done = true) {
    struct Key {
      QString kind, text;
    };
    QList<QList<Key>> rows;
    for (int r = 0; r < 8; ++r) {
      QList<Key> row;
      for (int c = 0; c < 12; ++c) {
        QQuickItem* k = item(QStringLiteral("tvKey_%1_%2").arg(r).arg(c));
        if (!k) break;
        const QVariantMap m = k->property("modelData").toMap();
        row << Key{m.value("kind").toString(), m.value("text").toString()};
      }
      if (row.isEmpty()) break;
      rows << row;
    }
    if (rows.isEmpty()) return false;
    auto at = [&]() -> QPoint {
      for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
          if (item(QStringLiteral("tvKey_%1_%2").arg(r).arg(c))->property("focused").toBool()) return {c, r};
      return {-1, -1};
    };
    // The keyboard's own moves: wrapping, with the column clamped to the new row.
    auto step = [&](QPoint p, Qt::Key k) {
      const int n = int(rows.size());
      auto last = [&](int r) { return int(rows[r].size()) - 1; };
      if (k == Qt::Key_Left) return QPoint(p.x() == 0 ? last(p.y()) : p.x() - 1, p.y());
      if (k == Qt::Key_Right) return QPoint(p.x() >= last(p.y()) ? 0 : p.x() + 1, p.y());
      const int r = (p.y() + (k == Qt::Key_Down ? 1 : n - 1)) % n;
      return QPoint(std::min(p.x(), last(r)), r);
    };
    auto walkTo = [&](QPoint target) {
      QPoint from = at();
      QMap<QPair<int, int>, QList<Qt::Key>> paths{{{from.x(), from.y()}, {}}};
      QList<QPoint> queue{from};
      while (!queue.isEmpty()) {
        const QPoint p = queue.takeFirst();
        if (p == target) break;
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
          const QPoint q = step(p, k);
          if (paths.contains({q.x(), q.y()})) continue;
          paths[{q.x(), q.y()}] = paths[{p.x(), p.y()}] + QList<Qt::Key>{k};
          queue << q;
        }
      }
      for (Qt::Key k : paths.value({target.x(), target.y()})) key(k);
      if (at() != target) return false;
      key(Qt::Key_Select);
      return true;
    };
    auto find = [&](const QString& kind, const QString& t) -> QPoint {
      for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
          if (rows[r][c].kind == kind && rows[r][c].text == t) return {c, r};
      return {-1, -1};
    };
    for (QChar ch : text) {
      if (ch == u' ') {
        if (!walkTo(find("space", {}))) return false;
        continue;
      }
      if (ch.isUpper() && !walkTo(find("shift", {}))) return false;
      const QPoint p = find("char", QString(ch.toLower()));
      if (p.x() < 0 || !walkTo(p)) return false;
    }
    return !done || walkTo(find("done", {}));
  }
  // On the ten-foot playlist manager, by keys: up to the first row, its menu, Remove, and
  // the confirmation; the row is gone.
  void removeFirstOnTvManager() {
    const int rows = [&] {
      int n = 0;
      while (item("tvPlaylistRow_" + QString::number(n))) ++n;
      return n;
    }();
    ASSERT_TRUE(keyUntil(Qt::Key_Up, "tvPlaylistRow_0")) << focusPath().toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(waitFocusIn("tvChoice_0")) << focusPath().toStdString();
    // The second button, Remove: below the first, or beside it.
    if (!keyUntil(Qt::Key_Down, "tvChoice_1", 1)) {
      ASSERT_TRUE(keyUntil(Qt::Key_Right, "tvChoice_1", 1)) << focusPath().toStdString();
    }
    key(Qt::Key_Select);
    ASSERT_TRUE(testing_support::waitFor([&] { return textOf("tvChoiceTitle") == "Remove playlist"; }, 5000))
        << textOf("tvChoiceTitle").toStdString();
    key(Qt::Key_Select);
    ASSERT_TRUE(testing_support::waitFor([&] { return !item("tvPlaylistRow_" + QString::number(rows - 1)); }, 10000));
  }
  // Walks the PIN keypad of the open dialog to each digit with the arrows, pressing OK.
  bool typeOnPinPad(const QString& digits) {
    auto focusedKey = [&] {
      for (int i = 0; i < 12; ++i)
        if (auto* k = item("pinKey_" + QString::number(i)); k && k->property("focused").toBool()) return i;
      return -1;
    };
    for (QChar d : digits) {
      const int target = d == u'0' ? 10 : d.digitValue() - 1;
      if (focusedKey() < 0) return false;
      while (focusedKey() / 3 > target / 3) key(Qt::Key_Up);
      while (focusedKey() / 3 < target / 3) key(Qt::Key_Down);
      while (focusedKey() % 3 > target % 3) key(Qt::Key_Left);
      while (focusedKey() % 3 < target % 3) key(Qt::Key_Right);
      if (focusedKey() != target) return false;
      key(Qt::Key_Select);
    }
    return true;
  }

  // Saves the window as <OSKELU_SHOTS>/<name>-<theme>-<language>.png when the screenshot
  // tool runs the case; does nothing in a test run.
  void shot(const QString& name) {
    const QString dir = qEnvironmentVariable("OSKELU_SHOTS");
    if (dir.isEmpty()) return;
    QTest::qWait(600);  // transitions and image loads settle
    const QString file = QStringLiteral("%1/%2-%3-%4.png")
                             .arg(dir, name, qEnvironmentVariable("OSKELU_SHOT_THEME", "light"),
                                  qEnvironmentVariable("OSKELU_SHOT_LANG", "en"));
    window()->grabWindow().save(file);
  }
  // The look the screenshot tool asks for (nothing in a test run).
  void applyShotLook() {
    if (qEnvironmentVariableIsEmpty("OSKELU_SHOTS")) return;
    setLook(qEnvironmentVariable("OSKELU_SHOT_THEME", "light"), qEnvironmentVariable("OSKELU_SHOT_LANG", "en"));
  }
};

}  // namespace oskelu::app::test

// Runs the case alone in a fresh child process with its own keyring and box store.
#define RUN_ISOLATED()                                                 \
  do {                                                                 \
    QString failure_;                                                  \
    if (!::oskelu::core::keyring_test::PrivateKeyring::isolated(&failure_)) { \
      EXPECT_TRUE(failure_.isEmpty()) << failure_.toStdString();       \
      return;                                                          \
    }                                                                  \
  } while (0)

namespace oskelu::app::test {

// An X server of the case's own for its child process. On a display shared with cases
// running beside it, each new window takes the keyboard focus (there is no window
// manager to give it back), and a window without it has no item with the keys: the key
// events a case sends are lost. Without Xvfb the shared display is kept.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1440x24", "-nolisten", "tcp",
                          nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDERR_FILENO);
      execvp(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&p, 1, 30'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      stop();
      return;
    }
    shared_ = qgetenv("DISPLAY");
    qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(number));
  }
  ~PrivateDisplay() {
    if (!shared_.isNull()) qputenv("DISPLAY", shared_);
    stop();
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  QByteArray shared_;
};

}  // namespace oskelu::app::test

// As RUN_ISOLATED, with the child on an X display of its own (xcb) and its window shown,
// so that video renders and plays as for a user. Fails without a display: CTest runs
// under xvfb-run (scripts/test.sh).
#define RUN_ISOLATED_ON_DISPLAY()                                                              \
  do {                                                                                         \
    if (!qEnvironmentVariableIsSet("OSKELU_KEYRING_CHILD")) {                                  \
      ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"))                                     \
          << "this case plays video and needs an X display: run it under xvfb-run";           \
      const QByteArray platform_ = qgetenv("QT_QPA_PLATFORM");                                 \
      qputenv("QT_QPA_PLATFORM", "xcb");                                                       \
      QString failure_;                                                                        \
      {                                                                                        \
        const ::oskelu::app::test::PrivateDisplay display_;                                    \
        ::oskelu::core::keyring_test::PrivateKeyring::isolated(&failure_);                     \
      }                                                                                        \
      qputenv("QT_QPA_PLATFORM", platform_);                                                   \
      EXPECT_TRUE(failure_.isEmpty()) << failure_.toStdString();                               \
      return;                                                                                  \
    }                                                                                          \
    ASSERT_NE(QGuiApplication::platformName(), QLatin1String("offscreen"));                    \
  } while (0)
