#pragma once
// The two reorder pages: the active playlist's groups (hide and reorder) and the
// favourite channels of every playlist (reorder). Each change is saved at once; the
// lists are rebuilt from the saved state.
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include "features/ui/row_list_model.h"
#include "features/ui/watched_screen_state.h"

namespace oskelu::features {

// The list after a drag from `from` to `to`, where `to` counts the dragged row as still
// in place: moving down inserts at to - 1.
QStringList movedList(QStringList list, int from, int to);

class GroupManagerState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(bool hasPlaylist READ hasPlaylist NOTIFY changed)
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

 public:
  explicit GroupManagerState(ui::ScreenServices* services, QObject* parent = nullptr);

  bool hasPlaylist() const { return playlistId_.has_value(); }
  QObject* rowsObject() { return &rows_; }
  ui::RowListModel& rows() { return rows_; }
  const QStringList& keys() const { return keys_; }

  Q_INVOKABLE void toggleHidden(const QString& key) { _toggleHidden(key); }
  Q_INVOKABLE void move(int from, int to) { _move(from, to); }
  QCoro::Task<void> _toggleHidden(QString key);
  QCoro::Task<void> _move(int from, int to);

 private:
  void refresh() override;

  std::optional<QString> playlistId_;
  QStringList keys_;
  ui::RowListModel rows_{{"key", "label", "hidden"}};
};

class FavoriteOrderState : public ui::WatchedScreenState {
  Q_OBJECT
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

 public:
  explicit FavoriteOrderState(ui::ScreenServices* services, QObject* parent = nullptr);

  QObject* rowsObject() { return &rows_; }
  ui::RowListModel& rows() { return rows_; }
  const QStringList& ids() const { return ids_; }

  Q_INVOKABLE void move(int from, int to) { _move(from, to); }
  QCoro::Task<void> _move(int from, int to);

 private:
  void refresh() override;

  QStringList ids_;
  ui::RowListModel rows_{{"channelId", "title"}};
};

}  // namespace oskelu::features
