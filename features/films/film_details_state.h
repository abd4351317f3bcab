#pragma once
// One film's page: the film as listed, the server's details when they can be had, and
// the stored resume position with its two ways of playing.
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <optional>

#include "core/models/vod_item.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::features {

class FilmDetailsState : public QObject {
  Q_OBJECT
  // Set once by the page: the film's id, then the window's services (which load it).
  Q_PROPERTY(QString filmId READ filmId WRITE setFilmId NOTIFY changed)
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY changed)
  Q_PROPERTY(bool found READ found NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString cover READ cover NOTIFY changed)
  // The details' backdrop, else the cover; empty for neither.
  Q_PROPERTY(QString backdrop READ backdrop NOTIFY changed)
  Q_PROPERTY(bool hasRating READ hasRating NOTIFY changed)
  Q_PROPERTY(QString rating READ rating NOTIFY changed)
  Q_PROPERTY(QString year READ year NOTIFY changed)
  Q_PROPERTY(QString duration READ duration NOTIFY changed)
  Q_PROPERTY(QString genre READ genre NOTIFY changed)
  Q_PROPERTY(QString plot READ plot NOTIFY changed)
  Q_PROPERTY(QString cast READ cast NOTIFY changed)
  Q_PROPERTY(QString director READ director NOTIFY changed)
  Q_PROPERTY(bool hasDetails READ hasDetails NOTIFY changed)
  Q_PROPERTY(bool hasResume READ hasResume NOTIFY changed)
  Q_PROPERTY(QString resumeText READ resumeText NOTIFY changed)

 public:
  explicit FilmDetailsState(QObject* parent = nullptr);

  QString filmId() const { return filmId_; }
  void setFilmId(const QString& id);
  QObject* servicesObject() const;
  void setServicesObject(QObject* services);
  void setServices(ui::ScreenServices* services);

  bool found() const { return film_.has_value(); }
  bool loading() const { return loading_; }
  QString name() const { return film_ ? film_->name : QString(); }
  QString cover() const { return film_ ? film_->cover.value_or(QString()) : QString(); }
  QString backdrop() const;
  bool hasRating() const;
  QString rating() const;
  QString year() const;
  QString duration() const { return detail(&core::VodInfo::duration); }
  QString genre() const { return detail(&core::VodInfo::genre); }
  QString plot() const { return detail(&core::VodInfo::plot); }
  QString cast() const { return detail(&core::VodInfo::cast); }
  QString director() const { return detail(&core::VodInfo::director); }
  bool hasDetails() const { return info_.has_value(); }
  bool hasResume() const { return resume_.has_value(); }
  QString resumeText() const { return resume_ ? formatPosition(*resume_) : QString(); }
  std::optional<std::chrono::milliseconds> resumePosition() const { return resume_; }

  // 42min under an hour, else 1h05.
  static QString formatPosition(std::chrono::milliseconds position);
  // The first four characters of a release date of four or more, else the whole text.
  static QString yearOf(const QString& releaseDate);

  // Plays the film, from the stored position unless `fromStart` (which forgets it first).
  Q_INVOKABLE void play(bool fromStart) { _play(fromStart); }
  QCoro::Task<void> _load();
  QCoro::Task<void> _play(bool fromStart);

 Q_SIGNALS:
  void changed();

 private:
  QString detail(std::optional<QString> core::VodInfo::* field) const;
  void start();

  QPointer<ui::ScreenServices> services_;
  QString filmId_;
  bool started_ = false;
  bool loading_ = true;
  std::optional<core::VodItem> film_;
  std::optional<core::VodInfo> info_;
  std::optional<std::chrono::milliseconds> resume_;
};

}  // namespace oskelu::features
