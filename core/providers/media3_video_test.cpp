#include "core/providers/media3_video.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <memory>

namespace oskelu::core {
namespace {

class CountedSurface : public QQuickItem {
 public:
  static inline int made = 0;
  CountedSurface() { ++made; }
};

std::unique_ptr<QObject> load(QQmlEngine& engine, const char* qml) {
  QQmlComponent c(&engine);
  c.setData(qml, QUrl());
  std::unique_ptr<QObject> o(c.create());
  EXPECT_TRUE(o) << c.errorString().toStdString();
  return o;
}

Media3Video* find(QObject* root, const char* name) { return root->findChild<Media3Video*>(QString::fromLatin1(name)); }

TEST(Media3VideoTest, BlackBoxWithoutANativeSideAndOneSharedSurfaceWithIt) {
  registerMedia3VideoTypes();
  QQmlEngine engine;
  constexpr const char* kTwoShared = R"(
import QtQuick
import Oskelu.Tv
Item {
  property bool second: false
  Media3Video { objectName: "preview"; key: Media3.sharedVideoKey; width: 320; height: 180 }
  Loader { active: second; sourceComponent: Media3Video { objectName: "full"; key: Media3.sharedVideoKey; width: 1280; height: 720 } }
  Media3Video { objectName: "own"; width: 10; height: 10 }
})";
  {
    auto root = load(engine, kTwoShared);
    EXPECT_FALSE(find(root.get(), "preview")->hasSurface());
    EXPECT_FALSE(find(root.get(), "own")->hasSurface());
  }

  qmlRegisterType<CountedSurface>("Oskelu.TvDevice", 1, 0, "Media3Surface");
  auto root = load(engine, kTwoShared);
  Media3Video* preview = find(root.get(), "preview");
  ASSERT_TRUE(preview->hasSurface());
  EXPECT_TRUE(find(root.get(), "own")->hasSurface());
  const int made = CountedSurface::made;
  QQuickItem* surface = preview->childItems().value(0);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->size(), QSizeF(320, 180));

  root->setProperty("second", true);  // the full player opens: the surface moves there
  Media3Video* full = find(root.get(), "full");
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->hasSurface());
  EXPECT_FALSE(preview->hasSurface());
  EXPECT_EQ(surface->parentItem(), full);
  EXPECT_EQ(surface->size(), QSizeF(1280, 720));

  root->setProperty("second", false);  // and back when it closes, not made anew
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(preview->hasSurface());
  EXPECT_EQ(surface->parentItem(), preview);
  EXPECT_EQ(CountedSurface::made, made);
}

}  // namespace
}  // namespace oskelu::core
