#include "core/services/epg_parser.h"

#include <QDate>
#include <QTime>
#include <QtDebug>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <expat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/services/decoding.h"

namespace oskelu::core {

// ---- UTF-8 repair --------------------------------------------------------------

namespace {

// Length of the well-formed sequence at p (1-4), or 0 with `consumed` set to the
// maximal subpart that has to become one U+FFFD.
int utf8Sequence(const unsigned char* p, const unsigned char* end, int& consumed) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 == 0xE0) need = 2, lo = 0xA0;
  else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) need = 2;
  else if (b0 == 0xED) need = 2, hi = 0x9F;
  else if (b0 == 0xF0) need = 3, lo = 0x90;
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
  else if (b0 == 0xF4) need = 3, hi = 0x8F;
  else {
    consumed = 1;
    return 0;
  }
  int i = 1;
  for (; i <= need; ++i) {
    if (p + i >= end) break;
    const unsigned char b = p[i];
    const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (i == need + 1) return need + 1;
  consumed = i;
  return 0;
}

// Where valid UTF-8 from p stops being valid before `limit`, or the first
// position at or past `limit` when it does not; sequences may run on to `end`.
const unsigned char* scanUtf8(const unsigned char* p, const unsigned char* limit, const unsigned char* end) {
  int consumed = 0;
  while (p < limit) {
    // Most guides are ASCII with the odd accented letter: skip runs of ASCII.
#if defined(__SSE2__)
    while (limit - p >= 16) {
      const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      if (high != 0) {
        p += __builtin_ctz(unsigned(high));
        break;
      }
      p += 16;
    }
#else
    while (limit - p >= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if (((a | b) & 0x8080808080808080ull) != 0) break;
      p += 16;
    }
#endif
    while (p < limit && *p < 0x80) ++p;
    if (p >= limit) break;
    // Two-byte sequences (Latin letters) are the usual case.
    if (p[0] >= 0xC2 && p[0] <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      p += 2;
      continue;
    }
    const int n = utf8Sequence(p, end, consumed);
    if (n == 0) return p;
    p += n;
  }
  return p;
}

// Copies n bytes to `to` and tells whether they are valid UTF-8. The copy goes a
// block at a time and each block is checked while it is still in the cache, so
// the bytes come from memory once.
bool copyValidUtf8(char* to, const char* from, qsizetype n) {
  constexpr qsizetype kBlock = 16 * 1024;
  const auto* begin = reinterpret_cast<const unsigned char*>(to);
  const auto* end = begin + n;
  const auto* p = begin;
  for (qsizetype at = 0; at < n; at += kBlock) {
    const qsizetype size = std::min(kBlock, n - at);
    std::memcpy(to + at, from + at, size_t(size));
    // A sequence may run past the block: check up to three bytes short of it
    // until the last one.
    const auto* copied = begin + at + size;
    const auto* limit = copied == end ? end : copied - 3;
    p = scanUtf8(p, limit, copied);
    if (p < limit) return false;
  }
  return true;
}

}  // namespace

std::optional<QByteArray> sanitizeUtf8(const QByteArray& bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto* end = begin + bytes.size();
  // Most guides are valid, and then nothing is copied.
  const auto* p = scanUtf8(begin, end, end);
  if (p == end) return std::nullopt;

  int consumed = 0;
  QByteArray out;
  out.reserve(bytes.size() + 16);
  out.append(reinterpret_cast<const char*>(begin), p - begin);
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  while (p < end) {
    const int n = utf8Sequence(p, end, consumed);
    if (n == 0) {
      out.append(kReplacement, 3);
      p += consumed;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

// ---- dates -----------------------------------------------------------------------

namespace {

constexpr qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
constexpr qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
  y -= m <= 2;
  const qint64 era = floorDiv(y, 400);
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

QDate civilFromDays(qint64 z) {
  z += 719468;
  const qint64 era = floorDiv(z, 146097);
  const qint64 doe = z - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  const qint64 d = doy - (153 * mp + 2) / 5 + 1;
  const qint64 m = mp + (mp < 10 ? 3 : -9);
  return QDate(int(yoe + era * 400 + (m <= 2)), int(m), int(d));
}

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int digits(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + (s[at + i] - '0');
  return v;
}

}  // namespace

namespace {

// The date and its instant in milliseconds: an offset gives the instant by
// arithmetic, so only wall times without one ask the time zone twice.
std::optional<std::pair<QDateTime, qint64>> parseXmltvDateMs(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  if (s.size() < 14) return std::nullopt;
  for (size_t i = 0; i < 14; ++i) {
    if (!isDigit(s[i])) return std::nullopt;
  }
  // Wall-clock fields in seconds; month and day overflow roll over like a calendar.
  const qint64 months = qint64(digits(s, 0, 4)) * 12 + (digits(s, 4, 2) - 1);
  const qint64 days = daysFromCivil(floorDiv(months, 12), months - floorDiv(months, 12) * 12 + 1, 1) +
                      digits(s, 6, 2) - 1;
  const qint64 secs = days * 86'400 + qint64(digits(s, 8, 2)) * 3600 + digits(s, 10, 2) * 60 +
                      digits(s, 12, 2);

  size_t i = 14;
  while (i < s.size() && isAsciiSpace(s[i])) ++i;
  if (i + 5 <= s.size() && (s[i] == '+' || s[i] == '-') && isDigit(s[i + 1]) &&
      isDigit(s[i + 2]) && isDigit(s[i + 3]) && isDigit(s[i + 4])) {
    const int sign = s[i] == '+' ? 1 : -1;
    const qint64 offset = qint64(digits(s, i + 1, 2)) * 3600 + digits(s, i + 3, 2) * 60;
    const qint64 ms = (secs - sign * offset) * 1000;
    return std::pair(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime), ms);
  }
  const qint64 day = floorDiv(secs, 86'400);
  const qint64 rest = secs - day * 86'400;
  const QDateTime local(civilFromDays(day), QTime(int(rest / 3600), int(rest / 60 % 60), int(rest % 60)),
                        Qt::LocalTime);
  if (local.isValid()) return std::pair(local, local.toMSecsSinceEpoch());
  // A wall time the clock skips when it springs forward: read it with the
  // offset in force before the gap, which lands as far past the gap as it was
  // into it (02:30 in a 02:00-03:00 gap is 03:30), as the clock then shows.
  const qint64 dayBefore = (secs - 86'400) * 1000;
  const int offsetBefore = QDateTime::fromMSecsSinceEpoch(dayBefore, Qt::LocalTime).offsetFromUtc();
  const QDateTime after = QDateTime::fromMSecsSinceEpoch((secs - offsetBefore) * 1000, Qt::LocalTime);
  if (!after.isValid()) return std::nullopt;
  return std::pair(after, after.toMSecsSinceEpoch());
}

}  // namespace

std::optional<QDateTime> parseXmltvDate(std::string_view s) {
  if (auto d = parseXmltvDateMs(s)) return std::move(d->first);
  return std::nullopt;
}

std::optional<QDateTime> parseXmltvDate(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  // Only ASCII can match; anything else after the match is ignored anyway.
  qsizetype ascii = 0;
  while (ascii < trimmed.size() && trimmed[ascii].unicode() < 0x80) ++ascii;
  const QByteArray bytes = trimmed.left(ascii).toLatin1();
  return parseXmltvDate(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// ---- XMLTV reader ------------------------------------------------------------------

namespace {

struct ChannelList {
  QString key;  // shared by every programme of the channel
  std::vector<EpgProgram> items;
  qint64 lastStartMs = 0;
  qint64 day = 0;  // of the last programme kept, and how many in a row started on it
  int onDay = 0;
  bool sorted = true;
  bool revisited = false;  // programmes came after another channel's
};

qsizetype unfinishedTail(const char* data, qsizetype size);

// Trimmed text of collected UTF-8: ASCII white space goes before converting,
// so only the rare other white space needs a second pass. A text cut at its bound
// loses the character the cut went through.
std::string_view trimmedView(const std::string& s, size_t bound) {
  size_t b = 0, e = s.size();
  if (e >= bound) e -= size_t(unfinishedTail(s.data(), qsizetype(e)));
  while (b < e && isAsciiSpace(s[b])) ++b;
  while (e > b && isAsciiSpace(s[e - 1])) --e;
  return std::string_view(s.data() + b, e - b);
}

// The same with white space beyond ASCII trimmed too, which only a text ending
// in a non-ASCII character can have; that rare text is trimmed into `scratch`.
// A byte-order mark at an end (guides glued from several files carry them) goes
// like white space: it shows as nothing and would only spoil comparisons.
std::string_view utf8Trimmed(const std::string& s, size_t bound, std::string& scratch) {
  const std::string_view v = trimmedView(s, bound);
  if (v.empty() || (quint8(v.front()) < 0x80 && quint8(v.back()) < 0x80)) return v;
  const QString text = QString::fromUtf8(v.data(), qsizetype(v.size()));
  const auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
  qsizetype b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  if (b == 0 && e == text.size()) return v;
  const QByteArray utf8 = QStringView(text).sliced(b, e - b).toUtf8();
  scratch.assign(utf8.constData(), size_t(utf8.size()));
  return scratch;
}

class Reader {
 public:
  Reader(const QSet<QString>* onlyChannels, GuideBudget& budget) : parser_(XML_ParserCreate("UTF-8")), budget_(budget) {
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Reader::onStart, &Reader::onEnd);
    XML_SetCharacterDataHandler(parser_, &Reader::onText);
    XML_SetCommentHandler(parser_, &Reader::onComment);
    XML_SetProcessingInstructionHandler(parser_, &Reader::onInstruction);
    if (onlyChannels) {
      wanted_.emplace();
      for (const QString& key : *onlyChannels) wanted_->insert(key.toStdString());
    }
  }
  ~Reader() {
    XML_ParserFree(parser_);
    if (dropped_ > 0)
      qWarning("guide: %lld programmes past what a guide can usefully hold were left out",
               static_cast<long long>(dropped_));
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads bytes as UTF-8, malformed sequences repaired. False once the reader has
  // stopped with an error; what came before stays.
  bool feed(const char* data, qsizetype size, bool last) {
    if (failed_) return false;
    // The bytes go straight into the parser's own buffer, checked on the way, so
    // valid input (nearly all of it) is read from memory once.
    if (size > 0) {
      char* buffer = static_cast<char*>(XML_GetBuffer(parser_, int(size)));
      if (!buffer) return fail();
      if (!copyValidUtf8(buffer, data, size)) {
        const QByteArray repaired = *sanitizeUtf8(QByteArray::fromRawData(data, size));
        size = repaired.size();
        buffer = static_cast<char*>(XML_GetBuffer(parser_, int(size)));
        if (!buffer) return fail();
        std::memcpy(buffer, repaired.constData(), size_t(size));
      }
    }
    sawEvent_ = false;
    if (XML_ParseBuffer(parser_, int(size), last) != XML_STATUS_OK) failed_ = true;
    // Input that yields no event at all is one unfinished token, which the
    // reader holds whole and scans again with every piece. No real guide has
    // one this long; a comment or tag without end would otherwise take the
    // whole inflated document into memory, and quadratic time.
    quietBytes_ = sawEvent_ ? 0 : quietBytes_ + size;
    if (quietBytes_ > kMaxQuietBytes) failed_ = true;
    return !failed_;
  }

  bool fail() {
    failed_ = true;
    return false;
  }

  EpgData take() {
    // The last list read gives back what its first size or doubling left spare.
    if (current_) current_->items.shrink_to_fit();
    EpgData out;
    // Each node goes as its list moves out, so the two maps never both hold every channel.
    for (auto it = lists_.begin(); it != lists_.end();) {
      auto node = lists_.extract(it++);
      ChannelList& list = node.mapped();
      if (!list.sorted) {
        std::stable_sort(list.items.begin(), list.items.end(),
                         [](const EpgProgram& a, const EpgProgram& b) { return a.start < b.start; });
      }
      out.emplace_hint(out.end(), std::move(list.key), std::move(list.items));
    }
    return out;
  }

 private:
  enum class Field { None, Title, Desc };

  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attrs) {
    static_cast<Reader*>(self)->sawEvent_ = true;
    static_cast<Reader*>(self)->start(name, attrs);
  }
  static void XMLCALL onEnd(void* self, const XML_Char* name) {
    static_cast<Reader*>(self)->sawEvent_ = true;
    static_cast<Reader*>(self)->end(name);
  }
  static void XMLCALL onText(void* self, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(self);
    r->sawEvent_ = true;
    if (r->field_ == Field::Title) appendField(r->title_, s, len, kMaxTitleBytes);
    else if (r->field_ == Field::Desc) appendField(r->desc_, s, len, kMaxDescriptionBytes);
  }
  // Texts end at their bound, so one endless element cannot hold the document a
  // second time.
  static void appendField(std::string& field, const char* s, int len, size_t bound) {
    field.append(s, std::min(size_t(len), bound - std::min(bound, field.size())));
  }
  static void XMLCALL onComment(void* self, const XML_Char*) { static_cast<Reader*>(self)->sawEvent_ = true; }
  static void XMLCALL onInstruction(void* self, const XML_Char*, const XML_Char*) {
    static_cast<Reader*>(self)->sawEvent_ = true;
  }
  static constexpr qsizetype kMaxQuietBytes = 4 << 20;

  // Compared in line: most names the reader meets are not the few it looks for and
  // differ at the first letter. The terminating zero is compared too, so a shorter
  // name differs before its end is passed.
  template <size_t N>
  [[gnu::always_inline]] static bool named(const char* name, const char (&wanted)[N]) {
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i) {
      if (name[i] != wanted[i]) return false;
    }
    return true;
  }

  void start(const char* name, const char** attrs) {
    if (named(name, "programme")) {
      const char* channel = nullptr;
      const char* start = nullptr;
      const char* stop = nullptr;
      for (const char** a = attrs; *a; a += 2) {
        if (!channel && named(a[0], "channel")) channel = a[1];
        else if (!start && named(a[0], "start")) start = a[1];
        else if (!stop && named(a[0], "stop")) stop = a[1];
      }
      if (channel) channel_.assign(channel);
      // A channel nobody watches costs neither a date lookup nor memory.
      hasChannel_ = channel != nullptr && (!wanted_ || wanted_->count(channel_) != 0);
      if (hasChannel_ && start) start_ = date(start);
      else start_.reset();
      if (hasChannel_ && stop) stop_ = date(stop);
      else stop_.reset();
      title_.clear();
      desc_.clear();
    } else if (named(name, "title")) {
      field_ = Field::Title;
    } else if (named(name, "desc")) {
      field_ = Field::Desc;
    }
  }

  void end(const char* name) {
    if (named(name, "title") || named(name, "desc")) {
      field_ = Field::None;
    } else if (named(name, "programme")) {
      if (hasChannel_ && !channel_.empty() && start_ && stop_) append();
      hasChannel_ = false;
      start_.reset();
      stop_.reset();
    }
  }

  void append() {
    if (!budget_.programmesLeft()) {
      // Nothing more can be kept: the rest of the document is not read.
      ++dropped_;
      failed_ = true;
      XML_StopParser(parser_, XML_FALSE);
      return;
    }
    if (!current_ || currentKey_ != channel_) {
      // Guides list a channel's programmes together: the list left behind is
      // done, so it gives back what doubling left spare. A channel that comes
      // back keeps doubling, so interleaved guides are not copied over and over.
      size_t expected = 0;
      if (current_ && !current_->revisited) {
        current_->items.shrink_to_fit();
        expected = current_->items.size();
      }
      const auto [it, added] = lists_.try_emplace(channel_);
      if (!added) it->second.revisited = true;
      current_ = &it->second;
      // Channels of one guide mostly hold as many programmes as the one before, so a
      // new list starts at that size: no copies while it grows, and none when it is
      // done. A guess too large is given back when the list is done, like doubling's.
      if (added) current_->items.reserve(std::min(expected, kMaxExpected));
      if (current_->key.isNull()) current_->key = QString::fromUtf8(channel_.data(), qsizetype(channel_.size()));
      currentKey_ = channel_;
    }
    const qint64 ms = start_->second;
    const qint64 day = ms / 86'400'000 - (ms % 86'400'000 < 0);
    if (current_->onDay > 0 && day == current_->day) {
      if (current_->onDay >= budget_.perChannelDay()) {
        ++dropped_;
        return;
      }
      ++current_->onDay;
    } else {
      current_->day = day;
      current_->onDay = 1;
    }
    const std::string_view title = utf8Trimmed(title_, kMaxTitleBytes, titleScratch_);
    std::optional<std::string_view> description;
    if (!desc_.empty()) description = utf8Trimmed(desc_, kMaxDescriptionBytes, descScratch_);
    if (!budget_.take(qint64(title.size() + (description ? description->size() + 1 : 0)))) {
      ++dropped_;
      return;
    }
    if (!current_->items.empty() && ms < current_->lastStartMs) current_->sorted = false;
    current_->lastStartMs = ms;
    // Past that first size lists grow by doubling: reserving by the average so far
    // once cost a hostile guide of one-programme channels fourteen times its size.
    EpgProgram& p = current_->items.emplace_back();
    p.channel = current_->key;
    p.setTexts(texts_, title, description);
    p.start = EpgTime(std::move(start_->first), start_->second);
    p.end = EpgTime(std::move(stop_->first), stop_->second);
  }

  // Programmes share their times (one's stop is the next one's start, and
  // channels run on the same grid), and a local date-time costs a time-zone
  // lookup, so attribute texts seen before are remembered. The lookup key
  // reuses one buffer, so a hit allocates nothing.
  using DateValue = std::optional<std::pair<QDateTime, qint64>>;
  // Valid until the next call.
  const DateValue& date(const char* text) {
    if (const std::optional<quint64> key = dateKey(text)) {
      // A programme mostly starts when the one before it stopped.
      if (*key == lastKey_) return *lastKeyed_;
      auto it = keyed_.find(*key);
      if (it == keyed_.end()) {
        if (keyed_.size() >= kMaxDates) keyed_.clear();
        it = keyed_.emplace(*key, parseXmltvDateMs(std::string_view(text))).first;
      }
      lastKey_ = *key;
      lastKeyed_ = &it->second;  // nodes stay where they are until cleared
      return *lastKeyed_;
    }
    if (lastDateText_ == text) return lastDate_;
    lastDateText_.assign(text);
    if (auto it = dates_.find(lastDateText_); it != dates_.end()) return lastDate_ = it->second;
    lastDate_ = parseXmltvDateMs(std::string_view(lastDateText_));
    if (dates_.size() >= kMaxDates) dates_.clear();
    dates_.emplace(lastDateText_, lastDate_);
    return lastDate_;
  }
  // The shapes nearly every guide writes, "YYYYMMDDhhmmss" alone or followed by
  // " +hhmm" or " -hhmm", as one number that tells them apart ("-0000" and "+0000"
  // are the same instant), so they are looked up without a string; none for any
  // other shape. Reads no further than the text's end.
  static std::optional<quint64> dateKey(const char* s) {
    quint64 v = 0;
    for (int i = 0; i < 14; ++i) {
      const unsigned d = unsigned(quint8(s[i])) - '0';
      if (d > 9) return std::nullopt;
      v = v * 10 + d;
    }
    if (s[14] == '\0') return v * 20001 + 20000;
    if (s[14] != ' ' || (s[15] != '+' && s[15] != '-')) return std::nullopt;
    unsigned offset = 0;
    for (int i = 16; i < 20; ++i) {
      const unsigned d = unsigned(quint8(s[i])) - '0';
      if (d > 9) return std::nullopt;
      offset = offset * 10 + d;
    }
    if (s[20] != '\0') return std::nullopt;
    return v * 20001 + (s[15] == '+' ? 10000 + offset : 10000 - offset);
  }
  static constexpr size_t kMaxDates = 1 << 16;
  static constexpr size_t kMaxExpected = 1 << 14;

  XML_Parser parser_;
  GuideBudget& budget_;
  qint64 dropped_ = 0;
  bool failed_ = false;
  bool sawEvent_ = false;
  qsizetype quietBytes_ = 0;
  std::optional<std::unordered_set<std::string>> wanted_;
  Field field_ = Field::None;
  bool hasChannel_ = false;
  std::string channel_;
  std::optional<std::pair<QDateTime, qint64>> start_, stop_;
  std::string title_, desc_, titleScratch_, descScratch_;
  std::unordered_map<std::string, ChannelList> lists_;
  EpgTextBlocks texts_;
  ChannelList* current_ = nullptr;
  std::string currentKey_;
  quint64 lastKey_ = ~quint64(0);  // no text has this key
  const DateValue* lastKeyed_ = nullptr;
  std::unordered_map<quint64, DateValue> keyed_;
  std::string lastDateText_;
  DateValue lastDate_;
  std::unordered_map<std::string, DateValue> dates_;
};

// Bytes of an unfinished UTF-8 sequence at the end of a piece: they wait for
// the next piece, so repair sees every sequence whole.
qsizetype unfinishedTail(const char* data, qsizetype size) {
  for (qsizetype k = 1; k <= 3 && k <= size; ++k) {
    const auto b = static_cast<unsigned char>(data[size - k]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: look further back
    const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > k ? k : 0;
  }
  return 0;
}

// Hands the reader the document piece by piece, each ending on a whole UTF-8
// sequence so that repair sees every sequence whole; neither an inflated copy nor
// a repaired copy of the whole document is ever held.
class Utf8Pieces {
 public:
  explicit Utf8Pieces(Reader& reader) : reader_(reader) {}

  // False once the reader has stopped.
  bool push(const char* data, qsizetype size, bool last) {
    if (!carry_.isEmpty()) {
      carry_.append(data, size);
      joined_.swap(carry_);
      carry_.clear();
      data = joined_.constData();
      size = joined_.size();
    }
    const qsizetype keep = last ? 0 : unfinishedTail(data, size);
    const bool ok = reader_.feed(data, size - keep, last);
    carry_.append(data + size - keep, keep);
    joined_.clear();
    return ok;
  }

 private:
  Reader& reader_;
  QByteArray carry_, joined_;
};

}  // namespace

bool GuideBudget::take(qint64 textBytes) {
  if (programmes_.fetch_sub(1, std::memory_order_relaxed) <= 0) {
    programmes_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  if (text_.fetch_sub(textBytes, std::memory_order_relaxed) < textBytes) {
    text_.fetch_add(textBytes, std::memory_order_relaxed);
    programmes_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return true;
}

EpgData parseXmltvBytes(const QByteArray& bytes, qint64 maxInflatedBytes, const QSet<QString>* onlyChannels,
                        GuideBudget* budget) {
  GuideBudget standard;
  Reader reader(onlyChannels, budget ? *budget : standard);
  Utf8Pieces pieces(reader);
  if (looksGzipped(bytes)) {
    Inflater inflater(Inflater::Format::Gzip, 256 * 1024);
    qint64 inflated = 0;
    const Inflater::Result result = inflater.feed(bytes, [&](const char* data, qsizetype size) {
      inflated += size;
      return inflated <= maxInflatedBytes && pieces.push(data, size, false);
    });
    if (inflated > maxInflatedBytes || result == Inflater::Result::Corrupt ||
        (result == Inflater::Result::Ok && !inflater.complete())) {
      qWarning("Guide could not be decompressed (corrupt, cut short or larger than %lld bytes)",
               static_cast<long long>(maxInflatedBytes));
      return {};
    }
    // Refused by the reader: it has stopped and keeps what it has.
    if (result == Inflater::Result::Ok) pieces.push(nullptr, 0, true);
    return reader.take();
  }
  constexpr qsizetype kPiece = 1 << 20;
  qsizetype at = 0;
  do {
    const qsizetype n = std::min(kPiece, bytes.size() - at);
    if (!pieces.push(bytes.constData() + at, n, at + n >= bytes.size())) break;
    at += n;
  } while (at < bytes.size());
  return reader.take();
}

}  // namespace oskelu::core
