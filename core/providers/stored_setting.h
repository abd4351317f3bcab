#pragma once
// A holder of one setting kept in the preferences under one key. It starts with the
// stored value, or the fallback when none is stored or it cannot be read; a change
// publishes at once, then is stored, and a failed write reaches the awaiting caller.
// Enumerations are stored by index, lists of texts as they are.
#include <QStringList>
#include <QtGlobal>

#include <QCoroTask>

#include <optional>
#include <type_traits>

#include "core/state/container.h"

namespace oskelu::core {

template <class T>
struct StoredSetting {
  const char* key;
  const char* name;  // in the log when the stored value cannot be read
  T fallback;
  // Enumerations: the member of a stored index, none for an index out of range.
  std::optional<T> (*fromIndex)(qint64) = nullptr;
};

namespace detail {
// What the preferences hold under the key: none when absent, or when it cannot be read (logged).
std::optional<qint64> storedIndex(state::Ref ref, const char* key, const char* name);
std::optional<QStringList> storedList(state::Ref ref, const char* key, const char* name);
QCoro::Task<void> storeSetting(state::Ref ref, const char* key, qint64 index);
QCoro::Task<void> storeSetting(state::Ref ref, const char* key, QStringList list);
}  // namespace detail

template <class T>
class StoredSettingNotifier : public state::Notifier<T> {
 public:
  StoredSettingNotifier(state::Ref ref, const StoredSetting<T>& setting)
      : state::Notifier<T>(ref, stored(ref, setting)), setting_(setting) {}

 protected:
  QCoro::Task<void> store(T value) {
    state::Ref self = this->ref();
    this->publish(value);
    if constexpr (std::is_enum_v<T>)
      co_await detail::storeSetting(self, setting_.key, static_cast<qint64>(value));
    else
      co_await detail::storeSetting(self, setting_.key, std::move(value));
  }

 private:
  static T stored(state::Ref ref, const StoredSetting<T>& setting) {
    if constexpr (std::is_enum_v<T>) {
      if (auto index = detail::storedIndex(ref, setting.key, setting.name))
        if (auto value = setting.fromIndex(*index)) return *value;
    } else {
      if (auto value = detail::storedList(ref, setting.key, setting.name)) return *value;
    }
    return setting.fallback;
  }

  StoredSetting<T> setting_;
};

}  // namespace oskelu::core
