/*
 * Checks recordingLength() where its form changes: no length, zero, both ends of the seconds form,
 * and the step into minutes.
 */
#include "features/ui/recording_texts.h"

#include <gtest/gtest.h>

#include "core/l10n/localizations.h"

namespace oskelu::ui {
namespace {

TEST(RecordingTexts, AClipUnderAMinuteReadsInSecondsTheRestInWholeMinutes) {
  const auto en = l10n::lookupAppLocalizations(l10n::LocaleId::fromLanguageCode("en"));
  const auto ar = l10n::lookupAppLocalizations(l10n::LocaleId::fromLanguageCode("ar"));
  // Minutes are cut, not rounded, and never become hours: 119 gives "1min" and 3659 gives "60min".
  const struct {
    std::optional<qint64> seconds;
    QString want;
  } cases[] = {{std::nullopt, "0min"}, {0, "0min"}, {1, "1s"}, {53, "53s"}, {59, "59s"},
               {60, "1min"},          {119, "1min"}, {3659, "60min"}};
  // A failure prints -1 for the missing length, to tell it from 0.
  for (const auto& c : cases)
    EXPECT_EQ(recordingLength(c.seconds, *en), c.want) << c.seconds.value_or(-1);
  // In the language shown, a right-to-left unit kept apart from the line's direction.
  EXPECT_EQ(recordingLength(53, *ar), QChar(0x2068) + ar->secondsShort(53) + QChar(0x2069));
}

}  // namespace
}  // namespace oskelu::ui
