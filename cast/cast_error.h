#pragma once
#include <QString>

#include <stdexcept>

namespace oskelu::cast {

// A failure of the cast channel or session; what() is safe to show (it never
// carries a stream address).
class CastError : public std::runtime_error {
 public:
  explicit CastError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

class CastTimeout : public CastError {
 public:
  using CastError::CastError;
};

}  // namespace oskelu::cast
