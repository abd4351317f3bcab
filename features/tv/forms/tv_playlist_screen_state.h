#pragma once
// The ten-foot playlist manager: the stored playlists (OK opens a menu to edit or remove
// one) and, on the same page, the form that adds a playlist or edits the chosen one.
// Saving checks the trimmed fields, asks before adding a playlist that is already
// stored, makes the saved playlist the active one and stays on the page.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "core/models/iptv_playlist.h"
#include "features/playlists/playlists_model.h"
#include "features/tv/forms/tv_edit_field.h"
#include "features/ui/watched_screen_state.h"

namespace oskelu::tv {

class TvPlaylistScreenState : public ui::WatchedScreenState {
  Q_OBJECT
  // The window's services, for the page's edit fields.
  Q_PROPERTY(QObject* services READ servicesObject CONSTANT)
  Q_PROPERTY(QObject* playlists READ playlistsObject CONSTANT)
  Q_PROPERTY(bool xtream READ xtream WRITE setXtream NOTIFY changed)
  Q_PROPERTY(QObject* name READ nameHolder CONSTANT)
  Q_PROPERTY(QObject* url READ urlHolder CONSTANT)
  Q_PROPERTY(QObject* username READ usernameHolder CONSTANT)
  Q_PROPERTY(QObject* password READ passwordHolder CONSTANT)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  Q_PROPERTY(QString editedName READ editedName NOTIFY changed)

 public:
  explicit TvPlaylistScreenState(ui::ScreenServices* services, QObject* parent = nullptr);

  QObject* servicesObject() const;
  QObject* playlistsObject() { return &model_; }
  features::PlaylistsModel& playlists() { return model_; }
  bool xtream() const { return type_ == core::IptvPlaylistType::xtream; }
  void setXtream(bool xtream);
  TvTextHolder* nameHolder() { return &name_; }
  TvTextHolder* urlHolder() { return &url_; }
  TvTextHolder* usernameHolder() { return &username_; }
  TvTextHolder* passwordHolder() { return &password_; }
  bool saving() const { return saving_; }
  QString error() const { return error_; }
  bool editing() const { return bool(edited_); }
  QString editedName() const { return edited_ ? edited_->name : QString(); }

  // Waits for the load of a newly added playlist (the home loads the active one): false
  // when it failed. Without one, an added playlist counts as loaded.
  using LoadWatch = std::function<QCoro::Task<bool>(QString playlistId)>;
  void setLoadWatch(LoadWatch watch) { loadWatch_ = std::move(watch); }

  Q_INVOKABLE void save() { _save(); }
  Q_INVOKABLE void showRowMenu(const QString& playlistId) { _showRowMenu(playlistId); }

  QCoro::Task<void> _save();
  QCoro::Task<void> _showRowMenu(QString playlistId);
  void _startEditing(const std::shared_ptr<core::IptvPlaylist>& playlist);
  QCoro::Task<void> _confirmDelete(std::shared_ptr<core::IptvPlaylist> playlist);

 Q_SIGNALS:
  // The name field takes the focus (after editing starts).
  void focusName();
  // After a removal the focus goes to that row (the one that took the removed row's
  // place, or the last), or to the name field (-1) when no row is left.
  void focusRow(int row);

 private:
  void refresh() override;
  std::shared_ptr<core::IptvPlaylist> playlistById(const QString& id) const;

  features::PlaylistsModel model_;
  core::IptvPlaylistType type_ = core::IptvPlaylistType::m3u;
  TvTextHolder name_, url_, username_, password_;
  bool saving_ = false;
  QString error_;
  std::shared_ptr<core::IptvPlaylist> edited_;
  LoadWatch loadWatch_;
  // The row that lost its playlist, until the list shows the removal.
  std::optional<int> removedRow_;
};

}  // namespace oskelu::tv
