#pragma once
#include <QDateTime>
#include <QString>

namespace oskelu::features {

// "HH:mm" of a local time: the guide's fixed 24-hour pattern.
QString clockText(const QDateTime& t);

}  // namespace oskelu::features
