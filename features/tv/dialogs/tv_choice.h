#pragma once
// What a "TvChoiceDialog" shows: a title, a body, its buttons in order, and what else
// it may carry (an icon, a note under the body, a tick, the button focused first).
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace oskelu::tv {

class TvChoice {
 public:
  static constexpr char kDialog[] = "TvChoiceDialog";

  TvChoice(const QString& title, const QString& body);
  TvChoice& icon(const QString& name);
  TvChoice& note(const QString& text);
  TvChoice& tick();
  // Back closes it, answering nothing.
  TvChoice& dismissible();
  TvChoice& focus(int button);
  // `style` ("primary", "danger") and `icon` only when given.
  TvChoice& button(const QString& label, const QVariant& value, const QString& style = {}, const QString& icon = {});
  QVariantMap props() const;

 private:
  QVariantMap props_;
  QVariantList buttons_;
};

}  // namespace oskelu::tv
