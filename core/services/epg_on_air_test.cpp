/*
 * Checks the lookups on one channel with four programmes that follow each other without a gap, all
 * times being minutes from nine o'clock.
 */
#include "core/services/epg_on_air.h"

#include <gtest/gtest.h>

using namespace oskelu::core;

namespace onair {

const QDateTime kNine(QDate(2026, 3, 2), QTime(9, 0));

EpgProgram programme(const QString& title, int fromMin, int toMin) {
  return EpgProgram("ch", title, std::nullopt, kNine.addSecs(fromMin * 60), kNine.addSecs(toMin * 60));
}

const EpgData kDay{{"ch", {programme("Early", -60, 0), programme("Nine", 0, 30), programme("Half", 30, 60), programme("Ten", 60, 90)}}};

// The text lives in one static buffer that the next call overwrites, so each result has to be
// compared before another is asked for. No programme reads as "-".
const char* titleOf(const EpgProgram* p) {
  static QByteArray keep;
  keep = p ? p->title().toUtf8() : QByteArray("-");
  return keep.constData();
}


TEST(EpgOnAir, TheProgrammeOnAirStartedBeforeTheMomentAndEndsAfterIt) {
  const struct {
    int minute;
    const char* onAir;
    const char* after;
  } cases[] = {
      {10, "Nine", "Half"},
      {0, "-", "Half"},  // the very moment of a change: neither is on air yet
      {-30, "Early", "Nine"},
      {89, "Ten", "-"},
      {90, "-", "-"},
  };
  for (const auto& c : cases) {
    const QDateTime moment = kNine.addSecs(c.minute * 60);
    EXPECT_STREQ(titleOf(programOnAir(kDay, QString("ch"), moment)), c.onAir) << c.minute;
    EXPECT_STREQ(titleOf(programAfter(kDay, QString("ch"), moment)), c.after) << c.minute;
  }
}

TEST(EpgOnAir, AChannelWithoutAGuideEntryHasNothingOnAir) {
  // 600 seconds is ten past nine, when "Nine" is on air on "ch", so the null comes from the
  // missing key and not from the hour.
  EXPECT_EQ(programOnAir(kDay, std::nullopt, kNine.addSecs(600)), nullptr);
  EXPECT_EQ(programOnAir(kDay, QString("other"), kNine.addSecs(600)), nullptr);
  EXPECT_EQ(programAfter(kDay, QString("other"), kNine), nullptr);
}

}  // namespace onair
