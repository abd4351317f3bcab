#pragma once
// The global search page: the active playlist's channels, the films and the series
// searched together as the user types, listed in up to three sections of at most 50
// rows each under a header that counts every hit.
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

#include "core/models/series_item.h"
#include "core/models/vod_item.h"
#include "core/providers/group_keys.h"
#include "core/state/async_value.h"
#include "core/state/state_watcher.h"
#include "features/search/search_index.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

class SearchState;

class SearchResultsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles { KindRole = Qt::UserRole + 1, ItemIdRole, TitleRole, SubtitleRole, PictureRole, FavoriteRole, CountRole };
  explicit SearchResultsModel(const SearchState& owner) : owner_(owner) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  struct Row {
    QString kind;  // "channelsHeader", "filmsHeader", "seriesHeader", "channel", "film", "series", "end"
    int item;      // index into the section's list, or the header's count
  };
  void reset(std::vector<Row> rows);
  void favoritesChanged();

 private:
  const SearchState& owner_;
  std::vector<Row> rows_;
};

class SearchState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY changed)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  // "short" under two letters, "none" without hits, else "results".
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  Q_PROPERTY(QObject* results READ resultsObject CONSTANT)

 public:
  static constexpr int kMaxRows = 50;
  static constexpr int kMinLetters = 2;

  explicit SearchState(QObject* parent = nullptr);
  ~SearchState() override;

  QObject* servicesObject() const;
  void setServicesObject(QObject* services);
  void setServices(ui::ScreenServices* services);
  QString text() const { return text_; }
  void setText(const QString& text);
  QString phase() const { return phase_; }
  QObject* resultsObject() { return &results_; }
  SearchResultsModel& results() { return results_; }

  Q_INVOKABLE void toggleFavorite(const QString& channelId);
  // A channel passed the adult guard and plays live over this page.
  Q_INVOKABLE void playChannel(const QString& channelId);

  const core::ChannelList& channels() const { return channels_; }
  const std::vector<core::VodItem>& films() const;
  const std::vector<core::SeriesItem>& series() const;

 Q_SIGNALS:
  void changed();

 private:
  void refresh();
  void runQuery();

  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<state::StateWatcher> watcher_;
  QString text_;
  QString phase_ = QStringLiteral("short");
  core::ChannelList channels_;
  state::AsyncValue<std::vector<core::VodItem>> films_;
  state::AsyncValue<std::vector<core::SeriesItem>> series_;
  SearchIndex index_;
  SearchResultsModel results_;
};

}  // namespace oskelu::features
