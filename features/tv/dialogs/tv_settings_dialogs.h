#pragma once
// The two pickers of the TV settings: the accent colour among the twelve presets (a 4 x 3
// grid) and the interface language among "follow the system" and the sixteen languages.
// They change nothing themselves: each answers its choice, or nothing on Back.
#include <QColor>
#include <QStringList>
#include <QVariantList>

#include "features/tv/dialogs/tv_dialog_state.h"

namespace oskelu::tv {

// Answers the chosen preset's colour. Only key-down acts; the grid does not wrap.
class TvColorPickerState : public TvDialogState {
  Q_OBJECT
  Q_PROPERTY(QColor currentColor READ currentColor WRITE setCurrentColor NOTIFY changed)
  // The preset matching the current colour, -1 when none does.
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
  Q_PROPERTY(QVariantList colors READ colors CONSTANT)
  // Message keys of the presets' labels.
  Q_PROPERTY(QStringList labelKeys READ labelKeys CONSTANT)

 public:
  static constexpr int kColumns = 4;
  static constexpr int kCount = 12;

  using TvDialogState::TvDialogState;

  QColor currentColor() const { return current_; }
  // Also puts the highlight on the matching preset (the first one when none matches).
  void setCurrentColor(const QColor& color);
  int currentIndex() const;
  QVariantList colors() const;
  QStringList labelKeys() const;
  // A tap on a cell.
  Q_INVOKABLE void choose(int index);

 protected:
  void onKey(int kind, int qtKey) override;

 private:
  QColor current_;
};

// Answers the chosen language's code, "" for following the system. Key-down and
// key-repeat act, so a held arrow keeps moving.
class TvLanguageDialogState : public TvDialogState {
  Q_OBJECT
  // "" (or unset) while the system language is followed.
  Q_PROPERTY(QString currentCode READ currentCode WRITE setCurrentCode NOTIFY changed)
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
  // { code, name }: first the system option (code "", no name), then the languages.
  Q_PROPERTY(QVariantList options READ options CONSTANT)

 public:
  static constexpr int kCount = 17;

  using TvDialogState::TvDialogState;

  QString currentCode() const { return current_; }
  void setCurrentCode(const QString& code);
  int currentIndex() const;
  QVariantList options() const;
  Q_INVOKABLE void choose(int index);

 protected:
  void onKey(int kind, int qtKey) override;
  void chooseFocused() override { choose(focused_); }

 private:
  QString codeAt(int index) const;
  QString current_;
};

}  // namespace oskelu::tv
