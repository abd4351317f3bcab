// The shell's table as QML sees it: bindings follow a language change without
// a reload, every key is reachable, and only LocaleDirected content mirrors.
#include "core/l10n/shell_l10n.h"

#include <memory>

#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include "core/l10n/l10n_registry.h"
#include "core/l10n/qstring_printer_test_util.h"

using namespace oskelu::l10n;

namespace {

// Pairs a shell whose only system language is unsupported with an engine it is installed in. The
// engine is declared after the shell and so is destroyed first, while the shell that its bindings
// read still exists.
class ShellL10nTest : public ::testing::Test {
 protected:
  std::unique_ptr<QObject> create(const QByteArray& qml) {
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\nimport Oskelu.L10n\n" + qml, QUrl("qrc:/test.qml"));
    std::unique_ptr<QObject> object(component.create());
    // A QML error is reported here but the null object is still returned, so tests assert on it
    // before use.
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
  }

  ShellL10n shell_{{"sv"}};
  QQmlEngine engine_;
  void SetUp() override { shell_.install(&engine_); }
};

// Uses one Text object throughout: its binding has to re-evaluate by itself when the table is
// swapped, for plain properties and for calls with arguments alike.
TEST_F(ShellL10nTest, BindingsSwitchLanguageAtOnce) {
  auto text = create("Text { text: L10n.t.favoriteAction + '|' + L10n.t.episodeCode(2, 5) }");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->property("text").toString(), u"Favorite|S2E5");  // Swedish is not offered: English

  int changes = 0;
  QObject::connect(&shell_, &ShellL10n::changed, [&] { ++changes; });
  shell_.setChosenLocale(QString("es"));
  EXPECT_EQ(text->property("text").toString(), u"Marcar favorito|T2E5");
  shell_.setChosenLocale(QString("de"));
  EXPECT_EQ(text->property("text").toString(), u"Favorisieren|S2E5");
  // Clearing the choice falls back to the system list, which holds only sv, and so to English.
  // That table is already cached, but current_ differs, so changed() fires a third time.
  shell_.setChosenLocale(std::nullopt);
  EXPECT_EQ(text->property("text").toString(), u"Favorite|S2E5");
  EXPECT_EQ(changes, 3);

  // A change that resolves to the same language keeps the table.
  shell_.setSystemLocales({"en_GB"});
  EXPECT_EQ(changes, 3);
  // sv is skipped as unsupported and de matches exactly as the second entry, which makes this a
  // real switch and the fourth signal.
  shell_.setSystemLocales({"sv", "de"});
  EXPECT_EQ(shell_.localeName(), u"de");
  EXPECT_EQ(changes, 4);
}

// Arguments have to arrive as given: a large number without grouping, text that looks like
// placeholders left unexpanded, a negative count with its sign, and 1.5 not cut to an integer.
TEST_F(ShellL10nTest, ParametersFromQmlKeepTheirForm) {
  shell_.setChosenLocale(QString("ar"));
  auto text = create(
      "Text { text: L10n.t.channelNumberNotFound(1234567) + '|' + L10n.t.recordingNow('{0}%1') + '|' + "
      "L10n.t.channelCount(-3) + '|' + L10n.t.minutesCount(1.5) }");
  ASSERT_TRUE(text);
  const QString s = text->property("text").toString();
  EXPECT_TRUE(s.contains(u"1234567")) << s.toStdString();
  EXPECT_TRUE(s.contains(u"{0}%1")) << s.toStdString();
  EXPECT_TRUE(s.contains(u"-3")) << s.toStdString();
  EXPECT_TRUE(s.endsWith(u"1.5 دقيقة")) << s.toStdString();
}

// Walks the key list and checks the table's meta-object against it, so a key without a matching
// QML member fails under its own name.
TEST_F(ShellL10nTest, EveryKeyIsReachableFromQml) {
  const QMetaObject* mo = shell_.t()->metaObject();
  for (const auto& k : detail::keyInfos()) {
    SCOPED_TRACE(k.key);
    // An empty types string means a text without parameters, exposed as a property; otherwise the
    // key is a method with one parameter per character of the string.
    if (*k.types == '\0') {
      const int p = mo->indexOfProperty(k.member);
      ASSERT_GE(p, 0);
      // Constant properties still follow a language change, because the binding also reads L10n.t,
      // which notifies and then yields another table.
      EXPECT_TRUE(mo->property(p).isConstant());
      EXPECT_FALSE(mo->property(p).read(shell_.t()).toString().isEmpty());
    } else {
      bool found = false;
      // Starting at methodOffset() leaves out the methods inherited from base classes.
      for (int m = mo->methodOffset(); m < mo->methodCount(); ++m) {
        const QMetaMethod method = mo->method(m);
        if (method.name() == k.member) {
          found = method.parameterCount() == static_cast<int>(qstrlen(k.types));
        }
      }
      EXPECT_TRUE(found);
    }
  }
}

// The same item is asked before and after the switch, which shows that the lookup goes through the
// engine each time and that nothing is stored on the item.
TEST_F(ShellL10nTest, OfFindsTheShellOfAnObjectsEngine) {
  shell_.setChosenLocale(QString("ja"));
  auto item = create("Item {}");
  ASSERT_TRUE(item);
  EXPECT_EQ(AppLocalizations::of(item.get()).localeName(), u"ja");
  EXPECT_FALSE(isRtlLocale(item.get()));
  shell_.setChosenLocale(QString("ar"));
  EXPECT_EQ(AppLocalizations::of(item.get()).localeName(), u"ar");
  EXPECT_TRUE(isRtlLocale(item.get()));
  // A plain QObject belongs to no QML engine, so forContext() returns nullptr and both helpers
  // throw.
  QObject outside;
  EXPECT_THROW(AppLocalizations::of(&outside), std::logic_error);
  EXPECT_THROW(isRtlLocale(&outside), std::logic_error);
}

// Builds its own shell and engine instead of using the fixture, because here the shell has to die
// while the engine and the item live on.
TEST(ShellL10n, GoneShellIsNoLongerFound) {
  QQmlEngine engine;
  auto shell = std::make_unique<ShellL10n>(QStringList{"de"});
  shell->install(&engine);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nItem {}", QUrl("qrc:/gone.qml"));
  std::unique_ptr<QObject> item(component.create());
  ASSERT_TRUE(item);
  EXPECT_EQ(ShellL10n::forContext(item.get()), shell.get());
  // The destructor clears the engine's property, so the later lookup finds nothing where it would
  // otherwise follow a dangling pointer.
  shell.reset();
  EXPECT_EQ(ShellL10n::forContext(item.get()), nullptr);
  EXPECT_THROW(AppLocalizations::of(item.get()), std::logic_error);
}

// Compares two Text items with the same explicit left alignment, one bare and one inside
// LocaleDirected, so the wrapper alone accounts for a difference.
TEST_F(ShellL10nTest, OnlyLocaleDirectedContentFollowsRightToLeft) {
  auto root = create(R"(
Item {
  width: 400; height: 100
  property alias plain: plain
  property alias directed: directed
  Text { id: plain; width: 400; text: L10n.t.favoriteAction; horizontalAlignment: Text.AlignLeft }
  LocaleDirected {
    width: 400
    Text { id: directed; width: 400; text: L10n.t.favoriteAction; horizontalAlignment: Text.AlignLeft }
  }
})");
  ASSERT_TRUE(root);
  auto alignment = [&](const char* name) {
    // The effective alignment is read because mirroring changes only that value;
    // horizontalAlignment itself stays as written in the QML.
    return root->property(name).value<QObject*>()->property("effectiveHorizontalAlignment").toInt();
  };
  EXPECT_EQ(alignment("plain"), Qt::AlignLeft);
  EXPECT_EQ(alignment("directed"), Qt::AlignLeft);
  shell_.setChosenLocale(QString("ar"));
  EXPECT_TRUE(shell_.isRtl());
  EXPECT_EQ(alignment("plain"), Qt::AlignLeft);
  EXPECT_EQ(alignment("directed"), Qt::AlignRight);
  // Going back to a left-to-right language has to undo the mirroring on the existing item.
  shell_.setChosenLocale(QString("fr"));
  EXPECT_EQ(alignment("directed"), Qt::AlignLeft);
}

}  // namespace
