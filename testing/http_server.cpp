/*
 * Serves scripted HTTP/1.1 responses on the loopback address, one per connection, with the delays,
 * cuts and endless bodies a response asks for. onPending() gives each socket a Connection,
 * onReadyRead() collects bytes until the request is whole and picks a handler by path, and
 * respond() starts writing head and body in steps that timers may drive. The response is copied
 * into the Connection because those steps can run after the handler has returned. A Connection
 * lives as long as its socket, whose destroyed() signal frees it. Gzip helpers, a TLS variant and
 * a listener that never accepts complete the set.
 */
#include "testing/http_server.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace testing_support {

// ---- request and response helpers -------------------------------------------

QByteArray ServerRequest::path() const {
  // For "/a?b=1" this gives "/a", and query() gives "b=1".
  const qsizetype q = target.indexOf('?');
  return q < 0 ? target : target.left(q);
}

QByteArray ServerRequest::query() const {
  const qsizetype q = target.indexOf('?');
  return q < 0 ? QByteArray() : target.mid(q + 1);
}

QByteArray ServerRequest::header(const QByteArray& name) const {
  // The first match wins when a header is repeated. A missing header and an empty one both come
  // back empty.
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

ServerResponse ServerResponse::text(QByteArray body, QByteArray contentType, int status) {
  ServerResponse r;
  r.status = status;
  r.body = std::move(body);
  // An empty content type leaves the header out altogether.
  if (!contentType.isEmpty()) r.headers.append({"Content-Type", std::move(contentType)});
  return r;
}

ServerResponse ServerResponse::json(QByteArray body, QByteArray contentType) {
  return text(std::move(body), std::move(contentType));
}

ServerResponse ServerResponse::error(int status, QByteArray body) {
  return text(std::move(body), "text/plain", status);
}

ServerResponse ServerResponse::redirect(QByteArray location, int status) {
  ServerResponse r;
  r.status = status;
  r.headers.append({"Location", std::move(location)});
  return r;
}

// The compressed bytes are the content itself, so there is no Content-Encoding and a client should
// not unpack them on its own, unlike with gzipEncoded().
ServerResponse ServerResponse::gzipFile(const QByteArray& plain) {
  return text(gzip(plain), "application/gzip");
}

ServerResponse ServerResponse::gzipEncoded(const QByteArray& plain, QByteArray contentType) {
  ServerResponse r = text(gzip(plain), std::move(contentType));
  r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
  return r;
}

// Appends without replacing, so the same name can be sent twice.
ServerResponse& ServerResponse::withHeader(QByteArray name, QByteArray value) {
  headers.append({std::move(name), std::move(value)});
  return *this;
}

namespace {

QByteArray reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool hasHeader(const HeaderList& headers, const QByteArray& name) {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QByteArray gzip(const QByteArray& plain) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
  // wrapper.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflateInit2");
  QByteArray out;
  // deflateBound() covers the worst case, so a single deflate() call with Z_FINISH can take the
  // whole input; any result but Z_STREAM_END is an error.
  out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(plain.size()))) + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
  zs.avail_in = static_cast<uInt>(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const auto written = static_cast<qsizetype>(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.truncate(written);
  return out;
}

// Assembles a gzip stream by hand from a header, copies of one compressed block, an empty last
// block and the trailer, so a huge body costs one MiB of compression.
QByteArray gzipOfZeros(qint64 mebibytes) {
  // Each MiB is compressed on its own (a full flush forgets what came before), so its
  // bytes are the same every time and are only repeated.
  const QByteArray zeros(1 << 20, '\0');
  z_stream zs{};
  // Negative window bits give raw deflate data without a wrapper, as header and trailer are added
  // below.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  QByteArray block(static_cast<qsizetype>(deflateBound(&zs, uLong(zeros.size()))) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
  zs.avail_in = uInt(zeros.size());
  zs.next_out = reinterpret_cast<Bytef*>(block.data());
  zs.avail_out = uInt(block.size());
  // A full flush also ends on a byte boundary and does not mark the block as the last, so copies
  // can be joined end to end.
  const int rc = deflate(&zs, Z_FULL_FLUSH);
  block.truncate(static_cast<qsizetype>(zs.total_out));
  deflateEnd(&zs);
  // Success is Z_OK here, not Z_STREAM_END, because the stream is flushed but never finished.
  if (rc != Z_OK || zs.avail_in != 0) throw std::runtime_error("deflate");
  const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
  uLong crc = 0;
  QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
  out.reserve(10 + block.size() * mebibytes + 10);
  for (qint64 i = 0; i < mebibytes; ++i) {
    out += block;
    // Derives the checksum of the joined data from the two checksums and the length of the second
    // part, so the zeros are read only once.
    crc = crc32_combine(crc, blockCrc, z_off_t(zeros.size()));
  }
  out += QByteArray("\x03\x00", 2);  // the last block: fixed codes, empty
  // The trailer holds the unpacked size modulo 2^32: 3 MiB gives 3,145,728 and 4096 MiB gives 0.
  const quint32 size = quint32(quint64(mebibytes) << 20);
  for (quint32 v : {quint32(crc), size})
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  return out;
}

// ---- server -----------------------------------------------------------------

struct HttpServer::Connection {
  // Becomes null when the socket is destroyed, which the pumps and openConnections() test for.
  QPointer<QTcpSocket> socket;
  QByteArray buffer;
  // Once set, later bytes are still read from the socket but start no second answer.
  bool answered = false;
  ServerResponse response;
  QByteArray endlessPattern;
  // Where the next paced write starts in the pattern, so the pattern runs on unbroken from one
  // write to the next.
  qsizetype endlessOffset = 0;
  // Body bytes sent so far; pumpPaced() and trickle() compare it with what is due by pacedSince.
  qint64 pacedSent = 0;
  QElapsedTimer pacedSince;
};

HttpServer::HttpServer(QObject* parent) : QObject(parent) {
  fallback_ = [](const ServerRequest&) { return ServerResponse::error(404, "no such route"); };
}

HttpServer::~HttpServer() {
  // Sockets are children of this object; their destroyed() handlers free the state.
  server_.reset();
  // The remaining sockets are destroyed later, as children, so their links to this object are cut
  // before the Connections those handlers would use are deleted.
  for (Connection* c : live_)
    if (c->socket) QObject::disconnect(c->socket, nullptr, this, nullptr);
  qDeleteAll(live_);
  live_.clear();
}

std::unique_ptr<QTcpServer> HttpServer::makeServer() { return std::make_unique<QTcpServer>(); }

bool HttpServer::listen(quint16 port) {
  server_ = makeServer();
  // This signal comes once a connection is in the queue, which for a QSslServer is after the
  // handshake.
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onPending);
  // Port 0 lets the system choose a free port, which port() then reports.
  return server_->listen(QHostAddress::LocalHost, port);
}

quint16 HttpServer::port() const { return server_ ? server_->serverPort() : 0; }

QByteArray HttpServer::baseUrl() const {
  return (isTls() ? QByteArray("https") : QByteArray("http")) + "://127.0.0.1:" +
         QByteArray::number(port());
}

QUrl HttpServer::url(const QByteArray& pathAndQuery) const {
  return QUrl::fromEncoded(baseUrl() + pathAndQuery, QUrl::StrictMode);
}

// The path is matched whole and without the query, as ServerRequest::path() returns it.
void HttpServer::route(const QByteArray& path, Handler handler) {
  routes_.insert(path, std::move(handler));
}

void HttpServer::route(const QByteArray& path, ServerResponse fixed) {
  routes_.insert(path, [fixed](const ServerRequest&) { return fixed; });
}

void HttpServer::setFallback(Handler handler) { fallback_ = std::move(handler); }

ServerRequest HttpServer::lastRequest() const {
  return requests_.isEmpty() ? ServerRequest{} : requests_.constLast();
}

int HttpServer::openConnections() const {
  int n = 0;
  for (const Connection* c : live_)
    if (c->socket && c->socket->state() == QAbstractSocket::ConnectedState) ++n;
  return n;
}

void HttpServer::onPending() {
  // Several connections may be waiting by the time this runs, so the queue is emptied.
  while (server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    // A pending socket starts as a child of the listening server and would be destroyed with it.
    socket->setParent(this);
    ++connections_;
    auto* c = new Connection;
    c->socket = socket;
    live_.append(c);
    connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
    // Deletion waits for the event loop, so a handler still running on this socket can finish with
    // its Connection intact.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, c] {
      live_.removeOne(c);
      delete c;
    });
    // Data that arrived before readyRead was connected would raise no signal of its own.
    if (socket->bytesAvailable() > 0) onReadyRead(c);
  }
}

void HttpServer::onReadyRead(Connection* c) {
  c->buffer += c->socket->readAll();
  if (c->answered) return;
  // Until the blank line and the full body are there, nothing is kept but the buffer, and each
  // arrival parses it from the start.
  const qsizetype end = c->buffer.indexOf("\r\n\r\n");
  if (end < 0) return;

  ServerRequest req;
  req.rawHead = c->buffer.left(end + 4);
  const QList<QByteArray> lines = c->buffer.left(end).split('\n');
  req.requestLine = lines.value(0).trimmed();
  // "GET /a?b=1 HTTP/1.1" gives the method "GET" and the target "/a?b=1"; missing parts come out
  // empty.
  const QList<QByteArray> parts = req.requestLine.split(' ');
  req.method = parts.value(0);
  req.target = parts.value(1);
  qint64 length = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    req.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  // A missing or unreadable length counts as 0, so such a request is complete at the blank line.
  length = req.header("Content-Length").toLongLong();
  if (c->buffer.size() < end + 4 + length) return;  // wait for the rest of the body
  req.body = c->buffer.mid(end + 4, length);
  c->answered = true;
  // Recorded before the handler runs, so lastRequest() already returns this request inside it.
  requests_.append(req);

  const auto it = routes_.constFind(req.path());
  const ServerResponse r = it != routes_.constEnd() ? (*it)(req) : fallback_(req);
  respond(c, r);
}

void HttpServer::respond(Connection* c, const ServerResponse& r) {
  c->response = r;
  if (r.closeWithoutResponse) {
    c->socket->abort();
    return;
  }
  if (r.delayBeforeHeaders.count() < 0) return;  // silent until the client leaves
  if (r.delayBeforeHeaders.count() > 0) {
    // With the socket as context, the call is dropped if the socket goes first, and the Connection
    // freed with it is not touched.
    QTimer::singleShot(r.delayBeforeHeaders, c->socket, [this, c] { writeHeadAndBody(c); });
    return;
  }
  writeHeadAndBody(c);
}

void HttpServer::writeHeadAndBody(Connection* c) {
  const ServerResponse& r = c->response;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' +
                    (r.reason.isEmpty() ? reasonFor(r.status) : r.reason) + "\r\n";
  for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
  // An endless or held-open body, or one with noLength, gets no length. A body cut by
  // dropAfterBodyBytes still announces its full size: 100 bytes cut at 40 say 100, so the client
  // can tell that some are missing.
  if (r.chunked)
    head += "Transfer-Encoding: chunked\r\n";
  else if (!r.endless && !r.holdOpenAfterBody && !r.noLength && !hasHeader(r.headers, "Content-Length"))
    head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  c->socket->write(head);
  // Pushes the head out now, as the body may come much later or not at all.
  c->socket->flush();

  // A negative stall leaves the client with the head and an open connection.
  if (r.stallAfterHeaders.count() < 0) return;
  if (r.stallAfterHeaders.count() > 0) {
    QTimer::singleShot(r.stallAfterHeaders, c->socket, [this, c] { writeBody(c); });
    return;
  }
  writeBody(c);
}

void HttpServer::writeBody(Connection* c) {
  const ServerResponse& r = c->response;
  if (r.endless) {
    c->endlessPattern = r.body.isEmpty() ? QByteArray(4096, 'x') : r.body;
    if (r.bytesPerSecond > 0) {
      c->pacedSince.start();
      // The timer is a child of the socket, so it stops when the socket is destroyed.
      auto* pacer = new QTimer(c->socket);
      connect(pacer, &QTimer::timeout, c->socket, [this, c] { pumpPaced(c); });
      pacer->start(5);
      pumpPaced(c);
      return;
    }
    // Each time the socket has passed on some data it is topped up again, so the body goes as fast
    // as the client reads.
    connect(c->socket, &QTcpSocket::bytesWritten, c->socket, [this, c] { pumpEndless(c); });
    pumpEndless(c);
    return;
  }
  if (r.trickleInterval.count() > 0 && !r.chunked) {
    trickle(c);
    return;
  }
  const QByteArray body =
      r.dropAfterBodyBytes >= 0 ? r.body.left(r.dropAfterBodyBytes) : r.body;
  if (r.chunked) {
    const int step = qMax(1, r.chunkSize);
    QByteArray out;
    // Ten bytes with a chunk size of 4 become chunks of 4, 4 and 2, each size written in
    // hexadecimal.
    for (qsizetype i = 0; i < body.size(); i += step) {
      const QByteArray piece = body.mid(i, step);
      out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    // A cut body goes without the closing zero chunk, which tells the client that it is
    // incomplete.
    if (r.dropAfterBodyBytes < 0) out += "0\r\n\r\n";
    c->socket->write(out);
  } else {
    c->socket->write(body);
  }
  // Counts the content only, without the chunk sizes and line ends around it.
  bodyBytes_ += body.size();
  if (r.holdOpenAfterBody) {
    c->socket->flush();
    return;
  }
  if (r.dropAfterBodyBytes >= 0) {
    // Let the partial body reach the client, then cut the connection hard.
    c->socket->flush();
    QTimer::singleShot(20, c->socket, [c] { c->socket->abort(); });
    return;
  }
  closeConnection(c);
}

void HttpServer::pumpEndless(Connection* c) {
  if (!c->socket || c->socket->state() != QAbstractSocket::ConnectedState) return;
  // Stops at 256 KiB waiting, so an endless body does not fill the memory when the client reads
  // slowly.
  while (c->socket->bytesToWrite() < 256 * 1024) {
    const qint64 n = c->socket->write(c->endlessPattern);
    if (n <= 0) return;
    endlessBytes_ += n;
    bodyBytes_ += n;
  }
}

void HttpServer::pumpPaced(Connection* c) {
  if (!c->socket || c->socket->state() != QAbstractSocket::ConnectedState) return;
  const ServerResponse& r = c->response;
  // With a burst of 1000 bytes and 2000 bytes per second, 2000 bytes are due after 500 ms.
  const qint64 due = r.burstBytes + r.bytesPerSecond * c->pacedSince.elapsed() / 1000;
  while (c->pacedSent < due) {
    // A write ends at the end of the pattern at the latest, and the loop goes on from its start.
    const qsizetype n = qsizetype(std::min<qint64>(due - c->pacedSent, c->endlessPattern.size() - c->endlessOffset));
    if (c->socket->write(c->endlessPattern.constData() + c->endlessOffset, n) != n) return;
    c->pacedSent += n;
    endlessBytes_ += n;
    bodyBytes_ += n;
    c->endlessOffset = (c->endlessOffset + n) % c->endlessPattern.size();
  }
}

// A piece per interval, counted from the start: a timer that fires late (a busy thread)
// sends every piece due by then, so the body keeps its pace instead of falling behind.
void HttpServer::trickle(Connection* c) {
  const ServerResponse& r = c->response;
  if (!c->pacedSince.isValid()) c->pacedSince.start();
  // With an interval of 10 ms and a chunk size of 4, one piece (4 bytes) is due at 0 ms and four
  // pieces (16 bytes) at 35 ms.
  const qint64 pieces = c->pacedSince.elapsed() / r.trickleInterval.count() + 1;
  const qint64 due = std::min<qint64>(pieces * qMax(1, r.chunkSize), r.body.size());
  if (due > c->pacedSent) {
    c->socket->write(r.body.mid(c->pacedSent, due - c->pacedSent));
    c->socket->flush();
    bodyBytes_ += due - c->pacedSent;
    c->pacedSent = due;
  }
  // An empty body gets here on the first call and closes at once.
  if (c->pacedSent >= r.body.size()) {
    closeConnection(c);
    return;
  }
  QTimer::singleShot(r.trickleInterval, c->socket, [this, c] { trickle(c); });
}

// Unlike abort(), this lets data still waiting in the socket go out first.
void HttpServer::closeConnection(Connection* c) { c->socket->disconnectFromHost(); }

// ---- TLS --------------------------------------------------------------------

TlsHttpServer::TlsHttpServer(const QStringList& names, QObject* parent)
    : HttpServer(parent), identity_(TlsIdentity::create(names)) {}

std::unique_ptr<QTcpServer> TlsHttpServer::makeServer() {
  // A QSslServer is a QTcpServer that hands out encrypted sockets, so the connection code above
  // serves both.
  auto server = std::make_unique<QSslServer>();
  server->setSslConfiguration(identity_.serverConfiguration());
  return server;
}

// ---- blackhole --------------------------------------------------------------

BlackholeListener::BlackholeListener() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) return;
  // The port stays 0, so the kernel picks one. getsockname() reads it back into addr, which the
  // filler connections then use.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 0) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listenFd_);
    // Marks the descriptor as closed, so the destructor does not close it again.
    listenFd_ = -1;
    return;
  }
  port_ = ntohs(addr.sin_port);
  // Nobody accepts: once the queue holds one connection, the kernel drops further SYNs.
  for (int i = 0; i < 3; ++i) {
    // These connect without blocking, as an attempt that finds the queue full would hold up the
    // constructor.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) continue;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.append(fd);
  }
  ::usleep(50 * 1000);
}

BlackholeListener::~BlackholeListener() {
  // The fillers stay open until now because they are what keeps the queue full.
  for (int fd : fillers_) ::close(fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

QUrl BlackholeListener::url(const QByteArray& pathAndQuery) const {
  return QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(port_) + pathAndQuery,
                           QUrl::StrictMode);
}

}  // namespace testing_support

#include "moc_http_server.cpp"
