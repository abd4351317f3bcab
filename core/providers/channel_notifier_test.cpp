/*
 * Exercises loading, marking and filtering of channels through a state container laid over store
 * files in a temporary folder. A load gets its source from a local HTTP server or from a script
 * held in memory, and the tests then compare three places that must agree: the published state,
 * the channel box and the preferences. Restarting closes the boxes and opens the same files again,
 * which shows what reached the disk. Failures are injected at the source, in the connection and in
 * single file writes, and each time the last good channels have to remain. Coroutines are driven
 * to their end by a helper, except where several loads must overlap.
 */
#include "core/providers/channel_notifier.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QFile>

#include <algorithm>
#include <malloc.h>
#include <map>

#include "core/l10n/text_helpers.h"
#include "core/models/record_adapters.h"
#include "core/providers/content_lists.h"
#include "core/providers/playlist_notifier.h"
#include "core/providers/testdata/faulty_file_system.h"
#include "core/services/m3u_parser.h"
#include "core/services/secure_store.h"
#include "core/services/secure_store_testing.h"
#include "core/services/xtream_service.h"
#include "core/state/clock.h"
#include "core/state/preferences.h"
#include "store/kest.h"
#include "testing/fake_clock.h"
#include "testing/http_server.h"
#include "testing/peak_memory.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace oskelu::core {
namespace {

using namespace std::chrono_literals;
using testing_support::HttpServer;
using testing_support::runTask;
using testing_support::ServerResponse;

// A source the test scripts: the channels it gives, a delay, a failure; counts the reads
// running at once per playlist.
struct ScriptedSource {
  // Keyed by playlist id. A playlist with no entry reads as an empty source, because the lookup
  // creates an empty list for it.
  std::map<QString, std::vector<Channel>> channels;
  std::optional<QString> guide;
  int delayMs = 0;
  bool fail = false;
  // Reads in progress, the highest value that number has reached, and all reads begun, each by
  // playlist id.
  std::map<QString, int> running, mostAtOnce, reads;
};

// The script is taken by shared pointer and by value, so the coroutine's own frame keeps it alive
// across the delay even if the fixture has replaced it meanwhile.
QCoro::Task<PlaylistSource> readScripted(std::shared_ptr<ScriptedSource> s, IptvPlaylist playlist) {
  const QString id = playlist.id;
  ++s->reads[id];
  // The count is raised inside the comparison: with one read waiting in the delay, a second one
  // makes it 2 and the peak records 2. It goes down before the failure is thrown, so a failed read
  // does not look like one still running.
  s->mostAtOnce[id] = std::max(s->mostAtOnce[id], ++s->running[id]);
  if (s->delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(s->delayMs));
  --s->running[id];
  if (s->fail) throw std::runtime_error("source down");
  PlaylistSource out{{}, s->guide};
  // A load sets favourite marks on the very objects it is given. Handing out the script's own
  // objects would let a mark return with the next reading by itself, and the carry-over tests
  // would prove nothing.
  for (const Channel& c : s->channels[id]) out.channels.push_back(std::make_shared<Channel>(c));  // fresh objects
  co_return out;
}

// A copy of the values a test compares. Toggling a favourite changes the channel object in place,
// so a saved list of pointers would change along with the state it is meant to be checked against.
struct Snapshot {
  QString id, title;
  bool favourite;
  bool operator==(const Snapshot&) const = default;
};
std::vector<Snapshot> snapshot(const std::vector<std::shared_ptr<Channel>>& list) {
  std::vector<Snapshot> out;
  for (const auto& c : list) out.push_back({c->id(), c->title(), c->isFavorite()});
  return out;
}
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; a marked
// channel a1 titled A prints as a1/A*.
void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << s.id.toStdString() << "/" << s.title.toStdString() << (s.favourite ? "*" : "");
}

class ChannelStateTest : public ::testing::Test {
 protected:
  // The preferences are opened once and kept across restart(), so a restart rereads the boxes from
  // disk but goes on with the same preferences object. The server must be listening before a test
  // asks it for an address.
  void SetUp() override {
    prefs = state::Preferences::openIn(dir.path());
    ASSERT_TRUE(server.listen());
    restart();
  }
  // Lets go of the container first, since it holds the boxes, then of the boxes, and only then
  // replaces the store and opens the same folder. Channels, playlists and notifiers obtained
  // before the call belong to the old run and must be fetched again.
  void restart() {
    container.reset();
    channelBox.reset();
    playlistBox.reset();
    kest = std::make_unique<store::KestImpl>(fs);
    kest->init(dir.path());
    registerRecordAdapters(*kest);
    playlistBox = kest->openBoxNow<IptvPlaylist>("playlists");
    channelBox = kest->openBoxNow<Channel>("channels");
    std::vector<state::Override> overrides{
        state::overrideWithValue(playlistBoxProvider, playlistBox),
        state::overrideWithValue(channelBoxProvider, channelBox),
        state::overrideWithValue(state::preferencesProvider, prefs),
        state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock))};
    // Without a script the provider keeps its own reader, which goes through the M3U parser or the
    // Xtream service to the test's HTTP server.
    if (scripted) {
      overrides.push_back(state::overrideWithValue(
          playlistSourceReaderProvider,
          PlaylistSourceReader([s = scripted](IptvPlaylist p) { return readScripted(s, std::move(p)); })));
    }
    container = std::make_unique<state::Container>(std::move(overrides));
  }
  // The restart is needed because overrides are handed over when a container is built; the one
  // already running would go on with the reader it has. A second call starts from a new, empty
  // script.
  void useScriptedSource() {
    scripted = std::make_shared<ScriptedSource>();
    restart();
  }
  // Looked up on each call, so that a test does not hold on to the notifier of a container that
  // restart() has destroyed.
  ChannelNotifier& channels() { return container->notifier(channelsProvider); }
  // The playlist goes into the box as well as back to the caller: a load saves lastUpdated only
  // for a playlist that is in a box, and the tests read that time again after a restart.
  std::shared_ptr<IptvPlaylist> storedPlaylist(const QString& id, IptvPlaylistType type, const QString& url,
                                               std::optional<QString> user = {}, std::optional<QString> pass = {}) {
    auto p = std::make_shared<IptvPlaylist>(id, "List " + id, type, url, user, pass,
                                            QDateTime::fromMSecsSinceEpoch(1000));
    playlistBox->putNow(id, p);
    return p;
  }

  // Members are destroyed in reverse order, so this order matters: the container goes first, then
  // the boxes, then the store, and the folder with their files last.
  testing_support::TempDir dir;
  HttpServer server;
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
  std::shared_ptr<test::FaultyFileSystem> fs = std::make_shared<test::FaultyFileSystem>("channels.kest");
  std::shared_ptr<ScriptedSource> scripted;
  std::shared_ptr<state::Preferences> prefs;
  std::unique_ptr<store::KestImpl> kest;
  std::shared_ptr<store::Box<IptvPlaylist>> playlistBox;
  std::shared_ptr<store::Box<Channel>> channelBox;
  std::unique_ptr<state::Container> container;
};

// The header names the guide, the first entry carries a group and a guide id, and the second has
// neither, so both the full and the bare form of an entry pass through each load.
const QByteArray kM3u =
    "#EXTM3U url-tvg=\"http://guide/x.xml\"\n"
    "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\n"
    "http://s/one.ts\n"
    "#EXTINF:-1,Two\n"
    "http://s/two.ts\n";

TEST_F(ChannelStateTest, M3uLoadStoresChannelsSetsLastUpdatedAndReturnsTheGuide) {
  server.route("/list.m3u", ServerResponse::text(kM3u));
  auto playlist = storedPlaylist("p1", IptvPlaylistType::m3u, server.url("/list.m3u").toString());
  clock->advance(60'000);
  const auto guide = runTask(channels().loadFromPlaylist(playlist));
  EXPECT_EQ(guide, std::optional<QString>("http://guide/x.xml"));
  auto list = channels().forPlaylist("p1");
  ASSERT_EQ(list.size(), 2u);
  // State is in id order, which need not be the order of the document; the sort index brings that
  // order back before the entries are checked by position.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->sortIndex() < b->sortIndex(); });
  EXPECT_EQ(list[0]->title(), "One");
  EXPECT_EQ(list[0]->group(), std::optional<QString>("News"));
  EXPECT_EQ(list[1]->title(), "Two");
  EXPECT_EQ(playlist->lastUpdated, clock->now());

  // From here on the values come from the files: two channels, and the load's time, which the load
  // wrote to the playlist's own record.
  restart();
  EXPECT_EQ(container->read(channelsProvider).size(), 2u);
  EXPECT_EQ((*playlistBox->get("p1"))->lastUpdated, clock->now());
}

// A failed read of the source changes nothing: channels, favourites, restored keys, time.
TEST_F(ChannelStateTest, FailedDownloadLeavesEverythingAsItWas) {
  server.route("/list.m3u", ServerResponse::text(kM3u));
  auto playlist = storedPlaylist("p1", IptvPlaylistType::m3u, server.url("/list.m3u").toString());
  runTask(channels().loadFromPlaylist(playlist));
  channels().toggleFavorite(container->read(channelsProvider)[1]->id());
  // This key fits the first channel of the document. It must still be there after a failure, since
  // a load spends restored keys only once its channels are stored and published.
  runTask(prefs->setStringList("restored_favs_p1", {"One|http://s/one.ts"}));
  const auto before = snapshot(container->read(channelsProvider));
  const QDateTime stamp = playlist->lastUpdated;
  clock->advance(60'000);

  ServerResponse cut = ServerResponse::text(kM3u + QByteArray(4000, '#'));
  // The header line is 36 bytes long, so a cut at 30 ends inside it, before any entry has arrived.
  // The padding makes the announced body far longer than what is delivered.
  cut.dropAfterBodyBytes = 30;  // the connection breaks half-way through the document
  int published = 0;
  // Counts publications, not differences: publishing an equal list after a failure would go
  // unnoticed in the snapshots but not here.
  container->listen(channelsProvider, [&](const ChannelList&, const ChannelList&) { ++published; });
  // An expiry notice answered with 200 reads as a playlist without channels.
  const ServerResponse notice = ServerResponse::text(
      "<!DOCTYPE html><html><body><h1>Your subscription has expired</h1></body></html>", "text/html");
  // The three fail at different points: the status, the transfer, and the load's own check for a
  // source that gives nothing where there were channels. Running them in a row on one playlist
  // also shows that a failed load ends its turn; otherwise the next one would wait for it without
  // end.
  for (const ServerResponse& failure : {ServerResponse::error(404), cut, notice}) {
    server.route("/list.m3u", failure);
    EXPECT_ANY_THROW(runTask(channels().loadFromPlaylist(playlist)));
    EXPECT_EQ(published, 0);
    EXPECT_EQ(snapshot(container->read(channelsProvider)), before);
    EXPECT_EQ(snapshot(channelBox->values()), before);
    EXPECT_EQ(playlist->lastUpdated, stamp);
    EXPECT_TRUE(prefs->contains("restored_favs_p1"));
  }
}

// A playlist that had channels reading as empty is a failure in the user's language; one
// that never had any may well be empty.
TEST_F(ChannelStateTest, EmptySourceFailsOnlyWhereThereWereChannels) {
  useScriptedSource();
  auto p1 = storedPlaylist("p1", IptvPlaylistType::xtream, "http://x", "u", "p");
  // Nothing is scripted for p1 yet, so the source is empty. With no earlier channels to lose the
  // load runs to its end, and the guide is absent because the script names none.
  EXPECT_EQ(runTask(channels().loadFromPlaylist(p1)), std::nullopt);
  EXPECT_EQ(p1->lastUpdated, clock->now()) << "an empty first load is a success";

  scripted->channels["p1"] = {Channel("a1", "A", "http://x/live/u/p/1.ts", "p1")};
  runTask(channels().loadFromPlaylist(p1));
  channels().toggleFavorite("a1");
  const QDateTime stamp = p1->lastUpdated;
  clock->advance(60'000);
  scripted->channels["p1"].clear();
  // Set after the container was built: the load looks up the language at the moment it fails, so
  // the message follows the present choice.
  runTask(prefs->setString(l10n::kAppLocalePreference, "de"));
  // Caught by hand rather than with EXPECT_THROW, because the text of the message is under test
  // too.
  try {
    runTask(channels().loadFromPlaylist(p1));
    ADD_FAILURE() << "an empty reading replaced the channels";
  } catch (const EmptyPlaylistError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()),
              l10n::currentL10n(QStringLiteral("de"), {})->loadListError());
  }
  EXPECT_EQ(snapshot(channelBox->values()), (std::vector<Snapshot>{{"a1", "A", true}}));
  EXPECT_EQ(p1->lastUpdated, stamp);
}

// Two loads of p1 cover the ways a mark can travel, while p2 holds a favourite of its own to show
// that loading one playlist leaves the other's channels and marks alone.
TEST_F(ChannelStateTest, FavouritesCarryOverByIdByTitleAndAddressAndByRestoredKeys) {
  useScriptedSource();
  auto p1 = storedPlaylist("p1", IptvPlaylistType::xtream, "http://x", "u", "p");
  auto p2 = storedPlaylist("p2", IptvPlaylistType::m3u, "http://m");
  scripted->channels["p2"] = {Channel("z1", "Other", "http://m/z.ts", "p2")};
  runTask(channels().loadFromPlaylist(p2));
  channels().toggleFavorite("z1");

  // A restored key is the title, a bar and the address without the account. The source gives
  // channel C with u and p in its path, and the load has to reduce that address to this form
  // before it finds the match.
  runTask(prefs->setStringList("restored_favs_p1", {"C|http://x/live/3.ts"}));
  scripted->channels["p1"] = {Channel("a1", "A", "http://x/live/u/p/1.ts", "p1"),
                              Channel("b1", "B", "http://x/live/u/p/2.ts", "p1"),
                              Channel("c1", "C", "http://x/live/u/p/3.ts", "p1"),
                              Channel("d1", "D", "http://x/live/u/p/4.ts", "p1")};
  runTask(channels().loadFromPlaylist(p1));
  EXPECT_EQ(snapshot(channels().forPlaylist("p1")),
            (std::vector<Snapshot>{{"a1", "A", false}, {"b1", "B", false}, {"c1", "C", true}, {"d1", "D", false}}));
  EXPECT_FALSE(prefs->contains("restored_favs_p1"));

  channels().toggleFavorite("a1");
  channels().toggleFavorite("b1");
  channels().toggleFavorite("c1");  // unmarked: the restored key must not come back
  // B comes back under a new id; D is gone; E is new.
  scripted->channels["p1"] = {Channel("a1", "A", "http://x/live/u/p/1.ts", "p1"),
                              Channel("b2", "B", "http://x/live/u/p/2.ts", "p1"),
                              Channel("c1", "C", "http://x/live/u/p/3.ts", "p1"),
                              Channel("e1", "E", "http://x/live/u/p/5.ts", "p1")};
  // a1 is found by its id and b2 by B's title and full address. The id b1 counts as dropped, but
  // its title and address are present under b2, so no kept mark is left for it. c1 stays unmarked,
  // as the first load removed the restored key.
  runTask(channels().loadFromPlaylist(p1));
  EXPECT_EQ(snapshot(channels().forPlaylist("p1")),
            (std::vector<Snapshot>{{"a1", "A", true}, {"b2", "B", true}, {"c1", "C", false}, {"e1", "E", false}}));
  EXPECT_EQ(snapshot(channels().forPlaylist("p2")), (std::vector<Snapshot>{{"z1", "Other", true}}));
  EXPECT_EQ(snapshot(channelBox->values()), snapshot(container->read(channelsProvider)));
}

// A provider's short list ("expired", one entry) drops the favourites' channels; their
// marks wait, across restarts, and come back with the channels, matched by id or by
// title and address without the account.
TEST_F(ChannelStateTest, FavouritesOutliveAShortListAndComeBackWithTheirChannels) {
  useScriptedSource();
  auto p1 = storedPlaylist("p1", IptvPlaylistType::xtream, "http://x", "u", "p");
  std::vector<Channel> full;
  for (int i = 0; i < 3000; ++i)
    full.emplace_back(QStringLiteral("p1_%1").arg(i), QStringLiteral("Ch %1").arg(i),
                      QStringLiteral("http://x/live/u/p/%1.ts").arg(i), "p1");
  scripted->channels["p1"] = full;
  runTask(channels().loadFromPlaylist(p1));
  std::vector<QString> marked;
  // Marks every 300th channel, ten in all, from p1_0 to p1_2700.
  for (int i = 0; i < 3000; i += 300) {
    marked.push_back(QStringLiteral("p1_%1").arg(i));
    channels().toggleFavorite(marked.back());
  }
  auto favourites = [&] {
    std::vector<QString> out;
    for (const auto& c : channels().forPlaylist("p1"))
      if (c->isFavorite()) out.push_back(c->id());
    // Sorted as plain strings here and in the expected lists, so the comparison does not lean on
    // the box's key order.
    std::sort(out.begin(), out.end());
    return out;
  };
  std::sort(marked.begin(), marked.end());
  ASSERT_EQ(favourites(), marked);

  // The address is that of Ch 0, which is a favourite, but the title is another. Both the
  // comparison with present favourites and the kept key join title and address, so this entry
  // matches neither.
  scripted->channels["p1"] = {Channel("p1_expired", "Your subscription has expired", "http://x/live/u/p/0.ts", "p1")};
  runTask(channels().loadFromPlaylist(p1));
  EXPECT_EQ(channels().forPlaylist("p1").size(), 1u);
  EXPECT_TRUE(favourites().empty()) << "a channel that only shares an address is not a favourite";
  // Each of the ten dropped favourites leaves two entries, one with its id and one with its title
  // and stripped address. The text is searched for the account part that all the original
  // addresses share.
  EXPECT_FALSE(QString::fromUtf8(prefs->getStringList("kept_favs_p1")->join('\n').toUtf8()).contains("/u/p/"))
      << "kept marks hold no credentials";

  restart();
  // The reopened box has its own playlist object; the one from before the restart belongs to the
  // closed box.
  p1 = *playlistBox->get("p1");
  // The account's password changed meanwhile: the addresses differ, the ids do not.
  for (Channel& c : full) c = Channel(c.id(), c.title(), c.streamUrl().replace("/u/p/", "/u/new/"), "p1");
  scripted->channels["p1"] = full;
  runTask(channels().loadFromPlaylist(p1));
  EXPECT_EQ(favourites(), marked);
  // With each marked channel present again by id and by key, nothing is left to wait for, and the
  // load removes the preference instead of storing an empty list.
  EXPECT_FALSE(prefs->contains("kept_favs_p1"));

  // Back under new ids, found by title and address.
  scripted->channels["p1"] = {full[1]};
  // The one channel left is p1_1, which is not among the marked ones, so all ten favourites are
  // dropped and their marks stored once more.
  runTask(channels().loadFromPlaylist(p1));
  std::vector<Channel> renumbered;
  for (const Channel& c : full) renumbered.emplace_back(c.id() + "_v2", c.title(), c.streamUrl(), "p1");
  // The playlist now holds no favourite and the new ids match no stored id. The marks can come
  // back only through the title and the address without the account.
  scripted->channels["p1"] = renumbered;
  runTask(channels().loadFromPlaylist(p1));
  std::vector<QString> again;
  for (const QString& id : marked) again.push_back(id + "_v2");
  std::sort(again.begin(), again.end());
  EXPECT_EQ(favourites(), again);
}

// Past the setting, a source fails in the user's language before anything is made or changed.
TEST_F(ChannelStateTest, APlaylistOverTheChannelBoundFailsClearly) {
  server.route("/list.m3u", ServerResponse::text(kM3u));
  auto playlist = storedPlaylist("p1", IptvPlaylistType::m3u, server.url("/list.m3u").toString());
  runTask(channels().loadFromPlaylist(playlist));
  const auto before = snapshot(container->read(channelsProvider));
  runTask(prefs->setString(l10n::kAppLocalePreference, "de"));
  // Built by hand because the limits must be overridden at construction. It shares the boxes that
  // are already open, so the two channels loaded before are its starting state, and the last field
  // allows one channel where the document has two.
  container = std::make_unique<state::Container>(std::vector<state::Override>{
      state::overrideWithValue(playlistBoxProvider, playlistBox), state::overrideWithValue(channelBoxProvider, channelBox),
      state::overrideWithValue(state::preferencesProvider, prefs),
      state::overrideWithValue(state::clockProvider, std::shared_ptr<state::Clock>(clock)),
      state::overrideWithValue(httpLimitsProvider, HttpLimits{kApiMaxBodyBytes, kPlaylistMaxBodyBytes, 1})});
  try {
    runTask(channels().loadFromPlaylist(playlist));
    ADD_FAILURE() << "two channels passed a bound of one";
  } catch (const PlaylistTooLargeError& e) {
    // The load replaces the error with a translated one of the same type, so the limit has to
    // survive along with the new text.
    EXPECT_EQ(e.limit(), 1);
    EXPECT_EQ(QString::fromStdString(e.what()), l10n::currentL10n(QStringLiteral("de"), {})->playlistTooLarge(1));
  }
  EXPECT_EQ(snapshot(channelBox->values()), before);
}

// A playlist of hundreds of thousands of minimal entries: what the whole load costs at its
// peak, document, parse, box and state together, stays a few hundred bytes a channel.
TEST_F(ChannelStateTest, ALoadOfMinimalEntriesCostsAFewHundredBytesAChannel) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kEntries = 20000;  // memory cannot be told there; the load itself still runs
#else
  constexpr int kEntries = 300000;
#endif
  {
    QByteArray m3u;
    // The longest entry, for 299999, takes 23 bytes: nine for the tag, six digits twice and two
    // line ends. 24 bytes an entry therefore avoid growing the buffer. The enclosing block
    // releases the test's own hold on the document before anything is measured.
    m3u.reserve(kEntries * 24);
    for (int i = 0; i < kEntries; ++i) m3u += "#EXTINF:," + QByteArray::number(i) + '\n' + QByteArray::number(i) + '\n';
    server.route("/big.m3u", ServerResponse::text(m3u));
  }
  auto playlist = storedPlaylist("p1", IptvPlaylistType::m3u, server.url("/big.m3u").toString());
  // Hands freed heap memory back to the system. Otherwise the load could fill what building the
  // document left behind, and its growth would read too low.
  malloc_trim(0);
  const qint64 growth = testing_support::peakGrowth([&] { runTask(channels().loadFromPlaylist(playlist), 120s); });
  EXPECT_EQ(container->read(channelsProvider).size(), size_t(kEntries));
  // A negative growth is treated as no measurement, and then only the number of channels is
  // checked. With 300000 entries the bound below comes to 300 MB for the whole load.
  if (growth >= 0) {
    EXPECT_LT(double(growth) / kEntries, 1000.0) << growth << " bytes at the peak";
  }
}

// The load sorts by id with a stable sort, so First stays ahead of Later, and then keeps the last
// entry of each run of equal ids. Three entries become a and b, with a taken from the later one.
TEST_F(ChannelStateTest, DuplicateIdsKeepTheLaterEntry) {
  useScriptedSource();
  auto p1 = storedPlaylist("p1", IptvPlaylistType::m3u, "http://m");
  scripted->channels["p1"] = {Channel("a", "First", "http://1", "p1"), Channel("b", "B", "http://2", "p1"),
                              Channel("a", "Later", "http://3", "p1")};
  runTask(channels().loadFromPlaylist(p1));
  EXPECT_EQ(snapshot(container->read(channelsProvider)),
            (std::vector<Snapshot>{{"a", "Later", false}, {"b", "B", false}}));
}

// The new channels are written before the dropped ones are deleted: whichever of the two
// writes fails, no channel of the playlist is lost and state and box agree.
TEST_F(ChannelStateTest, WriteFailureMidLoadLosesNoChannel) {
  struct Case {
    // Which write, counted from the moment the file system is armed, is made to fail.
    int failAt;
    std::vector<Snapshot> expected;
  };
  // A batch reaches the file in two writes: its frames, then the first length.
  const std::vector<Case> cases{
      {1, {{"a", "A", true}, {"b", "B", false}}},                        // the put: nothing changed
      {2, {{"a", "A", true}, {"b", "B", false}}},                        // the put's length: the same
      {3, {{"a", "A", true}, {"b", "B", false}, {"c", "C", false}}}};  // the delete: new ones stored, b kept
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    // Everything that holds the channel file is released before the file is removed, so each case
    // begins with an empty box. The playlist file stays, and p1 is simply stored over the earlier
    // record.
    container.reset();
    channelBox.reset();
    playlistBox.reset();
    kest.reset();
    QFile::remove(dir.file("channels.kest"));
    useScriptedSource();
    auto p1 = storedPlaylist("p1", IptvPlaylistType::m3u, "http://m");
    scripted->channels["p1"] = {Channel("a", "A", "http://1", "p1"), Channel("b", "B", "http://2", "p1")};
    runTask(channels().loadFromPlaylist(p1));
    channels().toggleFavorite("a");
    // An empty list restores no mark. Its presence alone is the signal, as the load removes it
    // only after the box has taken both the new channels and the deletions.
    runTask(prefs->setStringList("restored_favs_p1", {}));
    const QDateTime stamp = p1->lastUpdated;
    clock->advance(1000);

    // Drops b and adds c, so the load has both a put and a delete to do, and their writes come in
    // the order the cases number them.
    scripted->channels["p1"] = {Channel("a", "A", "http://1", "p1"), Channel("c", "C", "http://3", "p1")};
    fs->arm(c.failAt);
    EXPECT_ANY_THROW(runTask(channels().loadFromPlaylist(p1)));
    fs->disarm();
    EXPECT_EQ(snapshot(channelBox->values()), c.expected);
    // When the delete fails, the load holds the error back, publishes what the box now contains
    // and only then throws. State therefore shows c beside b, just as the box does, while the time
    // and the restored keys stay untouched.
    EXPECT_EQ(snapshot(container->read(channelsProvider)), c.expected);
    EXPECT_EQ(p1->lastUpdated, stamp);
    EXPECT_TRUE(prefs->contains("restored_favs_p1"));
    restart();
    EXPECT_EQ(snapshot(container->read(channelsProvider)), c.expected);

    // The next good load tidies up.
    auto again = *playlistBox->get("p1");
    runTask(channels().loadFromPlaylist(again));
    // After the third case b is still in the box, so this load sees it as an earlier id the source
    // does not list and deletes it. After the first two cases it is c that still had to be stored.
    EXPECT_EQ(snapshot(container->read(channelsProvider)),
              (std::vector<Snapshot>{{"a", "A", true}, {"c", "C", false}}));
  }
}

// Loads of p1 queue behind each other while p2 goes its own way, because the turn is kept by
// playlist id. The toggle in between checks that a mark made during a download is not overwritten
// by the load.
TEST_F(ChannelStateTest, LoadsOfOnePlaylistRunOneAtATime) {
  useScriptedSource();
  scripted->delayMs = 40;
  auto p1 = storedPlaylist("p1", IptvPlaylistType::m3u, "http://m");
  auto p2 = storedPlaylist("p2", IptvPlaylistType::m3u, "http://n");
  scripted->channels["p1"] = {Channel("a", "A", "http://1", "p1"), Channel("b", "B", "http://2", "p1")};
  scripted->channels["p2"] = {Channel("z", "Z", "http://9", "p2")};
  runTask(channels().loadFromPlaylist(p1));
  scripted->delayMs = 60;

  int done = 0;
  // The captures live in this lambda object and not in the coroutine's frame, so the object has to
  // outlive the tasks it starts. The playlist is passed by value and stays alive in the frame.
  auto run = [&](std::shared_ptr<IptvPlaylist> p) -> QCoro::Task<void> {
    co_await channels().loadFromPlaylist(p);
    ++done;
  };
  // A task runs at once up to its first wait. The first load is then inside the source's delay,
  // the second is waiting for the first to end, and the third is reading p2.
  auto first = run(p1);
  auto second = run(p1);
  auto other = run(p2);
  // Favourites are collected after the source has been read, so this mark is seen by the first
  // load and then carried on by the second.
  channels().toggleFavorite("a");  // while the loads are under way
  ASSERT_TRUE(testing_support::waitUntil([&] { return done == 3; }));
  EXPECT_EQ(scripted->mostAtOnce["p1"], 1);
  // One load at the start and two queued ones: the second request is neither dropped nor merged
  // into the first.
  EXPECT_EQ(scripted->reads["p1"], 3);
  EXPECT_EQ(snapshot(container->read(channelsProvider)),
            (std::vector<Snapshot>{{"a", "A", true}, {"b", "B", false}, {"z", "Z", false}}));
}

TEST_F(ChannelStateTest, ToggleFavoriteStoresAndPublishesOnlyKnownChannels) {
  useScriptedSource();
  auto p1 = storedPlaylist("p1", IptvPlaylistType::m3u, "http://m");
  scripted->channels["p1"] = {Channel("a", "A", "http://1", "p1")};
  runTask(channels().loadFromPlaylist(p1));
  int published = 0;
  container->listen(channelsProvider, [&](const ChannelList&, const ChannelList&) { ++published; });
  channels().toggleFavorite("missing");
  EXPECT_EQ(published, 0);
  // Kept as a bare pointer to show that toggling changes the object in place and publishes a new
  // list around it. It is valid only until the restart below.
  const Channel* object = container->read(channelsProvider)[0].get();
  channels().toggleFavorite("a");
  EXPECT_EQ(published, 1);
  EXPECT_EQ(container->read(channelsProvider)[0].get(), object);  // the same object, a new list
  EXPECT_TRUE(object->isFavorite());

  // The first write fails, so the toggle flips the mark back before it throws and does not reach
  // the publishing step. The restart then confirms that the file still holds the mark as set.
  fs->arm(1);
  EXPECT_ANY_THROW(channels().toggleFavorite("a"));
  fs->disarm();
  EXPECT_TRUE(object->isFavorite());
  EXPECT_EQ(published, 1);
  restart();
  EXPECT_TRUE(container->read(channelsProvider)[0]->isFavorite());
}

// Follows the filtered list through its cases: the whole library, its leading part, its tail, and
// nothing at all.
TEST_F(ChannelStateTest, ActiveChannelsFollowTheActivePlaylist) {
  useScriptedSource();
  auto p1 = storedPlaylist("p1", IptvPlaylistType::m3u, "http://m");
  auto p2 = storedPlaylist("p2", IptvPlaylistType::m3u, "http://n");
  scripted->channels["p1"] = {Channel("a", "A", "http://1", "p1")};
  scripted->channels["p2"] = {Channel("y", "Y", "http://8", "p2"), Channel("z", "Z", "http://9", "p2")};
  runTask(channels().loadFromPlaylist(p1));
  // Addresses are compared, not contents: when every channel belongs to the active playlist, the
  // provider hands on the library's own list.
  EXPECT_EQ(&container->read(activeChannelsProvider), &container->read(channelsProvider))
      << "all of the library is the active playlist's: its list, not a copy";
  runTask(channels().loadFromPlaylist(p2));
  // State is now a, y, z. The leading run of the active playlist ends after a, so that much is
  // copied and the two channels of p2 are passed over.
  EXPECT_EQ(snapshot(container->read(activeChannelsProvider)), (std::vector<Snapshot>{{"a", "A", false}}));
  runTask(container->notifier(activePlaylistIdProvider).set("p2"));
  EXPECT_EQ(container->read(activeChannelsProvider).size(), 2u);
  runTask(container->notifier(activePlaylistIdProvider).set("unknown"));
  EXPECT_TRUE(container->read(activeChannelsProvider).empty());
}

// Runs the real Xtream reader against a local server that answers by the action in the query, and
// checks how account, ids, groups and restored keys come together in the stored channels.
TEST_F(ChannelStateTest, XtreamLoadReadsTheAccountsLiveStreams) {
  server.route("/player_api.php", [](const testing_support::ServerRequest& r) {
    if (r.query().contains("action=get_live_categories"))
      return ServerResponse::json(R"([{"category_id":"1","category_name":"News"}])");
    if (r.query().contains("action=get_live_streams"))
      return ServerResponse::json(
          R"([{"stream_id":7,"name":"Seven","category_id":"1","epg_channel_id":"seven"},
              {"stream_id":8,"name":"Eight","category_id":"1"}])");
    return ServerResponse::error(404);
  });
  const QString base = QString::fromLatin1(server.baseUrl());
  // The space in the password shows the encoding: the stream address below carries it as %20, and
  // the guide address is compared with the one built from the same raw values.
  auto px = storedPlaylist("px", IptvPlaylistType::xtream, base, "user", "pa ss");
  runTask(prefs->setStringList("restored_favs_px", {"Eight|" + base + "/live/8.ts"}));
  const auto guide = runTask(channels().loadFromPlaylist(px));
  EXPECT_EQ(guide, std::optional<QString>(XtreamService::getEpgUrl(base, "user", "pa ss")));
  const auto list = channels().forPlaylist("px");
  ASSERT_EQ(list.size(), 2u);
  // The id is the playlist's id, an underscore and the stream number. The list comes in id order,
  // so px_7 stands before px_8 and the restored mark is looked for at index 1.
  EXPECT_EQ(list[0]->id(), "px_7");
  EXPECT_EQ(list[0]->streamUrl(), base + "/live/user/pa%20ss/7.ts");
  EXPECT_EQ(list[0]->group(), std::optional<QString>("News"));
  EXPECT_FALSE(list[0]->isFavorite());
  EXPECT_TRUE(list[1]->isFavorite());
  EXPECT_FALSE(prefs->contains("restored_favs_px"));

  // An account without a password cannot be read; nothing changes.
  auto broken = storedPlaylist("py", IptvPlaylistType::xtream, base, "user", std::nullopt);
  // The reader checks for the user name and password before it makes a request, so this fails
  // without touching the server. The two channels counted below are those of px.
  EXPECT_THROW(runTask(channels().loadFromPlaylist(broken)), PlaylistSourceError);
  EXPECT_EQ(container->read(channelsProvider).size(), 2u);
}

// The whole road on real files and a real keyring: add a playlist, load it, mark a
// favourite, start again over the same folders; then a load that breaks half-way.
TEST(ChannelStateRestartTest, EverythingSurvivesARestartAndAFailedReload) {
  const QString& error = keyring_test::PrivateKeyring::start();
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  testing_support::TempDir dir;
  HttpServer server;
  ASSERT_TRUE(server.listen());
  server.route("/tv.m3u", ServerResponse::text(kM3u));
  // The process id in the name keeps test processes running at the same time from sharing keyring
  // entries.
  auto secrets = std::make_shared<KeychainSecretStore>(
      QStringLiteral("oskelu-road-%1").arg(QCoreApplication::applicationPid()));
  auto prefs = state::Preferences::openIn(dir.path() + "/support");

  // The container is declared after the store so that it is destroyed first and gives up its boxes
  // while the store still exists.
  struct Run {
    std::unique_ptr<store::KestImpl> kest;
    std::unique_ptr<state::Container> container;
  };
  // Each call is one start of the program over the same folders, keyring entries and preferences.
  // The secrets are migrated before the two boxes are opened with them, and the previous Run must
  // have gone out of scope by then.
  auto start = [&] {
    Run run;
    run.kest = std::make_unique<store::KestImpl>();
    run.kest->init(dir.path() + "/documents");
    registerRecordAdapters(*run.kest);
    runTask(SecureStore::migrateFromPrefs(secrets, prefs));
    auto playlists = runTask(SecureStore::openEncryptedPlaylistsBox(*run.kest, secrets, prefs));
    auto channels = runTask(SecureStore::openEncryptedChannelsBox(*run.kest, secrets, prefs));
    run.container = std::make_unique<state::Container>(std::vector<state::Override>{
        state::overrideWithValue(playlistBoxProvider, playlists),
        state::overrideWithValue(channelBoxProvider, channels),
        state::overrideWithValue(state::preferencesProvider, prefs)});
    return run;
  };

  {
    Run run = start();
    auto& c = *run.container;
    runTask(c.notifier(playlistsProvider).add(std::make_shared<IptvPlaylist>(
        "p-a", "First", IptvPlaylistType::m3u, server.url("/tv.m3u").toString())));
    runTask(c.notifier(playlistsProvider).add(std::make_shared<IptvPlaylist>(
        "p-b", "Second", IptvPlaylistType::xtream, "http://127.0.0.1:1", QString("u"), QString("p"))));
    // The active playlist is p-b while the load below works on p-a, so loading does not depend on
    // which one is active.
    runTask(c.notifier(activePlaylistIdProvider).set("p-b"));
    auto first = c.read(playlistsProvider)[0];
    EXPECT_EQ(runTask(c.notifier(channelsProvider).loadFromPlaylist(first)),
              std::optional<QString>("http://guide/x.xml"));
    c.notifier(channelsProvider).toggleFavorite(c.read(channelsProvider)[1]->id());
  }
  std::vector<Snapshot> expected;
  {
    Run run = start();
    auto& c = *run.container;
    const auto& playlists = c.read(playlistsProvider);
    ASSERT_EQ(playlists.size(), 2u);
    EXPECT_EQ(playlists[0]->name, "First");
    EXPECT_EQ(playlists[1]->password, std::optional<QString>("p"));
    EXPECT_EQ(c.read(activePlaylistIdProvider), std::optional<QString>("p-b"));
    expected = snapshot(c.read(channelsProvider));
    ASSERT_EQ(expected.size(), 2u);
    // The index is the one toggled in the first run; it names the same channel because state is in
    // id order on every start.
    EXPECT_TRUE(expected[1].favourite);

    // The document breaks off half-way: the channels of the last load stay.
    ServerResponse cut = ServerResponse::text(kM3u + QByteArray(4000, '#'));
    // The header takes 37 bytes with its line end, so the cut at 40 comes three bytes into the
    // first entry.
    cut.dropAfterBodyBytes = 40;
    server.route("/tv.m3u", cut);
    auto first = c.read(playlistsProvider)[0];
    EXPECT_ANY_THROW(runTask(c.notifier(channelsProvider).loadFromPlaylist(first)));
    EXPECT_EQ(snapshot(c.read(channelsProvider)), expected);
  }
  {
    // The third start shows that the broken reload left the channel file as it was, favourite
    // included.
    Run run = start();
    EXPECT_EQ(snapshot(run.container->read(channelsProvider)), expected);
    EXPECT_TRUE(runTask(SecureStore::consumeDataLossFlags(prefs)).isEmpty());
  }
  // Nothing readable is left on disk: both boxes are encrypted.
  for (const char* name : {"playlists.kest", "channels.kest"}) {
    QFile f(dir.path() + "/documents/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = f.readAll();
    // One text for each box: the name of a stored playlist and the address of a stored channel.
    EXPECT_FALSE(bytes.contains("First") || bytes.contains("http://s/two.ts")) << name;
  }
}

// The body bounds are settings that a container can lower, and each kind of
// source is held to its own: endless documents end in an error.
TEST(PlaylistSourceLimits, EachSourceIsHeldToItsSetting) {
  using namespace std::chrono_literals;
  HttpServer server;
  ASSERT_TRUE(server.listen());
  QByteArray m3u = "#EXTM3U\n";
  QByteArray json = "[";
  // Grows to just past 48 KiB (49152 bytes), which lies between the two bounds set below. The same
  // size can then pass as a playlist and fail as an API answer.
  for (int i = 0; m3u.size() < 48 << 10; ++i)
    m3u += "#EXTINF:-1,Channel " + QByteArray::number(i) + "\nhttp://s/" + QByteArray::number(i) + ".ts\n";
  for (int i = 0; json.size() < 48 << 10; ++i)
    json += (i ? ",{\"stream_id\":" : "{\"stream_id\":") + QByteArray::number(i) + "}";
  json += "]";
  ServerResponse endless = ServerResponse::text("#EXTINF:-1,x\nhttp://s/x.ts\n");
  endless.endless = true;
  server.route("/medium.m3u", ServerResponse::text(m3u));
  server.route("/endless.m3u", endless);
  server.route("/player_api.php", ServerResponse::json(json));

  // The first value, 32 KiB, bounds API answers and the second, 64 KiB, bounds playlist documents;
  // the channel bound keeps its default.
  state::Container c({state::overrideWithValue(httpLimitsProvider, HttpLimits{32 << 10, 64 << 10})});
  EXPECT_EQ(c.read(contentXtreamOptionsProvider).http.maxBodyBytes, 32 << 10);
  const PlaylistSourceReader read = c.read(playlistSourceReaderProvider);
  IptvPlaylist playlist("p", "P", IptvPlaylistType::m3u, server.url("/medium.m3u").toString());
  EXPECT_FALSE(runTask(read(playlist)).channels.empty());  // over the API bound, within its own
  playlist.url = server.url("/endless.m3u").toString();
  // The body has no end, so the size bound is what must stop the download; the 20 seconds keep a
  // missing bound from hanging the test.
  EXPECT_THROW(runTask(read(playlist), 20s), BodyError);
  const IptvPlaylist account("x", "X", IptvPlaylistType::xtream, QString::fromLatin1(server.baseUrl()),
                             QString("u"), QString("p"));
  // The same reader picks the API bound from the playlist's type, so an answer of about 48 KiB is
  // refused here although a document of that size passed above.
  EXPECT_THROW(runTask(read(account), 20s), BodyError);
}

}  // namespace
}  // namespace oskelu::core
