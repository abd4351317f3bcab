#pragma once
// Names compared the way a person searches: without case, accents or width forms, so
// "cafe" finds "Café", "ＮＨＫ" finds "NHK", and any script matches by part of a name.
#include <QString>

namespace oskelu::features {

// Compatibility decomposition, combining marks dropped, then case folding. Blanks stay.
QString foldForSearch(const QString& text);

}  // namespace oskelu::features
