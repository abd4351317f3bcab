// A real channel list model behind a stand-in for the home's state: two groups, the
// calls the list makes recorded for the view tests.
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

#include "features/home/channel_list_model.h"

namespace {

// Lets a view test drive the list from QML and read back, in order, what the list asked for.
// Expanding is really carried out on the model; play and favorite are only recorded.
class ChannelListFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* model READ model CONSTANT)
  Q_PROPERTY(QStringList calls MEMBER calls_ NOTIFY callsChanged)

 public:
  explicit ChannelListFixture(QObject* parent = nullptr) : QObject(parent) {
    using oskelu::core::Channel;
    oskelu::core::ChannelList channels;
    auto add = [&](const QString& id, const QString& group, bool favorite = false) {
      channels.push_back(std::make_shared<Channel>(id, "Channel " + id, "http://127.0.0.1:9/" + id, "pl-1",
                                                   std::nullopt, group, std::nullopt, favorite));
    };
    add("n1", "News", true);
    add("n2", "News");
    for (int i = 1; i <= 300; ++i) add("s" + QString::number(i), "Sport");
    // Texts come back as their own keys and numbers as plain digits, so the views don't depend on
    // a language.
    model_.setTexts({[](const QString& key) { return key; }, [](qint64 n) { return QString::number(n); }});
    model_.setGroups({"News", "Sport"}, channels);
  }
  // The model is a member, so the pointer is good for as long as the fixture lives.
  QObject* model() { return &model_; }

  Q_INVOKABLE void toggleGroup(const QString& key) {
    record("toggle " + key);
    model_.setExpanded(key, !model_.isExpanded(key));
  }
  Q_INVOKABLE void reset() {
    model_.setExpanded("News", false);
    model_.setExpanded("Sport", false);
    // Cleared after both groups are closed, so the next test starts with an empty record.
    calls_.clear();
    Q_EMIT callsChanged();
  }
  Q_INVOKABLE void play(const QString& id) { record("play " + id); }
  Q_INVOKABLE void toggleFavorite(const QString& id) { record("favorite " + id); }

 Q_SIGNALS:
  void callsChanged();

 private:
  void record(const QString& call) {
    calls_ << call;
    Q_EMIT callsChanged();
  }
  oskelu::features::ChannelListModel model_;
  QStringList calls_;
};

void registerFixture() { qmlRegisterType<ChannelListFixture>("Oskelu.Testing", 1, 0, "ChannelListFixture"); }
// Runs the registration while the program is being loaded, before main(), so the QML import works
// without a call.
Q_CONSTRUCTOR_FUNCTION(registerFixture)

}  // namespace

#include "channel_list_fixture.moc"
