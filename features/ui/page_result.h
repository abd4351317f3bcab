#pragma once
// A page that hands an answer to whoever pushed it: the opener pushes the route with a
// rendezvous in its "reply" argument and waits; the page answers and goes. A page closed
// any other way (Back, a pop from elsewhere) answers nothing.
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

namespace oskelu::ui {

class ScreenServices;

inline constexpr char kPageReplyProp[] = "reply";

// The page's answer, or an invalid QVariant when it closed without one.
QCoro::Task<QVariant> pushForResult(QPointer<ScreenServices> services, QString route, QVariantMap props = {});
// Answers the opener through `reply` (the route's "reply" argument; may be null) and
// removes the page's route.
void closePage(ScreenServices* services, QObject* reply, int routeKey, const QVariant& answer);

}  // namespace oskelu::ui
