/*
 * Supplies the guide tests with channels, programmes and a fixture to run them in. A channel meets
 * its programmes through the guide key: the epgId given to guideChannel has to match a key of the
 * data passed to setGuide. The fixture fills its overrides while it is constructed, so they are
 * there before a test body starts anything.
 */
#pragma once
// Guide screens' tests: channels with guide keys and programmes at local times.
#include <QDateTime>

#include "core/providers/epg_providers.h"
#include "core/providers/recorder.h"
#include "features/ui/screen_test_support.h"

namespace oskelu::features::test {

// A local time on a fixed day after the fake clock's start.
inline QDateTime at(int h, int m, int dayOffset = 0) { return QDateTime(QDate(2024, 3, 5).addDays(dayOffset), QTime(h, m)); }

inline std::shared_ptr<core::Channel> guideChannel(const QString& id, const QString& playlist,
                                                   std::optional<QString> group, std::optional<QString> epgId,
                                                   qint64 archiveDays = 0, std::optional<qint64> sortIndex = {}) {
  // The title is derived from the id, "c" giving "Ch c", and tests compare dialog and recording
  // texts with it.
  return std::make_shared<core::Channel>(id, "Ch " + id, "http://127.0.0.1:9/" + id, playlist, std::nullopt,
                                         std::move(group), std::move(epgId), false, std::nullopt, archiveDays,
                                         sortIndex);
}

inline core::EpgProgram programme(const QString& key, const QString& title, const QDateTime& start,
                                  const QDateTime& end) {
  return core::EpgProgram{key, title, std::nullopt, start, end};
}

class GuideFixture : public ui::test::ScreenFixture {
 public:
  GuideFixture() {
    // The recorder writes nowhere and plays nothing here.
    core::RecorderPlayback playback{[](state::Ref, const core::Channel&) {},
                                    [](state::Ref, std::function<void(const std::optional<QString>&)>) {
                                      return state::Subscription();
                                    }};
    overrides = {state::overrideWithValue(core::documentsFolderProvider, dir.path() + "/Documents"),
                      state::overrideWithValue(core::recorderPlaybackProvider, playback)};
  }
  // Replaces the whole guide and merges nothing: a key left out of data has no programmes
  // afterwards.
  void setGuide(core::EpgData data) { container->set(core::epgDataProvider, std::move(data)); }
};

}  // namespace oskelu::features::test
