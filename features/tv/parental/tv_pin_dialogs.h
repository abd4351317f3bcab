#pragma once
// The three parental dialogs of the ten-foot interface, driven by the remote's arrows:
// the PIN check and the PIN set-up on a 4-by-3 keypad, and the question whether adult
// content is to be protected at all. They store nothing: each answers the window's
// dialog host (finished) and the page that asked acts on the answer.
//
// Keys: only key-down acts; every event is taken while a dialog is open (the remote's
// digit keys too: digits are typed on the keypad), so nothing reaches the page beneath.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

// The keypad and what the two PIN dialogs share: the digits typed so far and the key
// with the focus ("1".."9", "⌫", "0", "✕"; row = index / 3, column = index % 3).
class TvPinPadState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList keys READ keys CONSTANT)
  Q_PROPERTY(int focusedKey READ focusedKey NOTIFY changed)
  // The view shows one dot per digit; the digits themselves stay here.
  Q_PROPERTY(int enteredCount READ enteredCount NOTIFY changed)

 public:
  static constexpr int kDigits = 4;
  static constexpr int kStartKey = 10;  // "0"
  static constexpr int kBackspaceKey = 9;
  static constexpr int kCancelKey = 11;
  static const QStringList& keyLabels();

  using QObject::QObject;

  QStringList keys() const { return keyLabels(); }
  int focusedKey() const { return focused_; }
  int enteredCount() const { return int(entered_.size()); }
  bool isFinished() const { return finished_; }

  Q_INVOKABLE bool key(int kind, int key, const QString& text = {});
  // A tap on a key, or OK on the focused one; the focus does not move.
  Q_INVOKABLE void press(int index);

 Q_SIGNALS:
  void changed();
  // Once, with the dialog's answer.
  void finished(const QVariant& answer);

 protected:
  virtual void pressDigit(QChar digit) = 0;
  virtual void pressBackspace() = 0;
  virtual void pressCancel() = 0;
  virtual QVariant cancelValue() const = 0;
  void finish(const QVariant& answer);

  QString entered_;

 private:
  int focused_ = kStartKey;
  bool finished_ = false;
};

// The PIN check: true once the four digits typed are the PIN, false on "✕" or Back. A
// wrong PIN empties the dots and says so until the next key on the pad; no attempt limit.
class TvPinDialogState : public TvPinPadState {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(bool wrongPin READ wrongPin NOTIFY changed)

 public:
  using TvPinPadState::TvPinPadState;

  // The window's services check the PIN they asked for (none is accepted while the
  // stored PIN is unknown), so the PIN never reaches the view.
  QObject* services() const;
  void setServices(QObject* services);
  // For tests: what decides a typed PIN.
  void setChecker(std::function<bool(const QString&)> check) { check_ = std::move(check); }
  bool wrongPin() const { return wrong_; }

 Q_SIGNALS:
  void servicesChanged();

 protected:
  void pressDigit(QChar digit) override;
  void pressBackspace() override;
  void pressCancel() override;
  QVariant cancelValue() const override { return false; }

 private:
  QPointer<ui::ScreenServices> services_;
  std::function<bool(const QString&)> check_;
  bool wrong_ = false;
};

// The PIN set-up: the PIN typed twice; answers it, or nothing when cancelled. Two
// different entries start both again; "✕" on the confirmation goes back a step.
class TvPinSetupDialogState : public TvPinPadState {
  Q_OBJECT
  Q_PROPERTY(int step READ step NOTIFY changed)
  Q_PROPERTY(bool mismatch READ mismatch NOTIFY changed)

 public:
  using TvPinPadState::TvPinPadState;

  int step() const { return step_; }
  bool mismatch() const { return mismatch_; }

 protected:
  void pressDigit(QChar digit) override;
  void pressBackspace() override;
  void pressCancel() override;
  QVariant cancelValue() const override { return {}; }

 private:
  int step_ = 0;
  QString first_;
  bool mismatch_ = false;
};

// Whether to protect an adult playlist: true for "Yes, set up", false for "No, leave
// open" and for Back. Left and Right both move between the two.
class TvParentalChoiceState : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool yesFocused READ yesFocused NOTIFY changed)

 public:
  using QObject::QObject;
  bool yesFocused() const { return yes_; }

  Q_INVOKABLE bool key(int kind, int key, const QString& text = {});
  Q_INVOKABLE void choose(bool yes);

 Q_SIGNALS:
  void changed();
  void finished(const QVariant& answer);

 private:
  bool yes_ = true;
  bool finished_ = false;
};

void registerParentalTypes();

}  // namespace oskelu::tv
