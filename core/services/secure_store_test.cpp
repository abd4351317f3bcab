#include "core/services/secure_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <atomic>

#include "core/models/record_adapters.h"
#include "core/services/secure_store_testing.h"
#include "core/state/preferences.h"
#include "store/kest.h"
#include "store/kest_error.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::core {
namespace {

using testing_support::runTask;
using testing_support::TempDir;

// Entries of each test live under their own service name, so tests sharing the keyring
// never see each other's secrets.
QString freshService() {
  static std::atomic<int> n{0};
  return QStringLiteral("oskelu-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
}

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString& error = keyring_test::PrivateKeyring::start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    secrets = std::make_shared<KeychainSecretStore>(freshService());
    prefs = state::Preferences::openIn(dir.path() + "/prefs");
    restart();
  }
  // A new store over the same folder, as at the next start of the program.
  void restart() {
    kest.reset();
    kest = std::make_unique<store::KestImpl>();
    kest->init(dir.path() + "/docs");
    registerRecordAdapters(*kest);
  }
  QString boxFile(const QString& name) const { return dir.path() + "/docs/" + name + ".kest"; }
  static QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
  }

  TempDir dir;
  std::shared_ptr<SecretStore> secrets;
  std::shared_ptr<state::Preferences> prefs;
  std::unique_ptr<store::KestImpl> kest;
};

std::shared_ptr<Channel> channel(QString id, QString title, qint64 sortIndex) {
  return std::make_shared<Channel>(id, title, "http://h/" + id + ".ts", "p1", QStringLiteral("http://logo/") + id,
                                   QStringLiteral("News"), QStringLiteral("epg.") + id, sortIndex == 1, 100 + sortIndex,
                                   sortIndex, sortIndex);
}

TEST_F(KeyringTest, EntriesRoundTripAndAbsentIsNone) {
  EXPECT_EQ(runTask(secrets->read("missing")), std::nullopt);
  runTask(secrets->write("a", QString::fromUtf8("välue 1")));
  runTask(secrets->write("a", "value 2"));  // replaces
  EXPECT_EQ(runTask(secrets->read("a")), std::optional<QString>("value 2"));
  runTask(secrets->remove("a"));
  EXPECT_EQ(runTask(secrets->read("a")), std::nullopt);
  runTask(secrets->remove("a"));  // absent: still fine

  runTask(SecureStore::writePin(secrets, "1234"));
  runTask(SecureStore::writeEpgUrl(secrets, "p1", "http://guide/p1.xml"));
  EXPECT_EQ(runTask(SecureStore::readPin(secrets)), std::optional<QString>("1234"));
  EXPECT_EQ(runTask(secrets->read("epg_url_p1")), std::optional<QString>("http://guide/p1.xml"));
  runTask(SecureStore::deletePin(secrets));
  runTask(SecureStore::deleteEpgUrl(secrets, "p1"));
  EXPECT_EQ(runTask(SecureStore::readPin(secrets)), std::nullopt);
  EXPECT_EQ(runTask(SecureStore::readEpgUrl(secrets, "p1")), std::nullopt);
}

// An entry read ahead answers the next read only: a write or removal in between wins, and
// a later read asks the keyring again, so nothing older than the keyring's own value is
// ever answered.
TEST_F(KeyringTest, AnEntryReadAheadAnswersTheNextReadOnly) {
  auto keyring = std::static_pointer_cast<KeychainSecretStore>(secrets);
  runTask(keyring->write("a", "one"));
  keyring->readAhead({"a", "missing"});
  EXPECT_EQ(runTask(keyring->read("a")), std::optional<QString>("one"));
  EXPECT_EQ(runTask(keyring->read("missing")), std::nullopt);

  // Another store of the same entries changes one after this store read it ahead.
  KeychainSecretStore other(keyring->service());
  keyring->readAhead({"a"});
  EXPECT_EQ(runTask(keyring->read("a")), std::optional<QString>("one"));
  runTask(other.write("a", "two"));
  EXPECT_EQ(runTask(keyring->read("a")), std::optional<QString>("two"));

  keyring->readAhead({"a"});
  runTask(keyring->write("a", "three"));
  EXPECT_EQ(runTask(keyring->read("a")), std::optional<QString>("three"));
  keyring->readAhead({"a"});
  runTask(keyring->remove("a"));
  EXPECT_EQ(runTask(keyring->read("a")), std::nullopt);
}

// A locked keyring must never read as "no such entry": that answer wipes a box.
TEST_F(KeyringTest, LockedKeyringFailsTheReadAndTheOpen) {
  QString failure;
  if (!keyring_test::PrivateKeyring::isolated(&failure)) {
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    return;
  }
  auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  runTask(box->put("c1", channel("c1", "One", 0)));
  restart();
  ASSERT_TRUE(keyring_test::lockDefaultCollection());
  EXPECT_THROW(runTask(secrets->read(SecureStore::kChannelsKeyName)), SecretStoreError);
  EXPECT_THROW(runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs)), SecretStoreError);
  EXPECT_TRUE(QFile::exists(boxFile("channels")));
  EXPECT_EQ(prefs->getBool("data_loss_channels"), std::nullopt);
}

TEST_F(KeyringTest, FirstStartMakesBothKeysAndEmptyBoxes) {
  auto playlists = runTask(SecureStore::openEncryptedPlaylistsBox(*kest, secrets, prefs));
  auto channels = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  EXPECT_EQ(playlists->length(), 0);
  EXPECT_EQ(channels->length(), 0);
  const auto pk = runTask(secrets->read("kest_playlists_key"));
  const auto ck = runTask(secrets->read("kest_channels_key"));
  ASSERT_TRUE(pk && ck);
  EXPECT_EQ(QByteArray::fromBase64(pk->toLatin1()).size(), 32);
  EXPECT_EQ(QByteArray::fromBase64(ck->toLatin1()).size(), 32);
  EXPECT_NE(*pk, *ck);
  EXPECT_EQ(prefs->getBool("kest_encrypted_playlists"), true);
  EXPECT_EQ(prefs->getBool("kest_encrypted_channels"), true);
  EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());

  // The next start opens the same boxes with the same keys.
  runTask(playlists->put("p", std::make_shared<IptvPlaylist>("p", "Home", IptvPlaylistType::m3u, "http://x")));
  restart();
  auto again = runTask(SecureStore::openEncryptedPlaylistsBox(*kest, secrets, prefs));
  ASSERT_EQ(again->length(), 1);
  EXPECT_EQ(again->values()[0]->name, "Home");
  EXPECT_EQ(runTask(secrets->read("kest_playlists_key")), pk);
}

// Opened side by side, each box takes its own key and records, at a first start, from an
// older version's plain box, and again at the next start.
TEST_F(KeyringTest, BothBoxesOpenedSideBySideKeepTheirOwnKeysAndRecords) {
  {
    auto plain = kest->openBoxNow<Channel>("channels");
    plain->putNow("c1", channel("c1", "One", 0));
  }
  restart();
  auto first = runTask(SecureStore::openEncryptedBoxes(*kest, secrets, prefs));
  ASSERT_TRUE(first.playlists && first.channels);
  EXPECT_EQ(first.playlists->length(), 0);
  ASSERT_EQ(first.channels->length(), 1);
  EXPECT_EQ((*first.channels->get("c1"))->title(), "One");
  const auto pk = runTask(secrets->read("kest_playlists_key"));
  const auto ck = runTask(secrets->read("kest_channels_key"));
  ASSERT_TRUE(pk && ck);
  EXPECT_NE(*pk, *ck);
  EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());
  runTask(first.playlists->put("p", std::make_shared<IptvPlaylist>("p", "Home", IptvPlaylistType::m3u, "http://x")));
  first = {};

  restart();
  auto again = runTask(SecureStore::openEncryptedBoxes(*kest, secrets, prefs));
  ASSERT_EQ(again.playlists->length(), 1);
  EXPECT_EQ(again.playlists->values()[0]->name, "Home");
  ASSERT_EQ(again.channels->length(), 1);
  EXPECT_EQ((*again.channels->get("c1"))->title(), "One");
  EXPECT_EQ(runTask(secrets->read("kest_playlists_key")), pk);
  EXPECT_EQ(runTask(secrets->read("kest_channels_key")), ck);
  EXPECT_FALSE(QFile::exists(boxFile("channels_plain")));
}

// One box failing does not leave the other half-open: both openings end, then the failure
// reaches the caller.
TEST_F(KeyringTest, SideBySideOpeningReportsAFailureOnceBothEnded) {
  auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  runTask(box->put("c1", channel("c1", "One", 0)));
  box.reset();
  restart();
  runTask(secrets->write("kest_channels_key", "not a key"));
  EXPECT_ANY_THROW(runTask(SecureStore::openEncryptedBoxes(*kest, secrets, prefs)));
  // The playlists box opened all the same and is not left busy: it opens again at once.
  EXPECT_TRUE(kest->isBoxOpen("playlists"));
  EXPECT_TRUE(QFile::exists(boxFile("channels")));
}

TEST_F(KeyringTest, PlainBoxBecomesEncryptedWithEveryField) {
  std::vector<std::shared_ptr<Channel>> originals{channel("c1", "One", 0), channel("c2", "Two", 1),
                                                  channel("c3", "Three", 2)};
  {
    auto plain = kest->openBoxNow<Channel>("channels");
    for (auto& c : originals) plain->putNow(c->id(), std::make_shared<Channel>(*c));
  }
  restart();
  auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  ASSERT_EQ(box->length(), 3);
  auto values = box->values();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(*values[i], *originals[i]) << i;
  EXPECT_FALSE(QFile::exists(boxFile("channels_plain")));
  QFile file(boxFile("channels"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("Three"));  // no plain text left
  EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());

  restart();
  auto reopened = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  EXPECT_EQ(reopened->length(), 3);
}

// A crash in the middle of the move leaves the records in the set-aside copy; the next
// start finishes the move from it, whether or not the new key had been stored.
TEST_F(KeyringTest, InterruptedMoveIsFinishedAtTheNextStart) {
  for (bool keyStored : {false, true}) {
    SCOPED_TRACE(keyStored);
    runTask(secrets->remove("kest_channels_key"));
    runTask(prefs->remove("kest_encrypted_channels"));
    kest->deleteBoxFromDiskNow("channels");
    if (keyStored) {
      auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
      runTask(box->put("c9", channel("c9", "Kept", 9)));
      restart();
    }
    {
      auto copy = kest->openBoxNow<Channel>("channels_plain");
      copy->putNow("c1", channel("c1", "One", 0));
      copy->putNow("c2", channel("c2", "Two", 1));
    }
    restart();
    auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
    EXPECT_EQ(box->length(), keyStored ? 3 : 2);
    ASSERT_TRUE(box->get("c2").has_value());
    EXPECT_EQ(**box->get("c2"), *channel("c2", "Two", 1));
    EXPECT_FALSE(QFile::exists(boxFile("channels_plain")));
    restart();
  }
}

TEST_F(KeyringTest, LostKeyRecreatesTheBoxEmptyAndFlagsItOnce) {
  auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  runTask(box->put("c1", channel("c1", "One", 0)));
  box.reset();
  restart();
  const QByteArray encrypted = bytesOf(boxFile("channels"));
  runTask(secrets->remove("kest_channels_key"));
  auto recreated = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  EXPECT_EQ(recreated->length(), 0);
  // What the lost key locked is kept aside, as when the flag is gone too.
  const QStringList aside = QDir(dir.path() + "/docs").entryList({"channels.kest.lost-*"});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(bytesOf(dir.path() + "/docs/" + aside.front()), encrypted);
  EXPECT_TRUE(runTask(secrets->read("kest_channels_key")).has_value());
  EXPECT_EQ(runTask(SecureStore::consumeDataLossFlags(prefs)), QStringList{"channels"});
  EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());

  runTask(SecureStore::restoreDataLossFlags(prefs, {"playlists"}));
  EXPECT_EQ(runTask(SecureStore::consumeDataLossFlags(prefs)), QStringList{"playlists"});
  runTask(SecureStore::restoreDataLossFlags(prefs, {"channels", "playlists"}));
  EXPECT_EQ(runTask(SecureStore::consumeDataLossFlags(prefs)), (QStringList{"playlists", "channels"}));
}

// One damaged byte at the start of the box file does not lock the user out: the box
// opens with what survived and the data-loss warning is raised once.
TEST_F(KeyringTest, DamagedFirstFrameOpensWithWhatSurvivedAndFlagsIt) {
  {
    auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
    runTask(box->put("c1", channel("c1", "One", 0)));
    runTask(box->put("c2", channel("c2", "Two", 1)));
  }
  restart();
  {
    QFile f(boxFile("channels"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[20] = char(bytes[20] ^ 0x01);  // inside the first frame's value
    f.seek(0);
    f.write(bytes);
  }
  auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  EXPECT_EQ(box->keys(), std::vector<store::Key>{"c2"});
  EXPECT_TRUE(QFile::exists(boxFile("channels") + ".damaged"));
  // Told as damage that cost entries, not as a lost key.
  EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());
  EXPECT_EQ(runTask(SecureStore::consumeDamageFlags(prefs)),
            (QList<SecureStore::BoxDamage>{{"channels", true}}));
  restart();
  runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  EXPECT_TRUE(runTask(SecureStore::consumeDamageFlags(prefs)).isEmpty());
}

// A zeroed length costs nothing, anywhere in the box; a damaged frame costs only its
// own entry. Either way the copy is kept and the notice says which it was.
TEST_F(KeyringTest, DamageCostsOnlyWhatCannotBeReadAndIsToldForWhatItIs) {
  constexpr int kChannels = 3000;
  const auto make = [](int i, bool favourite) {
    const QString id = QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0'));
    return std::make_shared<Channel>(id, "Channel " + id, "http://h/" + id + ".ts", "p1", std::nullopt,
                                     QStringLiteral("News"), std::nullopt, favourite, i + 1, 0, i);
  };
  {
    auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
    std::vector<std::pair<store::Key, std::shared_ptr<Channel>>> all;
    for (int i = 0; i < kChannels; ++i) all.emplace_back(make(i, false)->id(), make(i, false));
    runTask(box->putAll(std::move(all)));
    for (int i = 0; i < 10; ++i) runTask(box->put(make(i * 300, true)->id(), make(i * 300, true)));
  }
  restart();
  const QByteArray intact = bytesOf(boxFile("channels"));
  std::vector<qsizetype> starts;
  for (qsizetype p = 0; p < intact.size(); p += qFromLittleEndian<quint32>(intact.constData() + p)) starts.push_back(p);
  ASSERT_EQ(starts.size(), size_t(kChannels + 10));
  const auto zeroed = [&](qsizetype at) { return QByteArray(intact).replace(at, 4, QByteArray(4, '\0')); };
  const auto flipped = [&](qsizetype at) {
    QByteArray b = intact;
    b[at] = char(b[at] ^ 0x01);
    return b;
  };
  const struct {
    const char* what;
    QByteArray bytes;
    int kept;
    bool lost;
  } cases[] = {
      {"first frame's length zeroed", zeroed(starts.front()), kChannels, false},
      {"a middle frame's length zeroed", zeroed(starts[1501]), kChannels, false},
      {"last frame's length zeroed", zeroed(starts.back()), kChannels, false},
      {"a middle frame's value flipped", flipped(starts[1501] + 40), kChannels - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QFile f(boxFile("channels"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(c.bytes);
    }
    restart();
    auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
    EXPECT_EQ(box->length(), c.kept);
    int favourites = 0;
    for (const auto& ch : box->values()) favourites += ch && ch->isFavorite();
    EXPECT_EQ(favourites, 10);
    EXPECT_EQ(bytesOf(boxFile("channels") + ".damaged"), c.bytes);
    EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());
    EXPECT_EQ(runTask(SecureStore::consumeDamageFlags(prefs)),
              (QList<SecureStore::BoxDamage>{{"channels", c.lost}}));
    box.reset();
    QFile::remove(boxFile("channels") + ".damaged");
    QFile f(boxFile("channels"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(intact);
  }
}

// Key and flag both gone: the file is not an older plain box, so it is kept aside, never
// read as plain and deleted, and the user is told.
TEST_F(KeyringTest, EncryptedBoxWithoutKeyOrFlagIsKeptAsideAndFlagged) {
  auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  runTask(box->put("c1", channel("c1", "One", 0)));
  box.reset();
  restart();
  const QByteArray encrypted = bytesOf(boxFile("channels"));
  runTask(secrets->remove("kest_channels_key"));
  runTask(prefs->remove("kest_encrypted_channels"));

  auto recreated = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  EXPECT_EQ(recreated->length(), 0);
  EXPECT_EQ(runTask(SecureStore::consumeDataLossFlags(prefs)), QStringList{"channels"});
  const QStringList aside = QDir(dir.path() + "/docs").entryList({"channels.kest.lost-*"});
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(bytesOf(dir.path() + "/docs/" + aside.front()), encrypted);
}

// Small damage never locks the user out at every start: a playlists box of one frame
// with one damaged byte, opened under its own key, is damage, not a foreign key. A
// damaged length costs nothing; a damaged value costs the playlist.
TEST_F(KeyringTest, AOneFramePlaylistsBoxWithADamagedByteOpensKeptAsideAndFlagged) {
  {
    auto box = runTask(SecureStore::openEncryptedPlaylistsBox(*kest, secrets, prefs));
    runTask(box->put("p1", std::make_shared<IptvPlaylist>("p1", "Mine", IptvPlaylistType::xtream, "http://x",
                                                          QString("u"), QString("secret"))));
  }
  restart();
  const QByteArray intact = bytesOf(boxFile("playlists"));
  const struct {
    const char* where;
    qsizetype at;
    std::vector<store::Key> kept;
  } cases[] = {{"its length", 0, {"p1"}}, {"its value", intact.size() / 2, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    QByteArray damaged = intact;
    damaged[c.at] = char(damaged[c.at] ^ 0x10);
    {
      QFile f(boxFile("playlists"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(damaged);
    }
    restart();
    auto box = runTask(SecureStore::openEncryptedPlaylistsBox(*kest, secrets, prefs));
    EXPECT_EQ(box->keys(), c.kept);
    EXPECT_EQ(bytesOf(boxFile("playlists") + ".damaged"), damaged);
    EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());
    EXPECT_EQ(runTask(SecureStore::consumeDamageFlags(prefs)),
              (QList<SecureStore::BoxDamage>{{"playlists", c.kept.empty()}}));
    runTask(box->put("p2", std::make_shared<IptvPlaylist>("p2", "New", IptvPlaylistType::m3u, "http://m")));
    box.reset();
    restart();
    std::vector<store::Key> after = c.kept;
    after.push_back("p2");
    EXPECT_EQ(runTask(SecureStore::openEncryptedPlaylistsBox(*kest, secrets, prefs))->keys(), after);
    EXPECT_TRUE(runTask(SecureStore::consumeDamageFlags(prefs)).isEmpty());
    QFile::remove(boxFile("playlists") + ".damaged");
  }
}

// A playlists box erased whole (4 KiB of 0xFF over a box of one playlist) has nothing
// left to read, yet it held a playlist: it opens empty, flagged, with the file kept,
// whether or not a crash left the lock file behind.
TEST_F(KeyringTest, AnErasedPlaylistsBoxIsToldAndKeptAside) {
  {
    auto box = runTask(SecureStore::openEncryptedPlaylistsBox(*kest, secrets, prefs));
    runTask(box->put("p1", std::make_shared<IptvPlaylist>("p1", "Mine", IptvPlaylistType::xtream, "http://x",
                                                          QString("u"), QString("secret"))));
  }
  restart();
  const QByteArray erased(4096, char(0xFF));
  for (const bool lockLeftBehind : {false, true}) {
    SCOPED_TRACE(lockLeftBehind ? "lock file left behind" : "no lock file");
    {
      QFile f(boxFile("playlists"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(erased);
    }
    if (lockLeftBehind) QFile(dir.path() + "/docs/playlists.lock").open(QIODevice::WriteOnly);
    auto box = runTask(SecureStore::openEncryptedPlaylistsBox(*kest, secrets, prefs));
    EXPECT_EQ(box->length(), 0);
    EXPECT_EQ(bytesOf(boxFile("playlists") + ".damaged"), erased);
    EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());
    EXPECT_EQ(runTask(SecureStore::consumeDamageFlags(prefs)),
              (QList<SecureStore::BoxDamage>{{"playlists", true}}));
    box.reset();
    restart();
    QFile::remove(boxFile("playlists") + ".damaged");
  }
}

// A flag of the wrong type (a hand edit, another version) reads as absent.
TEST_F(KeyringTest, FlagsOfTheWrongTypeReadAsAbsent) {
  auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  runTask(box->put("c1", channel("c1", "One", 0)));
  box.reset();
  restart();
  runTask(prefs->setInt("kest_encrypted_channels", 1));
  runTask(prefs->setString("data_loss_playlists", "yes"));
  auto again = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  EXPECT_EQ(again->keys(), std::vector<store::Key>{"c1"});
  EXPECT_EQ(prefs->getBool("kest_encrypted_channels"), true);
  EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());
}

TEST_F(KeyringTest, StoredKeyThatIsNot32BytesFailsTheOpen) {
  auto box = runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
  runTask(box->put("c1", channel("c1", "One", 0)));
  restart();
  const QByteArray fileBefore = [&] {
    QFile f(boxFile("channels"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  for (QString bad : {QString(QByteArray(16, 'k').toBase64()), QStringLiteral("not*base64!"), QString()}) {
    SCOPED_TRACE(bad.toStdString());
    runTask(secrets->write("kest_channels_key", bad));
    try {
      runTask(SecureStore::openEncryptedChannelsBox(*kest, secrets, prefs));
      ADD_FAILURE() << "opened with a bad key";
    } catch (const store::ArgumentError& e) {
      EXPECT_STREQ(e.what(), "The encryption key has to be a 32 byte (256 bit) array.");
    }
  }
  QFile f(boxFile("channels"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), fileBefore);
  EXPECT_EQ(prefs->getBool("data_loss_channels"), std::nullopt);
}

TEST_F(KeyringTest, MigrateMovesPinAndGuideAddressesOutOfThePreferences) {
  runTask(prefs->setString("parental_pin", "4321"));
  runTask(prefs->setString("epg_url_p1", "http://guide/1.xml"));
  runTask(prefs->setInt("epg_url_p2", 7));  // not a text: dropped, not moved
  runTask(prefs->setString("themeColor_other", "kept"));
  // Marks about a playlist's guide address are no addresses: they stay, start after start.
  runTask(prefs->setBool("epg_url_typed_p1", true));
  runTask(prefs->setBool("epg_url_restored_p2", true));
  runTask(SecureStore::migrateFromPrefs(secrets, prefs));
  runTask(SecureStore::migrateFromPrefs(secrets, prefs));
  EXPECT_EQ(runTask(SecureStore::readPin(secrets)), std::optional<QString>("4321"));
  EXPECT_EQ(runTask(SecureStore::readEpgUrl(secrets, "p1")), std::optional<QString>("http://guide/1.xml"));
  EXPECT_EQ(runTask(SecureStore::readEpgUrl(secrets, "p2")), std::nullopt);
  EXPECT_EQ(runTask(SecureStore::readEpgUrl(secrets, "typed_p1")), std::nullopt);
  QStringList left = prefs->keys();
  left.sort();
  EXPECT_EQ(left, (QStringList{"epg_url_restored_p2", "epg_url_typed_p1", "themeColor_other"}));
}

// A secret store that fails every call: the open must fail and touch nothing.
class BrokenSecrets : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override { throw SecretStoreError("down"); }
  QCoro::Task<void> write(QString, QString) override { throw SecretStoreError("down"); }
  QCoro::Task<void> remove(QString) override { throw SecretStoreError("down"); }
};

TEST_F(KeyringTest, UnreadableSecretStoreFailsWithoutTouchingBoxesOrMigrating) {
  {
    auto plain = kest->openBoxNow<Channel>("channels");
    plain->putNow("c1", channel("c1", "One", 0));
  }
  restart();
  auto broken = std::make_shared<BrokenSecrets>();
  runTask(prefs->setString("parental_pin", "4321"));
  EXPECT_NO_THROW(runTask(SecureStore::migrateFromPrefs(broken, prefs)));
  EXPECT_EQ(prefs->getString("parental_pin"), std::optional<QString>("4321"));  // tried again next time
  EXPECT_THROW(runTask(SecureStore::openEncryptedChannelsBox(*kest, broken, prefs)), SecretStoreError);
  EXPECT_EQ(prefs->getBool("kest_encrypted_channels"), std::nullopt);
  auto plain = kest->openBoxNow<Channel>("channels");
  EXPECT_EQ(plain->length(), 1);
}

}  // namespace
}  // namespace oskelu::core
