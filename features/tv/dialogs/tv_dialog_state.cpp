/*
 * Filters keys for the pickers: key() passes presses and repeats to the subclass's onKey(), which
 * may hand them to listKey() to move the focus or end the dialog through finish().
 */
#include "features/tv/dialogs/tv_dialog_state.h"

#include "features/tv/keys/tv_keys.h"

namespace oskelu::tv {

bool TvDialogState::key(int kind, int qtKey, const QString&) {
  if (!finished_ && (kind == int(KeyKind::down) || kind == int(KeyKind::repeat))) onKey(kind, qtKey);
  return true;
}

bool TvDialogState::listKey(int kind, int qtKey, int count) {
  const bool down = kind == int(KeyKind::down);
  switch (keyRole(qtKey)) {
    case KeyRole::up:
      if (focused_ > 0) setFocused(focused_ - 1);
      return true;
    case KeyRole::down:
      // With count 0 the limit is -1, so the focus stays at 0.
      if (focused_ < count - 1) setFocused(focused_ + 1);
      return true;
    case KeyRole::ok:
      // A held OK is taken but chooses only once.
      if (down) chooseFocused();
      return true;
    case KeyRole::back:
      if (down) finish();
      return true;
    default: return false;
  }
}

void TvDialogState::finish(const QVariant& answer) {
  if (finished_) return;
  // Set before the signal, so a slot that calls finish() again cannot send a second answer.
  finished_ = true;
  Q_EMIT finished(answer);
}

void TvDialogState::setFocused(int index) {
  if (index == focused_) return;
  focused_ = index;
  Q_EMIT changed();
}

}  // namespace oskelu::tv

#include "moc_tv_dialog_state.cpp"
