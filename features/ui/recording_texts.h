#pragma once
// How both interfaces write a finished recording's start and length, so that a clip reads
// the same on the desktop page and the ten-foot panel.
#include <QDateTime>
#include <QString>

#include <optional>

#include "core/l10n/app_localizations.h"

namespace oskelu::ui {

// "dd/MM HH:mm", local time.
QString recordingTime(const QDateTime& time);
// Whole minutes and "min" ("0min" without a length); a clip under a minute in seconds
// ("53s"), which "0min" would hide, isolated where it reads right to left.
QString recordingLength(std::optional<qint64> seconds, const l10n::AppLocalizations& texts);

}  // namespace oskelu::ui
