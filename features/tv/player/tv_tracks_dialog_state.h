#pragma once
// The audio and subtitle picker of the ten-foot player: the audio tracks, then (when
// there are subtitles) a subtitles-off row and the subtitle tracks, walked with Up and
// Down. OK chooses, Back or Left closes without a choice. The answer is the chosen
// track's position in the list given, -1 for subtitles off.
#include <QObject>
#include <QVariantList>

#include <memory>

#include "core/l10n/app_localizations.h"

namespace oskelu::tv {

struct TrackInfo {
  int source = 0;  // position in the list given
  QString type;
  QString language;
  QString label;
  bool selected = false;
};

// A track's row text: its label, else its language by name, else "Track n" (n counted
// within its own section).
QString tvTrackLabel(const TrackInfo& track, int number, const l10n::AppLocalizations& texts);

class TvTracksDialogState : public QObject {
  Q_OBJECT
  // The tracks as the player reads them: {group, track, type, language, label, selected}.
  Q_PROPERTY(QVariantList tracks READ tracks WRITE setTracks NOTIFY changed)
  // The rows to draw: {kind: "header" | "row", text, marked, index (row index)}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY changed)
  Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
  // The window's services: the texts of the language chosen now.
  Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY changed)

 public:
  explicit TvTracksDialogState(QObject* parent = nullptr);
  QObject* services() const { return nullptr; }
  void setServices(QObject* services);
  void setTexts(std::unique_ptr<l10n::AppLocalizations> texts) { texts_ = std::move(texts); }

  QVariantList tracks() const { return input_; }
  // Fixed once set: a later change of the player's tracks is not shown.
  void setTracks(const QVariantList& tracks);
  QVariantList rows() const;
  int focusedIndex() const { return focusedIndex_; }
  int itemCount() const;

  // Every key stays here; true always.
  Q_INVOKABLE bool key(int qtKey, bool isPress, bool isAutoRepeat);
  // The answer a row gives (the track's position, or -1 for subtitles off).
  int answerOf(int row) const;

 Q_SIGNALS:
  void changed();
  void chosen(int answer);
  void closed();

 private:
  std::unique_ptr<l10n::AppLocalizations> texts_;
  QVariantList input_;
  std::vector<TrackInfo> audio_, text_;
  int focusedIndex_ = 0;
  bool set_ = false;
};

}  // namespace oskelu::tv
