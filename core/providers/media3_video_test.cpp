#include "core/providers/media3_video.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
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

void registerCountedSurface() {
  static const int once = qmlRegisterType<CountedSurface>("Oskelu.TvDevice", 1, 0, "Media3Surface");
  (void)once;
}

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

  registerCountedSurface();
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

// A surface that leaves the window loses what draws its picture (the native player's
// context with it). Where the next holder is already there, the surface goes straight
// to it; only a holder dropped before the next one is built takes it out with itself.
TEST(Media3VideoTest, AHandOverToAHolderOnScreenKeepsTheSurfaceInTheWindow) {
  registerMedia3VideoTypes();
  registerCountedSurface();
  QQmlEngine engine;
  auto root = load(engine, R"(
import QtQuick
import Oskelu.Tv
Item {
  Loader { objectName: "previewLoader"; sourceComponent: Media3Video { objectName: "preview"; key: Media3.sharedVideoKey } }
  Loader { objectName: "fullLoader"; active: false; sourceComponent: Media3Video { objectName: "full"; key: Media3.sharedVideoKey } }
})");
  QQuickWindow window;
  auto* item = qobject_cast<QQuickItem*>(root.get());
  ASSERT_TRUE(item);
  item->setParentItem(window.contentItem());
  QObject* previewLoader = root->findChild<QObject*>(QStringLiteral("previewLoader"));
  QObject* fullLoader = root->findChild<QObject*>(QStringLiteral("fullLoader"));
  Media3Video* preview = find(root.get(), "preview");
  ASSERT_TRUE(preview && preview->hasSurface());
  QQuickItem* surface = preview->childItems().value(0);
  ASSERT_TRUE(surface);
  int leftWindow = 0;
  QObject::connect(surface, &QQuickItem::windowChanged, [&](QQuickWindow* w) { leftWindow += w == nullptr; });

  // Opened: the full player is built, then the preview dropped.
  fullLoader->setProperty("active", true);
  previewLoader->setProperty("active", false);
  Media3Video* full = find(root.get(), "full");
  ASSERT_TRUE(full && full->hasSurface());
  EXPECT_EQ(surface->parentItem(), full);
  EXPECT_EQ(surface->window(), &window);
  EXPECT_EQ(leftWindow, 0);

  // Closed: the preview is built, then the full player dropped.
  previewLoader->setProperty("active", true);
  fullLoader->setProperty("active", false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  preview = find(root.get(), "preview");
  ASSERT_TRUE(preview && preview->hasSurface());
  EXPECT_EQ(surface->parentItem(), preview);
  EXPECT_EQ(leftWindow, 0);

  // Dropped first: the surface goes out with its holder, parked unseen, and comes back.
  previewLoader->setProperty("active", false);
  EXPECT_EQ(surface->window(), nullptr);
  EXPECT_FALSE(surface->isVisible());
  fullLoader->setProperty("active", true);
  full = find(root.get(), "full");
  ASSERT_TRUE(full && full->hasSurface());
  EXPECT_EQ(surface->window(), &window);
  EXPECT_TRUE(surface->isVisible());
}

}  // namespace
}  // namespace oskelu::core
