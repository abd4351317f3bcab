/*
 * Checks the container's rules through a handful of small providers at namespace scope: when a
 * value is built, who hears of a change, and what ends with a build. The providers are shared by
 * the tests, but each test makes its own Container, so built values do not carry over. The globals
 * that builders write to or read (counters, weak pointers, Deferred handles) do carry over, so a
 * test that relies on one sets it first. Asynchronous tests point gNextRun at a local Deferred
 * before the run starts; resolving it resumes the waiting coroutine inside the call, so checks can
 * follow directly. Deferred clean-up is different and needs processEvents() before it shows.
 */
#include "core/state/container.h"

#include <QCoreApplication>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/state/test_wait.h"

namespace oskelu::state {
namespace {

using test::Deferred;

// ---- providers used by the tests (process-wide, as in the program) ----

int gDoubledBuilds = 0;
// The starting 1 is behind many expected numbers below: doubled reads 2, the greeting for "a"
// reads "a1" and the stream's first base is 100. Changing it breaks tests far from here.
const StateProvider<int> countProvider{[](Ref) { return 1; }, "count"};
const Provider<int> doubledProvider{[](Ref ref) {
                                      // Rises only when the builder really runs, which is how the
                                      // tests tell a rebuild from a cached read.
                                      ++gDoubledBuilds;
                                      return ref.watch(countProvider) * 2;
                                    },
                                    "doubled"};

// Copying this record copies pointers, not numbers, so successive states share their ints, and a
// number changed in place shows in older records too.
struct ListState {
  std::vector<std::shared_ptr<int>> items;
};

// Republishes the same objects, as a favourite toggle does after changing one in place.
class ListNotifier : public Notifier<ListState> {
 public:
  explicit ListNotifier(Ref ref) : Notifier(std::move(ref), ListState{{std::make_shared<int>(1)}}) {}
  // publish() takes its argument by value, so this makes a new record at a new address whose
  // pointers lead to the same ints.
  void touch() { publish(state()); }
  void add(int v) {
    // A copy, since auto drops the reference. The published record must stay as it is because
    // listeners are handed it as the previous value: adding 5 to {1} publishes {1, 5} and leaves
    // {1} intact.
    auto next = state();
    next.items.push_back(std::make_shared<int>(v));
    publish(next);
  }
};
const NotifierProvider<ListNotifier> listProvider{[](Ref ref) { return std::make_unique<ListNotifier>(ref); }, "list"};
const Provider<int> listSumProvider{[](Ref ref) {
                                      int sum = 0;
                                      // The numbers are read at build time, so a change made in
                                      // place reaches the sum only through a rebuild.
                                      for (const auto& p : ref.watch(listProvider).items) sum += *p;
                                      return sum;
                                    },
                                    "listSum"};

TEST(ContainerTest, ProvidersAreBuiltLazilyOncePerContainer) {
  gDoubledBuilds = 0;
  Container c;
  EXPECT_EQ(gDoubledBuilds, 0);
  EXPECT_EQ(c.read(doubledProvider), 2);
  EXPECT_EQ(c.read(doubledProvider), 2);
  EXPECT_EQ(gDoubledBuilds, 1);

  // The counter is global and spans containers, so this build takes it from 1 to 2.
  Container other;  // a second container builds its own
  EXPECT_EQ(other.read(doubledProvider), 2);
  EXPECT_EQ(gDoubledBuilds, 2);
}

TEST(ContainerTest, DerivedValueIsRebuiltWhenWhatItWatchesChanges) {
  gDoubledBuilds = 0;
  Container c;
  EXPECT_EQ(c.read(doubledProvider), 2);
  c.set(countProvider, 5);
  // Two changes with no read between them cost one rebuild later, which sees only the last value:
  // 6 * 2 = 12.
  c.set(countProvider, 6);
  EXPECT_EQ(gDoubledBuilds, 1) << "nobody listens: rebuilt on the next read only";
  EXPECT_EQ(c.read(doubledProvider), 12);
  EXPECT_EQ(gDoubledBuilds, 2);
  // update() reads 6 and sets 7, so the doubled value becomes 14.
  c.update(countProvider, [](int v) { return v + 1; });
  EXPECT_EQ(c.read(doubledProvider), 14);
}

// A derived value that holds objects, as an index holds a library's channels.
std::weak_ptr<int> gHeld;
// Once the builder has returned, the container's value is the only strong owner of the int. gHeld
// is weak, so its expiry shows the moment the container lets the value go.
const Provider<std::shared_ptr<int>> heldProvider{[](Ref ref) {
                                                    auto held = std::make_shared<int>(ref.watch(countProvider));
                                                    gHeld = held;
                                                    return held;
                                                  },
                                                  "held"};

TEST(ContainerTest, AStaleValueNothingListensToIsLetGoAtOnce) {
  Container c;
  // Used within the expression and not copied: a copy of the shared_ptr kept by the test would
  // stop the int from expiring.
  EXPECT_EQ(*c.read(heldProvider), 1);
  // Taken now because the next build points gHeld at a new int.
  const std::weak_ptr<int> first = gHeld;
  ASSERT_FALSE(first.expired());
  // No read follows before the check. A plain Provider reports buildsAfresh(), which is what
  // allows its stale value to go this early.
  c.set(countProvider, 2);
  EXPECT_TRUE(first.expired()) << "kept until a read that may never come";
  EXPECT_EQ(*c.read(heldProvider), 2);

  // A listened one is rebuilt at once, and its listener is handed the value before.
  int previous = 0;
  auto listened = c.listen(heldProvider, [&](const std::shared_ptr<int>& before, const std::shared_ptr<int>&) {
    previous = *before;
  });
  // The value built from 2 has to live until the listener returns, although its replacement
  // already exists by then.
  c.set(countProvider, 3);
  EXPECT_EQ(previous, 2);
  EXPECT_EQ(*c.read(heldProvider), 3);
}

// Views that pass a holder's list on, as is or filtered, as the channel views do.
const Provider<ListState> sharedListProvider{sharing, [](Ref ref) { return ref.watchShared(listProvider); },
                                             "sharedList"};
const Provider<ListState> largeItemsProvider{
    sharing,
    [](Ref ref) -> std::shared_ptr<const ListState> {
      // Adds the dependency and shares ownership of the list, so returning this pointer hands on
      // the very same object.
      std::shared_ptr<const ListState> all = ref.watchShared(listProvider);
      // With all numbers above 1 the list passes through uncopied; an empty list does too. {1, 2}
      // fails the check and gives a new list {2}, which still shares its int with the original.
      if (std::all_of(all->items.begin(), all->items.end(), [](const auto& p) { return *p > 1; })) return all;
      auto large = std::make_shared<ListState>();
      for (const auto& p : all->items)
        if (*p > 1) large->items.push_back(p);
      return large;
    },
    "largeItems"};

// MadeProvider::build replaces a null result with a default-constructed value, so a read still has
// an object to refer to.
const Provider<ListState> nothingProvider{sharing, [](Ref) { return std::shared_ptr<const ListState>(); },
                                          "nothing"};

TEST(ContainerTest, ASharingProviderHandsOnTheValueItselfAndFollowsIt) {
  Container c;
  // Addresses are compared because equal contents would also pass if the list had been copied.
  EXPECT_EQ(&c.read(sharedListProvider), &c.read(listProvider)) << "the holder's own state, not a copy";
  int seen = 0;
  auto listening = c.listen(sharedListProvider, [&](const ListState&, const ListState& next) {
    seen = int(next.items.size());
  });
  // The list becomes {1, 2}, and the listener runs before add() returns, two providers away from
  // the holder.
  c.notifier(listProvider).add(2);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(&c.read(sharedListProvider), &c.read(listProvider));

  // A builder of its own value where the shared one will not do.
  EXPECT_EQ(c.read(largeItemsProvider).items.size(), 1u);
  EXPECT_EQ(*c.read(largeItemsProvider).items.front(), 2);
  // The 1 in the list fails the filter, so this view had to build a list of its own.
  EXPECT_NE(&c.read(largeItemsProvider), &c.read(listProvider));

  // Overridden with a plain builder, as tests stand in for the inputs.
  Container overridden({Override(sharedListProvider, Provider<ListState>([](Ref) { return ListState{}; }))});
  // Sharing is picked by constructor and not by type, so a Provider<ListState> with a plain
  // builder can stand in for a sharing one.
  EXPECT_TRUE(overridden.read(sharedListProvider).items.empty());

  // One that gives nothing holds an empty value.
  EXPECT_TRUE(c.read(nothingProvider).items.empty());
}

// Two views of one list, one handing it on and one filtering it, each listened to and read
// after every change: neither keeps a stale list, and what a listener was handed as the
// previous value is still the list as it was.
TEST(ContainerTest, ViewsOfOneSharedListFollowEveryChange) {
  Container c;
  // Copies the numbers out, so that what the listeners record does not depend on references into
  // the container.
  auto values = [](const ListState& s) {
    std::vector<int> v;
    for (const auto& p : s.items) v.push_back(*p);
    return v;
  };
  std::vector<std::vector<int>> sharedSeen, largeSeen;
  std::vector<int> previousSeen;
  auto a = c.listen(sharedListProvider, [&](const ListState& previous, const ListState& next) {
    previousSeen = values(previous);
    sharedSeen.push_back(values(next));
  });
  auto b = c.listen(largeItemsProvider, [&](const ListState&, const ListState& next) { largeSeen.push_back(values(next)); });
  // Each step is the number to add and the whole list expected afterwards. The 0 is there because
  // it fails the filter: the filtered list goes {5}, {5}, {5, 7}, and the middle step must still
  // notify.
  const std::vector<std::pair<int, std::vector<int>>> steps{{5, {1, 5}}, {0, {1, 5, 0}}, {7, {1, 5, 0, 7}}};
  for (const auto& [added, all] : steps) {
    c.notifier(listProvider).add(added);
    std::vector<int> large;
    std::copy_if(all.begin(), all.end(), std::back_inserter(large), [](int v) { return v > 1; });
    ASSERT_FALSE(sharedSeen.empty());
    EXPECT_EQ(sharedSeen.back(), all);
    // The expected list without its last number; when 0 is added, the listener must be handed {1,
    // 5} as the previous value.
    EXPECT_EQ(previousSeen, std::vector<int>(all.begin(), all.end() - 1)) << "the list before the change";
    ASSERT_FALSE(largeSeen.empty());
    EXPECT_EQ(largeSeen.back(), large);
    EXPECT_EQ(values(c.read(sharedListProvider)), all);
    EXPECT_EQ(values(c.read(largeItemsProvider)), large);
    EXPECT_EQ(&c.read(sharedListProvider), &c.read(listProvider));
  }
  EXPECT_EQ(sharedSeen.size(), steps.size());
  // Three calls, although adding 0 left the filtered contents equal.
  EXPECT_EQ(largeSeen.size(), steps.size());

  // Unlistened, a view read again after a change is the new list, not the one it last handed on.
  Container quiet;
  // Nothing listens in this container, so the view goes stale without a rebuild and the read after
  // add() must fetch the new record.
  EXPECT_EQ(values(quiet.read(sharedListProvider)), std::vector<int>{1});
  quiet.notifier(listProvider).add(3);
  EXPECT_EQ(values(quiet.read(sharedListProvider)), (std::vector<int>{1, 3}));
  EXPECT_EQ(values(quiet.read(largeItemsProvider)), std::vector<int>{3});
}

TEST(ContainerTest, EveryPublishNotifiesEvenWithAnEqualState) {
  Container c;
  int calls = 0;
  // The returned handle is dropped on purpose: that does not close the listener.
  c.listen(listProvider, [&](const ListState&, const ListState&) { ++calls; });
  std::vector<int> sums;
  // Listening builds the sum at once but does not report that first value, so the two touches give
  // exactly two entries.
  c.listen(listSumProvider, [&](const int&, const int& next) { sums.push_back(next); });

  // The reference stays good for the whole test because this holder's builder watches nothing and
  // nothing invalidates it.
  auto& holder = c.notifier(listProvider);
  holder.touch();
  holder.touch();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(sums, (std::vector<int>{1, 1})) << "dependents rebuild on every publish";

  *holder.state().items[0] = 10;  // changed in place, then republished
  // Writing through the pointer tells nobody. The sum turns from 1 into 10 only because this
  // publish makes it stale.
  holder.touch();
  EXPECT_EQ(c.read(listSumProvider), 10);
}

TEST(ContainerTest, ListenGetsPreviousAndNextValues) {
  Container c;
  std::vector<std::pair<int, int>> seen;
  // The first value, 2, is built here, which is why the first pair recorded below starts with it.
  auto sub = c.listen(doubledProvider, [&](const int& prev, const int& next) { seen.emplace_back(prev, next); });
  c.set(countProvider, 3);  // listened: rebuilt at once
  c.set(countProvider, 4);
  c.set(countProvider, 4);  // an equal value still notifies
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 6}, {6, 8}, {8, 8}}));

  std::vector<std::pair<size_t, size_t>> sizes;
  c.listen(listProvider, [&](const ListState& prev, const ListState& next) {
    sizes.emplace_back(prev.items.size(), next.items.size());
  });
  c.notifier(listProvider).add(2);
  EXPECT_EQ(sizes, (std::vector<std::pair<size_t, size_t>>{{1, 2}}));

  sub.close();
  EXPECT_FALSE(sub.active());
  c.set(countProvider, 9);
  // Still the three pairs from before close(); setting 9 adds none.
  EXPECT_EQ(seen.size(), 3u);
}

// A diamond: a listener of the bottom must never see one side updated and the other not.
const StateProvider<int> sourceProvider{[](Ref) { return 1; }, "source"};
// Together with the direct watch in the next provider, this gives the bottom two paths to the
// source.
const Provider<int> plusOneProvider{[](Ref ref) { return ref.watch(sourceProvider) + 1; }, "plusOne"};
const Provider<std::string> pairProvider{[](Ref ref) {
                                           return std::to_string(ref.watch(sourceProvider)) + "/" +
                                                  std::to_string(ref.watch(plusOneProvider));
                                         },
                                         "pair"};

// After the source goes from 1 to 5 the only right answer is "5/6"; "5/1" or "5/2" would mean the
// pair was built with the old side. Exactly one entry per set also rules out a second notification
// for the second path.
TEST(ContainerTest, ListenersNeverSeeAHalfUpdatedGraph) {
  Container c;
  std::vector<std::string> seen;
  c.listen(pairProvider, [&](const std::string&, const std::string& next) { seen.push_back(next); });
  c.set(sourceProvider, 5);
  c.set(sourceProvider, 7);
  EXPECT_EQ(seen, (std::vector<std::string>{"5/6", "7/8"}));
}

// A holder that watched a changed provider is disposed and created again.
int gHolderCreations = 0;
// Holds the starting value of each disposed build, in order of disposal.
std::vector<int> gDisposedWith;
class CountingHolder : public Notifier<int> {
 public:
  explicit CountingHolder(Ref ref, int start) : Notifier(ref, start) {
    ++gHolderCreations;
    // Captures the number and not the holder, so the callback does not need the holder to exist.
    // The Ref belongs to the build that is creating this holder, which ties the callback to that
    // build.
    ref.onDispose([start] { gDisposedWith.push_back(start); });
  }
  // Adding 100 keeps a published state apart from a starting one: 101 can only come from a bump,
  // while 1 or 7 comes from the count.
  void bump() { publish(state() + 100); }
};
const NotifierProvider<CountingHolder> holderProvider{
    [](Ref ref) { return std::make_unique<CountingHolder>(ref, ref.watch(countProvider)); }, "holder"};

TEST(ContainerTest, HolderWatchingAChangedProviderIsRecreated) {
  gHolderCreations = 0;
  gDisposedWith.clear();
  Container c;
  c.notifier(holderProvider).bump();
  EXPECT_EQ(c.read(holderProvider), 101);
  // The old build is disposed during this call, before any read; the new holder is created by the
  // read below. The bumped 101 goes with the old one, so the new state is 7 and not 107.
  c.set(countProvider, 7);
  EXPECT_EQ(gDisposedWith, std::vector<int>{1});
  EXPECT_EQ(c.read(holderProvider), 7) << "a new holder starts over";
  EXPECT_EQ(gHolderCreations, 2);
}

TEST(ContainerTest, DisposeCallbacksRunOnInvalidateAndWhenTheContainerEnds) {
  gDisposedWith.clear();
  // Declared outside the block so that it outlives the container.
  Ref holderRef;
  {
    Container c;
    c.read(holderProvider);
    c.invalidate(holderProvider);
    EXPECT_EQ(gDisposedWith, std::vector<int>{1});
    c.set(countProvider, 3);  // not rebuilt yet: nothing to dispose
    EXPECT_EQ(gDisposedWith.size(), 1u);
    EXPECT_EQ(c.read(holderProvider), 3);
    // Copies only the Ref part of the container: a handle that shares the container's scope but
    // does not keep the container going.
    holderRef = c;
    EXPECT_TRUE(holderRef.mounted());
  }
  // The 3 comes from the build still in place when the block ended.
  EXPECT_EQ(gDisposedWith, (std::vector<int>{1, 3}));
  EXPECT_FALSE(holderRef.mounted());
  EXPECT_THROW(holderRef.read(countProvider), DisposedError);
}

TEST(ContainerTest, OverridesReplaceAProviderInOneContainerOnly) {
  Container plain;
  // The doubled provider's builder still names countProvider; the container swaps in the
  // replacement when it is looked up, so 50 * 2 gives 100.
  Container overridden({Override(countProvider, StateProvider<int>([](Ref) { return 50; })),
                        overrideWithValue(plusOneProvider, -1)});
  EXPECT_EQ(plain.read(doubledProvider), 2);
  EXPECT_EQ(overridden.read(doubledProvider), 100) << "dependents see the override";
  EXPECT_EQ(overridden.read(plusOneProvider), -1);
  EXPECT_EQ(plain.read(plusOneProvider), 2);
}

// Families: one provider per argument, cached and kept.
std::map<QString, int> gFamilyBuilds;
const Family<QString, Provider<QString>> greetingFamily{[](const QString& name) {
  // The inner builder copies the name: it runs long after the reference passed to the family's
  // function has ended.
  return Provider<QString>([name](Ref ref) {
    ++gFamilyBuilds[name];
    return name + QString::number(ref.watch(countProvider));
  });
}};

TEST(ContainerTest, FamilyMembersAreCachedPerArgument) {
  gFamilyBuilds.clear();
  Container c;
  // The address is what a container knows a member by. The family keeps members behind unique_ptr,
  // so adding "b" does not move "a".
  EXPECT_EQ(&greetingFamily(QStringLiteral("a")), &greetingFamily(QStringLiteral("a")));
  EXPECT_NE(&greetingFamily(QStringLiteral("a")), &greetingFamily(QStringLiteral("b")));
  EXPECT_EQ(c.read(greetingFamily(QStringLiteral("a"))), QStringLiteral("a1"));
  EXPECT_EQ(c.read(greetingFamily(QStringLiteral("b"))), QStringLiteral("b1"));
  // Nothing watches "a", but no event-loop turn has passed since its first read, so the value is
  // still there and its build count stays 1.
  EXPECT_EQ(c.read(greetingFamily(QStringLiteral("a"))), QStringLiteral("a1"));
  EXPECT_EQ(gFamilyBuilds[QStringLiteral("a")], 1);
  c.set(countProvider, 2);
  EXPECT_EQ(c.read(greetingFamily(QStringLiteral("b"))), QStringLiteral("b2"));
  EXPECT_EQ(gFamilyBuilds[QStringLiteral("a")], 1) << "only the member that is read is rebuilt";
}

// Members whose value a test can see freed.
std::map<int, std::weak_ptr<int>> gPayloads;
// Counts disposed builds per member, to show that a dropped value also ran its dispose callbacks.
std::map<int, int> gPayloadDisposals;
const Family<int, Provider<std::shared_ptr<int>>> payloadFamily{[](const int& n) {
  return Provider<std::shared_ptr<int>>([n](Ref ref) {
    ref.onDispose([n] { ++gPayloadDisposals[n]; });
    auto value = std::make_shared<int>(n);
    // Weak, so that the test can watch the payload without being what keeps it alive.
    gPayloads[n] = value;
    return value;
  });
}};
// Holds on to member 2 as a dependent for as long as this provider stays built.
const Provider<int> payloadUserProvider{[](Ref ref) { return *ref.watch(payloadFamily(2)); }, "payloadUser"};

// Every series once looked at must not keep its episodes: a member that nothing listens
// to, depends on or awaits is dropped on the next turn, and built afresh when read again.
TEST(ContainerTest, FamilyMembersAreReleasedWhenNothingWatchesThem) {
  // Three members in three situations: 1 has a listener, 2 has a built dependent and 3 is only
  // read.
  gPayloads.clear();
  gPayloadDisposals.clear();
  Container c;
  auto listened = c.listen(payloadFamily(1), [](const auto&, const auto&) {});
  auto userListened = c.listen(payloadUserProvider, [](const int&, const int&) {});
  EXPECT_EQ(*c.read(payloadFamily(3)), 3);  // read only
  // Dropping waits for a turn of the event loop; without this call member 3 would still be there
  // at the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(gPayloads[1].expired()) << "listened";
  EXPECT_FALSE(gPayloads[2].expired()) << "watched by a built provider";
  EXPECT_TRUE(gPayloads[3].expired()) << "nothing watches it";
  EXPECT_EQ(gPayloadDisposals[3], 1);

  listened.close();
  c.invalidate(payloadUserProvider);  // rebuilt at once for its listener: still watches 2
  QCoreApplication::processEvents();
  EXPECT_TRUE(gPayloads[1].expired());
  EXPECT_EQ(gPayloadDisposals[1], 1);
  EXPECT_FALSE(gPayloads[2].expired());
  // Closing the listener is not enough to free member 2: its dependent is no family member and
  // stays built. The invalidate below disposes it, with no listener left to make it build again.
  userListened.close();
  c.invalidate(payloadUserProvider);
  QCoreApplication::processEvents();
  EXPECT_TRUE(gPayloads[2].expired()) << "its only dependent was disposed";

  EXPECT_EQ(*c.read(payloadFamily(1)), 1);
  // Building again has pointed the weak pointer at a new int, and no turn has run since that could
  // drop it.
  EXPECT_FALSE(gPayloads[1].expired()) << "built again on the next read";
}

// A holder that follows another through listen, as the active-playlist holder follows the list.
class FollowerNotifier : public Notifier<int> {
 public:
  explicit FollowerNotifier(Ref ref) : Notifier(ref, 0) {
    // Listening through the build's own Ref ends the listener when that build is disposed, which
    // is what makes capturing this acceptable. The current count is not reported, so a new
    // holder's state is 0 and not 10.
    ref.listen(countProvider, [this](const int&, const int& next) { publish(next * 10); });
  }
};
const NotifierProvider<FollowerNotifier> followerProvider{
    [](Ref ref) { return std::make_unique<FollowerNotifier>(ref); }, "follower"};

TEST(ContainerTest, ListenInsideAHolderReactsSynchronouslyAndEndsWithIt) {
  Container c;
  std::vector<int> seen;
  c.listen(followerProvider, [&](const int&, const int& next) { seen.push_back(next); });
  c.set(countProvider, 4);
  EXPECT_EQ(c.read(followerProvider), 40);
  EXPECT_EQ(seen, std::vector<int>{40});

  c.invalidate(followerProvider);  // the old holder's listener must stop with it
  c.set(countProvider, 5);
  EXPECT_EQ(c.read(followerProvider), 50);
  // The 0 is the replacement holder's first state, built at once because the provider is listened
  // to. A single 50 follows, from the new holder alone.
  EXPECT_EQ(seen, (std::vector<int>{40, 0, 50}));
}

// The control case: it watches nothing, so it reads normally.
const Provider<int> cycleA{[](Ref) { return 1; }, "cycleA"};
// The two builders name each other, so one must be declared ahead. A const at namespace scope
// needs extern for that. Both look the other up only when they run, so the order of construction
// does not matter.
extern const Provider<int> cycleC;
const Provider<int> cycleB{[](Ref ref) { return ref.watch(cycleC); }, "cycleB"};
const Provider<int> cycleC{[](Ref ref) { return ref.watch(cycleB); }, "cycleC"};

TEST(ContainerTest, DependencyCycleIsReported) {
  Container c;
  EXPECT_EQ(c.read(cycleA), 1);
  // Reading B builds C, which asks for B while B is still being built; the error has to pass
  // through C's builder to reach the reader.
  EXPECT_THROW(c.read(cycleB), CycleError);
}

int gFlakyFails = 1;
const Provider<int> flakyProvider{[](Ref) {
                                    // Compares first and lowers after: with 1 left it throws and
                                    // leaves 0, and the next build finds 0 and gives 3.
                                    if (gFlakyFails-- > 0) throw std::runtime_error("not yet");
                                    return 3;
                                  },
                                  "flaky"};

TEST(ContainerTest, FailedBuildRisesToTheReaderAndIsRetried) {
  gFlakyFails = 1;
  Container c;
  // A failed build leaves no value behind, so the next read runs the builder again and does not
  // repeat the error.
  EXPECT_THROW(c.read(flakyProvider), std::runtime_error);
  EXPECT_EQ(c.read(flakyProvider), 3);
}

// ---- asynchronous values ----

Deferred<int>* gNextRun = nullptr;
// Counts started runs, whether or not their results are used.
int gRuns = 0;
const FutureProvider<int> asyncProvider{[](Ref ref) -> QCoro::Task<int> {
                                          ++gRuns;
                                          // A copy shares its state with the test's Deferred, so
                                          // resolving that one wakes this run. Being a copy, it
                                          // also keeps the run tied to its own Deferred when
                                          // gNextRun is pointed elsewhere.
                                          Deferred<int> d = *gNextRun;
                                          const int v = co_await d;
                                          // Multiplying by 0 leaves the result alone; the read is
                                          // there to use the Ref after a suspension, which throws
                                          // DisposedError if this run's owner is gone.
                                          co_return v + ref.read(countProvider) * 0;
                                        },
                                        "async"};

TEST(ContainerTest, FutureGivesLoadingThenValueOrError) {
  Deferred<int> first;
  // Must come before the first read, since the run follows this pointer as soon as it starts.
  gNextRun = &first;
  Container c;
  EXPECT_TRUE(c.read(asyncProvider).isLoading());
  EXPECT_FALSE(c.read(asyncProvider).hasValue());
  first.resolve(7);
  const auto& v = c.read(asyncProvider);
  EXPECT_FALSE(v.isLoading());
  EXPECT_EQ(v.value(), 7);

  Deferred<int> failing;
  gNextRun = &failing;
  c.invalidate(asyncProvider);
  failing.fail(std::make_exception_ptr(std::runtime_error("down")));  // not yet running: rerun is lazy
  // This read starts the rerun. Its Deferred has already failed, so the run settles within the
  // read and the loading state is not seen here.
  const auto& e = c.read(asyncProvider);
  EXPECT_FALSE(e.isLoading());
  EXPECT_TRUE(e.hasError());
  EXPECT_EQ(e.value(), 7) << "the last value stays beside the error";
}

TEST(ContainerTest, InvalidatedFutureKeepsItsLastErrorWhileRerunning) {
  Deferred<int> failing;
  failing.fail(std::make_exception_ptr(std::runtime_error("locked")));
  gNextRun = &failing;
  Container c;
  std::vector<std::pair<bool, bool>> seen;  // (loading, hasError) as a gate would show them
  // The first run fails while listen() is building the provider, so it is not reported; the first
  // entry comes from the invalidate.
  c.listen(asyncProvider, [&](const AsyncValue<int>&, const AsyncValue<int>& next) {
    seen.emplace_back(next.isLoading(), next.hasError());
  });
  EXPECT_TRUE(c.read(asyncProvider).hasError());

  Deferred<int> retry;
  gNextRun = &retry;
  c.invalidate(asyncProvider);  // listened: reruns at once
  EXPECT_TRUE(c.read(asyncProvider).isLoading());
  EXPECT_TRUE(c.read(asyncProvider).hasError());
  retry.resolve(1);
  EXPECT_EQ(c.read(asyncProvider).value(), 1);
  EXPECT_FALSE(c.read(asyncProvider).hasError());
  // The rerun first shows loading with the old error kept, then a plain value, which replaces the
  // error.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
}

TEST(ContainerTest, SupersededFutureRunIsDropped) {
  gRuns = 0;
  Deferred<int> slow, fast;
  gNextRun = &slow;
  Container c;
  c.listen(asyncProvider, [](const auto&, const auto&) {});
  gNextRun = &fast;
  c.invalidate(asyncProvider);
  EXPECT_EQ(gRuns, 2);
  // The newer run finishes first on purpose: if the last result to arrive simply won, the value
  // would end as 1.
  fast.resolve(2);
  slow.resolve(1);  // finishes last but belongs to the old run
  EXPECT_EQ(c.read(asyncProvider).value(), 2);
}

TEST(ContainerTest, RefFutureAwaitsTheSettledResult) {
  Deferred<int> d;
  gNextRun = &d;
  Container c;
  int got = 0;
  auto waiter = [](Ref ref, int& out) -> QCoro::Task<void> { out = co_await ref.future(asyncProvider); };
  auto task = waiter(c, got);
  EXPECT_EQ(got, 0);
  // The run settles, the provider's value changes and the waiting coroutine resumes, all inside
  // this call.
  d.resolve(42);
  EXPECT_EQ(got, 42);

  Deferred<int> bad;
  gNextRun = &bad;
  c.invalidate(asyncProvider);
  bad.fail(std::make_exception_ptr(std::runtime_error("boom")));
  // The 42 is kept beside the error, but Ref::future checks hasError() before it looks at the
  // value, so the error is thrown.
  EXPECT_THROW(test::wait(c.future(asyncProvider)), std::runtime_error);
}

TEST(ContainerTest, AnAwaitedFutureThatIsInvalidatedRerunsAndGivesTheNewResult) {
  Deferred<int> old, fresh;
  gNextRun = &old;
  Container c;
  int got = 0;
  auto waiter = [](Ref ref, int& out) -> QCoro::Task<void> { out = co_await ref.future(asyncProvider); };
  auto task = waiter(c, got);
  gNextRun = &fresh;
  c.invalidate(asyncProvider);  // nobody listens, but someone awaits
  // The provider is still loading for the new run. Ref::future looks again after each wake-up and
  // suspends while it finds loading, so the waiter cannot end early.
  old.resolve(1);
  EXPECT_EQ(got, 0) << "the superseded result is not given";
  fresh.resolve(2);
  EXPECT_EQ(got, 2);
}

// A QCoro task starts running when it is called, and this one does not suspend, so the first read
// already finds it settled.
const FutureProvider<void> bootProvider{[](Ref) -> QCoro::Task<void> { co_return; }, "boot"};

TEST(ContainerTest, FutureOfNoValueSettlesWithoutSuspending) {
  Container c;
  const auto& v = c.read(bootProvider);
  EXPECT_FALSE(v.isLoading());
  EXPECT_TRUE(v.hasValue());
  test::wait(c.future(bootProvider));
}

TEST(ContainerTest, PendingFutureAwaitEndsWithTheContainer) {
  Deferred<int> never;
  gNextRun = &never;
  bool disposed = false;
  // Declared outside the block, like the Deferred, so that the waiting coroutine outlives the
  // container.
  QCoro::Task<void> task;
  {
    Container c;
    auto waiter = [](Ref ref, bool& out) -> QCoro::Task<void> {
      try {
        // The run does not finish while the container exists. Ending the container cancels the
        // waiter, whose await then throws DisposedError here.
        co_await ref.future(asyncProvider);
      } catch (const DisposedError&) {
        out = true;
      }
    };
    task = waiter(c, disposed);
  }
  EXPECT_TRUE(disposed);
  never.resolve(0);  // the orphaned run ends too: its Ref throws DisposedError
  EXPECT_TRUE(task.isReady());
}

// Streams: several values; a run superseded by a change of what it watches is dropped.
std::vector<Deferred<int>> gStreamSteps;
std::vector<bool> gAddResults;
const StreamProvider<int> streamProvider{[](Ref ref, Sink<int> sink) -> QCoro::Task<void> {
                                           // Watched before the first suspension, so a change of
                                           // the count supersedes this run. The base is 100 times
                                           // the count, and base / 100 below leads back to the
                                           // step for that count.
                                           const int base = ref.watch(countProvider) * 100;
                                           // Published before the run first suspends, so a read
                                           // that starts the stream already gets a settled value.
                                           sink.add(base);
                                           const int step = co_await gStreamSteps.at(base / 100);
                                           if (!ref.mounted()) {
                                             // Tries to add from a superseded run to record the
                                             // refusal; an accepted -1 would turn up among the
                                             // seen values.
                                             gAddResults.push_back(sink.add(-1));
                                             co_return;
                                           }
                                           sink.add(base + step);
                                         },
                                         "stream"};

TEST(ContainerTest, StreamEmitsSeveralValuesAndDropsASupersededRun) {
  gStreamSteps.clear();
  // Slots 0 to 3, indexed by count; slot 0 is unused because the count starts at 1. All are made
  // up front, since a run may be waiting on an element.
  for (int i = 0; i < 4; ++i) gStreamSteps.emplace_back();  // copies would share one state
  gAddResults.clear();
  Container c;
  std::vector<int> seen;
  c.listen(streamProvider, [&](const AsyncValue<int>&, const AsyncValue<int>& next) {
    // A rerun first shows the kept value with the loading flag; skipping that leaves only values a
    // run has added.
    if (next.hasValue() && !next.isLoading()) seen.push_back(next.value());
  });
  EXPECT_EQ(c.read(streamProvider).value(), 100) << "the cached value comes at once";
  gStreamSteps[1].resolve(5);
  EXPECT_EQ(c.read(streamProvider).value(), 105);

  c.set(countProvider, 2);  // reruns with the new id
  EXPECT_EQ(c.read(streamProvider).value(), 200);
  c.set(countProvider, 3);  // the run of 2 is now superseded
  // Wakes the run for 2, which finds itself superseded: no 209 is published, only a refused add.
  gStreamSteps[2].resolve(9);
  EXPECT_EQ(gAddResults, std::vector<bool>{false});
  EXPECT_EQ(c.read(streamProvider).value(), 300);
  gStreamSteps[3].resolve(1);
  // 100 is missing because it was added while listen() was still building. Then 100 + 5, the bases
  // 200 and 300, and 300 + 1.
  EXPECT_EQ(seen, (std::vector<int>{105, 200, 300, 301}));
}

// A holder's coroutine that outlives its holder ends quietly.
class SlowNotifier : public Notifier<int> {
 public:
  explicit SlowNotifier(Ref ref) : Notifier(ref, 0) {}
  // The Deferred is taken by value so that the coroutine has its own handle to the shared state.
  // The flag is a reference, so the caller's bool must outlive the coroutine.
  QCoro::Task<void> load(Deferred<int> d, bool& stoppedQuietly) {
    Ref r = ref();
    const int v = co_await d;
    // Asks the local copy and not the holder, which may be gone; members such as publish() may be
    // touched only after this check.
    if (!r.mounted()) {
      stoppedQuietly = true;
      co_return;
    }
    publish(v);
  }
};
const NotifierProvider<SlowNotifier> slowProvider{[](Ref ref) { return std::make_unique<SlowNotifier>(ref); },
                                                  "slow"};

TEST(ContainerTest, HolderCoroutineSeesItsOwnerGone) {
  Container c;
  Deferred<int> d;
  bool stopped = false;
  auto task = c.notifier(slowProvider).load(d, stopped);
  c.invalidate(slowProvider);
  d.resolve(5);
  EXPECT_TRUE(stopped);
  // The read creates a new holder at 0; the 5 went to a coroutine of the old one and was not
  // published.
  EXPECT_EQ(c.read(slowProvider), 0);

  Deferred<int> d2;
  // The assignment resets the flag and yields the variable itself, so the same bool is passed by
  // reference.
  auto task2 = c.notifier(slowProvider).load(d2, stopped = false);
  d2.resolve(6);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(c.read(slowProvider), 6);
}

TEST(ContainerTest, DisposedHolderIsFreedOnTheNextEventLoopTurn) {
  // Static because a local class may not use its function's automatic variables. It keeps its
  // value if the test is repeated in one process, hence the reset before the container is made.
  static bool destroyed = false;
  struct Tracked : Notifier<int> {
    explicit Tracked(Ref ref) : Notifier(ref, 0) {}
    ~Tracked() override { destroyed = true; }
  };
  static const NotifierProvider<Tracked> trackedProvider{[](Ref ref) { return std::make_unique<Tracked>(ref); }};
  destroyed = false;
  Container c;
  c.read(trackedProvider);
  // Disposes the build now but only hands the holder over for destruction, which waits for the
  // event loop.
  c.invalidate(trackedProvider);
  EXPECT_FALSE(destroyed) << "its method may still be on the stack";
  QCoreApplication::processEvents();
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace oskelu::state
