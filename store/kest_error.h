#pragma once
// Errors of the box store. KestError is the store's own condition; the others
// classify bad arguments and malformed data. File-system failures are passed on
// as std::filesystem::filesystem_error.
#include <QString>
#include <stdexcept>
#include <string>

namespace oskelu::store {

class KestError : public std::runtime_error {
 public:
  explicit KestError(const QString& message)
      : std::runtime_error(("KestError: " + message).toStdString()), message_(message) {}
  // The bare message; what() is the text form "KestError: <message>".
  const QString& message() const { return message_; }
  QString toString() const { return "KestError: " + message_; }

 private:
  QString message_;
};

class RangeError : public std::out_of_range {
 public:
  explicit RangeError(const QString& m) : std::out_of_range(m.toStdString()) {}
};

class ArgumentError : public std::invalid_argument {
 public:
  explicit ArgumentError(const QString& m) : std::invalid_argument(m.toStdString()) {}
};

class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const QString& m) : std::runtime_error(m.toStdString()) {}
};

class TypeError : public std::runtime_error {
 public:
  explicit TypeError(const QString& m) : std::runtime_error(m.toStdString()) {}
};

}  // namespace oskelu::store
