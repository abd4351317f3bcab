#pragma once
// The episodes sheet of one series: its seasons in ascending order, each a section that
// opens and closes, the first one open; choosing an episode plays it.
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/models/series_item.h"
#include "core/state/async_value.h"
#include "core/state/state_watcher.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

// Season rows, each followed by its episodes while it is open.
class EpisodesModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles { IsSeasonRole = Qt::UserRole + 1, SeasonRole, CountRole, ExpandedRole, EpisodeRole, TitleRole, EpisodeIdRole };
  explicit EpisodesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // A new list: the seasons in ascending order, only the first open.
  void setEpisodes(const std::vector<core::SeriesEpisode>* episodes);
  void toggleSeason(qint64 season);
  const core::SeriesEpisode* episode(const QString& id) const;
  int seasonCount() const { return int(seasons_.size()); }

 private:
  struct Row {
    bool isSeason;
    qint64 season;
    int episode;  // index into the list; -1 for a season row
  };
  void rebuild();

  const std::vector<core::SeriesEpisode>* episodes_ = nullptr;
  std::vector<qint64> seasons_;
  std::set<qint64> open_;
  std::vector<Row> rows_;
};

class EpisodesState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString seriesId READ seriesId WRITE setSeriesId NOTIFY changed)
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY changed)
  // The sheet's own route, removed when an episode starts.
  Q_PROPERTY(int routeKey READ routeKey WRITE setRouteKey NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

 public:
  explicit EpisodesState(QObject* parent = nullptr);
  ~EpisodesState() override;

  QString seriesId() const { return seriesId_; }
  void setSeriesId(const QString& id);
  QObject* servicesObject() const;
  void setServicesObject(QObject* services);
  void setServices(ui::ScreenServices* services);
  int routeKey() const { return routeKey_; }
  void setRouteKey(int key);
  QString name() const { return series_ ? series_->name : QString(); }
  bool loading() const { return loading_; }
  QString errorText() const { return errorText_; }
  bool empty() const { return !loading_ && errorText_.isEmpty() && model_.seasonCount() == 0; }
  QObject* rowsObject() { return &model_; }
  EpisodesModel& rows() { return model_; }

  Q_INVOKABLE void toggleSeason(qint64 season) { model_.toggleSeason(season); }
  Q_INVOKABLE void play(const QString& episodeId) { _play(episodeId); }
  QCoro::Task<void> _play(QString episodeId);

 Q_SIGNALS:
  void changed();

 private:
  void start();
  void refresh();

  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<state::StateWatcher> watcher_;
  QString seriesId_;
  int routeKey_ = -1;
  std::optional<core::SeriesItem> series_;
  // Held so the rows never point into a list the provider has dropped.
  state::AsyncValue<std::vector<core::SeriesEpisode>> held_;
  bool loading_ = true;
  QString errorText_;
  EpisodesModel model_;
};

}  // namespace oskelu::features
