#pragma once
// The TV home screen until its full design lands: it keeps the library loaded, lists the
// active playlist's channels in the ten-foot layout and plays one on OK through the
// adult-content guard, asks once after a first load whether adult content is to be
// protected, and offers the playlist manager while no playlist exists.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include "core/models/channel.h"
#include "core/state/container.h"
#include "core/state/state_watcher.h"
#include "features/home/library_keeper.h"
#include "features/home/reminder_presenter.h"
#include "features/tv/home/tv_channel_rows.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

class TvHomeScreenState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject CONSTANT)
  Q_PROPERTY(QStringList channelTitles READ channelTitles NOTIFY changed)
  // Rows: channelId, title, group, adult, playing.
  Q_PROPERTY(QObject* channels READ channelsObject CONSTANT)
  Q_PROPERTY(bool hasPlaylists READ hasPlaylists NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool tv READ tv CONSTANT)
  Q_PROPERTY(QStringList dataLossBoxes READ dataLossBoxes NOTIFY changed)
  Q_PROPERTY(QObject* reminder READ reminderObject CONSTANT)

 public:
  static constexpr char kPlaylistsRoute[] = "tvPlaylists";

  TvHomeScreenState(state::Ref ref, ui::ScreenServices* services, QObject* parent = nullptr);

  QObject* servicesObject() const;
  QStringList channelTitles() const { return keeper_.channelTitles(); }
  QObject* channelsObject() { return &channels_; }
  TvChannelRows& channels() { return channels_; }
  bool hasPlaylists() const { return hasPlaylists_; }
  bool loading() const { return keeper_.loading(); }
  bool tv() const { return true; }
  QStringList dataLossBoxes() const { return dataLoss_; }
  QObject* reminderObject() { return &reminder_; }
  Q_INVOKABLE void dismissDataLoss();

  // Plays the channel of that row once the adult guard lets it through.
  Q_INVOKABLE void play(int row);
  // The playlist manager, as a page over the home.
  Q_INVOKABLE void openPlaylists();
  Q_INVOKABLE QObject* newPlaylistScreen(QObject* page);

  QCoro::Task<void> _guardAndPlay(core::Channel channel);
  // After a first load of the active playlist: when it has adult groups and the question
  // was never answered, asks whether to protect them, then for the new PIN.
  QCoro::Task<void> _checkParentalSetup();

 Q_SIGNALS:
  void changed();

 private:
  void refresh();
  void onKeeperChanged();

  QPointer<ui::ScreenServices> services_;
  state::StateWatcher watcher_;
  LibraryKeeper keeper_;
  ReminderPresenter reminder_;
  TvChannelRows channels_;
  bool hasPlaylists_ = false;
  QStringList dataLoss_;
  // A load under way of a playlist that had no channels: the parental question follows it.
  bool firstLoad_ = false;
  bool wasLoading_ = false;
};

}  // namespace oskelu::features
