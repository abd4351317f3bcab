// The programmes a guide grid shows: which of a channel's programmes reach into the window,
// in which order, and what a whole guide's window holds.
#include <gtest/gtest.h>

#include <QStringList>

#include "core/services/guide_window.h"

namespace oskelu::core {
namespace {

// A fixed day in UTC, so the results do not depend on the machine's time zone.
QDateTime at(int h, int m) { return QDateTime(QDate(2024, 3, 1), QTime(h, m), Qt::UTC); }
qint64 ms(int h, int m) { return at(h, m).toMSecsSinceEpoch(); }

EpgProgram prog(const QString& title, QDateTime start, QDateTime end) {
  return EpgProgram{QStringLiteral("g"), title, std::nullopt, std::move(start), std::move(end)};
}

// Comparing titles checks the selection and its order at once.
QStringList titles(const std::vector<const EpgProgram*>& list) {
  QStringList out;
  for (const EpgProgram* p : list) out << p->title();
  return out;
}

// The window runs from 12:00 to 18:00.
TEST(GuideWindow, KeepsWhatReachesIntoTheWindowByStart) {
  // Both bounds are exclusive: an end at 12:00 is not after 12:00 and is dropped, while 12:01 is
  // kept. The two tests are independent, so a programme from 13:00 to 12:30 passes both. With
  // equal starts, b stays ahead of a because it came first in the list, though c moves to the
  // front.
  struct Case {
    const char* name;
    std::vector<EpgProgram> list;
    QStringList kept;
  } cases[] = {
      {"ends as the window starts", {prog("a", at(11, 0), at(12, 0))}, {}},
      {"ends a minute into it", {prog("a", at(11, 0), at(12, 1))}, {"a"}},
      {"starts as the window ends", {prog("a", at(18, 0), at(19, 0))}, {}},
      {"starts a minute before its end", {prog("a", at(17, 59), at(19, 0))}, {"a"}},
      {"spans the whole window", {prog("a", at(10, 0), at(20, 0))}, {"a"}},
      {"ends before it starts, inside", {prog("a", at(13, 0), at(12, 30))}, {"a"}},
      {"out of order", {prog("b", at(14, 0), at(15, 0)), prog("a", at(13, 0), at(14, 0))}, {"a", "b"}},
      {"equal starts keep their order",
       {prog("b", at(13, 0), at(14, 0)), prog("a", at(13, 0), at(13, 30)), prog("c", at(12, 0), at(13, 0))},
       {"c", "b", "a"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(titles(programmesInWindow(c.list, ms(12, 0), ms(18, 0))), c.kept) << c.name;
}

TEST(GuideWindow, HoldsEveryChannelOfTheGuideThatHasProgrammes) {
  auto guide = std::make_shared<EpgData>();
  (*guide)["news"] = {prog("Early", at(9, 0), at(10, 0)), prog("Noon", at(12, 0), at(13, 0))};
  (*guide)["film"] = {prog("Yesterday", at(1, 0), at(2, 0))};
  (*guide)["none"] = {};
  // The window takes its own reference to the guide, which the reset further down relies on.
  const GuideWindow window(guide, ms(12, 0), ms(18, 0));
  // Early ends at 10:00, before the window opens, so only Noon is left.
  EXPECT_EQ(titles(window.inWindow(u"news")), QStringList{"Noon"});
  ASSERT_NE(window.find(u"film"), nullptr) << "a channel with programmes outside the window is still there";
  EXPECT_EQ(window.find(u"film")->all->size(), 1u);
  EXPECT_TRUE(window.find(u"film")->inWindow.empty());
  EXPECT_EQ(window.find(u"none"), nullptr) << "an empty list is no programmes";
  EXPECT_EQ(window.find(u"other"), nullptr);
  // Where find gives null, inWindow gives an empty list, so callers can loop without a check.
  EXPECT_TRUE(window.inWindow(u"other").empty());
  // The window keeps the guide its lists point into.
  const EpgProgram* noon = window.inWindow(u"news").front();
  // From here only the window's reference keeps the guide alive, so reading through the pointer
  // shows that it does.
  guide.reset();
  EXPECT_EQ(noon->title(), "Noon");
  EXPECT_TRUE(GuideWindow().inWindow(u"news").empty());
}

}  // namespace
}  // namespace oskelu::core
