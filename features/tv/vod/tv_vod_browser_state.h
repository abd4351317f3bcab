#pragma once
// The film and series lists of the ten-foot home: the items of the category chosen in the
// middle panel, one row each, walked with Up and Down. OK (or Right) plays the film, or
// opens the episodes overlay of the series. Left and Back hand the focus to the categories.
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include "core/models/series_item.h"
#include "core/models/vod_item.h"
#include "core/state/async_value.h"
#include "core/state/state_watcher.h"
#include "features/tv/keys/tv_keys.h"
#include "features/tv/vod/tv_episodes_state.h"
#include "features/tv/vod/tv_vod_play.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

class TvVodBrowserState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY changed)
  // Films (false) or series (true).
  Q_PROPERTY(bool series READ series WRITE setSeries NOTIFY changed)
  Q_PROPERTY(int categoryIndex READ categoryIndex WRITE setCategoryIndex NOTIFY changed)
  // The home's focus area is the content panel.
  Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)
  Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // The open series' overlay, or null.
  Q_PROPERTY(QObject* episodes READ episodesObject NOTIFY episodesChanged)

 public:
  explicit TvVodBrowserState(QObject* parent = nullptr);
  ~TvVodBrowserState() override;

  QObject* servicesObject() const;
  void setServicesObject(QObject* services);
  void setServices(ui::ScreenServices* services);
  bool series() const { return series_; }
  void setSeries(bool series);
  int categoryIndex() const { return categoryIndex_; }
  void setCategoryIndex(int index);
  bool focused() const { return focused_; }
  void setFocused(bool focused);
  QObject* rowsObject() { return &rows_; }
  TvVodRows& rows() { return rows_; }
  // Clamped to the rows shown, so OK acts on a row that is there when the list shrinks.
  int focusedIndex() const;
  bool loading() const { return loading_; }
  QString errorText() const { return errorText_; }
  QObject* episodesObject() const { return episodes_.get(); }
  TvEpisodesState* episodes() const { return episodes_.get(); }

  // A key on the list; true when taken.
  Q_INVOKABLE bool key(int qtKey, bool isPress, bool isAutoRepeat);
  bool key(const TvKey& key);
  // The list built anew at a row it had before (after the full player).
  Q_INVOKABLE void restoreRow(int row);
  // A tap on a row: focus it and act as OK.
  Q_INVOKABLE void activate(int row);
  Q_INVOKABLE void closeSeries();

 Q_SIGNALS:
  void changed();
  void focusedIndexChanged();
  void episodesChanged();
  // The list wants the focus (it came back to the content panel, or the overlay closed).
  void focusWanted();
  // Left or Back: the categories take the focus.
  void backRequested();
  // OK on that row: its film plays or its series opens.
  void rowConfirmed(int row);

 private:
  void refresh();
  void setFocusedIndex(int index);
  void confirm();

  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<state::StateWatcher> watcher_;
  bool series_ = false;
  int categoryIndex_ = 0;
  bool focused_ = false;
  int focusedIndex_ = 0;
  bool loading_ = true;
  QString errorText_;
  TvVodRows rows_;
  // The items behind the rows, by index into the held list.
  state::AsyncValue<std::vector<core::VodItem>> heldFilms_;
  state::AsyncValue<std::vector<core::SeriesItem>> heldSeries_;
  std::vector<int> shown_;
  std::unique_ptr<TvEpisodesState> episodes_;
};

}  // namespace oskelu::tv
