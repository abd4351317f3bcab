#pragma once
// What the preview bar and a channel tile show of one channel: its name, logo and group,
// the programme on air with its progress, the next one, whether it plays and whether it
// is a favourite. Follows the player's channel when `followPlayer` is set. Read again
// when the guide, the player or the channels change, on refresh(), and at every new
// minute, so that the clock and the programme on air never go stale.
//
//   TvChannelNow { services: home.services; followPlayer: true }
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "core/models/channel.h"
#include "core/models/epg_program.h"
#include "core/services/epg_parser.h"
#include "core/state/clock.h"
#include "core/state/container.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

// The programme on air (start and end strictly around now) and the next one (the earliest
// start after now) of a channel's guide list.
struct NowNext {
  std::optional<core::EpgProgram> now, next;
};
NowNext nowAndNext(const core::EpgData& guide, const std::optional<QString>& guideId, const QDateTime& at);

class TvChannelNow : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY inputChanged)
  Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY inputChanged)
  Q_PROPERTY(bool followPlayer READ followPlayer WRITE setFollowPlayer NOTIFY inputChanged)
  Q_PROPERTY(bool known READ known NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString logo READ logo NOTIFY changed)
  Q_PROPERTY(QString group READ group NOTIFY changed)
  Q_PROPERTY(bool hasNow READ hasNow NOTIFY changed)
  Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY changed)
  Q_PROPERTY(qreal nowProgress READ nowProgress NOTIFY changed)
  Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
  Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY changed)
  Q_PROPERTY(QString nextStart READ nextStart NOTIFY changed)
  Q_PROPERTY(QString clock READ clock NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(bool favorite READ favorite NOTIFY changed)

 public:
  using QObject::QObject;
  ~TvChannelNow() override;

  QObject* services() const;
  void setServices(QObject* services);
  QString channelId() const { return channelId_; }
  void setChannelId(const QString& id);
  bool followPlayer() const { return followPlayer_; }
  void setFollowPlayer(bool follow);

  bool known() const { return channel_.has_value(); }
  QString title() const { return channel_ ? channel_->title() : QString(); }
  QString logo() const { return channel_ ? channel_->logo().value_or(QString()) : QString(); }
  QString group() const { return channel_ ? channel_->group().value_or(QString()) : QString(); }
  bool hasNow() const { return programmes_.now.has_value(); }
  QString nowTitle() const { return programmes_.now ? programmes_.now->title() : QString(); }
  qreal nowProgress() const { return nowProgress_; }
  bool hasNext() const { return programmes_.next.has_value(); }
  QString nextTitle() const { return programmes_.next ? programmes_.next->title() : QString(); }
  QString nextStart() const;
  QString clock() const { return at_.toString(QStringLiteral("HH:mm")); }
  bool playing() const { return playing_; }
  bool favorite() const { return favorite_; }

  // Reads everything again (the preview bar does on a focus change).
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void inputChanged();
  void changed();

 private:
  void attach();
  void detach();

  QPointer<ui::ScreenServices> services_;
  QString channelId_;
  bool followPlayer_ = false;
  std::vector<state::Subscription> listeners_;
  std::optional<core::Channel> channel_;
  NowNext programmes_;
  qreal nowProgress_ = 0;
  QDateTime at_;
  bool playing_ = false;
  bool favorite_ = false;
  state::Timer minute_;
};

}  // namespace oskelu::features
