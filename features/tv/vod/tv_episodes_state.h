#pragma once
// The episodes overlay of one series on the ten-foot home: its seasons in a column on the
// left, the chosen season's episodes on the right. Left and Right move between the
// columns, Up and Down within one (no wrap), Back closes, OK on an episode plays it.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

#include "core/models/series_item.h"
#include "core/state/async_value.h"
#include "core/state/state_watcher.h"
#include "features/tv/keys/tv_keys.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

class TvEpisodesState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString cover READ cover CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // The season numbers, ascending.
  Q_PROPERTY(QVariantList seasons READ seasonsList NOTIFY changed)
  // The chosen season's episodes: {number, title} each, in the list's order.
  Q_PROPERTY(QVariantList episodes READ episodesList NOTIFY changed)
  Q_PROPERTY(int seasonIndex READ seasonIndex NOTIFY changed)
  Q_PROPERTY(int episodeIndex READ episodeIndex NOTIFY changed)
  Q_PROPERTY(bool seasonsActive READ seasonsActive NOTIFY changed)

 public:
  TvEpisodesState(ui::ScreenServices* services, core::SeriesItem series, QObject* parent = nullptr);
  ~TvEpisodesState() override;

  const core::SeriesItem& series() const { return series_; }
  QString name() const { return series_.name; }
  QString cover() const { return series_.cover.value_or(QString()); }
  bool loading() const { return loading_; }
  QString errorText() const { return errorText_; }
  const std::vector<qint64>& seasons() const { return seasons_; }
  QVariantList seasonsList() const;
  QVariantList episodesList() const;
  // Both clamped to what is shown.
  int seasonIndex() const;
  int episodeIndex() const;
  bool seasonsActive() const { return seasonsActive_; }
  const std::vector<const core::SeriesEpisode*>& seasonEpisodes() const { return seasonEpisodes_; }

  Q_INVOKABLE bool key(int qtKey, bool isPress, bool isAutoRepeat);
  bool key(const TvKey& key);
  // A tap on an episode row: focus it and play.
  Q_INVOKABLE void activate(int row);
  // A tap on a season row.
  Q_INVOKABLE void chooseSeason(int index);
  // The title the player shows: the series' name, a space and the episode code.
  QString titleOf(const core::SeriesEpisode& episode) const;

 Q_SIGNALS:
  void changed();
  // Back, or an episode starts: the list takes the overlay away.
  void closeRequested();

 private:
  void refresh();
  void derive();
  bool seasonsKey(const TvKey& key);
  bool episodesKey(const TvKey& key);
  void play();

  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<state::StateWatcher> watcher_;
  core::SeriesItem series_;
  state::AsyncValue<std::vector<core::SeriesEpisode>> held_;
  bool loading_ = true;
  QString errorText_;
  std::vector<qint64> seasons_;
  std::vector<const core::SeriesEpisode*> seasonEpisodes_;
  int seasonIndex_ = 0, episodeIndex_ = 0;
  bool seasonsActive_ = true;
};

}  // namespace oskelu::tv
