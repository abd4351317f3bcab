#include "features/tv/dialogs/tv_dialog_state.h"

#include "features/tv/keys/tv_keys.h"

namespace oskelu::tv {

bool TvDialogState::key(int kind, int qtKey, const QString&) {
  if (!finished_ && (kind == int(KeyKind::down) || kind == int(KeyKind::repeat))) onKey(kind, qtKey);
  return true;
}

void TvDialogState::finish(const QVariant& answer) {
  if (finished_) return;
  finished_ = true;
  Q_EMIT finished(answer);
}

void TvDialogState::setFocused(int index) {
  if (index == focused_) return;
  focused_ = index;
  Q_EMIT changed();
}

}  // namespace oskelu::tv
