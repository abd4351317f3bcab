/*
 * Links a form field to the on-screen keyboard: the holder's text goes out, and an accepted text
 * comes back into it.
 */
#include "features/tv/forms/tv_edit_field.h"

#include "features/ui/screen_services.h"

namespace oskelu::tv {

void TvTextHolder::setText(const QString& text) {
  // An equal text sends no signal, which also keeps two-way bindings from looping.
  if (text_ == text) return;
  text_ = text;
  Q_EMIT textChanged();
}

QObject* TvEditFieldState::services() const { return services_; }

void TvEditFieldState::setServices(QObject* services) {
  services_ = qobject_cast<ui::ScreenServices*>(services);
  Q_EMIT changed();
}

void TvEditFieldState::setHolder(QObject* holder) {
  holder_ = qobject_cast<TvTextHolder*>(holder);
  Q_EMIT changed();
}

QCoro::Task<void> TvEditFieldState::_openKeyboard(QString title, TvKeyboardState::KeyboardType type, bool obscure) {
  if (open_ || !services_ || !holder_) co_return;
  QPointer<TvEditFieldState> self(this);
  // Set before the wait, so a second OK meanwhile is turned away above.
  open_ = true;
  Q_EMIT openChanged();
  // Named: GCC 12 destroys temporaries of a co_await expression twice.
  QString initial = holder_->text();
  TvKeyboardOptions options{type, obscure};
  const std::optional<QString> text = co_await showTvKeyboard(services_, std::move(initial), std::move(title), options);
  if (!self) co_return;  // the field went while the keyboard was open
  open_ = false;
  Q_EMIT openChanged();
  // No text means the keyboard was cancelled, and the holder may have gone meanwhile; either way
  // only returned follows.
  if (text && holder_) {
    holder_->setText(*text);
    Q_EMIT edited();
  }
  Q_EMIT returned();
}

}  // namespace oskelu::tv

#include "moc_tv_edit_field.cpp"
