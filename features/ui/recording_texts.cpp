#include "features/ui/recording_texts.h"

#include <algorithm>

namespace oskelu::ui {

QString recordingTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")); }

QString recordingLength(std::optional<qint64> seconds, const l10n::AppLocalizations& texts) {
  const qint64 s = seconds.value_or(0);
  if (s > 0 && s < 60) {
    const QString text = texts.secondsShort(int(s));
    // A right-to-left unit ("53ث") set apart, or the line around it would be reordered.
    const bool rtl = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
      return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
    return rtl ? QChar(0x2068) + text + QChar(0x2069) : text;
  }
  return QString::number(s / 60) + QStringLiteral("min");
}

}  // namespace oskelu::ui
