#pragma once
// The window's snack bars, one at a time in the order asked. It belongs to the window,
// not to a page, so a page may close and then report how it went.
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

#include "core/state/clock.h"

namespace oskelu::ui {

class SnackBarQueue : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
  Q_PROPERTY(QString text READ text NOTIFY currentChanged)
  Q_PROPERTY(int kind READ kind NOTIFY currentChanged)
  Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)

 public:
  enum Kind { Neutral = 0, Success = 1, Failure = 2 };
  Q_ENUM(Kind)
  static constexpr qint64 kDefaultMs = 4000;

  explicit SnackBarQueue(std::shared_ptr<state::Clock> clock, QObject* parent = nullptr);

  bool showing() const { return current_ != nullptr; }
  QString text() const { return current_ ? current_->text : QString(); }
  int kind() const { return current_ ? current_->kind : Neutral; }
  QString actionLabel() const { return current_ ? current_->actionLabel : QString(); }

  void show(const QString& text, Kind kind = Neutral, qint64 durationMs = kDefaultMs,
            const QString& actionLabel = {}, std::function<void()> action = {});
  Q_INVOKABLE void showText(const QString& text, int kind = Neutral, int durationMs = int(kDefaultMs)) {
    show(text, Kind(kind), durationMs);
  }
  // Closes the bar shown now; the next one follows.
  Q_INVOKABLE void dismiss();
  // Runs the shown bar's action, then closes it.
  Q_INVOKABLE void triggerAction();

 Q_SIGNALS:
  void currentChanged();

 private:
  struct Entry {
    QString text;
    int kind;
    qint64 durationMs;
    QString actionLabel;
    std::function<void()> action;
  };
  void next();

  std::shared_ptr<state::Clock> clock_;
  std::deque<std::unique_ptr<Entry>> waiting_;
  std::unique_ptr<Entry> current_;
  state::Timer timer_;
};

}  // namespace oskelu::ui
