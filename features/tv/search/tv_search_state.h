#pragma once
// The search panel of the ten-foot home: a field filled only from the on-screen keyboard
// and, under it, the live channels of the active playlist whose title holds the text.
// OK plays a result; a held OK, the menu key or F4 toggles its favourite.
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <memory>

#include "core/state/state_watcher.h"
#include "features/tv/keys/long_ok.h"
#include "features/tv/keys/tv_keys.h"
#include "features/tv/vod/tv_vod_play.h"

namespace oskelu::ui {
class ScreenServices;
}

namespace oskelu::tv {

class TvSearchState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* services READ servicesObject WRITE setServicesObject NOTIFY changed)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(QObject* results READ resultsObject CONSTANT)
  Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY changed)
  Q_PROPERTY(bool keyboardOpen READ keyboardOpen NOTIFY changed)

 public:
  static constexpr int kMinQuery = 2;

  explicit TvSearchState(QObject* parent = nullptr);
  ~TvSearchState() override;

  QObject* servicesObject() const;
  void setServicesObject(QObject* services);
  void setServices(ui::ScreenServices* services);
  QString query() const { return query_; }
  // What the keyboard gave: the new text, the focus back on the first result.
  void setQuery(const QString& query);
  QObject* resultsObject() { return &results_; }
  TvChannelResultRows& results() { return results_; }
  // Clamped to the results.
  int focusedIndex() const;
  bool keyboardOpen() const { return keyboardOpen_; }

  // Keys on the field and on the results; true when taken.
  Q_INVOKABLE bool fieldKey(int qtKey, bool isPress, bool isAutoRepeat);
  Q_INVOKABLE bool resultsKey(int qtKey, bool isPress, bool isAutoRepeat);
  bool fieldKey(const TvKey& key);
  bool resultsKey(const TvKey& key);
  Q_INVOKABLE void openKeyboard() { _openKeyboard(); }
  QCoro::Task<void> _openKeyboard();
  // Taps on a result row.
  Q_INVOKABLE void play(int row);
  Q_INVOKABLE void toggleFavorite(int row);

 Q_SIGNALS:
  void changed();
  void fieldFocusWanted();
  void resultsFocusWanted();

 private:
  void refresh();
  void setFocusedIndex(int index);

  QPointer<ui::ScreenServices> services_;
  std::unique_ptr<state::StateWatcher> watcher_;
  std::unique_ptr<LongOk> longOk_;
  QString query_;
  int focusedIndex_ = 0;
  bool keyboardOpen_ = false;
  TvChannelResultRows results_;
};

}  // namespace oskelu::tv
