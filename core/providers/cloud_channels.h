#pragma once
// The application's side of the three cloud plug-ins: their initialisation at start-up,
// account calls and the signed-in user's document, over the engine's message channels.
// Failures arrive as CloudError carrying the service's code.
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

#include "core/services/cloud_config.h"
#include "core/state/container.h"

namespace oskelu::engine {
class Messenger;
}

namespace oskelu::core {

inline constexpr char kCloudCoreChannel[] = "oskelu/cloud_core";
inline constexpr char kCloudAuthChannel[] = "oskelu/cloud_auth";
inline constexpr char kCloudAuthStateChannel[] = "oskelu/cloud_auth/state";
inline constexpr char kCloudFirestoreChannel[] = "oskelu/cloud_firestore";
inline constexpr char kUrlLauncherChannel[] = "oskelu/url_launcher";

// The messenger the plug-ins answer on: the running application's, unless overridden.
extern const state::Provider<engine::Messenger*> cloudMessengerProvider;
// The project's client options (file and environment; see CloudConfig).
extern const state::Provider<CloudConfig> cloudConfigProvider;

// Start-up's cloud step: hands the options to the cloud core plug-in. Never fails:
// without options or plug-in the account and sync calls fail when used instead.
QCoro::Task<void> _initFirebase(QPointer<engine::Messenger> messenger, CloudConfig config);

// One call on a cloud channel; an error answer throws CloudError with its code, a
// channel nobody answers throws "no-app".
QCoro::Task<QVariant> callCloud(engine::Messenger* messenger, QString channel, QString method, QVariantMap arguments = {});

// The account's documents.
struct CloudDocuments {
  static QCoro::Task<std::optional<QVariantMap>> get(engine::Messenger* messenger, QString path);
  static QCoro::Task<void> set(engine::Messenger* messenger, QString path, QVariantMap data);
  static QCoro::Task<void> remove(engine::Messenger* messenger, QString path);
};

}  // namespace oskelu::core
