/*
 * Records the channel a player shows into a .ts file, keeps finished and scheduled recordings in
 * the preferences, and sorts out at start what an earlier run left behind. startNow gets the file
 * written by the TV player or the stream relay, publishes the active recording and sets its
 * timers. The stop time, a channel switch, a relay signal or a size check then leads to stop,
 * which judges the file and lists or removes it. starting_, stoppingId_ and recordingChannelId_
 * keep starts and stops from overlapping. Lists are published before they are saved. Coroutines
 * hold a copy of the ref and ask mounted() after a wait before touching the notifier again.
 */
#include "core/providers/recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "core/l10n/text_helpers.h"
#include "core/models/json_fields.h"
#include "core/providers/channel_notifier.h"
#include "core/providers/global_player.h"
#include "core/providers/tv_player.h"
#include "core/services/stream_relay.h"
#include "core/services/transport_stream.h"
#include "core/services/worker.h"
#include "core/state/preferences.h"

namespace oskelu::core {

namespace {

using json_fields::fromQString;
using json_fields::text;
using json_fields::toQString;

// The result is in local time, whatever time spec the stored QDateTime had; isScheduled compares
// that spec too.
QDateTime time(const Json& obj, const char* key) {
  return QDateTime::fromMSecsSinceEpoch(json_fields::integer(obj, key));
}

Json object(const Recording& r) {
  Json o = Json::object();
  o["id"] = fromQString(r.id);
  o["ch"] = fromQString(r.channelName);
  o["t"] = fromQString(r.title);
  o["f"] = fromQString(r.filePath);
  o["s"] = r.start.toMSecsSinceEpoch();
  // The key is left out while recording. Its absence is what marks an entry as unfinished when
  // _load reads the list back.
  if (r.duration) o["d"] = *r.duration;
  return o;
}

Recording recordingOf(const Json& o) {
  std::optional<qint64> duration;
  // A missing "d" and a null one both mean no length.
  if (const auto d = o.find("d"); d != o.end() && !d->is_null()) duration = json_fields::integer(o, "d");
  return {text(o, "id"), text(o, "ch"), text(o, "t"), text(o, "f"), time(o, "s"), duration};
}

Json object(const ScheduledRecording& s) {
  Json o = Json::object();
  o["c"] = fromQString(s.channelId);
  o["n"] = fromQString(s.channelName);
  o["t"] = fromQString(s.title);
  o["s"] = s.start.toMSecsSinceEpoch();
  o["e"] = s.end.toMSecsSinceEpoch();
  return o;
}

ScheduledRecording scheduleOf(const Json& o) {
  return {text(o, "c"), text(o, "n"), text(o, "t"), time(o, "s"), time(o, "e")};
}

// The element type picks the object() overload, so one template serves both stored lists.
template <class T>
std::string encodeList(const std::vector<T>& list) {
  Json arr = Json::array();
  for (const auto& e : list) arr.push_back(object(e));
  return arr.dump();
}

// An exception from one entry gives up the whole list, not just that entry; _load catches it.
template <class T, class F>
std::vector<T> decodeList(const QString& stored, F decode) {
  const Json arr = Json::parse(fromQString(stored));
  if (!arr.is_array()) throw RecordTypeError("not an array");
  std::vector<T> out;
  for (const auto& e : arr) out.push_back(decode(e));
  return out;
}

// The white space of the cleaning rule: ASCII and the Unicode space separators.
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Letters with their marks and digits of every script, "_" and "-": nothing that a file
// system or a path could read as anything but part of a name.
bool isKept(char32_t c) {
  // These two are punctuation by Unicode category, so the switch below would drop them.
  if (c == u'_' || c == u'-') return true;
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

// Bytes the character takes in UTF-8, the unit in which file systems commonly limit names: "a"
// takes 1, "é" 2, "€" 3, and a character above U+FFFF 4.
qsizetype utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// -1 for a missing file, so that writingCheck can tell it from an empty one.
qint64 fileSize(const QString& path) {
  const QFileInfo info(path);
  return info.exists() ? info.size() : -1;
}

// When the preferences cannot be read, the lookup gets no stored locale instead of failing, so a
// message can still be built while something else is going wrong.
std::unique_ptr<l10n::AppLocalizations> texts(state::Ref& ref) {
  std::shared_ptr<state::Preferences> prefs;
  try {
    prefs = ref.read(state::preferencesProvider);
  } catch (const std::exception&) {
  }
  return l10n::currentL10n([prefs]() -> std::optional<QString> {
    return prefs ? prefs->getString(QString::fromLatin1(l10n::kAppLocalePreference)) : std::nullopt;
  });
}

// Awaited, it waits for the task without its exceptions. Called without co_await it detaches the
// task: a QCoro task starts at once and runs on after its Task object is dropped. The task is
// taken by value, so it lives in this coroutine's frame.
QCoro::Task<void> ignoreFailure(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

// The keep rule of a stop, for a clip judged later: MPEG-TS of at least kMinKeptSeconds
// by its own timestamps (by the time its file was written to when it has none) and of
// at least kMinKeptBytes. The length in whole seconds when it passes.
std::optional<qint64> keptLength(const Recording& clip) {
  const ts::FileScan scan = ts::scanFile(clip.filePath);
  const QFileInfo info(clip.filePath);
  // Time from the clip's start to the last write. It comes out negative when the clock was set
  // back in between, hence the floor of 0 below.
  const qint64 written = (info.lastModified().toMSecsSinceEpoch() - clip.start.toMSecsSinceEpoch()) / 1000;
  const qint64 seconds = scan.lengthMs ? *scan.lengthMs / 1000 : std::max<qint64>(written, 0);
  if (!scan.transportStream || seconds < RecorderNotifier::kMinKeptSeconds ||
      info.size() < RecorderNotifier::kMinKeptBytes)
    return std::nullopt;
  // Whole seconds are rounded down before the test: timestamps spanning 4999 ms count as 4 s and
  // fail, 5000 ms pass.
  return seconds;
}

// Clips in the folder that no entry names, by the names the recorder gives them: what a
// run left before its entry was stored. The title is the name's cleaned one.
std::vector<Recording> unlistedClips(const QString& folder, const std::vector<Recording>& listed) {
  // The title part may be empty, because cleaning can drop every character of a title. At most 16
  // digits keep toLongLong below within range.
  static const QRegularExpression named(QStringLiteral("^(\\d{1,16})_([\\p{L}\\p{M}\\p{N}_-]*)\\.ts$"));
  QSet<QString> paths, ids;
  for (const Recording& r : listed) {
    // Absolute on both sides, so that a stored path and a folder entry compare in the same form.
    paths.insert(QFileInfo(r.filePath).absoluteFilePath());
    ids.insert(r.id);
  }
  std::vector<Recording> found;
  for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name)) {
    const QRegularExpressionMatch m = named.match(file.fileName());
    if (!m.hasMatch() || paths.contains(file.absoluteFilePath()) || ids.contains(m.captured(1))) continue;
    // "1700000000000_Evening_News.ts" gives the title "Evening News" and the start 1700000000000.
    // An underscore of the original title also turns into a space, as the name does not tell the
    // two apart.
    QString title = m.captured(2).replace(u'_', u' ').trimmed();
    if (title.isEmpty()) title = file.fileName();
    const qint64 startMs = m.captured(1).toLongLong();
    found.push_back({m.captured(1), QString(), title, file.absoluteFilePath(), QDateTime::fromMSecsSinceEpoch(startMs),
                     std::nullopt});
    // Two files with the same start would share an id, and deleteRecording removes entries by id;
    // so just the first by name is taken.
    ids.insert(m.captured(1));
  }
  return found;
}

// Named pipes that a device recorded a clip through, named after the clip
// ("<clip>.part.ts"): a run killed while recording leaves them, and a file manager or
// player that opens one waits for ever. Only our own go: pipes (never a link to one,
// never a file) of this user, named after one of our clips.
void removeLeftPipes(const QString& folder) {
  // Something must follow ".ts.", so a clip's own name such as "1700000000000_News.ts" does not
  // match.
  static const QRegularExpression named(QStringLiteral("^\\d{1,16}_[A-Za-z0-9_-]*\\.ts\\..+$"));
  const QDir dir(folder);
  // QDir lists named pipes under System, not under Files.
  for (const QString& name : dir.entryList(QDir::System | QDir::NoDotAndDotDot)) {
    if (!named.match(name).hasMatch()) continue;
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (::unlink(path.constData()) != 0) qWarning("A pipe left by an earlier recording stays: %s", qPrintable(name));
  }
}

// Newest first, by start.
void insertByStart(std::vector<Recording>& list, Recording r) {
  // Goes in front of the first older entry, or at the end when there is none. With starts 300 and
  // 100 listed, 200 lands between them; an equal start goes after the one already there.
  const auto at = std::find_if(list.begin(), list.end(), [&](const Recording& x) { return x.start < r.start; });
  list.insert(at, std::move(r));
}

}  // namespace

std::string Recording::toJson() const { return object(*this).dump(); }
Recording Recording::fromJson(const std::string& text) { return recordingOf(Json::parse(text)); }
// The encoded form is plain ASCII, so reading it as Latin-1 loses nothing.
QString Recording::fileUrl() const { return QString::fromLatin1(QUrl::fromLocalFile(filePath).toEncoded()); }

QString ScheduledRecording::key() const {
  return channelId + u'@' + QString::number(start.toMSecsSinceEpoch());
}
std::string ScheduledRecording::toJson() const { return object(*this).dump(); }
ScheduledRecording ScheduledRecording::fromJson(const std::string& text) { return scheduleOf(Json::parse(text)); }

std::string encodeRecordings(const std::vector<Recording>& list) { return encodeList(list); }
std::string encodeScheduled(const std::vector<ScheduledRecording>& list) { return encodeList(list); }

// Start 1000 and title " Été: Live 5 " give "1000_Été_Live_5.ts": the outer spaces go, ":" is
// dropped, and each inner space becomes "_". A title with nothing to keep gives "1000_.ts", which
// unlistedClips still recognises.
QString recordingFileName(qint64 startMs, const QString& title) {
  // One form of each accented letter, and the shorter one.
  const QString composed = title.normalized(QString::NormalizationForm_C);
  // Trim, then one "_" for each run of white space; the cleaned title stays within
  // kMaxCleanTitle bytes of UTF-8, cut between whole characters.
  QString clean;
  qsizetype bytes = 0;
  // White space is remembered and written when the next kept character arrives, so a run gives one
  // "_" and trailing space gives none.
  bool pendingSpace = false;
  for (qsizetype i = 0; i < composed.size(); ++i) {
    char32_t c = composed[i].unicode();
    // Joins a surrogate pair, so the category and byte length are those of the real character.
    // Half a pair on its own belongs to no kept category and is dropped.
    if (QChar::isHighSurrogate(c) && i + 1 < composed.size() && composed[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(composed[i], composed[i + 1]);
      ++i;
    }
    if (isSpace(c)) {
      pendingSpace = !clean.isEmpty();
      continue;
    }
    if (!isKept(c)) continue;
    // The pending "_" is counted with its character. At 199 bytes, a space and then "a" need 2
    // more, which makes 201, so neither is added and the name does not end in a stray "_".
    const qsizetype size = utf8Length(c) + (pendingSpace ? 1 : 0);
    // Ends the title instead of skipping the character, so a shorter one further on is not pulled
    // forward. With a 13-digit start the full name is at most 13 + 1 + 200 + 3 = 217 bytes.
    if (bytes + size > kMaxCleanTitle) break;
    if (pendingSpace) clean.append(u'_');
    pendingSpace = false;
    clean.append(QString::fromUcs4(&c, 1));
    bytes += size;
  }
  return QString::number(startMs) + u'_' + clean + QStringLiteral(".ts");
}

const state::Provider<QString> documentsFolderProvider{
    [](state::Ref) { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }, "documentsFolder"};

// Channel id of a player state, for the channel-switch rule.
template <class PlayerState>
std::optional<QString> playingId(const PlayerState& s) {
  return s.channel ? std::optional<QString>(s.channel->id()) : std::nullopt;
}

// Reports each change of the player's state, not just a new channel, so onChange has to cope with
// the same id arriving repeatedly.
template <class Provider>
state::Subscription followPlayer(state::Ref ref, const Provider& provider,
                                 std::function<void(const std::optional<QString>&)> onChange) {
  return ref.listen(provider, [onChange](const auto&, const auto& next) { onChange(playingId(next)); });
}

// The player's play is not awaited and handles its failures itself.
const state::Provider<RecorderPlayback> recorderPlaybackProvider{
    [](state::Ref ref) {
      if (ref.read(playerEnvironmentProvider).isTV) {
        return RecorderPlayback{
            [](state::Ref ref, const Channel& channel) { ignoreFailure(ref.notifier(tvPlayerProvider).play(channel)); },
            [](state::Ref ref, std::function<void(const std::optional<QString>&)> onChange) {
              return followPlayer(ref, tvPlayerProvider, std::move(onChange));
            },
            [](state::Ref ref) { return playingId(ref.read(tvPlayerProvider)); },
            [](state::Ref ref, QString path) { return ref.notifier(tvPlayerProvider).recordStart(std::move(path)); },
            [](state::Ref ref) { return ref.notifier(tvPlayerProvider).recordStop(); }};
      }
      // The last three functions stay empty. That makes writesFile() false and sends startNow and
      // stop down the relay path.
      return RecorderPlayback{
          [](state::Ref ref, const Channel& channel) { ignoreFailure(ref.notifier(globalPlayerProvider).play(channel)); },
          [](state::Ref ref, std::function<void(const std::optional<QString>&)> onChange) {
            return followPlayer(ref, globalPlayerProvider, std::move(onChange));
          },
          {}, {}, {}};
    },
    "recorderPlayback"};

RecorderNotifier::RecorderNotifier(state::Ref ref) : Notifier(ref, {}), clock_(ref.read(state::clockProvider)) {
  _load();
  tick_ = clock_->periodic(kTickMs, [this] { _onTick(); });
  player_ = ref.read(recorderPlaybackProvider).follow(ref, [this](const std::optional<QString>& channelId) {
    // The id is set once a start has finished its waits, so the switch startNow makes itself does
    // not count. A stopped player reports no id, which differs from the recorded one and ends the
    // recording too.
    if (!recordingChannelId_ || channelId == recordingChannelId_) return;
    // A switch after the programme's end takes nothing from it.
    if (pastStopTime())
      stopDetached(std::nullopt);
    else
      stopDetached(texts(this->ref())->channelSwitchedDuringRecording());
  });
  // No context object is given, so Qt would not drop these connections along with the notifier.
  // The lambdas capture this, so the destructor has to disconnect each kept handle.
  fileFailed_ = QObject::connect(&StreamRelay::instance(), &StreamRelay::fileWriteFailed,
                                 [this](const QString& error) {
                                   if (state().active) stopDetached(error);
                                 });
  refused_ = QObject::connect(&StreamRelay::instance(), &StreamRelay::upstreamRefused,
                              [this](StreamRelay::Refusal why) { onRefused(why); });
  fileLimit_ = QObject::connect(&StreamRelay::instance(), &StreamRelay::fileLimitReached,
                                [this](StreamRelay::FileLimit) {
                                  if (state().active) stopDetached(texts(this->ref())->recordingDiskFull());
                                });
}

RecorderNotifier::~RecorderNotifier() {
  QObject::disconnect(fileFailed_);
  QObject::disconnect(refused_);
  QObject::disconnect(fileLimit_);
  player_.close();
}

// Gives the path without creating the folder; startNow does that. The cast is there because the
// ref is read from a const method.
QString RecorderNotifier::recordingsFolder() const {
  return const_cast<RecorderNotifier*>(this)->ref().read(documentsFolderProvider) + QStringLiteral("/recordings");
}

// Entries whose file is gone and programmes already over are dropped here in memory; the
// preferences change at the next _save. A programme under way stays, and a later tick starts it
// for its remaining time.
void RecorderNotifier::_load() {
  auto next = state();
  try {
    auto prefs = ref().read(state::preferencesProvider);
    if (const auto stored = prefs->getString(kRecordingsPreference)) {
      for (auto& r : decodeList<Recording>(*stored, recordingOf))
        if (QFileInfo::exists(r.filePath)) next.recordings.push_back(std::move(r));
    }
    if (const auto stored = prefs->getString(kScheduledPreference)) {
      const qint64 now = clock_->nowMs();
      for (auto& s : decodeList<ScheduledRecording>(*stored, scheduleOf))
        if (s.end.toMSecsSinceEpoch() > now) next.scheduled.push_back(std::move(s));
    }
  } catch (const std::exception& e) {
    // What was read before the failure stays. If the recordings list itself is unreadable,
    // unlistedClips below can still find clips in the folder by their names.
    qWarning("recordings list not fully read: %s", e.what());
  }
  // Without a length: running when a run ended without stopping it.
  std::vector<Recording> left;
  std::copy_if(next.recordings.begin(), next.recordings.end(), std::back_inserter(left),
               [](const Recording& r) { return !r.duration; });
  removeLeftPipes(recordingsFolder());
  std::vector<Recording> found = unlistedClips(recordingsFolder(), next.recordings);
  // Published before the clips are judged, so the lists are there at once; unfinished entries show
  // without a length until _recover is done.
  publish(std::move(next));
  if (!left.empty() || !found.empty()) ignoreFailure(_recover(std::move(left), std::move(found)));
}

QCoro::Task<void> RecorderNotifier::_recover(std::vector<Recording> left, std::vector<Recording> found) {
  // Copied into the coroutine's frame: after a wait the notifier may be gone, and this copy can
  // still tell.
  state::Ref self = ref();
  std::vector<Recording> clips = left;
  // The order carries meaning below: an index under left.size() is a listed clip, the others have
  // no entry yet. With 2 left and 1 found, 0 and 1 are listed and 2 is not.
  clips.insert(clips.end(), found.begin(), found.end());
  // Whole files are read: off the UI thread.
  auto judging = inWorker(
      [](const std::vector<Recording>& all) {
        std::vector<std::optional<qint64>> lengths;
        for (const Recording& clip : all) lengths.push_back(keptLength(clip));
        return lengths;
      },
      clips);
  const std::vector<std::optional<qint64>> lengths = co_await std::move(judging);
  if (!self.mounted()) co_return;
  // Taken after the wait, as a recording may have started or been deleted while the files were
  // read.
  auto next = state();
  bool changed = false;
  for (size_t i = 0; i < clips.size(); ++i) {
    if (!lengths[i] && i < left.size()) {
      // What a stop would have thrown away goes as a stop would throw it away.
      QFile::remove(clips[i].filePath);
      std::erase_if(next.recordings, [&](const Recording& r) {
        return r.id == clips[i].id && r.filePath == clips[i].filePath && !r.duration;
      });
      changed = true;
      continue;
    }
    if (!lengths[i]) continue;  // a file no entry names is left alone
    Recording done = clips[i];
    done.duration = *lengths[i];
    changed = true;
    if (i >= left.size()) {
      insertByStart(next.recordings, std::move(done));
      continue;
    }
    // Fills in the entry in place and just while it still lacks a length; one deleted during the
    // wait matches nothing and does not come back.
    for (Recording& r : next.recordings)
      if (r.id == done.id && r.filePath == done.filePath && !r.duration) r = done;
  }
  if (!changed) co_return;
  publish(std::move(next));
  co_await _save();
}

QCoro::Task<void> RecorderNotifier::_save() {
  state::Ref self = ref();
  auto prefs = self.read(state::preferencesProvider);
  // Both lists are encoded before the first wait, so they come from the same state even if it
  // changes while the first one is being written.
  const QString scheduled = toQString(encodeScheduled(state().scheduled));
  // The running recording first (the newest, without a length): a run that ends without
  // stopping it leaves no clip unlisted.
  std::vector<Recording> stored;
  if (state().active) stored.push_back(*state().active);
  stored.insert(stored.end(), state().recordings.begin(), state().recordings.end());
  co_await prefs->setString(kRecordingsPreference, toQString(encodeRecordings(stored)));
  co_await prefs->setString(kScheduledPreference, scheduled);
}

void RecorderNotifier::saveDetached() { ignoreFailure(_save()); }

void RecorderNotifier::stopDetached(std::optional<QString> reason) { ignoreFailure(stop(std::move(reason))); }

QCoro::Task<void> RecorderNotifier::startNow(Channel channel, std::optional<QString> title,
                                             std::optional<QDateTime> stopAt) {
  state::Ref self = ref();
  // A start still on its way counts as running: two starts must not share the relay.
  if (state().active || starting_) throw RecorderError(texts(self)->recordingAlreadyInProgress());
  starting_ = true;
  // Clears starting_ on each way out, exceptions included; otherwise one failed start would block
  // the later ones. The ref is asked first, because owner may no longer exist.
  struct Reset {
    RecorderNotifier* owner;
    state::Ref ref;
    ~Reset() {
      if (ref.mounted()) owner->starting_ = false;
    }
  } reset{this, self};

  const QString folder = recordingsFolder();
  if (!QDir().mkpath(folder)) throw std::runtime_error("recordings folder cannot be created");
  // Taken once, before the waits: the id, the file name and the default stop time all derive from
  // this moment, and _recover relies on the name carrying it.
  const QDateTime start = clock_->now();
  const QString name = title.value_or(channel.title());
  const QString path = folder + u'/' + recordingFileName(start.toMSecsSinceEpoch(), name);

  const RecorderPlayback playback = self.read(recorderPlaybackProvider);
  if (playback.writesFile()) {
    // A channel already playing is recorded straight away, without the switch and its wait.
    if (playback.playing(self) != channel.id()) {
      playback.play(self, channel);
      co_await clock_->sleep(kSwitchWaitMs);
      if (!self.mounted()) co_return;
    }
    const bool started = co_await playback.recordStart(self, path);
    if (!self.mounted()) co_return;
    if (!started) throw RecorderError(texts(self)->recordingCouldNotStart());
  } else {
    StreamRelay& relay = StreamRelay::instance();
    const QString local = relay.start(channel.streamUrl());
    // Same id, different address: the follow callback compares ids, so the relayed channel still
    // counts as the one being recorded.
    const Channel relayed(channel.id(), channel.title(), local, channel.playlistId(), channel.logo(), channel.group(),
                          channel.epgChannelId());
    // A refusal left over from before must not be taken for an answer to this start.
    refusedWhileStarting_.reset();
    playback.play(self, relayed);
    co_await clock_->sleep(kSwitchWaitMs);
    if (!self.mounted()) co_return;
    // onRefused leaves its finding here during the wait. The channel then goes back to its own
    // address and the start fails before a file is armed.
    if (const auto why = std::exchange(refusedWhileStarting_, std::nullopt)) {
      playback.play(self, channel);
      throw RecorderError(texts(self)->recordErrorMsg(refusalText(*why)));
    }
    relay.armFile(path);
    relayedChannel_ = channel;
  }
  // Taken after the waits, so the time spent switching does not count towards the length.
  fileOpenedAtMs_ = grewAtMs_ = clock_->nowMs();
  lastSize_ = -1;
  stalled_ = false;

  // The default is 14,400,000 ms, four hours, counted from the start and not from the opening of
  // the file.
  stopAt_ = stopAt.value_or(start.addMSecs(kDefaultLengthMs));
  // From here on the channel-switch rule applies.
  recordingChannelId_ = channel.id();
  auto next = state();
  next.active = Recording{QString::number(start.toMSecsSinceEpoch()), channel.title(), name, path, start, std::nullopt};
  const QString id = next.active->id;
  publish(std::move(next));
  saveDetached();
  writingCheck_ = clock_->singleShot(kWritingCheckMs, [this, id] { writingCheck(id); });
  growthCheck_ = clock_->periodic(kGrowthCheckMs, [this] { growthCheck(); });
  // If the stop time passed during the waits, the difference is negative and becomes 0, so the
  // timer is due at once.
  endTimer_ = clock_->singleShot(std::max<qint64>(0, stopAt_->toMSecsSinceEpoch() - clock_->nowMs()), [this, id] {
    if (state().active && state().active->id == id) stopDetached(std::nullopt);
  });
}

// False without a stop time, which is also the case once stop has cleared it.
bool RecorderNotifier::pastStopTime() const { return stopAt_ && clock_->nowMs() >= stopAt_->toMSecsSinceEpoch(); }

void RecorderNotifier::writingCheck(const QString& id) {
  // A timer set for one recording must not judge the next.
  if (!state().active || state().active->id != id) return;
  const qint64 size = fileSize(state().active->filePath);
  // 51,200 bytes pass, 51,199 end the recording. A missing file gives -1, fails as well, and gets
  // its own message.
  if (size >= kMinWrittenAtCheck) return;
  auto t = texts(ref());
  stopDetached(size < 0 ? t->recordingFileNotCreated() : t->recordingNotWriting(size));
}

void RecorderNotifier::growthCheck() {
  if (!state().active || stoppingId_) return;
  const qint64 size = fileSize(state().active->filePath);
  const qint64 now = clock_->nowMs();
  // Compares for a difference, not for growth, so a file that first appears or shrinks also
  // restarts the quiet period.
  if (size != lastSize_) {
    lastSize_ = size;
    grewAtMs_ = now;
    return;
  }
  // Quiet for longer than a reconnect takes: REC must not stay on over a file that
  // no longer grows.
  if (now - grewAtMs_ < kStalledMs) return;
  // Set before the stop, which uses it to end the length at the last growth seen. If that was at
  // 20 s, the checks at 22 to 28 s wait and the one at 30 s stops.
  stalled_ = true;
  stopDetached(texts(ref())->recordingStreamLost());
}

QCoro::Task<void> RecorderNotifier::stop(std::optional<QString> reason) {
  state::Ref self = ref();
  // A copy, since the state can change during the waits below.
  const std::optional<Recording> active = state().active;
  // A stop already judging this recording finishes it.
  if (active && stoppingId_ == active->id) co_return;
  // Tells finishForQuit when this stop is done, whichever way it ends.
  struct Judged {
    std::optional<state::OneShot> done;
    ~Judged() {
      if (done) done->finish();
    }
  } judged;
  if (active) {
    stoppingId_ = active->id;
    judged.done.emplace();
    judged_ = judged.done;
  }
  // Cleared before waiting, so the tick and the channel-switch rule do not stop again.
  stopAt_.reset();
  recordingChannelId_.reset();
  relayedChannel_.reset();
  writingCheck_.cancel();
  growthCheck_.cancel();
  endTimer_.cancel();
  // The time recorded, whatever timestamps the stream carried (they restart at a splice
  // or a reconnect).
  const qint64 recordedSeconds =
      (std::max<qint64>((stalled_ ? grewAtMs_ : clock_->nowMs()) - fileOpenedAtMs_, 0)) / 1000;
  // Cleared after the length above has used it. Opened at 10 s, last grown at 70 s and given up at
  // 80 s, the recording counts 60 s, not 70.
  stalled_ = false;
  const RecorderPlayback playback = self.read(recorderPlaybackProvider);
  if (playback.writesFile()) {
    // A failure to end the writing is swallowed, so the file is still judged.
    co_await ignoreFailure(playback.recordStop(self));
    if (!self.mounted()) co_return;
    // Another stop that came during the wait has judged this recording already.
    if (active && (!state().active || state().active->id != active->id)) co_return;
  } else {
    StreamRelay::instance().disarmFile();
  }
  // Without an active recording, ending the writer and the timers was all there was to do; dispose
  // can come this way.
  if (!active) co_return;

  // Whether it holds a stream at all. Large files are read off the UI thread.
  // Made before the co_await: temporaries inside its operand are not safe with GCC 12.
  auto probing = inWorker([](const QString& path) { return ts::startsAsTransportStream(path); }, active->filePath);
  const bool transportStream = co_await std::move(probing);
  if (!self.mounted()) co_return;
  // No wait follows until the state without the active recording is published, so another stop
  // cannot start judging the same file in between.
  stoppingId_.reset();
  const QFileInfo info(active->filePath);
  const qint64 size = info.exists() ? info.size() : 0;
  const qint64 seconds = recordedSeconds;
  // All three must hold. 102,401 bytes is one more than 100 KiB, so a file of exactly 102,400 is
  // removed.
  const bool keep = transportStream && seconds >= kMinKeptSeconds && size >= kMinKeptBytes;
  if (!keep) QFile::remove(active->filePath);

  auto next = state();
  next.active.reset();
  auto t = texts(ref());
  // Bytes that are not a stream say why, when nothing else did.
  if (!reason && size > 0 && !transportStream) reason = t->recordingNotMedia();
  // A kept clip gives a notice if something cut it short, and nothing after a plain stop. A
  // discarded one gives an error, with its size in KiB and its seconds.
  if (keep) {
    Recording done = *active;
    done.duration = seconds;
    next.recordings.insert(next.recordings.begin(), std::move(done));
    if (reason) next.lastNotice = t->recordingInterruptedMsg(*reason);
  } else {
    next.lastError = t->recordingFailedMsg(size / 1024, seconds, reason ? QStringLiteral(" \u2014 ") + *reason : QString());
  }
  publish(std::move(next));
  co_await _save();
}

QString RecorderNotifier::refusalText(StreamRelay::Refusal why) {
  auto t = texts(ref());
  return why == StreamRelay::Refusal::Playlist ? t->recordingHlsUnsupported() : t->recordingNotMedia();
}

// Before the recording is active, the refusal is just noted for startNow, which is still waiting
// and reports it itself. Later it ends the recording here.
void RecorderNotifier::onRefused(StreamRelay::Refusal why) {
  if (starting_ && !state().active) {
    refusedWhileStarting_ = why;
    return;
  }
  if (!state().active || !relayedChannel_) return;
  // Copied first, because stopDetached runs stop up to its first wait and that part already clears
  // relayedChannel_. It clears recordingChannelId_ too, so the replay below is not taken for a
  // channel switch.
  const Channel direct = *relayedChannel_;
  stopDetached(refusalText(why));
  ref().read(recorderPlaybackProvider).play(ref(), direct);
}

void RecorderNotifier::_onTick() {
  const QDateTime now = clock_->now();
  const auto& s = state();
  // Backs up endTimer_, which normally ends the recording at its stop time.
  if (s.active && pastStopTime()) {
    stopDetached(std::nullopt);
    return;
  }
  if (!s.active && !starting_) {
    // The start is included and the end is not: a programme from 20:00 to 21:00 can begin at 20:00
    // or, if the recorder was busy, at 20:40, but not at 21:00.
    const auto due = std::find_if(s.scheduled.begin(), s.scheduled.end(),
                                  [&](const ScheduledRecording& x) { return x.start <= now && x.end > now; });
    if (due != s.scheduled.end()) {
      // A copy, because publish replaces the state that due points into.
      const ScheduledRecording schedule = *due;
      auto next = s;
      // Removed before the start is tried, so the next tick does not try it again; a channel no
      // longer found or a failed start uses the schedule up as well.
      std::erase_if(next.scheduled, [&](const ScheduledRecording& x) { return x.key() == schedule.key(); });
      publish(std::move(next));
      saveDetached();
      if (const auto found = channelWithId(ref().read(channelsProvider), schedule.channelId))
        ignoreFailure(startNow(*found, schedule.title, schedule.end));
    }
  }
  // Clears programmes that ended without getting their turn, for example behind a longer
  // recording. The state is read afresh, as the block above may have published a new one.
  if (std::any_of(state().scheduled.begin(), state().scheduled.end(),
                  [&](const ScheduledRecording& x) { return x.end <= now; })) {
    auto next = state();
    std::erase_if(next.scheduled, [&](const ScheduledRecording& x) { return x.end <= now; });
    publish(std::move(next));
    saveDetached();
  }
}

// QDateTime equality compares the instant alone, so the time spec is checked as well: the same
// moment in UTC and in local time does not match here.
bool RecorderNotifier::isScheduled(const QString& channelId, const QDateTime& start) const {
  return std::any_of(state().scheduled.begin(), state().scheduled.end(), [&](const ScheduledRecording& s) {
    return s.channelId == channelId && s.start == start && s.start.timeSpec() == start.timeSpec();
  });
}

QCoro::Task<void> RecorderNotifier::toggleSchedule(ScheduledRecording schedule) {
  auto next = state();
  if (isScheduled(schedule.channelId, schedule.start)) {
    std::erase_if(next.scheduled, [&](const ScheduledRecording& x) { return x.key() == schedule.key(); });
  } else {
    next.scheduled.push_back(std::move(schedule));
  }
  publish(std::move(next));
  co_await _save();
}

QCoro::Task<void> RecorderNotifier::deleteRecording(Recording recording) {
  // The file goes before the entry. A run ending in between leaves an entry without a file, which
  // _load drops; the other way round, unlistedClips would bring the clip back.
  QFile::remove(recording.filePath);
  auto next = state();
  std::erase_if(next.recordings, [&](const Recording& r) { return r.id == recording.id; });
  publish(std::move(next));
  co_await _save();
}

RecorderState RecorderNotifier::clearError() {
  auto next = state();
  next.lastError.reset();
  publish(next);
  return next;
}

RecorderState RecorderNotifier::clearNotice() {
  auto next = state();
  next.lastNotice.reset();
  publish(next);
  return next;
}

QCoro::Task<void> RecorderNotifier::finishForQuit() {
  state::Ref self = ref();
  // A stop under way still shows its recording as active, and a second stop would return at once
  // without waiting. So its end is awaited first, and the state is looked at again after that.
  if (judged_ && !judged_->done()) {
    const state::OneShot judging = *judged_;
    co_await judging.settle();
    if (!self.mounted()) co_return;
  }
  if (state().active) co_await stop();
}

// Can be called repeatedly. The player subscription closes first, so its changes no longer reach
// the recorder. stop runs up to its first wait at once, which on the relay path disarms the file
// before stopAll. If the ref is unmounted before the clip is judged, its stored entry has no
// length and the next start judges it.
void RecorderNotifier::dispose() {
  if (disposed_) return;
  disposed_ = true;
  tick_.cancel();
  growthCheck_.cancel();
  player_.close();
  stopDetached(std::nullopt);
  StreamRelay::instance().stopAll();
}

const state::NotifierProvider<RecorderNotifier> recorderProvider{
    [](state::Ref ref) { return std::make_unique<RecorderNotifier>(ref); }, "recorder"};

}  // namespace oskelu::core
