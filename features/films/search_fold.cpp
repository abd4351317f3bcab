#include "features/films/search_fold.h"

namespace oskelu::features {

QString foldForSearch(const QString& text) {
  // Most names are plain ASCII: fold those without the Unicode tables.
  bool ascii = true;
  for (QChar c : text)
    if (c.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return text.toLower();
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing) out.append(c);
  // The dotless i has no decomposition, yet people type "i" for it ("cati" for "Çatı").
  return out.toCaseFolded().replace(QChar(0x0131), QLatin1Char('i'));
}

}  // namespace oskelu::features
