/*
 * Makes a pushed page awaitable: pushForResult() puts a DialogRequests in the page's properties
 * and suspends on it until closePage() answers through that object or a pop of the route dismisses
 * it.
 */
#include "features/ui/page_result.h"

#include "features/ui/screen_services.h"

namespace oskelu::ui {

QCoro::Task<QVariant> pushForResult(QPointer<ScreenServices> services, QString route, QVariantMap props) {
  if (!services) co_return QVariant();
  auto* reply = new DialogRequests(services);
  props.insert(QString::fromLatin1(kPageReplyProp), QVariant::fromValue<QObject*>(reply));
  Navigator& navigator = services->navigator();
  const int key = navigator.push(route, props);
  // The handler dismisses only for its own route's key, and deleting reply, its context object,
  // disconnects it.
  QObject::connect(&navigator, &Navigator::popped, reply, [reply, key](int popped, const QString&) {
    if (popped == key) reply->dismissAll();
  });
  const QVariant result = co_await reply->open(route);
  reply->deleteLater();
  co_return result;
}

void closePage(ScreenServices* services, QObject* reply, int routeKey, const QVariant& answer) {
  // The answer may resume the opener at once: the caller's page is not used after it.
  QPointer<ScreenServices> guard(services);
  // A null reply fails the cast, so the route is then just removed.
  if (auto* requests = qobject_cast<DialogRequests*>(reply)) requests->answer(requests->lastId(), answer);
  if (guard) guard->navigator().remove(routeKey);
}

}  // namespace oskelu::ui
