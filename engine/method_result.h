#pragma once
// The outcome of a call over a named message channel: a value, an error with a
// code and message, or "not implemented" when nothing answers the channel or
// method. Replies travel as MethodReply, which may be copied, kept and answered
// later; a call whose every reply copy is dropped unanswered ends as an error,
// so a caller never waits forever on a forgetful handler.
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace oskelu::engine {

class MethodResult {
 public:
  enum class Kind { Success, Error, NotImplemented };

  MethodResult() = default;  // success without a value
  static MethodResult success(QVariant value = {});
  static MethodResult error(QString code, QString message = {}, QVariant details = {});
  static MethodResult notImplemented();

  Kind kind() const { return kind_; }
  bool isSuccess() const { return kind_ == Kind::Success; }
  bool isError() const { return kind_ == Kind::Error; }
  bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }

  const QVariant& value() const { return value_; }  // success; for an error, its details
  const QString& errorCode() const { return code_; }
  const QString& errorMessage() const { return message_; }

 private:
  Kind kind_ = Kind::Success;
  QVariant value_;
  QString code_;
  QString message_;
};

// Error code of a call whose handler dropped every reply without answering.
inline constexpr const char kNoReplyError[] = "no-reply";

struct MethodCall {
  QString method;
  QVariant arguments;
};

class MethodReply {
 public:
  using Deliver = std::function<void(MethodResult)>;
  explicit MethodReply(Deliver deliver);

  void success(QVariant value = {}) const { finish(MethodResult::success(std::move(value))); }
  void error(QString code, QString message = {}, QVariant details = {}) const {
    finish(MethodResult::error(std::move(code), std::move(message), std::move(details)));
  }
  void notImplemented() const { finish(MethodResult::notImplemented()); }
  // The first answer counts; later ones are ignored.
  void finish(MethodResult result) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A handler answers through `reply`, now or later.
using MethodHandler = std::function<void(const MethodCall& call, MethodReply reply)>;

}  // namespace oskelu::engine
