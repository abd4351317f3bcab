#pragma once
// What the player control needs of a media player. MpvController is the real one;
// tests of the control's rules drive a scripted stand-in.
#include <QObject>
#include <QString>

#include <chrono>
#include <stdexcept>

namespace oskelu::player {

using std::chrono::microseconds;

// A call on a player that has been disposed.
class PlayerDisposedError : public std::logic_error {
 public:
  PlayerDisposedError() : std::logic_error("the media player has been disposed") {}
};

class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens an address and plays it, replacing whatever played. Never waits.
  virtual void open(const QString& url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void seek(microseconds position) = 0;
  // 0 to 100; values outside are clamped.
  virtual void setVolume(double volume) = 0;
  // Sets an engine property from its text form and hands back the engine's status
  // (0 when accepted). Throws PlayerDisposedError once disposed.
  virtual int setPropertyText(const QString& name, const QString& value) = 0;
  virtual void dispose() = 0;

  virtual bool playing() const = 0;
  virtual bool buffering() const = 0;
  virtual microseconds position() const = 0;
  virtual microseconds duration() const = 0;

 signals:
  // The item played to its end.
  void endOfStream();
  // The engine failed on the current item; the text is the engine's short reason,
  // never an address.
  void errorOccurred(const QString& text);
  void durationChanged();
};

}  // namespace oskelu::player
