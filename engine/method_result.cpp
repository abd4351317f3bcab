/*
 * Builds the three kinds of call outcome and hands at most one of them to a reply's deliver
 * function. Copies of a reply share one State, so an answer through one copy closes the others
 * too, and the State's destructor answers for a call nobody answered.
 */
#include "engine/method_result.h"

namespace oskelu::engine {

MethodResult MethodResult::success(QVariant value) {
  MethodResult r;
  r.value_ = std::move(value);
  return r;
}

MethodResult MethodResult::error(QString code, QString message, QVariant details) {
  MethodResult r;
  r.kind_ = Kind::Error;
  r.code_ = std::move(code);
  r.message_ = std::move(message);
  r.value_ = std::move(details);
  return r;
}

MethodResult MethodResult::notImplemented() {
  MethodResult r;
  r.kind_ = Kind::NotImplemented;
  return r;
}

struct MethodReply::State {
  Deliver deliver;
  bool done = false;
  ~State() {
    if (!done && deliver)
      deliver(MethodResult::error(QString::fromLatin1(kNoReplyError),
                                  QStringLiteral("The handler dropped the call without answering.")));
  }
};

MethodReply::MethodReply(Deliver deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void MethodReply::finish(MethodResult result) const {
  if (state_->done) return;
  // Set before delivering, so an answer given from inside the deliver function is ignored instead
  // of delivered again.
  state_->done = true;
  if (state_->deliver) state_->deliver(std::move(result));
}

bool MethodReply::answered() const { return state_->done; }

}  // namespace oskelu::engine
