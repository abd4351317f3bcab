#pragma once
// The favourites list of the ten-foot home: the favourite channels of the selected
// favourites group in the chosen sort order. OK plays (its release), a held OK, the menu
// key or F4 toggles the favourite; Left and Back leave the list.
#include <QObject>
#include <QPointer>

#include <memory>

#include "core/state/state_watcher.h"
#include "features/tv/keys/long_ok.h"
#include "features/tv/keys/tv_keys.h"
#include "features/tv/vod/tv_vod_play.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

class TvFavoritesBrowserState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY changed)
  // The index into the favourites groups (0 = all of them).
  Q_PROPERTY(int groupIndex READ groupIndex WRITE setGroupIndex NOTIFY changed)
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
  Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY changed)

 public:
  static constexpr qint64 kRowHeight = 68;

  explicit TvFavoritesBrowserState(QObject* parent = nullptr);
  ~TvFavoritesBrowserState() override;

  QObject* servicesObject() const;
  void setServicesObject(QObject* services);
  void setServices(ui::ScreenServices* services);
  int groupIndex() const { return groupIndex_; }
  void setGroupIndex(int index);
  QObject* rowsObject() { return &rows_; }
  TvChannelResultRows& rows() { return rows_; }
  int focusedIndex() const { return focusedIndex_; }

  Q_INVOKABLE bool key(int qtKey, bool isPress, bool isAutoRepeat);
  bool key(const TvKey& key);
  Q_INVOKABLE void play(int row);
  Q_INVOKABLE void toggleFavorite(int row);

 Q_SIGNALS:
  void changed();
  void backRequested();

 private:
  void refresh();

  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<state::StateWatcher> watcher_;
  std::unique_ptr<LongOk> longOk_;
  int groupIndex_ = 0;
  int focusedIndex_ = 0;
  TvChannelResultRows rows_;
};

}  // namespace oskelu::tv
