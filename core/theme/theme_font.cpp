/*
 * Registers the font files of a folder with Qt and remembers, in one string shared under a mutex,
 * whether the theme family was among them. The other functions go by that string, so they see the
 * font only after a successful load.
 */
#include "core/theme/theme_font.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMutex>

namespace oskelu::theme {
namespace {

Q_LOGGING_CATEGORY(lcFont, "oskelu.theme.font")

QMutex mutex;
QString family;  // guarded by mutex

}  // namespace

bool loadThemeFont(const QString& folder) {
  // Once a process: a program started again in it would register the files twice.
  if (!themeFontFamily().isEmpty()) return true;
  const QDir dir(folder);
  const QStringList files = dir.entryList({"*.ttf", "*.otf"}, QDir::Files, QDir::Name);
  bool found = false;
  for (const QString& file : files) {
    const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
    if (id < 0) {
      qCWarning(lcFont) << "font file not usable:" << file;
      // One bad file does not end the load; the rest may still provide the family.
      continue;
    }
    found = found || QFontDatabase::applicationFontFamilies(id).contains(kThemeFontFamily);
  }
  if (!found) {
    qCInfo(lcFont) << "theme font not available, using the default font";
    return false;
  }
  // Locked only here, because themeFontFamily(), called above, takes the same non-recursive mutex.
  QMutexLocker lock(&mutex);
  family = QString::fromLatin1(kThemeFontFamily);
  return true;
}

QString themeFontFamily() {
  QMutexLocker lock(&mutex);
  return family;
}

void useThemeFontByDefault() {
  const QString loaded = themeFontFamily();
  if (loaded.isEmpty()) return;
  QFont font = QGuiApplication::font();  // the platform's size stays
  font.setFamilies({loaded});
  QGuiApplication::setFont(font);
}

}  // namespace oskelu::theme
