/*
 * Runs the on-screen keyboard, from its key grid to the awaited result. Remote keys enter through
 * key(), which moves the highlight, activates the highlighted key or takes typed characters; every
 * way of closing passes through finish, which emits closed once. showTvKeyboard pushes the page
 * and suspends on a shared Outcome until that signal, or the keyboard's destruction, settles it.
 * It then removes the page and returns the text, or nothing after a cancel.
 */
#include "features/tv/forms/tv_keyboard.h"

#include <QTimer>

#include <coroutine>
#include <memory>

#include "features/tv/keys/focus_traversal.h"
#include "features/tv/keys/tv_keys.h"
#include "features/ui/screen_services.h"

namespace oskelu::tv {

TvKeyboardState::Layout TvKeyboardState::layout(bool numeric) {
  static const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm", "./:-_@?=&%"};
  Layout rows;
  for (const char* r : kRows) {
    std::vector<Tok> row;
    for (const char* c = r; *c; ++c) row.push_back(Tok::character(QString(QChar::fromLatin1(*c))));
    rows.push_back(std::move(row));
    // A numeric keyboard keeps just the digits and the bottom row, two rows instead of six.
    if (numeric) break;
  }
  // Done has to stay the last key of the last row, because key() finds it by that position.
  rows.push_back({Tok{Kind::shift, {}, true, 1, false}, Tok{Kind::space, {}, false, 3, false},
                  Tok{Kind::back, {}, true, 1, false}, Tok{Kind::done, {}, true, 1, true}});
  return rows;
}

TvKeyboardState::TvKeyboardState(QString initial, QString title, bool numeric, bool obscure, QObject* parent)
    : QObject(parent),
      text_(std::move(initial)),
      title_(std::move(title)),
      numeric_(numeric),
      obscure_(obscure),
      layout_(layout(numeric)) {}

QVariantList TvKeyboardState::rows() const {
  // Indexed by the numeric value of Kind, so the names must stand in the order of that enum.
  static const char* const kKinds[] = {"char", "shift", "space", "back", "done"};
  QVariantList out;
  for (const auto& row : layout_) {
    QVariantList keys;
    for (const Tok& t : row)
      keys << QVariantMap{{"kind", QString::fromLatin1(kKinds[int(t.kind)])},
                          {"text", t.text},
                          {"wide", t.wide},
                          {"weight", t.weight},
                          {"accent", t.accent}};
    out << QVariant(keys);
  }
  return out;
}

QString TvKeyboardState::shownText() const {
  if (text_.isEmpty()) return QStringLiteral(" ");
  // Counted in code points, not UTF-16 units: an emoji shows one bullet, just as backspace()
  // removes it in one step.
  if (obscure_) return QString(text_.toUcs4().size(), QChar(0x2022));
  return text_;
}

bool TvKeyboardState::key(int kind, int qtKey, const QString& text) {
  // The page stays up until the next turn of the event loop after closing, so keys that still
  // arrive are swallowed instead of editing the text.
  if (finished_) return true;
  const TvKey k = classify(qtKey, kind != int(KeyKind::up), kind == int(KeyKind::repeat));
  if (k.kind == KeyKind::up || k.kind == KeyKind::dropped) return false;
  if (k.is(KeyRole::ok)) {
    activate(row_, column_);
    return true;
  }
  if (const auto d = directionOf(qtKey)) {
    move(*d);
    return true;
  }
  if (k.is(KeyRole::back)) {
    if (!k.isDown()) return false;
    cancel();
    return true;
  }
  if (qtKey == Qt::Key_Backspace) {
    backspace();
    return true;
  }
  // A physical keyboard: its characters go in as typed, and Done takes the focus so
  // that Enter confirms.
  bool printable = !text.isEmpty();
  // One unprintable character, such as the carriage return of Enter, rejects the whole text.
  for (QChar c : text) printable = printable && c.isPrint();
  if (!printable) return false;
  // The text already has its case from the physical keyboard, so shift and caps are not applied. A
  // pending shift is used up all the same, while caps stays on.
  append(text);
  shift_ = false;
  row_ = int(layout_.size()) - 1;
  column_ = int(layout_.back().size()) - 1;
  Q_EMIT changed();
  return true;
}

void TvKeyboardState::move(Direction d) {
  const int rows = int(layout_.size());
  // Rows differ in length, so the column is cut to the new row's last key: from p at column 9,
  // Down goes to l at 8 and then to m at 6. The earlier column is not remembered on the way back.
  auto last = [&](int r) { return int(layout_[size_t(r)].size()) - 1; };
  switch (d) {
    case Direction::left: column_ = column_ == 0 ? last(row_) : column_ - 1; break;
    case Direction::right: column_ = column_ >= last(row_) ? 0 : column_ + 1; break;
    case Direction::up:
      // Adding rows - 1 steps back without going negative: from row 0 of 6 it gives 5, the bottom
      // row.
      row_ = (row_ + rows - 1) % rows;
      column_ = std::min(column_, last(row_));
      break;
    case Direction::down:
      row_ = (row_ + 1) % rows;
      column_ = std::min(column_, last(row_));
      break;
  }
  Q_EMIT changed();
}

void TvKeyboardState::activate(int row, int column) {
  if (finished_ || row < 0 || row >= int(layout_.size()) || column < 0 ||
      column >= int(layout_[size_t(row)].size()))
    return;
  const Tok& t = layout_[size_t(row)][size_t(column)];
  switch (t.kind) {
    case Kind::character:
      append(shift_ || caps_ ? t.text.toUpper() : t.text);
      shift_ = false;
      break;
    case Kind::space:
      append(QStringLiteral(" "));
      shift_ = false;
      break;
    // Returns early because backspace() sends changed itself, and only when a character went. A
    // pending shift survives it.
    case Kind::back: backspace(); return;
    case Kind::shift:
      // Repeated presses go from off to shift for one character, then to caps, then back to off.
      if (caps_) {
        caps_ = false;
      } else if (shift_) {
        shift_ = false;
        caps_ = true;
      } else {
        shift_ = true;
      }
      break;
    case Kind::done: done(); return;
  }
  Q_EMIT changed();
}

void TvKeyboardState::append(const QString& s) { text_ += s; }

// One character goes, never half of one: an emoji is two UTF-16 units, and leaving one
// of them would store a broken character.
void TvKeyboardState::backspace() {
  if (text_.isEmpty()) return;
  qsizetype n = 1;
  if (text_.size() >= 2 && text_.back().isLowSurrogate() && text_.at(text_.size() - 2).isHighSurrogate()) n = 2;
  text_.chop(n);
  Q_EMIT changed();
}

void TvKeyboardState::done() { finish(true); }
void TvKeyboardState::cancel() { finish(false); }

void TvKeyboardState::finish(bool accepted) {
  // Done, Back and a removed page can all end up here; the first one decides and the others do
  // nothing.
  if (finished_) return;
  finished_ = true;
  Q_EMIT closed(accepted, text_);
}

namespace {

// What the page gave back, and the step waiting for it.
struct Outcome {
  bool settled = false;
  std::optional<QString> text;
  std::coroutine_handle<> waiting;

  void settle(std::optional<QString> t) {
    if (settled) return;
    // The result is in place before the resume, because the coroutine runs on inside this call and
    // reads it. Exchanging the handle for an empty one first means it cannot be resumed twice.
    settled = true;
    text = std::move(t);
    if (waiting) std::exchange(waiting, {}).resume();
  }
};

struct OutcomeAwaiter {
  std::shared_ptr<Outcome> outcome;
  // If the result came before the wait began, the coroutine does not suspend, as nothing would
  // resume it later.
  bool await_ready() const { return outcome->settled; }
  void await_suspend(std::coroutine_handle<> h) { outcome->waiting = h; }
  void await_resume() const {}
};

}  // namespace

QCoro::Task<std::optional<QString>> showTvKeyboard(QPointer<ui::ScreenServices> services, QString initial,
                                                   QString title, TvKeyboardOptions options) {
  if (!services) co_return std::nullopt;
  auto* keyboard = new TvKeyboardState(std::move(initial), std::move(title),
                                       TvKeyboardState::isNumeric(options.type), options.obscure, services);
  // Shared between the coroutine, the signal handlers and the timer, so it lives as long as the
  // last of them needs it.
  auto outcome = std::make_shared<Outcome>();
  // The page is closed on the next turn: the key that closed it is still being delivered
  // to it.
  QObject::connect(keyboard, &TvKeyboardState::closed, keyboard, [outcome](bool accepted, const QString& text) {
    std::optional<QString> t = accepted ? std::optional<QString>(text) : std::nullopt;
    QTimer::singleShot(0, [outcome, t] { outcome->settle(t); });
  });
  // Ends the wait when the keyboard is destroyed before it has answered. After a normal close the
  // outcome is already settled and this changes nothing.
  QObject::connect(keyboard, &QObject::destroyed, [outcome] { outcome->settle(std::nullopt); });
  ui::Navigator& navigator = services->navigator();
  const int route = navigator.push(QString::fromLatin1(kTvKeyboardRoute),
                                   {{QStringLiteral("keyboard"), QVariant::fromValue<QObject*>(keyboard)}},
                                   /*opaque=*/false);
  // Taken away by someone else: as Back.
  QObject::connect(&navigator, &ui::Navigator::popped, keyboard, [keyboard, route](int key, const QString&) {
    // Other routes are popped through the same navigator, so the key is compared. Once the
    // keyboard has finished, cancel() has no effect and an accepted text stays accepted.
    if (key == route) keyboard->cancel();
  });
  OutcomeAwaiter waiting{outcome};  // named: GCC 12 may destroy a temporary awaiter twice
  co_await waiting;
  QPointer<TvKeyboardState> alive(keyboard);
  if (services) services->navigator().remove(route);
  if (alive) alive->deleteLater();
  co_return outcome->text;
}

}  // namespace oskelu::tv

#include "moc_tv_keyboard.cpp"
