#include "features/ui/recording_texts.h"

namespace oskelu::ui {

QString recordingTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")); }

QString recordingLength(std::optional<qint64> seconds, const l10n::AppLocalizations& texts) {
  const qint64 s = seconds.value_or(0);
  if (s > 0 && s < 60) return texts.secondsShort(int(s));
  return QString::number(s / 60) + QStringLiteral("min");
}

}  // namespace oskelu::ui
