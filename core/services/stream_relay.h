#pragma once
// The local stream relay: a small HTTP server on 127.0.0.1 that serves one MPEG-TS
// stream to one client (the media player), fetched from the provider over one upstream
// connection, and appends every chunk it forwards to an armed recording file. The
// recorder records exactly the bytes the player shows this way.
//
// Memory is bounded whatever the peers do: chunks are passed on as they arrive, and a
// client whose unsent backlog passes kMaxClientBacklog is dropped (the file keeps every
// byte; the player reconnects and gets the live edge). A stalled upstream holds nothing.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "core/state/clock.h"

class QNetworkAccessManager;
#include <QNetworkReply>
class QTcpServer;
#include <QTcpSocket>

namespace oskelu::core {

class StreamRelay : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kIdleCloseMs = 30'000;
  static constexpr qint64 kConnectTimeoutMs = 15'000;
  // About 10 s of a high-bitrate HD channel.
  static constexpr qint64 kMaxClientBacklog = 8 * 1024 * 1024;
  // A request head larger than this, or not complete within kRequestHeadMs, is dropped.
  static constexpr qint64 kMaxRequestHead = 8 * 1024;
  static constexpr qint64 kRequestHeadMs = 10'000;
  static constexpr char kUserAgent[] = "VLC/3.0.20 LibVLC/3.0.20";

  // The one relay of the process, made on first use.
  static StreamRelay& instance();

  explicit StreamRelay(QObject* parent = nullptr);
  ~StreamRelay() override;

  // Timers (idle close, connect time-out) run on this clock; the system's by default.
  void setClock(std::shared_ptr<state::Clock> clock);

  // The local address ("http://127.0.0.1:<port>/live.ts?t=<token>") that serves
  // upstreamUrl; the same address while the server runs. Throws std::runtime_error when
  // the server cannot listen.
  QString start(const QString& upstreamUrl);
  // Opens (creates or empties) the file and appends every forwarded chunk to it from now
  // on. Throws std::runtime_error when the file cannot be opened.
  void armFile(const QString& path);
  // Closes the armed file; nothing when none is armed.
  void disarmFile();
  // Closes the file, the upstream, the client and the server; the next start() makes a
  // new port and token.
  void stopAll();

  bool isRunning() const { return server_ != nullptr; }
  bool hasClient() const { return client_ != nullptr; }
  bool hasUpstream() const { return upstream_ != nullptr; }
  bool isFileArmed() const { return file_ != nullptr; }

 Q_SIGNALS:
  // The armed file could not take a chunk (disk full, I/O error). Sent once per armed
  // file; later chunks are still attempted.
  void fileWriteFailed(const QString& error);

 private:
  static QString _generateToken();
  void _onConnection();
  void _onRequest(QTcpSocket* socket, const QByteArray& head);
  void _openUpstream();
  void _dropUpstream();
  void _scheduleIdleClose();
  void _onUpstreamData();
  void _closeClient();
  QString localUrl() const;

  std::shared_ptr<state::Clock> clock_;
  std::unique_ptr<QNetworkAccessManager> http_;
  std::unique_ptr<QTcpServer> server_;
  QString token_;
  std::optional<QString> upstreamUrl_;
  QPointer<QNetworkReply> upstream_;
  QPointer<QTcpSocket> client_;
  std::unique_ptr<QFile> file_;
  bool fileFailed_ = false;
  state::Timer idleTimer_;
  state::Timer connectTimer_;
};

}  // namespace oskelu::core
