#pragma once
// The bridge from the container to a screen's State class: the screen reads providers
// through watch(), and is told with one changed() per event-loop turn, however many of
// them changed in that turn.
//
//   HomeScreenState::HomeScreenState(Ref ref) : watcher_(ref, this) {
//     connect(&watcher_, &StateWatcher::changed, this, &HomeScreenState::refresh);
//     refresh();
//   }
//   void HomeScreenState::refresh() {
//     const auto& groups = watcher_.watch(liveGroupsProvider);  // subscribes on first use
//     ...
//   }
#include <QObject>

#include <functional>
#include <unordered_map>

#include "core/state/container.h"

namespace oskelu::state {

class StateWatcher : public QObject {
  Q_OBJECT

 public:
  explicit StateWatcher(Ref ref, QObject* parent = nullptr);
  ~StateWatcher() override;

  // The provider's current value; from now on its changes schedule changed().
  template <class P>
  const typename P::Value& watch(const P& provider) {
    if (!subscriptions_.count(&provider)) {
      subscriptions_.emplace(&provider, ref_.listen(provider, [this](const auto&, const auto&) { schedule(); }));
    }
    return ref_.read(provider);
  }
  // The same, shared: the caller keeps the value alive while it holds it.
  template <class P>
  std::shared_ptr<const typename P::Value> watchShared(const P& provider) {
    watch(provider);
    return ref_.readShared(provider);
  }
  // Stops every subscription (a screen that switches to other providers starts over).
  void unwatchAll();
  Ref& ref() { return ref_; }

 Q_SIGNALS:
  void changed();

 private:
  void schedule();
  Ref ref_;
  std::unordered_map<const detail::ProviderBase*, Subscription> subscriptions_;
  bool pending_ = false;
};

}  // namespace oskelu::state
