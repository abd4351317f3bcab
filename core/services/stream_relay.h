#pragma once
// The local stream relay: a small HTTP server on 127.0.0.1 that serves one MPEG-TS
// stream to one client (the media player), fetched from the provider over one upstream
// connection, and appends every chunk it forwards to an armed recording file. The
// recorder records exactly the bytes the player shows this way.
//
// Sockets, the upstream and the file live on the relay's own thread, so that a fast
// upstream or a slow disk never holds up the window. Memory is bounded whatever the
// peers do: the upstream reply buffers at most kUpstreamReadBuffer (then the upstream
// waits), and a client whose unsent backlog passes kMaxClientBacklog is dropped (the
// file keeps every byte; the player reconnects and gets the live edge).
//
// The player gets a stream or an error, never a page in its place: the reply is
// answered only once the upstream's first bytes are MPEG-TS packets, and with 502 when
// the upstream fails or sends something else. An upstream that stops sending is opened
// again (the file goes on), less often the more it keeps stalling.
//
// An upstream is read no faster than its stream plays (ts::Pacer, by the stream's own
// timestamps), so one sending faster than real time cannot fill the disk; a recording
// also ends, with its reason, before it would take the disk's last kFileReserveBytes.
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <memory>

#include "core/state/clock.h"

class QThread;

namespace oskelu::core {

namespace relay_detail {
class RelayWorker;
struct Shared;
struct Status;
}  // namespace relay_detail

class StreamRelay : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kIdleCloseMs = 30'000;
  static constexpr qint64 kConnectTimeoutMs = 15'000;
  // About 10 s of a high-bitrate HD channel.
  static constexpr qint64 kMaxClientBacklog = 8 * 1024 * 1024;
  static constexpr qint64 kUpstreamReadBuffer = 1024 * 1024;
  // A request head larger than this, or not complete within kRequestHeadMs, is dropped.
  static constexpr qint64 kMaxRequestHead = 8 * 1024;
  static constexpr qint64 kRequestHeadMs = 10'000;
  // No upstream bytes for this long is a stall; each stall in a row doubles the wait,
  // up to kMaxStallWaitMs, until an upstream has kept sending for kSteadyMs.
  static constexpr qint64 kStallMs = 5'000;
  static constexpr qint64 kMaxStallWaitMs = 60'000;
  static constexpr qint64 kSteadyMs = 30'000;
  static constexpr qint64 kStallCheckMs = 1'000;
  static constexpr int kMaxRedirects = 10;
  static constexpr char kUserAgent[] = "VLC/3.0.20 LibVLC/3.0.20";
  static constexpr qint64 kFileReserveBytes = 512 * 1024 * 1024;

  // Why an upstream's reply was not passed on.
  enum class Refusal {
    NotMedia,  // a page, a text, anything but MPEG-TS
    Playlist,  // an HLS playlist: the stream is in segments the relay does not fetch
  };
  Q_ENUM(Refusal)

  // Why the relay ended a recording by itself.
  enum class FileLimit {
    DiskFull,  // the disk would have fallen below kFileReserveBytes free
  };
  Q_ENUM(FileLimit)

  // The one relay of the process, made on first use.
  static StreamRelay& instance();

  explicit StreamRelay(QObject* parent = nullptr);
  ~StreamRelay() override;

  // Timers (idle close, connect time-out, stall checks) run on this clock; the system's
  // by default.
  void setClock(std::shared_ptr<state::Clock> clock);
  // Certificates trusted for https upstreams besides the system's.
  void setExtraCaCertificates(QList<QSslCertificate> certificates);
  // Free space a recording leaves on its disk (kFileReserveBytes by default).
  void setFileReserve(qint64 bytes);

  // The local address ("http://127.0.0.1:<port>/live.ts?t=<token>") that serves
  // upstreamUrl; the same address while the server runs. Throws std::runtime_error when
  // the server cannot listen.
  QString start(const QString& upstreamUrl);
  // Opens (creates or empties) the file and appends every forwarded chunk to it from now
  // on. Throws std::runtime_error when the file cannot be opened.
  void armFile(const QString& path);
  // Flushes and closes the armed file; nothing when none is armed.
  void disarmFile();
  // Closes the file, the upstream, the client and the server; the next start() makes a
  // new port and token.
  void stopAll();

  bool isRunning() const;
  bool hasClient() const;
  bool hasUpstream() const;
  bool isFileArmed() const;
  // Upstream requests made since the relay was made (stall reopens included).
  quint64 upstreamRequests() const;

 Q_SIGNALS:
  // The armed file could not take a chunk (disk full, I/O error). Sent once per armed
  // file; later chunks are still attempted.
  void fileWriteFailed(const QString& error);
  // The upstream answered with something other than a stream; the client got 502.
  void upstreamRefused(oskelu::core::StreamRelay::Refusal why);
  // The relay closed the armed file by itself; nothing more is written to it.
  void fileLimitReached(oskelu::core::StreamRelay::FileLimit why);

 private:
  friend class relay_detail::RelayWorker;
  void apply(const relay_detail::Status& status);
  void checkStall();
  void scheduleIdleClose();
  // Runs f on the relay's thread and waits for it.
  template <class F>
  void onWorker(F f);

  std::shared_ptr<state::Clock> clock_;
  std::unique_ptr<QThread> thread_;
  relay_detail::RelayWorker* worker_ = nullptr;
  std::shared_ptr<relay_detail::Shared> shared_;
  std::unique_ptr<relay_detail::Status> status_;
  state::Timer idleTimer_;
  state::Timer connectTimer_;
  state::Timer stallTimer_;
  // Stall checks: upstream bytes at the last check, when they last grew, when the
  // current upstream was opened, and stall reopens in a row.
  quint64 lastBytes_ = 0;
  qint64 progressAtMs_ = 0;
  qint64 openedAtMs_ = 0;
  int stalls_ = 0;
};

}  // namespace oskelu::core
