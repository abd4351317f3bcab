/*
 * Owns the one model that QML shows and runs the delete coroutine. refresh() copies the provider's
 * list into that model, and both canAdd() and the deletion's row lookup read it.
 */
#pragma once
// The playlist manager: the stored playlists, add while fewer than five, delete after
// asking.
#include <QObject>

#include <QCoroTask>

#include "features/ui/watched_screen_state.h"
#include "features/playlists/playlists_model.h"

namespace oskelu::features {

class PlaylistManagerState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(QObject* playlists READ playlistsObject CONSTANT)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)

 public:
  explicit PlaylistManagerState(ui::ScreenServices* services, QObject* parent = nullptr);

  QObject* playlistsObject() { return &model_; }
  PlaylistsModel& playlists() { return model_; }
  bool canAdd() const;

  Q_INVOKABLE void confirmDelete(const QString& playlistId) { _confirmDelete(playlistId); }
  // Takes the id by value: the coroutine needs it after the dialog, when a caller's string may be
  // gone.
  QCoro::Task<void> _confirmDelete(QString playlistId);

 private:
  void refresh() override;

  PlaylistsModel model_;
};

}  // namespace oskelu::features
