// Grouping and sorting of a large playlist on one core: the work behind the live group
// list and one group's channel list when a 100,000-channel playlist is shown.
//
//   groups_bench [channels]   (100,000 by default)
//
// Prints the median and the best of several runs for each step, in milliseconds.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/providers/channel_grouping.h"
#include "core/providers/channel_sort.h"
#include "core/providers/group_prefs.h"
#include "core/providers/group_sample_channels.h"

using namespace oskelu::core;

namespace {

constexpr int kRuns = 9;

// Keeps the optimiser from dropping a result.
volatile std::size_t gSink = 0;

void measure(const char* what, const std::function<std::size_t()>& step) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    gSink = gSink + step();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %8.2f ms   best %8.2f ms\n", what, ms[ms.size() / 2], ms.front());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100'000;
  const ChannelList channels = sample::generateChannels(count);

  // A user who hid a few groups and pinned a few at the top.
  const QStringList groups = liveGroupKeys(channels);
  GroupPrefsMap prefs;
  prefs[QStringLiteral("p1")] = GroupPrefs{{groups.value(3), groups.value(9), groups.value(20)},
                                           {groups.value(40), groups.value(7), groups.value(12)}};
  QStringList favoriteOrder;
  for (std::size_t i = 0; i < channels.size(); i += 97) favoriteOrder.append(channels[i]->id());
  const QString largest = groups.value(2);

  std::printf("%d channels, %lld groups, %lld ids in the favourite order\n", count, static_cast<long long>(groups.size()),
              static_cast<long long>(favoriteOrder.size()));

  measure("live groups (keys, source order, adult last)", [&] {
    return applyGroupPrefs(prefs, QStringLiteral("p1"), liveGroupKeys(channels)).size();
  });
  measure("groups of a playlist", [&] { return groupsForPlaylist(channels, QStringLiteral("p1")).size(); });
  const struct {
    const char* name;
    ChannelSortOrder order;
  } orders[] = {{"sort all: default", ChannelSortOrder::defaultOrder},
                {"sort all: name A-Z", ChannelSortOrder::nameAz},
                {"sort all: name Z-A", ChannelSortOrder::nameZa},
                {"sort all: favourites first", ChannelSortOrder::favoritesFirst},
                {"sort all: custom", ChannelSortOrder::custom}};
  for (const auto& o : orders)
    measure(o.name, [&] { return applySortOrder(channels, o.order, favoriteOrder).size(); });
  measure("one group's channels, name A-Z", [&] {
    return applySortOrder(channelsInGroup(channels, largest), ChannelSortOrder::nameAz, favoriteOrder).size();
  });
  measure("favourites group, custom order", [&] {
    return applySortOrder(channelsInGroup(channels, QStringLiteral("__favorites__")), ChannelSortOrder::custom,
                          favoriteOrder)
        .size();
  });
  measure("live groups + sort all by name A-Z", [&] {
    const auto keys = applyGroupPrefs(prefs, QStringLiteral("p1"), liveGroupKeys(channels));
    return keys.size() + applySortOrder(channels, ChannelSortOrder::nameAz, favoriteOrder).size();
  });
  return 0;
}
