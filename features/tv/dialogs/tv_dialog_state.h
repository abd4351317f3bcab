#pragma once
// What the ten-foot pickers share: they answer once (finished), and after that every key
// is still taken but does nothing, so a key that arrives while the dialog fades out
// reaches nothing beneath it.
#include <QObject>
#include <QVariant>

namespace oskelu::tv {

class TvDialogState : public QObject {
  Q_OBJECT
  Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY changed)

 public:
  using QObject::QObject;

  int focusedIndex() const { return focused_; }
  bool isFinished() const { return finished_; }
  // Every key event is taken while the dialog is open.
  Q_INVOKABLE bool key(int kind, int key, const QString& text = {});

 Q_SIGNALS:
  void changed();
  // Once, with the dialog's answer (an invalid QVariant for "nothing").
  void finished(const QVariant& answer);

 protected:
  // One key-down or key-repeat of a dialog still open.
  virtual void onKey(int kind, int qtKey) = 0;
  void finish(const QVariant& answer = {});
  void setFocused(int index);
  // The keys of a plain list of `count` rows: Up and Down move without wrapping (held
  // ones too), OK answers the focused row (chooseFocused), Back answers nothing. True
  // when the key was one of these.
  bool listKey(int kind, int qtKey, int count);
  virtual void chooseFocused() {}

  int focused_ = 0;

 private:
  bool finished_ = false;
};

}  // namespace oskelu::tv
