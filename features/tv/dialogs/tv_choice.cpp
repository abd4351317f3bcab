/*
 * Collects a dialog's contents into a property map by chained calls. Each setter stores its value
 * under a fixed key and returns the same object, so repeating one replaces the earlier value,
 * while buttons are appended in call order. props() joins both into the map for the dialog.
 */
#include "features/tv/dialogs/tv_choice.h"

namespace oskelu::tv {

TvChoice::TvChoice(const QString& title, const QString& body)
    : props_{{QStringLiteral("title"), title}, {QStringLiteral("body"), body}} {}

TvChoice& TvChoice::icon(const QString& name) {
  props_.insert(QStringLiteral("icon"), name);
  return *this;
}

TvChoice& TvChoice::note(const QString& text) {
  props_.insert(QStringLiteral("note"), text);
  return *this;
}

TvChoice& TvChoice::tick() {
  props_.insert(QStringLiteral("tick"), true);
  return *this;
}

TvChoice& TvChoice::dismissible() {
  props_.insert(QStringLiteral("dismissible"), true);
  return *this;
}

TvChoice& TvChoice::focus(int button) {
  props_.insert(QStringLiteral("focus"), button);
  return *this;
}

TvChoice& TvChoice::button(const QString& label, const QVariant& value, const QString& style, const QString& icon) {
  QVariantMap b{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
  // An absent key, not an empty string, marks a style or icon that was not given.
  if (!style.isEmpty()) b.insert(QStringLiteral("style"), style);
  if (!icon.isEmpty()) b.insert(QStringLiteral("icon"), icon);
  buttons_ << b;
  return *this;
}

QVariantMap TvChoice::props() const {
  // Works on a copy, so the builder can be extended and read again.
  QVariantMap out = props_;
  out.insert(QStringLiteral("buttons"), buttons_);
  return out;
}

}  // namespace oskelu::tv
