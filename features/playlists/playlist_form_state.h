#pragma once
// The playlist form: adds a playlist or edits one. Fields are checked only on save; a
// new playlist with the identity of a stored one asks first; a saved playlist becomes
// the active one.
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>

#include "core/models/iptv_playlist.h"
#include "core/state/container.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

// "type|url|user": two playlists with the same identity are the same source.
QString playlistIdentity(const QString& typeName, const QString& url, const std::optional<QString>& username);
// An address the loader can fetch (http or https with a host), so a typo is caught in the
// form rather than as a load error.
bool isFetchableUrl(const QString& url);

class PlaylistFormState : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool editing READ editing CONSTANT)
  Q_PROPERTY(bool xtream READ xtream WRITE setXtream NOTIFY changed)
  Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
  Q_PROPERTY(QString url MEMBER url_ NOTIFY changed)
  Q_PROPERTY(QString username MEMBER username_ NOTIFY changed)
  Q_PROPERTY(QString password MEMBER password_ NOTIFY changed)
  Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
  Q_PROPERTY(QString urlError READ urlError NOTIFY changed)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)

 public:
  // `editId`: the playlist to edit, or empty to add one.
  PlaylistFormState(ui::ScreenServices* services, QString editId = {}, QObject* parent = nullptr);

  bool editing() const { return bool(edited_); }
  bool xtream() const { return type_ == core::IptvPlaylistType::xtream; }
  void setXtream(bool x);
  QString nameError() const { return errors_[0]; }
  QString urlError() const { return errors_[1]; }
  QString usernameError() const { return errors_[2]; }
  QString passwordError() const { return errors_[3]; }
  bool saving() const { return saving_; }

  // Validates, asks about a duplicate, stores, makes active and closes the page.
  Q_INVOKABLE void save() { _save(); }
  QCoro::Task<void> _save();

 Q_SIGNALS:
  void changed();
  // The page is done and should close.
  void closed();

 private:
  bool validate();

  QPointer<ui::ScreenServices> services_;
  std::shared_ptr<core::IptvPlaylist> edited_;
  core::IptvPlaylistType type_ = core::IptvPlaylistType::m3u;
  QString name_, url_, username_, password_;
  QString errors_[4];
  bool saving_ = false;
};

}  // namespace oskelu::features
