#pragma once
// The value of an asynchronous provider: loading, a value, an error, or a value or
// error kept from the previous run while a new run is loading.
#include <exception>
#include <memory>
#include <stdexcept>

namespace oskelu::state {

// Result type of an asynchronous provider that has no value of its own.
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class T>
class AsyncValue {
 public:
  // Loading, with nothing from an earlier run.
  AsyncValue() = default;

  static AsyncValue data(T value) {
    AsyncValue v;
    v.value_ = std::make_shared<const T>(std::move(value));
    v.loading_ = false;
    return v;
  }
  static AsyncValue failure(std::exception_ptr error) {
    AsyncValue v;
    v.error_ = std::move(error);
    v.loading_ = false;
    return v;
  }

  bool isLoading() const { return loading_; }
  bool hasValue() const { return value_ != nullptr; }
  bool hasError() const { return error_ != nullptr; }
  std::exception_ptr error() const { return error_; }
  const T* valueOrNull() const { return value_.get(); }

  // The value; rethrows the error when there is no value; throws while nothing has arrived yet.
  const T& value() const {
    if (value_) return *value_;
    if (error_) std::rethrow_exception(error_);
    throw std::logic_error("asynchronous value not ready");
  }

  // Copies used by the container: a rerun keeps what the last run gave.
  AsyncValue asLoading() const {
    AsyncValue v = *this;
    v.loading_ = true;
    return v;
  }
  AsyncValue withError(std::exception_ptr error) const {
    AsyncValue v = *this;
    v.error_ = std::move(error);
    v.loading_ = false;
    return v;
  }
  AsyncValue settled() const {
    AsyncValue v = *this;
    v.loading_ = false;
    return v;
  }

 private:
  std::shared_ptr<const T> value_;  // shared so that copies (previous values) cost nothing
  std::exception_ptr error_;
  bool loading_ = true;
};

}  // namespace oskelu::state
