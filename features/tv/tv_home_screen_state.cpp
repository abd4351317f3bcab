/*
 * Merges two sources into one changed() signal for the view: the library keeper's updates, and
 * data-loss flags read once by a coroutine started at construction.
 */
#include "features/tv/tv_home_screen_state.h"

#include <QPointer>

#include "core/services/secure_store.h"
#include "core/state/preferences.h"

namespace oskelu::features {

TvHomeScreenState::TvHomeScreenState(state::Ref ref, QObject* parent) : QObject(parent), keeper_(ref, this), reminder_(ref, false, this) {
  connect(&keeper_, &LibraryKeeper::changed, this, &TvHomeScreenState::changed);
  // Captures nothing, since the closure dies before the await ends; parameters live in the
  // coroutine's frame.
  [](std::shared_ptr<state::Preferences> prefs, QPointer<TvHomeScreenState> self) -> QCoro::Task<void> {
    QStringList lost;
    try {
      lost = co_await core::SecureStore::consumeDataLossFlags(prefs);
    } catch (const std::exception&) {
      co_return;
    }
    if (!self || lost.isEmpty()) co_return;
    self->dataLoss_ = lost;
    Q_EMIT self->changed();
  }(ref.read(state::preferencesProvider), this);
}

void TvHomeScreenState::dismissDataLoss() {
  dataLoss_.clear();
  Q_EMIT changed();
}

}  // namespace oskelu::features
