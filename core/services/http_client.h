#pragma once
// HTTP client with the base options every service uses: a connect time-out, a
// receive (inactivity) time-out chosen per use, failures for any status outside
// 200-299, JSON only for JSON content types, lossy UTF-8 text, http and https
// only, TLS always verified. Runs on the calling thread's event loop.
//
// Compressed transfers (Content-Encoding gzip or deflate) are undone here as they
// arrive, held to the body bound, so that a small reply inflating without end fails
// at once; a body shorter than its declared length, or whose compressed stream ends
// early, fails as cut short.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/services/decoding.h"
#include "core/state/container.h"

class QObject;

namespace oskelu::core {

inline constexpr std::chrono::milliseconds kConnectTimeout{15'000};
inline constexpr std::chrono::milliseconds kApiReceiveTimeout{120'000};    // M3U, Xtream-Codes
inline constexpr std::chrono::milliseconds kGuideReceiveTimeout{180'000};  // XMLTV guides

// Body bounds far above any real source: a broken or hostile host cannot fill
// the memory with an endless body.
inline constexpr qint64 kApiMaxBodyBytes = qint64(128) << 20;       // server API replies
inline constexpr qint64 kPlaylistMaxBodyBytes = qint64(256) << 20;  // M3U documents

// Far above real lists (the largest hold a few hundred thousand entries), and what a
// library of minimal entries can hold in well under a gigabyte.
inline constexpr qint64 kMaxPlaylistChannels = 2'000'000;

// The bounds on what a source may bring, as settings; tests set small ones in the
// container.
struct HttpLimits {
  qint64 apiBytes = kApiMaxBodyBytes;
  qint64 playlistBytes = kPlaylistMaxBodyBytes;
  qint64 playlistChannels = kMaxPlaylistChannels;  // channels one playlist may hold
};
extern const state::Provider<HttpLimits> httpLimitsProvider;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpOptions {
  // Name lookup, TCP and TLS until the request is out; zero or less: none.
  std::chrono::milliseconds connectTimeout = kConnectTimeout;
  // Longest silence while waiting for the response; zero or less: none.
  std::chrono::milliseconds receiveTimeout = kApiReceiveTimeout;
  // Trusted in addition to the system's authorities (tests, private servers).
  QList<QSslCertificate> extraCaCertificates;
  // Largest body accepted (after transparent decompression); a larger one fails
  // with BodyError. Negative: no limit.
  qint64 maxBodyBytes = kApiMaxBodyBytes;
};

// Bytes that the bodies of several requests may hold together (the guides read at
// once): a body takes its bytes as they arrive, and they come back when the request
// fails or when the response that holds them goes. Safe on any thread.
class ByteBudget {
 public:
  explicit ByteBudget(qint64 bytes) : left_(bytes) {}
  bool take(qint64 bytes);
  void giveBack(qint64 bytes) { left_.fetch_add(bytes, std::memory_order_relaxed); }
  qint64 left() const { return left_.load(std::memory_order_relaxed); }

 private:
  std::atomic<qint64> left_;
};

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;
  QByteArray body;
  // Overrides the client's bound for this request; negative: no limit.
  std::optional<qint64> maxBodyBytes;
  // Shared with other requests; a body that would overdraw it fails with BodyError.
  std::shared_ptr<ByteBudget> budget;
};

struct HttpResponse {
  int status = 0;
  QUrl url;  // after redirects
  HttpHeaders headers;
  QByteArray body;
  // Gives the body's bytes back to the request's budget when the last copy goes.
  std::shared_ptr<void> budgetHold;

  QByteArray header(const QByteArray& name) const;  // case-insensitive, empty when absent
  QByteArray contentType() const { return header("Content-Type"); }
};

// A body as the content-type rule reads it: JSON, or else text.
struct DecodedBody {
  std::optional<nlohmann::ordered_json> json;
  QString text;  // set when json is empty
  bool isJson() const { return json.has_value(); }
};

// ---- errors: what() never carries credentials --------------------------------

class HttpException : public std::runtime_error {
 public:
  HttpException(const QString& message, QString url);
  // The request address, redacted.
  const QString& url() const { return url_; }

 private:
  QString url_;
};

// The server answered with a status outside 200-299.
class HttpError : public HttpException {
 public:
  HttpError(int status, QByteArray reason, HttpHeaders headers, QByteArray body,
            const QString& message, QString url);
  int status() const { return status_; }
  const QByteArray& reason() const { return reason_; }
  const HttpHeaders& headers() const { return headers_; }
  // The error body as sent (REST services put their error codes there); not part of what().
  const QByteArray& body() const { return body_; }

 private:
  int status_;
  QByteArray reason_;
  HttpHeaders headers_;
  QByteArray body_;
};

// No answer: refused, unreachable, reset, TLS failure, refused redirect, bad
// address, or the client was closed while waiting.
class NetworkError : public HttpException {
 public:
  NetworkError(QNetworkReply::NetworkError code, const QString& message, QString url);
  QNetworkReply::NetworkError code() const { return code_; }

 private:
  QNetworkReply::NetworkError code_;
};

class TimeoutError : public HttpException {
 public:
  enum class Phase { Connect, Receive };
  TimeoutError(Phase phase, const QString& message, QString url);
  Phase phase() const { return phase_; }

 private:
  Phase phase_;
};

// The body could not be used: JSON that does not parse or nests too deeply, or a
// body over its limit.
class BodyError : public HttpException {
 public:
  using HttpException::HttpException;
};

// ---- client ------------------------------------------------------------------

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  // Requests still running end with NetworkError (OperationCanceledError).
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpOptions& options() const { return options_; }

  // Redirects one request follows; one more fails with TooManyRedirectsError.
  static constexpr int kMaxRedirects = 50;

  // The raw exchange; fails unless the status is 200-299. Redirects are followed: only
  // to http(s), never down from https to http; 301, 302 and 303 turn the request into
  // a GET without body (HEAD stays HEAD), 307 and 308 keep it as it is. A hop to another
  // server goes without the Authorization, Proxy-Authorization, Cookie and
  // X-Goog-Api-Key headers.
  QCoro::Task<HttpResponse> send(HttpRequest request);
  // GET, body as bytes (guides: gzip files are handed over as they are).
  QCoro::Task<QByteArray> getBytes(QUrl url);
  // GET, body as UTF-8 text whatever its content type (playlists).
  QCoro::Task<QString> getText(QUrl url);
  // GET, body decoded by its content type (server APIs), in a worker.
  QCoro::Task<DecodedBody> get(QUrl url);

  // Ends every running request (NetworkError, OperationCanceledError).
  void close();

  // An address as given by a user or built from parts: percent-encodings are
  // kept byte for byte; text that is not strictly encoded is read leniently.
  static QUrl parseUrl(const QString& text);

 private:
  HttpOptions options_;
  // Parent of each running request's own network manager: Qt 6.4 does not always
  // close the connection of an aborted download, but always does when its manager goes.
  std::unique_ptr<QObject> running_;
};

// ---- body helpers ------------------------------------------------------------

// application/json, text/json, or any media type ending in +json (parameters ignored).
bool isJsonContentType(QByteArrayView contentType);
// JSON for a JSON content type (BodyError when it does not parse or nests deeper
// than kMaxJsonDepth), else text.
DecodedBody decodeBody(const HttpResponse& response);

}  // namespace oskelu::core
