#pragma once
// A value set into a message parameter that takes any value: texts go in
// unchanged, numbers as plain ASCII digits whatever the language.
#include <concepts>

#include <QString>
#include <QStringView>

class QVariant;

namespace oskelu::l10n {

class L10nArg {
 public:
  L10nArg(const QString& text) : text_(text) {}
  L10nArg(QStringView text) : text_(text.toString()) {}
  L10nArg(const char16_t* text) : text_(QString::fromUtf16(text)) {}
  L10nArg(const char* utf8) : text_(QString::fromUtf8(utf8)) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
  L10nArg(T value)
      : text_(std::is_signed_v<T> ? QString::number(static_cast<qint64>(value))
                                  : QString::number(static_cast<quint64>(value))),
        integer_(static_cast<qint64>(value)),
        isInteger_(true) {}
  L10nArg(double value);
  // QML hands values over as variants; their text form is used.
  explicit L10nArg(const QVariant& value);

  const QString& text() const { return text_; }
  // The integer this was made from, else the text read as a decimal integer.
  qint64 integer() const { return isInteger_ ? integer_ : text_.toLongLong(); }

 private:
  QString text_;
  qint64 integer_ = 0;
  bool isInteger_ = false;
};

}  // namespace oskelu::l10n
