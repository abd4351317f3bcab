/*
 * Turns numbers and QML variants into message text and puts finished texts into patterns. The
 * variant constructor sorts its input and hands numbers to the integer or double constructor, so
 * both routes give the same digits. The formatter works on strings alone and knows nothing of the
 * types behind them.
 */
#include "core/l10n/l10n_data.h"

#include <QVariant>

#include "core/l10n/l10n_arg.h"

namespace oskelu::l10n {

// Seventeen digits always read back exactly and serve as the fallback. For 1.5, precision 1 gives
// "2" and is rejected, while precision 2 gives "1.5" and ends the loop. NaN equals nothing, so it
// keeps its first text.
L10nArg::L10nArg(double value) : text_(QString::number(value, 'g', 17)) {
  // Shortest form that reads back the same value ("1.5", not "1.5000000000000000").
  for (int precision = 1; precision < 17; ++precision) {
    const QString shorter = QString::number(value, 'g', precision);
    if (shorter.toDouble() == value) {
      text_ = shorter;
      break;
    }
  }
}

L10nArg::L10nArg(const QVariant& value) {
  bool ok = false;
  if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
    const double d = value.toDouble();
    // JavaScript hands every number over as a double; whole ones read as integers.
    // Converting one outside the 64-bit range (or NaN) would be undefined: test first.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (d >= -kTwoTo63 && d < kTwoTo63 && static_cast<double>(static_cast<qint64>(d)) == d) {
      *this = L10nArg(static_cast<qint64>(d));
    } else {
      *this = L10nArg(d);
    }
    return;
  }
  const qint64 i = value.toLongLong(&ok);
  // Strings and booleans can convert to integers too, but must keep their text: "007" stays "007"
  // and true stays "true".
  if (ok && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Bool) {
    *this = L10nArg(i);
    return;
  }
  text_ = value.toString();
}

namespace detail {

QString format(Text pattern, std::initializer_list<QString> args) {
  const char16_t* p = pattern.data;
  const qsizetype n = pattern.size;
  qsizetype extra = 0;
  for (const QString& a : args) extra += a.size();
  QString out;
  out.reserve(n + extra);
  const QString* values = args.begin();
  const qsizetype count = static_cast<qsizetype>(args.size());
  qsizetype literalStart = 0;
  for (qsizetype i = 0; i + 2 < n; ++i) {
    // For "Ch {0}!" the match is at i = 3: "Ch " and the value are appended, and literalStart
    // becomes 6, leaving "!" for the final append.
    if (p[i] != u'{' || p[i + 2] != u'}' || p[i + 1] < u'0' || p[i + 1] > u'9') continue;
    const qsizetype index = p[i + 1] - u'0';
    // A place without a matching argument stays in the output as written.
    if (index >= count) continue;
    out.append(reinterpret_cast<const QChar*>(p + literalStart), i - literalStart);
    out.append(values[index]);
    i += 2;
    literalStart = i + 1;
  }
  out.append(reinterpret_cast<const QChar*>(p + literalStart), n - literalStart);
  return out;
}

}  // namespace detail
}  // namespace oskelu::l10n
