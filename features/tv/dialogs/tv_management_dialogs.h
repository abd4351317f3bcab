#pragma once
// The ten-foot list dialogs: the channel sort order (and, for "custom", the order of the
// favourites), the active playlist's groups (hide and reorder) and the playlist switch.
// Group and favourite changes are saved at the moment they are made; the sort and the
// switch answer their choice to the opener.
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include <memory>

#include "features/groups/group_pages_state.h"
#include "features/tv/dialogs/tv_dialog_state.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

// The five orders, the current one focused and checked; answers the chosen order's
// index, or nothing on Back. Arrows move on key-down and key-repeat, without wrapping.
class TvSortDialogState : public TvDialogState {
  Q_OBJECT
  Q_PROPERTY(int current READ current WRITE setCurrent NOTIFY changed)

 public:
  static constexpr int kCount = 5;
  using TvDialogState::TvDialogState;

  int current() const { return current_; }
  void setCurrent(int order);
  Q_INVOKABLE void choose(int index);

 protected:
  void onKey(int kind, int qtKey) override;
  void chooseFocused() override { choose(focused_); }

 private:
  int current_ = 0;
};

// The favourites of every playlist in the saved order, taken once when the dialog opens.
// OK picks the focused row up; Up and Down then move it; OK again drops it and saves the
// whole order. Back closes: moves since the last drop are lost.
class TvFavoriteOrderState : public TvDialogState {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY servicesChanged)
  // { channelId, title } in editing order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString pickedUpId READ pickedUpId NOTIFY changed)

 public:
  using TvDialogState::TvDialogState;

  QObject* services() const;
  void setServices(QObject* services);
  QVariantList rows() const;
  const QStringList& ids() const { return ids_; }
  QString pickedUpId() const { return picked_; }

 Q_SIGNALS:
  void servicesChanged();

 protected:
  void onKey(int kind, int qtKey) override;

 private:
  QCoro::Task<void> save();

  QPointer<ui::ScreenServices> services_;
  QStringList ids_, titles_;
  QString picked_;
};

// The active playlist's groups, hidden ones included: OK hides or shows the focused
// group, Left and Right move it one place up or down (saved at once), Up and Down move
// the focus. Key-down and key-repeat act, so a held Right carries a group to the end.
class TvGroupManagerDialogState : public TvDialogState {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY servicesChanged)
  // { key, label, hidden } in the saved order.
  Q_PROPERTY(QObject* rows READ rows NOTIFY servicesChanged)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  using TvDialogState::TvDialogState;
  ~TvGroupManagerDialogState() override;

  QObject* services() const;
  void setServices(QObject* services);
  QObject* rows() const;
  int count() const { return groups_ ? int(groups_->keys().size()) : 0; }
  QStringList keys() const { return groups_ ? groups_->keys() : QStringList(); }

 Q_SIGNALS:
  void servicesChanged();

 protected:
  void onKey(int kind, int qtKey) override;
  // OK hides or shows the focused group.
  void chooseFocused() override;

 private:
  void clamp();
  void move(int by);

  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<features::GroupManagerState> groups_;
};

// The playlists, the active one marked; answers the chosen playlist's id, or nothing on
// Back. Up and Down on key-down and key-repeat, without wrapping.
class TvPlaylistSwitchState : public TvDialogState {
  Q_OBJECT
  // { id, name }
  Q_PROPERTY(QVariantList playlists READ playlists WRITE setPlaylists NOTIFY changed)
  Q_PROPERTY(QString activeId READ activeId WRITE setActiveId NOTIFY changed)

 public:
  using TvDialogState::TvDialogState;

  QVariantList playlists() const { return playlists_; }
  void setPlaylists(const QVariantList& playlists);
  QString activeId() const { return active_; }
  void setActiveId(const QString& id);
  Q_INVOKABLE void choose(int index);

 protected:
  void onKey(int kind, int qtKey) override;
  void chooseFocused() override { choose(focused_); }

 private:
  void focusActive();
  QVariantList playlists_;
  QString active_;
};

// The sort dialog over the window; the chosen order is stored, and "custom" goes on to
// the favourite order.
QCoro::Task<void> showTvSortDialog(QPointer<ui::ScreenServices> services);

void registerDialogTypes();

}  // namespace oskelu::tv
