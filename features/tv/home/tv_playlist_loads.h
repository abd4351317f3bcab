#pragma once
// The loads of the active playlist that the ten-foot home starts: whether one runs, how
// each ended (the playlist manager calls a list added only once it loaded), and whether
// the active playlist is empty because its last load failed, so that the home offers the
// retry for as long as that holds, not only while a snack bar shows. It also notices the
// active playlist getting its first channels by another path (the settings' refresh):
// the parental question follows the first full load, whichever path made it.
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <map>
#include <optional>

#include "core/state/container.h"
#include "core/state/one_shot.h"

namespace oskelu::features {

class TvPlaylistLoads : public QObject {
  Q_OBJECT

 public:
  explicit TvPlaylistLoads(state::Ref ref, QObject* parent = nullptr);
  ~TvPlaylistLoads() override;

  bool running() const { return !running_.isEmpty(); }
  // The active playlist has no channels and its last load here failed (also while it is
  // tried again).
  bool failed();

  // A load of that playlist starts here; whoever waits for it (ended()) waits for the
  // completion given back, which the loading side finishes (finish()), also after the page
  // went. end() says how it ended while the page is there.
  state::OneShot begin(const QString& playlistId);
  void end(const QString& playlistId, bool loaded);
  static void finish(const state::OneShot& load, bool loaded);
  // How the latest load of that playlist ends (waiting while it runs): false when it
  // failed; true when none was started.
  QCoro::Task<bool> ended(QString playlistId);

 Q_SIGNALS:
  void changed();
  // The active playlist got its first channels while no load of the home ran for it.
  void firstChannels();

 private:
  void onActiveChannels(bool has);

  state::Ref ref_;
  state::Subscription listener_;
  std::map<QString, state::OneShot> loads_;
  QSet<QString> running_;
  QString failed_;
  // The active playlist at the last change of its channels, and whether it had any.
  std::optional<QString> seenFor_;
  bool seenHad_ = false;
};

}  // namespace oskelu::features
