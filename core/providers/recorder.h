#pragma once
// The recorder: one live channel at a time into Documents/recordings/<ms>_<title>.ts,
// by hand or at the start of a scheduled programme. On the desktop the player plays the
// channel through the local stream relay, which copies the bytes it forwards into the
// file; on a TV device the native player writes the file itself. The lists of finished
// and scheduled recordings live in the preferences; the running recording is stored in
// the list too, without a length, so that a clip the program could not end itself (a
// crash, a kill) is judged and listed at the next start.
#include <QDateTime>
#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoroTask>

#include "core/models/channel.h"
#include "core/services/stream_relay.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/one_shot.h"

namespace oskelu::core {

inline constexpr char kRecordingsPreference[] = "dvr_recordings";
inline constexpr char kScheduledPreference[] = "dvr_scheduled";

struct Recording {
  QString id;           // "id": start in whole milliseconds
  QString channelName;  // "ch"
  QString title;        // "t"
  QString filePath;     // "f"
  QDateTime start;      // "s"
  std::optional<qint64> duration;  // "d", whole seconds; none while recording

  std::string toJson() const;
  // Throws on any other shape.
  static Recording fromJson(const std::string& text);
  // The file as an encoded file: URL, for the players.
  QString fileUrl() const;
  friend bool operator==(const Recording&, const Recording&) = default;
};

struct ScheduledRecording {
  QString channelId;    // "c"
  QString channelName;  // "n"
  QString title;        // "t"
  QDateTime start;      // "s"
  QDateTime end;        // "e"

  // channelId "@" start in milliseconds.
  QString key() const;
  std::string toJson() const;
  static ScheduledRecording fromJson(const std::string& text);
  friend bool operator==(const ScheduledRecording&, const ScheduledRecording&) = default;
};

struct RecorderState {
  std::optional<Recording> active;
  std::vector<ScheduledRecording> scheduled;
  std::vector<Recording> recordings;  // newest first
  std::optional<QString> lastError;   // localised, shown once by a screen
  std::optional<QString> lastNotice;  // localised, shown once by a screen

  // Whether the recording of that id was kept (a clip the recorder threw away is not).
  bool kept(const QString& id) const {
    return std::any_of(recordings.begin(), recordings.end(), [&](const Recording& r) { return r.id == id; });
  }
};

// The lists as stored (JSON arrays, keys in their fixed order), and back.
std::string encodeRecordings(const std::vector<Recording>& list);
std::string encodeScheduled(const std::vector<ScheduledRecording>& list);

// "<ms>_<cleaned title>.ts": letters (with their marks) and digits of every script, "_",
// "-" and white space of the title are kept, trimmed, white-space runs become "_". The
// cleaned title is cut at kMaxCleanTitle bytes of UTF-8, between whole characters, so
// that the name stays a valid file name.
QString recordingFileName(qint64 startMs, const QString& title);
inline constexpr int kMaxCleanTitle = 200;

// A start the recorder refuses; the message is localised.
class RecorderError : public std::runtime_error {
 public:
  explicit RecorderError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// How the recorder drives the player that shows the channel: the TV player on a TV
// device, else the desktop player.
struct RecorderPlayback {
  // Plays the channel as a live item.
  std::function<void(state::Ref, const Channel&)> play;
  // Calls onChange with the playing channel's id (none when stopped) on every change of
  // the player's state, until the subscription is closed.
  std::function<state::Subscription(state::Ref, std::function<void(const std::optional<QString>&)>)> follow;
  // Only where the player writes the file itself (a TV device); else the stream relay
  // records. The id of the channel playing now (none when stopped),
  std::function<std::optional<QString>(state::Ref)> playing;
  // asks the player to write what it plays into the file; true when it does,
  std::function<QCoro::Task<bool>(state::Ref, QString)> recordStart;
  // and ends that writing, ignoring failures.
  std::function<QCoro::Task<void>(state::Ref)> recordStop;
  bool writesFile() const { return bool(recordStart); }
};
extern const state::Provider<RecorderPlayback> recorderPlaybackProvider;

// The user's Documents folder; tests point it elsewhere.
extern const state::Provider<QString> documentsFolderProvider;

class RecorderNotifier : public state::Notifier<RecorderState> {
 public:
  static constexpr qint64 kTickMs = 30'000;
  static constexpr qint64 kSwitchWaitMs = 2'000;
  static constexpr qint64 kWritingCheckMs = 8'000;
  static constexpr qint64 kMinWrittenAtCheck = 51'200;
  static constexpr qint64 kDefaultLengthMs = 14'400'000;
  static constexpr qint64 kMinKeptSeconds = 5;
  static constexpr qint64 kMinKeptBytes = 102'401;
  // The file is watched this often while recording; when it has not grown for
  // kStalledMs the stream stopped feeding it, and the recording ends saying so.
  static constexpr qint64 kGrowthCheckMs = 2'000;
  static constexpr qint64 kStalledMs = 10'000;

  explicit RecorderNotifier(state::Ref ref);
  ~RecorderNotifier() override;

  // Returns once the recording runs. Throws RecorderError when one is already running
  // or starting; other failures (folder, relay) as they come.
  QCoro::Task<void> startNow(Channel channel, std::optional<QString> title = std::nullopt,
                             std::optional<QDateTime> stopAt = std::nullopt);
  // Ends the active recording, keeping it when it holds MPEG-TS, was recorded for at
  // least kMinKeptSeconds and holds kMinKeptBytes; reason: why it ended early. Its length
  // is the time recorded: from the file's opening to the stop, or to the file's last
  // growth when the stream had stopped feeding it.
  QCoro::Task<void> stop(std::optional<QString> reason = std::nullopt);
  QCoro::Task<void> toggleSchedule(ScheduledRecording schedule);
  bool isScheduled(const QString& channelId, const QDateTime& start) const;
  QCoro::Task<void> deleteRecording(Recording recording);
  RecorderState clearError();
  RecorderState clearNotice();
  // Before the program ends: a running recording ends as a stop ends it (the clip kept
  // and listed), and a stop already under way is waited for.
  QCoro::Task<void> finishForQuit();
  void dispose();

  QString recordingsFolder() const;

  void _load();
  QCoro::Task<void> _save();
  void _onTick();
  // Judges the clips an earlier run left without a length (`left`, listed) or without an
  // entry (`found`, not listed yet): those a stop would have kept get the length their
  // file holds; a listed one a stop would have thrown away is removed with its file; a
  // file no entry names is otherwise left alone.
  QCoro::Task<void> _recover(std::vector<Recording> left, std::vector<Recording> found);

 private:
  void writingCheck(const QString& id);
  void growthCheck();
  void stopDetached(std::optional<QString> reason);
  // At the stop time: the recording is complete, whatever ends it.
  bool pastStopTime() const;
  void saveDetached();
  // The relay found no stream behind the channel: the recording ends, and the channel
  // plays from its own address again.
  void onRefused(StreamRelay::Refusal why);
  QString refusalText(StreamRelay::Refusal why);

  std::shared_ptr<state::Clock> clock_;
  state::Timer tick_;
  state::Timer writingCheck_;
  state::Timer growthCheck_;
  // Ends the recording at its stop time (the tick alone would come up to 30 s late).
  state::Timer endTimer_;
  state::Subscription player_;
  QMetaObject::Connection fileFailed_;
  QMetaObject::Connection refused_;
  QMetaObject::Connection fileLimit_;
  std::optional<QDateTime> stopAt_;
  std::optional<QString> recordingChannelId_;
  // The channel as it plays without the relay, while the relay records it.
  std::optional<Channel> relayedChannel_;
  std::optional<StreamRelay::Refusal> refusedWhileStarting_;
  // When the file began to fill, and when it was last seen growing.
  qint64 fileOpenedAtMs_ = 0;
  qint64 grewAtMs_ = 0;
  qint64 lastSize_ = -1;
  // The stream stopped feeding the file: the time recorded ends at its last growth.
  bool stalled_ = false;
  // The recording a stop is judging; other stops leave it to that one.
  std::optional<QString> stoppingId_;
  // Done once that stop has judged and saved the recording.
  std::optional<state::OneShot> judged_;
  bool starting_ = false;
  bool disposed_ = false;
};

extern const state::NotifierProvider<RecorderNotifier> recorderProvider;

}  // namespace oskelu::core
