// For the favourite-order view test: the window's services over real boxes holding
// twenty favourite channels (Oskelu.Testing FavoritesFixture).
#include <QObject>
#include <QQmlEngine>

#include <memory>

#include "features/ui/screen_test_support.h"

namespace {

// Each instance fills its own ScreenFixture in the constructor, so the services are ready when QML
// first reads the property.
class FavoritesFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ services CONSTANT)

 public:
  static constexpr int kFavorites = 20;

  explicit FavoritesFixture(QObject* parent = nullptr) : QObject(parent) {
    // The playlist and its channels are stored before start(), so the services come up with the
    // data already there.
    fixture_.storePlaylist("p");
    for (int i = 0; i < kFavorites; ++i) {
      // Padded to two digits so that text order equals number order: 7 gives "c07", which sorts
      // before "c10".
      const QString id = QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
      fixture_.storeChannel(std::make_shared<oskelu::core::Channel>(
          id, QStringLiteral("Favourite %1").arg(i, 2, 10, QLatin1Char('0')), "http://127.0.0.1:9/" + id, "p",
          std::nullopt, QStringLiteral("News"), std::nullopt, true, std::nullopt, 0, i));
    }
    fixture_.start();
  }
  // The fixture keeps ownership; the pointer is valid only as long as this singleton lives.
  QObject* services() { return fixture_.services.get(); }

 private:
  oskelu::ui::test::ScreenFixture fixture_;
};

void registerFixture() {
  qmlRegisterSingletonType<FavoritesFixture>("Oskelu.Testing", 1, 0, "FavoritesFixture",
                                             [](QQmlEngine*, QJSEngine*) -> QObject* { return new FavoritesFixture; });
}
// Runs the registration when the binary is loaded, before main(), so no test code has to call it.
Q_CONSTRUCTOR_FUNCTION(registerFixture)

}  // namespace

#include "favorites_fixture.moc"
