#pragma once
// Bytes as they come from a server or a file, made usable: compressed data inflated
// piece by piece under a bound, and text read as UTF-8 whatever it holds.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

struct z_stream_s;

namespace oskelu::core {

// Undoes gzip (several members too) or deflate (zlib-wrapped, or raw as some servers
// send it) piece by piece, however the pieces are cut. Each step makes at most
// `stepBytes`, handed to a sink that may refuse more, so a small input that inflates
// without end costs no more than the steps the sink takes.
class Inflater {
 public:
  enum class Format { Gzip, Deflate };
  enum class Result { Ok, Refused, Corrupt };
  static constexpr qsizetype kStepBytes = 64 * 1024;
  // Takes one step's output; false stops the inflating.
  using Sink = std::function<bool(const char*, qsizetype)>;

  explicit Inflater(Format format, qsizetype stepBytes = kStepBytes);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // The next compressed bytes; anything after the end of the data is ignored.
  Result feed(QByteArrayView raw, const Sink& sink);
  // The compressed data came to its end (for gzip: the end of a member, where
  // another may follow).
  bool complete() const { return ended_ || (started_ && atHeader_); }

 private:
  bool begin(QByteArrayView first);
  Result run(QByteArrayView raw, const Sink& sink, qsizetype& used);

  const std::unique_ptr<z_stream_s> zs_;
  const Format format_;
  const qsizetype stepBytes_;
  std::unique_ptr<char[]> step_;
  bool started_ = false;
  bool atHeader_ = true;  // before the data, or between gzip members
  bool ended_ = false;
  QByteArray pending_;  // a header's first byte, until the second tells how to go on
};

class GunzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// True when the bytes start with the gzip magic 1F 8B.
bool looksGzipped(QByteArrayView bytes);
// Inflates gzip data (concatenated members too). Fails with GunzipError on
// corrupt or truncated data, or as soon as the output would pass maxOutput bytes.
QByteArray gunzipBounded(QByteArrayView gz, qint64 maxOutput);

// Appends to a body that grows to many megabytes. QByteArray's own growth moves the
// whole body into a new block at each doubling, so for a moment it is in memory twice;
// reserve() grows the block where it is.
void appendToBody(QByteArray& body, const char* data, qsizetype n);

// UTF-8 with every malformed sequence replaced by U+FFFD (maximal subparts, as
// browsers do); a byte-order mark is kept.
QString decodeUtf8Lossy(QByteArrayView bytes);

}  // namespace oskelu::core
