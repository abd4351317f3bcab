// The TV settings panel over real boxes: the rows for each account state, the highlight
// kept (or clamped) when rows go, the keys it leaves to the page, the cycles of the
// aspect ratio, sleep timer and screen margin, the last-channel switch, and the colour,
// language and group dialogs it opens and applies.
#include <gtest/gtest.h>

#include "core/l10n/localizations.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/locale_notifier.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/theme_notifier.h"
#include "core/providers/tv_overscan.h"
#include "core/providers/tv_player.h"
#include "features/tv/keys/tv_keys.h"
#include "features/tv/settings/tv_settings_panel_state.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::tv {
namespace {

using namespace testing_support;
using namespace oskelu::core;
using Action = TvSettingsAction;

// Checks the settings rows first as plain values made by tvSettingsRows(), then through a live
// panel driven by keys. The row tests need just the inputs and the English texts. The panel tests
// call open() to start the services and build the panel, walk the highlight to an action with
// focus() and run it with press(). Outcomes are read from the panel and from the providers,
// dialogs and navigator it uses, with a wait where the work is asynchronous. What the panel reads
// once at construction has to be stored before open().
std::unique_ptr<l10n::AppLocalizations> english() {
  return l10n::lookupAppLocalizations(l10n::LocaleId::fromLanguageCode("en"));
}

// Skips titles and the about line, so an index into the result equals the panel's highlight index.
std::vector<Action> actions(const std::vector<TvSettingsRow>& rows) {
  std::vector<Action> out;
  for (const auto& r : rows)
    if (r.focusable) out.push_back(r.action);
  return out;
}

TEST(TvSettingsRows, TheAccountSectionFollowsTheSignedInUser) {
  auto t = english();
  struct Case {
    std::optional<AppUser> user;
    std::vector<Action> account;
    QString firstSubtitle;
  };
  const Case cases[] = {
      {std::nullopt, {Action::signIn}, ""},
      {AppUser{"u", "a@b.c", true}, {Action::none, Action::signOut}, ""},
      {AppUser{"u", "a@b.c", false}, {Action::none, Action::verifyEmail, Action::signOut}, "  •  email not verified"},
  };
  for (const auto& c : cases) {
    TvSettingsInputs in;
    in.user = c.user;
    const auto rows = tvSettingsRows(in, *t);
    const auto all = actions(rows);
    // Takes as many leading actions as the case expects. Checking the entry after them for
    // setupPin then catches a surplus account row.
    const std::vector<Action> account(all.begin(), all.begin() + qsizetype(c.account.size()));
    EXPECT_EQ(account, c.account);
    EXPECT_EQ(all[c.account.size()], Action::setupPin);  // the parental section follows
    // rows[0] is the account title, so rows[1] is the first account row.
    EXPECT_EQ(rows[1].subtitle, c.firstSubtitle);
    // The other 11 are one parental row, three for appearance, four for the player, one for groups
    // and two for the cloud.
    EXPECT_EQ(all.size(), c.account.size() + 11);
  }
}

TEST(TvSettingsRows, LabelsBusyRowsAndTheAboutLine) {
  auto t = english();
  TvSettingsInputs in;
  in.pinSet = true;
  in.languageCode = "in";  // deprecated code of Indonesian
  in.overscan = 3;
  // Not a known mode, so the label below has to fall back to the one for "fit".
  in.resizeMode = "something";
  in.sleepMinutes = 90;
  in.refreshing = true;
  in.uploading = true;
  in.version = "2.1.0";
  const auto rows = tvSettingsRows(in, *t);
  // Returns a default row with an empty title when no row has the action; the checks on busy rows
  // below rely on that.
  auto find = [&](Action a) {
    for (const auto& r : rows)
      if (r.action == a) return r;
    return TvSettingsRow{};
  };
  // There is no user, so the list begins with the account title and the sign-in row, and the
  // parental title is at index 2.
  EXPECT_EQ(rows[2].badge, "Enabled");
  EXPECT_TRUE(rows[2].badgeOn);
  EXPECT_EQ(find(Action::language).subtitle, "Bahasa Indonesia");
  EXPECT_EQ(find(Action::screenMargin).subtitle, "Large");
  EXPECT_EQ(find(Action::aspectRatio).subtitle, "Original (fit to screen)");
  EXPECT_EQ(find(Action::sleepTimer).subtitle, "Stops playback in 90 min");
  // Busy rows have no action, so the action cannot start twice.
  EXPECT_EQ(find(Action::refresh).title, "");
  EXPECT_EQ(find(Action::upload).title, "");
  EXPECT_EQ(find(Action::download).title, "");
  int busy = 0;
  for (const auto& r : rows) busy += r.title == "Syncing..." ? 1 : 0;
  // Refresh and upload show the progress text. Download has lost its action too but keeps its own
  // title, so it does not count.
  EXPECT_EQ(busy, 2);
  EXPECT_EQ(rows.back().title, "Oskelu");
  EXPECT_EQ(rows.back().subtitle, "Version 2.1.0");
  EXPECT_FALSE(rows.back().focusable);
}

TEST(TvSettingsRows, EachCloudRowShowsItsOwnWorkAndNeitherStartsWhileOneRuns) {
  auto t = english();
  struct Case {
    bool uploading, downloading;
    const char* upload;
    const char* download;
  };
  const Case cases[] = {
      {false, false, "Upload to cloud", "Download from cloud"},
      {true, false, "Syncing...", "Download from cloud"},
      {false, true, "Upload to cloud", "Syncing..."},
  };
  for (const Case& c : cases) {
    TvSettingsInputs in;
    in.user = core::AppUser{"u1", "a@b.c", true};
    in.uploading = c.uploading;
    in.downloading = c.downloading;
    const auto rows = tvSettingsRows(in, *t);
    // Looks rows up by icon, because a busy row has no action left to find it by.
    const auto at = [&](const char* icon) {
      for (const auto& r : rows)
        if (r.icon == icon) return r;
      return TvSettingsRow{};
    };
    const bool busy = c.uploading || c.downloading;
    SCOPED_TRACE(testing::Message() << "uploading " << c.uploading << ", downloading " << c.downloading);
    EXPECT_EQ(at("cloud_upload").title, c.upload);
    EXPECT_EQ(at("cloud_download").title, c.download);
    EXPECT_EQ(at("cloud_upload").action, busy ? Action::none : Action::upload);
    EXPECT_EQ(at("cloud_download").action, busy ? Action::none : Action::download);
  }
}

TEST(TvSettingsCycles, AspectAndSleepWrap) {
  QString mode = "fit";
  QStringList seen;
  // Each result is fed back in as the next input, so five steps visit the five modes and end on
  // "fit" again.
  for (int i = 0; i < 5; ++i) seen << (mode = nextResizeMode(mode));
  EXPECT_EQ(seen, (QStringList{"fill", "zoom", "ratio_16_9", "ratio_4_3", "fit"}));
  EXPECT_EQ(nextResizeMode("stretched"), "fit");
  std::optional<int> minutes;
  std::vector<std::optional<int>> steps;
  for (int i = 0; i < 5; ++i) steps.push_back(minutes = nextSleepMinutes(minutes));
  EXPECT_EQ(steps, (std::vector<std::optional<int>>{30, 60, 90, 120, std::nullopt}));
  // A value off the list switches the timer off instead of moving on to a nearby choice.
  EXPECT_EQ(nextSleepMinutes(45), std::nullopt);
}

class TvSettingsPanelTest : public ::testing::Test, public ui::test::ScreenFixture {
 protected:
  std::unique_ptr<TvSettingsPanelState> panel;
  // The panel holds a guarded pointer to the services and watches their state, so it goes before
  // the fixture's base tears them down.
  ~TvSettingsPanelTest() override { panel.reset(); }

  void open() {
    start();
    panel = std::make_unique<TvSettingsPanelState>(services.get());
  }
  // Events are processed after the key so that queued work can run before the test looks. The
  // return value is still the panel's own answer to the key.
  bool press(Qt::Key key, KeyKind kind = KeyKind::down) {
    const bool taken = panel->key(int(kind), key);
    QCoreApplication::processEvents();
    return taken;
  }
  // Goes to the top first, since the wanted row may be above the highlight, then down until the
  // action matches or Down is refused on the last row. A failed ASSERT leaves this helper but not
  // the calling test.
  void focus(Action action) {
    while (panel->focusedRow() > 0) press(Qt::Key_Up);
    while (panel->row(panel->focusedRow()).action != action && press(Qt::Key_Down)) {
    }
    ASSERT_EQ(panel->row(panel->focusedRow()).action, action);
  }
  // The marker tells a missing row from one whose subtitle is empty.
  QString subtitleOf(Action action) {
    for (const auto& r : panel->rows())
      if (r.action == action) return r.subtitle;
    return "<none>";
  }
};

TEST_F(TvSettingsPanelTest, KeysAtTheEndsAndOnInformativeRowsAndSignOutClamp) {
  open();
  panel->setUserForTest(AppUser{"u", "a@b.c", false});
  // Up on the first row, Right, Left and Back are left to the page.
  EXPECT_FALSE(press(Qt::Key_Up));
  EXPECT_FALSE(press(Qt::Key_Right));
  EXPECT_FALSE(press(Qt::Key_Left));
  EXPECT_FALSE(press(Qt::Key_Escape));
  // OK on the e-mail row is taken and does nothing.
  EXPECT_TRUE(press(Qt::Key_Return));
  EXPECT_EQ(services->dialogs().openCount(), 0);
  EXPECT_EQ(services->navigator().depth(), 1);
  // Held Down walks to the last row, where Down is left to the page.
  while (press(Qt::Key_Down, KeyKind::repeat)) {
  }
  // An unverified user gives 3 + 11 = 14 focusable rows, so last is 13.
  const int last = panel->rowCount() - 1;
  EXPECT_EQ(panel->focusedRow(), last);
  EXPECT_FALSE(press(Qt::Key_Down));
  // Signing out drops two rows: the highlight becomes the new last row.
  panel->setUserForTest(std::nullopt);
  // Signed out there are 1 + 11 = 12 rows. The highlight was at 13 and is clamped to 11, the
  // download row.
  EXPECT_EQ(panel->rowCount(), last - 1);
  EXPECT_EQ(panel->focusedRow(), last - 2);
  EXPECT_EQ(panel->row(last - 2).action, Action::download);
  EXPECT_TRUE(press(Qt::Key_Up));
  EXPECT_EQ(panel->focusedRow(), last - 3);
  // A highlight that still exists keeps its index (now on another row).
  panel->setUserForTest(AppUser{"u", "a@b.c", false});
  while (panel->focusedRow() != 4) press(panel->focusedRow() > 4 ? Qt::Key_Up : Qt::Key_Down);
  // With the unverified user, indexes 0 to 2 are account rows, 3 is the PIN setup and 4 the theme
  // colour. Signed out these rows move up by two, which puts the screen margin at 4.
  EXPECT_EQ(panel->row(4).action, Action::themeColor);
  panel->setUserForTest(std::nullopt);
  EXPECT_EQ(panel->focusedRow(), 4);
  EXPECT_EQ(panel->row(4).action, Action::screenMargin);
  // Sign in opens the sign-in page.
  focus(Action::signIn);
  press(Qt::Key_Return);
  EXPECT_EQ(services->navigator().depth(), 2);
}

TEST_F(TvSettingsPanelTest, CyclesAndTheLastChannelSwitch) {
  // Stored before open() because the panel reads this preference once, in its constructor.
  runTask(state::Preferences::openIn(dir.path())->setString("tv_resize_mode", "stretched"));
  open();
  EXPECT_EQ(subtitleOf(Action::aspectRatio), "Original (fit to screen)");
  focus(Action::aspectRatio);
  press(Qt::Key_Return);
  // The first OK on an unknown mode goes to "fit", so the two presses that follow reach "fill" and
  // then "zoom".
  EXPECT_EQ(panel->inputs().resizeMode, "fit");
  for (int i = 0; i < 2; ++i) press(Qt::Key_Return);
  EXPECT_EQ(subtitleOf(Action::aspectRatio), "Zoom (crop edges)");

  focus(Action::sleepTimer);
  EXPECT_EQ(subtitleOf(Action::sleepTimer), "Off");
  press(Qt::Key_Return);
  EXPECT_EQ(subtitleOf(Action::sleepTimer), "Stops playback in 30 min");
  EXPECT_EQ(ref().notifier(tvPlayerProvider).sleepMinutes(), 30);
  // From 30 the four presses go through 60, 90 and 120 to off.
  for (int i = 0; i < 4; ++i) press(Qt::Key_Return);
  EXPECT_EQ(subtitleOf(Action::sleepTimer), "Off");
  EXPECT_EQ(ref().notifier(tvPlayerProvider).sleepMinutes(), std::nullopt);

  focus(Action::screenMargin);
  EXPECT_EQ(subtitleOf(Action::screenMargin), "Standard");
  press(Qt::Key_Return);
  // The new margin comes back through the watched provider, so it is awaited, unlike the aspect
  // ratio and sleep timer rows, which are rebuilt during the key press.
  ASSERT_TRUE(waitUntil([&] { return subtitleOf(Action::screenMargin) == "Medium"; }));
  EXPECT_EQ(ref().read(tvOverscanProvider), TvOverscanLevel::medium);

  focus(Action::autoplayLast);
  EXPECT_EQ(subtitleOf(Action::autoplayLast), "Enabled");
  press(Qt::Key_Return);
  EXPECT_EQ(subtitleOf(Action::autoplayLast), "Disabled");
  auto prefs = ref().read(state::preferencesProvider);
  // An absent preference does not equal false, so this waits until the choice has really been
  // stored.
  ASSERT_TRUE(waitUntil([&] { return prefs->boolOrAbsent("tv_autoplay_last_channel") == false; }));
}

TEST_F(TvSettingsPanelTest, ColourAndLanguageDialogsApplyTheirAnswer) {
  open();
  focus(Action::themeColor);
  press(Qt::Key_Return);
  ASSERT_TRUE(answer("TvColorPickerDialog", QColor::fromRgba(0xFF2E7D32)));
  ASSERT_TRUE(waitUntil([&] { return ref().read(themeProvider).seedColor == 0xFF2E7D32u; }));
  EXPECT_TRUE(waitUntil([&] { return panel->seedColor() == QColor::fromRgba(0xFF2E7D32); })) << "the swatch follows";
  // Back in the picker changes nothing.
  press(Qt::Key_Return);
  // An invalid QVariant is what the panel treats as a dismissed dialog.
  ASSERT_TRUE(answer("TvColorPickerDialog", QVariant()));
  QCoreApplication::processEvents();
  EXPECT_EQ(ref().read(themeProvider).seedColor, 0xFF2E7D32u);

  focus(Action::language);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvLanguageDialog"; }));
  // No language has been chosen yet, so the system's is followed and the dialog is given an empty
  // code.
  EXPECT_EQ(services->dialogs().lastProps().value("current").toString(), "");
  ASSERT_TRUE(answer("TvLanguageDialog", QString("de")));
  ASSERT_TRUE(waitUntil([&] { return subtitleOf(Action::language) == "Deutsch"; }));
  EXPECT_EQ(ref().read(localeProvider)->languageCode, "de");
  focus(Action::language);
  press(Qt::Key_Return);
  // The dialog's name is still the one from the first opening, so the wait is on the properties,
  // which differ the second time.
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastProps().value("current").toString() == "de"; }));
  // In contrast to QVariant(), a QVariant made from an empty QString is valid, so the panel
  // applies it and the chosen locale is cleared.
  ASSERT_TRUE(answer("TvLanguageDialog", QString()));
  ASSERT_TRUE(waitUntil([&] { return !ref().read(localeProvider).has_value(); }));
}

TEST_F(TvSettingsPanelTest, GroupManagerOpensOnlyForAnActivePlaylist) {
  open();
  focus(Action::manageGroups);
  press(Qt::Key_Return);
  // The panel returns before its first wait when no playlist is active, so the count can be
  // checked right after the key.
  EXPECT_EQ(services->dialogs().openCount(), 0);
  storePlaylist("p");
  // This playlist is stored after the services have started, so the provider is invalidated to
  // have the list read again.
  ref().invalidate(playlistsProvider);
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return services->dialogs().lastDialog() == "TvGroupManagerDialog"; }));
  EXPECT_EQ(services->dialogs().lastProps().value("playlistId").toString(), "p");
}

TEST_F(TvSettingsPanelTest, RefreshRunsOnceAtATime) {
  source = [&](const IptvPlaylist&) {
    PlaylistSource s;
    s.channels = {ui::test::channel("a", "A", "p", QString("G"))};
    return s;
  };
  storePlaylist("p");
  open();
  runTask(ref().notifier(activePlaylistIdProvider).set("p"));
  focus(Action::refresh);
  press(Qt::Key_Return);
  EXPECT_TRUE(panel->refreshing());
  EXPECT_EQ(panel->row(panel->focusedRow()).title, "Syncing...");
  // The row is busy now and has no action, so this OK is taken without starting a second load. The
  // count of 1 below proves it.
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !panel->refreshing(); }));
  EXPECT_EQ(loads, 1);
  ASSERT_TRUE(waitUntil([&] { return services->snackBar().text() == "Playlist \"List p\" updated"; }));
}

TEST_F(TvSettingsPanelTest, CloudRowsWhileSignedOutSayOnlyToLogIn) {
  open();
  // The download asks nothing first; both rows report the state error as it is.
  runTask(panel->_syncDownload());
  EXPECT_EQ(services->snackBar().text(), "Log in to your account to sync");
  EXPECT_EQ(services->snackBar().kind(), ui::SnackBarQueue::Failure);
  // The busy flag has to be cleared after a failure too, or both cloud rows would stay without an
  // action.
  EXPECT_FALSE(panel->syncing());
  EXPECT_EQ(services->dialogs().openCount(), 0);
  focus(Action::upload);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !panel->syncing(); }));
  EXPECT_EQ(panel->row(panel->focusedRow()).action, Action::upload) << "the row has its action again";
}

TEST_F(TvSettingsPanelTest, ParentalRowsUseTheTenFootDialogs) {
  open();
  focus(Action::setupPin);
  press(Qt::Key_Return);
  ASSERT_TRUE(answer("TvPinSetupDialog", QString("2580")));
  // The row list follows the stored PIN after the dialog has answered, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return panel->inputs().pinSet; }));
  EXPECT_EQ(panel->rows()[2].badge, "Enabled");
  // Disabling asks for the PIN first; a wrong answer keeps it.
  services->setPinDialog("TvPinDialog");
  focus(Action::disableParental);
  press(Qt::Key_Return);
  ASSERT_TRUE(answer("TvPinDialog", false));
  // Lets the refusal be handled first; otherwise the PIN would still be set just because nothing
  // had run yet.
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->inputs().pinSet);
  press(Qt::Key_Return);
  ASSERT_TRUE(answer("TvPinDialog", true));
  ASSERT_TRUE(waitUntil([&] { return !panel->inputs().pinSet; }));
  // With a PIN, disabling is at index 2, after sign in and change PIN. Without one a single setup
  // row is left, so index 2 is the theme colour.
  EXPECT_EQ(panel->row(panel->focusedRow()).action, Action::themeColor) << "one row fewer: the highlight keeps its index";
}

}  // namespace
}  // namespace oskelu::tv
