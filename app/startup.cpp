#include "app/startup.h"

#include "app/is_tv.h"
#include "engine/app_entry.h"
#include "engine/messenger.h"

namespace oskelu::app {

QCoro::Task<bool> queryIsTV(engine::Messenger& messenger) {
  const engine::MethodResult r =
      co_await messenger.invokeMethod(QString::fromLatin1(kPipChannel), QStringLiteral("isTV"));
  co_return r.isSuccess() && r.value().typeId() == QMetaType::Bool && r.value().toBool();
}

QCoro::Task<> startUp(engine::AppContext& context) {
  isTV = co_await queryIsTV(*context.messenger);
}

}  // namespace oskelu::app
