#pragma once
// What both home screens keep running while they exist: the active playlist's channels
// are loaded when it has none (again at every hourly check while that keeps failing),
// and the playlist is loaded again once it is a day old (checked every hour).
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "core/providers/epg_providers.h"
#include "core/state/clock.h"
#include "core/state/container.h"
#include "core/state/state_watcher.h"

namespace oskelu::features {

class LibraryKeeper : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kCheckIntervalMs = 3600LL * 1000;
  static constexpr qint64 kStaleAfterMs = core::kPlaylistDayOldMs;

  explicit LibraryKeeper(state::Ref ref, QObject* parent = nullptr);

  // Titles of the active playlist's channels, in state order.
  QStringList channelTitles() const { return titles_; }
  bool loading() const { return loading_; }
  // The message of the last failed load, empty when it succeeded (never holds a secret).
  QString lastError() const { return lastError_; }

  // Loads the active playlist when it has no channels, or (with includeAge) when it is a
  // day old; with retryFailed (the hourly check) also an empty one whose load failed.
  void check(bool includeAge, bool retryFailed = false);

 Q_SIGNALS:
  void changed();

 private:
  void refresh();
  void load(const QString& playlistId);
  void loadGuide(const QString& playlistId);

  state::StateWatcher watcher_;
  state::Timer hourly_;
  QStringList titles_;
  QString lastError_;
  bool loading_ = false;
  QString attempted_;  // the playlist whose empty list was already loaded once
  QString guided_;     // the playlist whose guide was loaded
  QString failed_;     // the playlist whose last load failed
};

}  // namespace oskelu::features
