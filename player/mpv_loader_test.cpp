#include "player/mpv_loader.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <mpv/client.h>

#include "player/mpv_controller.h"
#include "player/player_test_support.h"
#include "testing/stream_fixture.h"

namespace oskelu::player {
namespace {

using test::waitUntil;

bool mpvMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

// Ends the child with what went wrong, which the parent prints.
[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::_Exit(1);
}

TEST(MpvLibrary, OpensLibmpvAndTellsWhatElseItMet) {
  struct Case {
    const char* file;
    const char* error;  // a part of the error, or null when it loads
  };
  for (const Case& c : {Case{kMpvLibraryFile, nullptr}, Case{"libmpv-missing.so.9", "libmpv-missing.so.9"},
                        Case{"libz.so.1", "libz.so.1 is not libmpv"}}) {
    MpvLibrary library(c.file);
    if (!c.error) {
      EXPECT_TRUE(library.ok()) << library.error().toStdString();
      EXPECT_NE(library.function("mpv_create"), nullptr);
    } else {
      EXPECT_FALSE(library.ok()) << c.file;
      EXPECT_TRUE(library.error().contains(QLatin1String(c.error))) << library.error().toStdString();
      EXPECT_EQ(library.function("mpv_create"), nullptr);
    }
  }
}

// The cases below run in a fresh process each (death-test style "threadsafe" runs the
// test binary again for the one case), where nothing has loaded libmpv yet; the child
// reports by its exit code.

TEST(MpvLoaderDeathTest, NothingLoadsLibmpvBeforeTheFirstOpenAndWhatWasSetBeforeApplies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MpvController player({QStringLiteral("null"), QStringLiteral("null")});
        player.setVolume(40);
        player.setPropertyText(QStringLiteral("keep-open"), QStringLiteral("always"));
        if (mpvMapped()) fail("libmpv was loaded before anything played");
        if (player.propertyText(QStringLiteral("keep-open")) != QLatin1String("always")) fail("a property set early was lost");
        QSignalSpy ended(&player, &MpvController::endOfStream);
        player.open(testing_support::testStreamPath({.seconds = 1}));
        if (!mpvMapped()) fail("opening did not load libmpv");
        if (!waitUntil([&] { return ended.count() == 1; })) fail("the file did not play to its end");
        // Kept open at the end, with the volume given before the engine was made.
        if (player.propertyText(QStringLiteral("keep-open")) != QLatin1String("always")) fail("keep-open did not reach the engine");
        if (player.propertyText(QStringLiteral("volume")).toDouble() != 40) fail("the volume did not reach the engine");
        if (player.volume() != 40) fail("the volume changed");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MpvLoaderDeathTest, AMissingLibraryIsAPlaybackErrorThatSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        detail::setMpvLibraryFileForTesting("libmpv-missing.so.9");
        MpvController player({QStringLiteral("null"), QStringLiteral("null")});
        QSignalSpy errors(&player, &MpvController::errorOccurred);
        player.open(testing_support::testStreamPath({.seconds = 1}));
        if (!waitUntil([&] { return errors.count() == 1; })) fail("no error came");
        const QString why = errors.at(0).at(0).toString();
        if (!why.contains(QLatin1String("could not be loaded")) || !why.contains(QLatin1String("libmpv-missing.so.9")))
          fail(qPrintable(why));
        if (player.playing() || player.buffering() || player.disposed()) fail("the player claims a state");
        // Calls without an engine answer as libmpv's own errors do.
        if (loadMpv() || mpv_create() != nullptr || QString::fromUtf8(mpv_error_string(-1)).isEmpty())
          fail("the calls did not answer as errors");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace oskelu::player
