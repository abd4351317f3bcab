// The QML face of the theme: properties QML binds to follow a new theme.

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include "core/theme/theme.h"

namespace oskelu::theme {
namespace {

// Each property of the item is a binding to the theme. The item is created once and read before
// and after apply(), so new values can only come from bindings that followed the change signal.
TEST(Theme, QmlBindsToTheThemeAndFollowsChanges) {
  // Declared before the engine and so destroyed after it: the context property does not own the
  // theme, and the bindings must not outlive it.
  Theme theme;
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("theme", &theme);
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    Item {
      property color primary: theme.primary
      property color card: theme.cardColor
      property real cardRadius: theme.cardRadius
      property bool dark: theme.dark
      property color seed: theme.seedColor
      property color screen: theme.scaffoldBackground
      property int bodySize: theme.bodyMedium.pixelSize
      property int labelWeight: theme.labelLarge.weight
      property color mark: theme.contrastOn("#FF8F00")
      property real halfAlpha: theme.withOpacity(theme.primary, 0.5).a
      property int presets: theme.colorPresets.length
      property string secondPreset: theme.colorPresets[1].name
      property string secondKey: theme.colorPresets[1].labelKey
      Text { objectName: "text"; font: theme.titleMedium; color: theme.textColor }
    })",
                    QUrl());
  // create() leaves ownership with the caller; as the last of these objects, the item goes before
  // its engine.
  std::unique_ptr<QObject> obj(component.create());
  ASSERT_TRUE(obj) << component.errorString().toStdString();

  // Nothing has been applied yet, so this also pins what a new Theme starts with: the default seed
  // in light.
  const ThemeData light = buildTheme(kDefaultSeedColor, Brightness::light);
  EXPECT_EQ(obj->property("primary").value<QColor>(), light.color(ColorRole::primary));
  EXPECT_EQ(obj->property("card").value<QColor>(), light.card.color);
  EXPECT_EQ(obj->property("cardRadius").toDouble(), 16.0);
  EXPECT_FALSE(obj->property("dark").toBool());
  EXPECT_EQ(obj->property("seed").value<QColor>(), QColor(0x60, 0x7D, 0x8B));
  EXPECT_EQ(obj->property("bodySize").toInt(), 14);
  EXPECT_EQ(obj->property("labelWeight").toInt(), 500);
  EXPECT_EQ(obj->property("mark").value<QColor>(), QColor(Qt::black));
  // Opacity 0.5 is stored as alpha 128, so QML reads about 0.50196 and not 0.5.
  EXPECT_NEAR(obj->property("halfAlpha").toDouble(), 128 / 255.0, 1e-6);
  EXPECT_EQ(obj->property("presets").toInt(), 12);
  EXPECT_EQ(obj->property("secondPreset").toString(), QString::fromUtf8("Azul C\xC3\xA9u"));
  EXPECT_EQ(obj->property("secondKey").toString(), "colorSkyBlue");
  QObject* text = obj->findChild<QObject*>("text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 16);
  EXPECT_EQ(text->property("color").value<QColor>(), light.textColor);

  // Has to listen before apply(), or the signal would be missed.
  QSignalSpy changed(&theme, &Theme::changed);
  theme.apply(0xFFC62828, Brightness::dark);
  // One apply() sends one signal, however many properties change with it.
  EXPECT_EQ(changed.count(), 1);
  const ThemeData dark = buildTheme(0xFFC62828, Brightness::dark);
  EXPECT_TRUE(obj->property("dark").toBool());
  EXPECT_EQ(obj->property("seed").value<QColor>(), QColor(0xC6, 0x28, 0x28));
  EXPECT_EQ(obj->property("primary").value<QColor>(), dark.color(ColorRole::primary));
  EXPECT_EQ(obj->property("card").value<QColor>(), dark.card.color);
  // The dark screen colour is fixed and does not depend on the seed.
  EXPECT_EQ(obj->property("screen").value<QColor>(), QColor(0x14, 0x18, 0x24));
  EXPECT_EQ(text->property("color").value<QColor>(), dark.textColor);
  // Were the two primaries equal, the check of `primary` above would pass even without an update.
  EXPECT_NE(dark.color(ColorRole::primary), light.color(ColorRole::primary));
}

TEST(Theme, EveryRoleIsAProperty) {
  Theme theme;
  theme.apply(0xFF2E7D32, Brightness::light);
  for (int i = 0; i < kColorRoleCount; ++i) {
    const auto role = static_cast<ColorRole>(i);
    // Copies name and length into a terminated string, which property() needs.
    const QByteArray name(colorRoleName(role).data(), colorRoleName(role).size());
    // An unknown name gives an invalid variant, so a role without a property of its own fails
    // here.
    const QVariant v = theme.property(name.constData());
    ASSERT_TRUE(v.isValid()) << name.constData();
    EXPECT_EQ(v.value<QColor>(), theme.data().color(role)) << name.constData();
  }
}

// A property left unset would draw as transparent black: every colour the
// controls read is set, in both themes.
TEST(Theme, EveryColourPropertyIsSet) {
  Theme theme;
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    theme.apply(0xFF00838F, b);
    const QMetaObject* mo = theme.metaObject();
    int colours = 0;
    // Starting at the offset skips the properties inherited from QObject.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
      const QMetaProperty p = mo->property(i);
      const QVariant v = p.read(&theme);
      ASSERT_TRUE(v.isValid()) << p.name();
      // A variant holding an unset QColor is itself valid, so colours need this second check.
      if (p.metaType() == QMetaType::fromType<QColor>()) {
        EXPECT_TRUE(v.value<QColor>().isValid()) << p.name();
        ++colours;
      }
    }
    // Guards against a loop that found too little: there must be more colours than roles, since
    // the controls add their own.
    EXPECT_GT(colours, kColorRoleCount);
  }
}

}  // namespace
}  // namespace oskelu::theme
