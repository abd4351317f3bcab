/*
 * Turns the player's flat track list into the rows of a picker and turns the chosen row back into
 * a position in that list. setTracks splits the list once into audio and text tracks, and from
 * then on rows, itemCount, answerOf and key share one numbering: audio first, then, if there are
 * text tracks, the subtitles-off row and those tracks. Headers are drawn but have no number, so
 * focus never lands on one. Any change to that numbering has to be made in all of these methods
 * together.
 */
#include "features/tv/player/tv_tracks_dialog_state.h"

#include <QHash>
#include <QVariantMap>

#include "core/l10n/text_helpers.h"
#include "features/ui/screen_services.h"
#include "features/tv/keys/tv_keys.h"

namespace oskelu::tv {

QString tvTrackLabel(const TrackInfo& track, int number, const l10n::AppLocalizations& texts) {
  if (!track.label.isEmpty()) return track.label;
  // The lookup is by whole lower-case code, so "DEU" finds "Deutsch", while "pt-BR" becomes
  // "pt-br", matches nothing and is shown as "PT-BR".
  const QString code = track.language.toLower();
  if (code.isEmpty()) return texts.trackIndex(number);
  static const QHash<QString, QString> names = {
      {"por", QStringLiteral("Português")}, {"pt", QStringLiteral("Português")}, {"eng", "English"},
      {"en", "English"},   {"spa", QStringLiteral("Español")},  {"es", QStringLiteral("Español")},
      {"fre", QStringLiteral("Français")},  {"fra", QStringLiteral("Français")}, {"fr", QStringLiteral("Français")},
      {"ger", "Deutsch"},  {"deu", "Deutsch"}, {"de", "Deutsch"}, {"ita", "Italiano"}, {"it", "Italiano"}};
  const auto it = names.find(code);
  return it != names.end() ? *it : code.toUpper();
}

TvTracksDialogState::TvTracksDialogState(QObject* parent) : QObject(parent) {}

void TvTracksDialogState::setServices(QObject* services) {
  if (auto* s = qobject_cast<ui::ScreenServices*>(services)) {
    // The texts are fetched once here, so a later change of language shows only after the services
    // are set again.
    texts_ = s->texts();
    Q_EMIT changed();
  }
}

void TvTracksDialogState::setTracks(const QVariantList& tracks) {
  // The first call wins even with an empty list, because the flag is set before the tracks are
  // read.
  if (set_) return;
  set_ = true;
  input_ = tracks;
  for (int i = 0; i < int(tracks.size()); ++i) {
    const QVariantMap m = tracks[i].toMap();
    // The position i is kept before the types are sorted out, so entries of other types, such as
    // video, are dropped from the rows but still count in the answers.
    TrackInfo t{i, m.value("type").toString(), m.value("language").toString(), m.value("label").toString(),
                m.value("selected").toBool()};
    if (t.type == QLatin1String("audio"))
      audio_.push_back(t);
    else if (t.type == QLatin1String("text"))
      text_.push_back(t);
  }
  focusedIndex_ = 0;
  // Focus starts on the first selected audio track, or on row 0 if there is none; a selected
  // subtitle track doesn't move it.
  for (int i = 0; i < int(audio_.size()); ++i)
    if (audio_[size_t(i)].selected) {
      focusedIndex_ = i;
      break;
    }
  Q_EMIT changed();
}

int TvTracksDialogState::itemCount() const {
  // The extra 1 is the subtitles-off row: 2 audio and 3 text tracks make 2 + 3 + 1 = 6.
  return int(audio_.size()) + (text_.empty() ? 0 : int(text_.size()) + 1);
}

QVariantList TvTracksDialogState::rows() const {
  QVariantList out;
  std::unique_ptr<l10n::AppLocalizations> fallback;
  const l10n::AppLocalizations* t = texts_.get();
  if (!t) {
    // Until texts are set, English ones are created for this call; the local owner keeps them
    // alive while t points to them.
    fallback = l10n::currentL10n(QStringLiteral("en"), {});
    t = fallback.get();
  }
  auto header = [&](const QString& text) { out << QVariantMap{{"kind", "header"}, {"text", text}}; };
  auto row = [&](const QString& text, bool marked, int index) {
    out << QVariantMap{{"kind", "row"}, {"text", text}, {"marked", marked}, {"index", index}};
  };
  const int a = int(audio_.size());
  if (a > 0) header(t->audioSectionHeader());
  for (int i = 0; i < a; ++i) row(tvTrackLabel(audio_[size_t(i)], i + 1, *t), audio_[size_t(i)].selected, i);
  if (!text_.empty()) {
    header(t->subtitlesSectionHeader());
    bool any = false;
    for (const auto& x : text_) any = any || x.selected;
    // Subtitles off is marked only when no text track is selected, and takes index a, right after
    // the last audio row.
    row(t->subtitlesDisabledPlural(), !any, a);
    for (int i = 0; i < int(text_.size()); ++i)
      row(tvTrackLabel(text_[size_t(i)], i + 1, *t), text_[size_t(i)].selected, a + 1 + i);
  }
  return out;
}

int TvTracksDialogState::answerOf(int index) const {
  const int a = int(audio_.size());
  if (index < a) return audio_[size_t(index)].source;
  // With no tracks at all a is 0, so OK on row 0 ends here and answers -1.
  if (index == a) return -1;
  const int i = index - a - 1;
  return i < int(text_.size()) ? text_[size_t(i)].source : -1;
}

bool TvTracksDialogState::key(int qtKey, bool isPress, bool isAutoRepeat) {
  const TvKey k = classify(qtKey, isPress, isAutoRepeat);
  // Key-ups are taken without effect, while repeats pass this test and keep Up and Down walking.
  if (!k.isPress()) return true;
  if (k.is(KeyRole::up)) {
    if (focusedIndex_ > 0) {
      --focusedIndex_;
      Q_EMIT changed();
    }
  } else if (k.is(KeyRole::down)) {
    if (focusedIndex_ < itemCount() - 1) {
      ++focusedIndex_;
      Q_EMIT changed();
    }
  } else if (k.is(KeyRole::ok)) {
    // Only the first key-down chooses; a held OK is ignored, unlike Back and Left, which also
    // close on a repeat.
    if (k.isDown()) Q_EMIT chosen(answerOf(focusedIndex_));
  } else if (k.is(KeyRole::back) || k.is(KeyRole::left)) {
    Q_EMIT closed();
  }
  return true;
}

}  // namespace oskelu::tv

#include "moc_tv_tracks_dialog_state.cpp"
