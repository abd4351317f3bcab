#pragma once
// The ten-foot text field: OK (or a tap) opens the on-screen keyboard with the field's
// text; the text typed there goes back into the field's holder, which the screen owns.
// The field keeps no text of its own.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "features/tv/forms/tv_keyboard.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

// The text of one form field, shared by the screen and its field.
class TvTextHolder : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

 public:
  using QObject::QObject;
  QString text() const { return text_; }
  void setText(const QString& text);
  void clear() { setText({}); }

 Q_SIGNALS:
  void textChanged();

 private:
  QString text_;
};

// The field's part in C++: opening the keyboard and writing back what it gives.
class TvEditFieldState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QObject* holder READ holder WRITE setHolder NOTIFY changed)
  Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

 public:
  using QObject::QObject;

  QObject* services() const;
  void setServices(QObject* services);
  QObject* holder() const { return holder_; }
  void setHolder(QObject* holder);
  bool isOpen() const { return open_; }

  // Opens the keyboard titled with the field's label; nothing while it is open already.
  Q_INVOKABLE void openKeyboard(const QString& title, int keyboardType, bool obscure) {
    _openKeyboard(title, TvKeyboardState::KeyboardType(keyboardType), obscure);
  }
  QCoro::Task<void> _openKeyboard(QString title, TvKeyboardState::KeyboardType type, bool obscure);

 Q_SIGNALS:
  void changed();
  void openChanged();
  // The keyboard gave a text and the holder has it (also when unchanged).
  void edited();
  // The keyboard has closed, however: the field takes the focus back.
  void returned();

 private:
  QPointer<ui::ScreenServices> services_;
  QPointer<TvTextHolder> holder_;
  bool open_ = false;
};

}  // namespace oskelu::tv
