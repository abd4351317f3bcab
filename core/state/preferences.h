#pragma once
// The preferences store: typed values (integer, boolean, text, list of texts) in one JSON
// file, in the order they were first written.
//
// Reads are synchronous. Writes are queued one after another and each lands on disk
// through a temporary file and a rename; a write shows in reads only once it is on disk,
// so memory and file always agree. A failed write throws to whoever awaits it (and is
// logged), and changes nothing. The file work runs on threads of its own that
// the process does not wait for at its end: a write stuck in the file system never holds
// up a quit, and the file it would have replaced stays whole.
//
//   auto prefs = Preferences::openIn(appSupportFolder);     // throws PreferencesError
//   qint64 seed = prefs->getInt("themeColor").value_or(0xFF607D8B);
//   co_await prefs->setBool("parental_setup_done", true);
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace oskelu::state {

template <class T> class Provider;

class PreferencesError : public std::runtime_error {
 public:
  enum class Kind {
    Damaged,    // the file is not a JSON object; it was left as it is
    Io,         // the file or folder could not be read or written
    WrongType,  // the key holds a value of another type
  };
  PreferencesError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class Preferences {
 public:
  static constexpr const char* kFileName = "preferences.json";

  // A missing file is an empty store; a damaged or unreadable one throws.
  static std::shared_ptr<Preferences> open(const QString& filePath);
  static std::shared_ptr<Preferences> openIn(const QString& folder);
  // As openIn, but a damaged file is first kept beside it under a new name
  // ("preferences.damaged-<date>-<time>.json") and the store starts empty; other
  // failures throw as open does.
  static std::shared_ptr<Preferences> openInSettingAsideDamaged(const QString& folder);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  QString filePath() const;
  // Where openInSettingAsideDamaged kept a damaged file; empty when it kept none.
  QString setAsideFile() const;
  bool contains(const QString& key) const;
  // Every key, in file order.
  QStringList keys() const;

  // None when absent; PreferencesError(WrongType) when the key holds another type.
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  // As the get functions, but a value of another type reads as absent and is logged:
  // a flag or setting that a hand edit or another version left in another type never
  // stops the program.
  std::optional<qint64> intOrAbsent(const QString& key) const;
  std::optional<bool> boolOrAbsent(const QString& key) const;
  std::optional<QString> stringOrAbsent(const QString& key) const;
  std::optional<QStringList> stringListOrAbsent(const QString& key) const;

  QCoro::Task<void> setInt(const QString& key, qint64 value);
  QCoro::Task<void> setBool(const QString& key, bool value);
  QCoro::Task<void> setString(const QString& key, const QString& value);
  QCoro::Task<void> setStringList(const QString& key, const QStringList& value);
  QCoro::Task<void> remove(const QString& key);

  // One change of a batch.
  struct Change {
    enum Kind { Int, Bool, Text, List, Remove };
    QString key;
    Kind kind = Remove;
    qint64 integer = 0;
    bool boolean = false;
    QString text;
    QStringList list;
  };
  // Many changes in one write of the file: all land on disk together, or none does.
  QCoro::Task<void> apply(std::vector<Change> changes);
  // Completes when every write started before it has finished (whatever its outcome).
  QCoro::Task<void> flush();
  // A write is queued or under way.
  bool writing() const;

  struct Impl;

 private:
  explicit Preferences(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> d_;
};

// The open store. Start-up overrides it with the store it opened; without an override
// reading it throws.
extern const Provider<std::shared_ptr<Preferences>> preferencesProvider;

}  // namespace oskelu::state
