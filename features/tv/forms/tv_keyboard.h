#pragma once
// The on-screen keyboard: a page pushed over the current one (not opaque, so the page
// beneath stays visible) on which text is typed by walking the keys with the arrows and
// pressing OK. Done gives the text, Back gives none. A physical keyboard types too.
//
//   std::optional<QString> url = co_await showTvKeyboard(services, current, title, {TvKeyboardState::Url});
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

enum class Direction;

class TvKeyboardState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool obscure READ obscure CONSTANT)
  Q_PROPERTY(bool numeric READ numeric CONSTANT)
  // Rows of keys: {kind: "char"|"shift"|"space"|"back"|"done", text, wide, weight, accent}.
  Q_PROPERTY(QVariantList rows READ rows CONSTANT)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  // What the input line shows: bullets for an obscured text, a blank for an empty one.
  Q_PROPERTY(QString shownText READ shownText NOTIFY changed)
  Q_PROPERTY(bool shift READ shift NOTIFY changed)
  Q_PROPERTY(bool capsLock READ capsLock NOTIFY changed)
  Q_PROPERTY(int focusRow READ focusRow NOTIFY changed)
  Q_PROPERTY(int focusColumn READ focusColumn NOTIFY changed)

 public:
  enum KeyboardType { Text, Number, Phone, Url, Email };
  Q_ENUM(KeyboardType)
  enum class Kind { character, shift, space, back, done };
  struct Tok {
    Kind kind = Kind::character;
    QString text;
    bool wide = false;
    int weight = 1;
    bool accent = false;
    static Tok character(QString t) { return Tok{Kind::character, std::move(t)}; }
  };
  using Layout = std::vector<std::vector<Tok>>;

  static Layout layout(bool numeric);
  static bool isNumeric(KeyboardType type) { return type == Number || type == Phone; }

  TvKeyboardState(QString initial, QString title, bool numeric, bool obscure, QObject* parent = nullptr);

  QString title() const { return title_; }
  bool obscure() const { return obscure_; }
  bool numeric() const { return numeric_; }
  QVariantList rows() const;
  QString text() const { return text_; }
  QString shownText() const;
  bool shift() const { return shift_; }
  bool capsLock() const { return caps_; }
  int focusRow() const { return row_; }
  int focusColumn() const { return column_; }
  const Layout& keys() const { return layout_; }
  bool isFinished() const { return finished_; }

  // Keys of the page: OK and the arrows on key-down and key-repeat, Back on key-down;
  // typed characters and Backspace of a physical keyboard. True when taken.
  Q_INVOKABLE bool key(int kind, int key, const QString& text = {});
  // A tap on a key: focus stays where it is.
  Q_INVOKABLE void activate(int row, int column);
  void move(Direction d);
  void done();
  // Back navigation: closes with no text.
  Q_INVOKABLE void cancel();

 Q_SIGNALS:
  void changed();
  // Once: the text on Done (accepted), or nothing on Back.
  void closed(bool accepted, const QString& text);

 private:
  void append(const QString& s);
  void backspace();
  void finish(bool accepted);

  QString text_, title_;
  bool numeric_, obscure_;
  bool shift_ = false, caps_ = false;
  Layout layout_;
  int row_ = 0, column_ = 0;
  bool finished_ = false;
};

// The route name of the keyboard page.
inline constexpr char kTvKeyboardRoute[] = "tvKeyboard";

struct TvKeyboardOptions {
  TvKeyboardState::KeyboardType type = TvKeyboardState::Text;
  bool obscure = false;
};

// Pushes the keyboard page on the window's navigator and waits until it closes: the text
// on Done, none on Back (or when the page was taken away).
QCoro::Task<std::optional<QString>> showTvKeyboard(QPointer<ui::ScreenServices> services, QString initial,
                                                   QString title, TvKeyboardOptions options = {});

}  // namespace oskelu::tv
