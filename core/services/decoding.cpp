#include "core/services/decoding.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace oskelu::core {

// ---- inflating -----------------------------------------------------------------

namespace {

// A zlib header (RFC 1950) rather than raw deflate data.
bool looksZlib(QByteArrayView bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  return bytes.size() >= 2 && (b[0] & 0x0F) == 8 && (b[0] * 256 + b[1]) % 31 == 0;
}

}  // namespace

Inflater::Inflater(Format format, qsizetype stepBytes)
    : zs_(std::make_unique<z_stream_s>()), format_(format), stepBytes_(stepBytes) {}

Inflater::~Inflater() {
  if (started_) inflateEnd(zs_.get());
}

Inflater::Result Inflater::feed(QByteArrayView raw, const Sink& sink) {
  QByteArray held;
  while (!ended_) {
    if (atHeader_) {
      // Two bytes tell what comes: "deflate" is meant as zlib data, but some servers
      // send it raw; after a gzip member, another member or the end.
      if (!pending_.isEmpty() || raw.size() < 2) {
        pending_.append(raw);
        if (pending_.size() < 2) return Result::Ok;
        held = std::exchange(pending_, QByteArray());
        raw = held;
      }
      if (!begin(raw)) return ended_ ? Result::Ok : Result::Corrupt;
    }
    qsizetype used = 0;
    const Result result = run(raw, sink, used);
    if (result != Result::Ok || !atHeader_) return result;
    raw = raw.sliced(used);  // a gzip member ended: what follows it
    if (raw.isEmpty()) break;
  }
  return Result::Ok;
}

bool Inflater::begin(QByteArrayView first) {
  if (started_) {
    // Anything but another member after a gzip member is not the data's.
    if (!looksGzipped(first)) {
      ended_ = true;
      return false;
    }
    inflateReset(zs_.get());
  } else {
    const int windowBits = format_ == Format::Gzip ? 16 + MAX_WBITS : looksZlib(first) ? MAX_WBITS : -MAX_WBITS;
    if (inflateInit2(zs_.get(), windowBits) != Z_OK) return false;
    started_ = true;
    step_ = std::make_unique_for_overwrite<char[]>(size_t(stepBytes_));
  }
  atHeader_ = false;
  return true;
}

// Inflates until the input is used up, or the data or a gzip member ends; `used`: the
// input taken.
Inflater::Result Inflater::run(QByteArrayView raw, const Sink& sink, qsizetype& used) {
  z_stream& zs = *zs_;
  const auto* in = reinterpret_cast<const Bytef*>(raw.data());
  // A step that filled up may leave output inside zlib when no input is left.
  bool stepFull = false;
  while (used < raw.size() || stepFull) {
    zs.next_in = const_cast<Bytef*>(in + used);
    zs.avail_in = uInt(std::min<qsizetype>(raw.size() - used, 1 << 30));
    zs.next_out = reinterpret_cast<Bytef*>(step_.get());
    zs.avail_out = uInt(stepBytes_);
    const uInt before = zs.avail_in;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    used += before - zs.avail_in;
    const qsizetype produced = stepBytes_ - qsizetype(zs.avail_out);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return Result::Corrupt;
    if (produced > 0 && !sink(step_.get(), produced)) return Result::Refused;
    if (rc == Z_STREAM_END) {
      if (format_ == Format::Gzip) atHeader_ = true;
      else ended_ = true;
      break;
    }
    if (rc == Z_BUF_ERROR && produced == 0) break;  // wants input that has not come yet
    stepFull = zs.avail_out == 0;
  }
  return Result::Ok;
}

bool looksGzipped(QByteArrayView bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

QByteArray gunzipBounded(QByteArrayView gz, qint64 maxOutput) {
  QByteArray out;
  Inflater inflater(Inflater::Format::Gzip);
  const Inflater::Result result = inflater.feed(gz, [&](const char* data, qsizetype n) {
    if (out.size() + n > maxOutput) return false;
    appendToBody(out, data, n);
    return true;
  });
  if (result == Inflater::Result::Corrupt) throw GunzipError("gzip: corrupt data");
  if (result == Inflater::Result::Refused) throw GunzipError("gzip: inflated size over the limit");
  if (!inflater.complete()) throw GunzipError("gzip: truncated data");
  return out;
}

void appendToBody(QByteArray& body, const char* data, qsizetype n) {
  const qsizetype needed = body.size() + n;
  if (needed > body.capacity()) body.reserve(std::max(needed, body.capacity() * 2));
  body.append(data, n);
}

// ---- text ----------------------------------------------------------------------

QString decodeUtf8Lossy(QByteArrayView bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  char32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (needed == 0) {
      if (b < 0x80) {
        out.append(QChar(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;  // no surrogates
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;  // nothing past U+10FFFF
        needed = 3;
        cp = b & 0x07;
      } else {
        out.append(QChar::ReplacementCharacter);
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The sequence so far is one malformed unit; this byte starts afresh.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out.append(QChar::ReplacementCharacter);
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      if (cp > 0xFFFF) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
      } else {
        out.append(QChar(static_cast<char16_t>(cp)));
      }
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) out.append(QChar::ReplacementCharacter);
  return out;
}

}  // namespace oskelu::core
