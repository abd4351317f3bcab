#pragma once
// The application's side of the three cloud plug-ins: their initialisation at start-up,
// account calls and the signed-in user's document, over the engine's message channels.
// Failures arrive as CloudError carrying the service's code.
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "core/services/cloud_config.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/one_shot.h"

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

// How long one document call may take as a whole; a call still running then ends with
// "deadline-exceeded". A setting, so that tests can shorten it.
extern const state::Provider<std::chrono::milliseconds> cloudCallDeadlineProvider;

// One call on the document channel, bounded by the deadline on the container's clock.
// It ends once: with the answer, with "deadline-exceeded" when the deadline passes first,
// or with what end() is given; whatever comes later is dropped.
class CloudCall : public std::enable_shared_from_this<CloudCall> {
 public:
  // "get", "set" or "delete" of the document at `path`.
  static std::shared_ptr<CloudCall> start(state::Ref ref, QString method, QString path,
                                          std::optional<QVariantMap> data = std::nullopt);
  // The answer; rethrows the failure the call ended with.
  QCoro::Task<QVariant> result();
  // Ends the call now unless it has ended.
  void end(std::exception_ptr error) { settle({}, std::move(error)); }

 private:
  void settle(QVariant value, std::exception_ptr error);
  state::OneShot ended_;
  QVariant value_;
  bool settled_ = false;
  state::Timer deadline_;
};

// The account's documents, each call bounded as above.
struct CloudDocuments {
  static QCoro::Task<std::optional<QVariantMap>> get(state::Ref ref, QString path);
  static QCoro::Task<void> set(state::Ref ref, QString path, QVariantMap data);
  static QCoro::Task<void> remove(state::Ref ref, QString path);
  // A document's fields from a get's answer; none when it does not exist.
  static std::optional<QVariantMap> fields(const QVariant& answer);
};

}  // namespace oskelu::core
