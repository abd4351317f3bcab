#pragma once
// The TV home's left column: one focus element with its own cursor over the section rows,
// and above them a chip naming the active playlist, from which the playlist switcher
// opens. The highlight and the active section belong to the home; the sidebar only says
// which row the keys move to or confirm.
#include <QObject>
#include <QString>
#include <QVariantList>

#include <vector>

#include "core/state/container.h"
#include "core/state/state_watcher.h"
#include "features/tv/home/tv_focus.h"
#include "features/tv/keys/tv_keys.h"

namespace oskelu::features {

class TvSidebarState : public QObject {
  Q_OBJECT
  // The rows as section numbers, settings last.
  Q_PROPERTY(QVariantList rows READ rowsVariant NOTIFY changed)
  Q_PROPERTY(bool chipFocused READ chipFocused NOTIFY changed)
  Q_PROPERTY(bool hasPlaylists READ hasPlaylists NOTIFY changed)
  Q_PROPERTY(QString chipLabel READ chipLabel NOTIFY changed)

 public:
  explicit TvSidebarState(state::Ref ref, QObject* parent = nullptr);

  const std::vector<TvSection>& rows() const { return rows_; }
  QVariantList rowsVariant() const;
  bool chipFocused() const { return chipFocused_; }
  // The chip is reached by Up only when there is another playlist to switch to.
  bool canReachChip() const { return playlistCount_ >= 2; }
  bool hasPlaylists() const { return playlistCount_ > 0; }
  QString chipLabel() const { return chipLabel_; }

  // The home's values of this build.
  void setHighlighted(TvSection section) { highlighted_ = section; }
  // One key event; true when the sidebar took it.
  bool key(const tv::TvKey& key);

 Q_SIGNALS:
  void changed();
  void highlight(oskelu::features::TvSection section);
  void confirm(oskelu::features::TvSection section);
  void openSwitcher();

 private:
  void refresh();

  state::StateWatcher watcher_;
  std::vector<TvSection> rows_;
  TvSection highlighted_ = TvSection::Live;
  bool chipFocused_ = false;
  int playlistCount_ = 0;
  QString chipLabel_;
};

}  // namespace oskelu::features
