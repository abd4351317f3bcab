/*
 * Keeps a graph of lazily built values: a node is built on first read, records the nodes it
 * watches, and turns dirty when one of them changes. A build has its own Scope, shared with its
 * Refs; disposing it ends the build's subscriptions, runs its callbacks and cuts its edges. A
 * write first marks what is downstream dirty, then tells listeners and waiters, then reruns dirty
 * nodes that have listeners or waiters, while the rest wait for a read. With a Qt application
 * running, old holders and unwatched nodes are freed on a later turn of the event loop.
 */
#include "core/state/container.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace oskelu::state {

CycleError::CycleError(const char* provider)
    : StateError(std::string("dependency cycle through ") + provider) {}

namespace detail {

// One build of one node. Refs share it, so a coroutine can ask whether its build is
// still the current one long after the node moved on.
struct Scope {
  // Not owned, so check alive before using it: a Ref can outlive the container, whose destructor
  // clears alive on the scopes still in use.
  Core* core = nullptr;
  Node* node = nullptr;  // null for the container's own scope
  bool alive = true;
  // Mirrors Node::dependents: an edge is added to both lists in watch() and removed from both in
  // disposeScope(). Changing one side alone would leave dangling pointers after a sweep.
  std::vector<Node*> dependencies;
  std::vector<std::function<void()>> disposers;
  // Weak because the watched node's listener list owns the slot; this list only lets the scope
  // switch its listeners off.
  std::vector<std::weak_ptr<ListenerSlot>> subscriptions;
};

// Closing a listener only clears active. The slot itself leaves the node's list at the next
// notify, so a listener can be closed while the list is being walked.
struct ListenerSlot {
  ErasedListener fn;
  Core* core = nullptr;
  bool active = true;
};

struct Node {
  const ProviderBase* key = nullptr;
  const ProviderBase* impl = nullptr;  // the override, or the provider itself
  // Normally kept while the node is dirty, so that the next build and the listeners can be given
  // the previous value.
  Erased value;
  bool dirty = true;  // never built, or its build was disposed
  bool building = false;
  bool staleWhileBuilding = false;  // something it watched changed during its build
  std::shared_ptr<Scope> scope;
  std::vector<Node*> dependents;  // nodes whose current build watches this one
  std::vector<std::shared_ptr<ListenerSlot>> listeners;
  std::unique_ptr<NotifierBase> notifier;
  std::vector<std::shared_ptr<Waiter>> waiters;

  bool listened() const {
    return std::any_of(listeners.begin(), listeners.end(), [](const auto& l) { return l->active; });
  }
};

class Core {
 public:
  explicit Core(std::vector<std::pair<const ProviderBase*, std::shared_ptr<const ProviderBase>>> overrides)
      : thread_(QThread::currentThread()), flusher_(std::make_unique<QObject>()) {
    // When two overrides name the same provider, the later one wins.
    for (auto& [target, replacement] : overrides) overrides_[target] = std::move(replacement);
    root_ = std::make_shared<Scope>();
    root_->core = this;
  }

  ~Core() {
    // Every Ref turns unmounted first, so disposers and holder destructors that still
    // reach for the container get DisposedError instead of a half-torn graph.
    root_->alive = false;
    for (auto& n : order_)
      if (n->scope) n->scope->alive = false;
    // Nodes are torn down in reverse order of creation. The Node objects stay allocated until the
    // members go, so pointers between them remain valid while disposers run.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      Node& n = **it;
      if (n.scope) runDisposers(*n.scope);
      n.scope.reset();
      n.notifier.reset();
    }
    runDisposers(*root_);
    graveyard_.clear();
    for (auto& n : order_) {
      // Coroutines still waiting for a change are resumed last, with cancelled set, instead of
      // staying suspended for good. The list is moved out first because a resumed coroutine runs
      // arbitrary code.
      auto waiters = std::move(n->waiters);
      for (auto& w : waiters) {
        w->cancelled = true;
        if (w->handle) w->handle.resume();
      }
    }
  }

  const std::shared_ptr<Scope>& root() const { return root_; }

  // Finds or creates the node without building it. Providers are identified by address, so one
  // must not move while a container knows it.
  Node& node(const ProviderBase& p) {
    Q_ASSERT_X(QThread::currentThread() == thread_, "state", "container used off its thread");
    auto it = nodes_.find(&p);
    if (it != nodes_.end()) return *it->second;
    auto n = std::make_unique<Node>();
    n->key = &p;
    auto ov = overrides_.find(&p);
    n->impl = ov != overrides_.end() ? ov->second.get() : &p;
    Node& ref = *n;
    order_.push_back(&ref);
    nodes_.emplace(&p, std::move(n));
    if (p.releasedWhenUnwatched_) scheduleSweep();  // it may only ever be read
    return ref;
  }

  // Brings a node up to date before its value is used. If A watches B and B watches A, reading A
  // sets building on A, then B's build comes back here for A and throws; both builds unwind and
  // stay dirty.
  void ensure(Node& n) {
    if (n.building) throw CycleError(n.key->name());
    if (n.dirty) rebuild(n);
  }

  // Reading with depend false returns the same value but adds no edge. A coroutine may still add
  // edges after its build has returned, as long as that build is the current one. The pointer
  // belongs to the node's value, which a later write or rebuild replaces; shared() hands out the
  // Erased itself.
  const void* watch(Scope& from, const ProviderBase& p, bool depend) {
    Node& n = node(p);
    ensure(n);
    // The search keeps an edge unique when a build watches the same provider twice.
    if (depend && from.node && from.alive && from.node != &n &&
        std::find(from.dependencies.begin(), from.dependencies.end(), &n) == from.dependencies.end()) {
      from.dependencies.push_back(&n);
      n.dependents.push_back(from.node);
    }
    return n.value.get();
  }

  NotifierBase* notifier(const ProviderBase& p) {
    Node& n = node(p);
    ensure(n);
    Q_ASSERT(n.notifier);
    return n.notifier.get();
  }

  Erased shared(Scope& from, const ProviderBase& p, bool depend) {
    watch(from, p, depend);
    return node(p).value;
  }

  void set(const ProviderBase& p, Erased value) {
    Node& n = node(p);
    // Builds first even though the value is about to be replaced: on a dirty node the next read
    // would otherwise build over the written value, and listeners would have no current previous
    // value.
    ensure(n);
    Erased previous = std::exchange(n.value, std::move(value));
    changed(n, std::move(previous));
  }

  Subscription listen(Scope& from, const ProviderBase& p, ErasedListener fn) {
    Node& n = node(p);
    ensure(n);
    auto slot = std::make_shared<ListenerSlot>();
    slot->fn = std::move(fn);
    slot->core = this;
    n.listeners.push_back(slot);
    auto& subs = from.subscriptions;
    // Expired entries are dropped only when the list has doubled, which keeps the cost per listen
    // low. The mark starts at 32, so the first pruning comes at 64 entries; if 40 survive, the
    // next comes at 80, and if 10 survive, at 64 again. All scopes share the mark.
    if (subs.size() >= 2 * prunedAt_) {  // the container's own list only grows otherwise
      subs.erase(std::remove_if(subs.begin(), subs.end(), [](const auto& w) { return w.expired(); }), subs.end());
      prunedAt_ = std::max<size_t>(subs.size(), 32);
    }
    subs.push_back(slot);
    return Subscription(slot);
  }

  // Disposes the current build and marks dependents before anything reruns. A node that is already
  // dirty, for example after a failed rebuild, is still tried again here if it has listeners or
  // waiters.
  void invalidate(Node& n) {
    if (n.building) return;  // a build that invalidates itself keeps its result
    std::vector<Node*> eager;
    if (!n.dirty) {
      disposeScope(n);
      n.dirty = true;
    }
    if (wantsRebuild(n)) eager.push_back(&n);
    // Iterates over a copy because disposing a dependent removes it from this very list.
    for (Node* d : std::vector<Node*>(n.dependents)) markDirty(*d, eager);
    flushEager(eager);
  }

  void invalidate(const ProviderBase& p) {
    auto it = nodes_.find(&p);
    if (it != nodes_.end()) invalidate(*it->second);
  }

  // Returns false when the scope's build has been replaced or disposed, so a late coroutine cannot
  // overwrite the value of a newer build. The container's own scope has no node and also gets
  // false.
  bool emitValue(Scope& scope, Erased value) {
    if (!scope.alive || !scope.node) return false;
    Node& n = *scope.node;
    if (n.building) {
      n.value = std::move(value);  // the build reports the final value itself
      return true;
    }
    Erased previous = std::exchange(n.value, std::move(value));
    changed(n, std::move(previous));
    return true;
  }

  // The holder keeps its own copy in state_ and the node gets the same value. With no node
  // attached, or during a build, nothing is propagated.
  void publish(NotifierBase& holder, Erased next) {
    holder.state_ = next;
    Node* n = holder.node_;
    if (!n || n->building) {
      if (n) n->value = std::move(next);
      return;
    }
    Erased previous = std::exchange(n->value, std::move(next));
    changed(*n, std::move(previous));
  }

  void addWaiter(const ProviderBase& p, std::shared_ptr<Waiter> w) { node(p).waiters.push_back(std::move(w)); }

  // Family members that nothing watches any more are dropped on the next turn.
  void scheduleSweep() {
    // One queued sweep serves any number of requests. Without a Qt application there is no event
    // loop to run it, so nodes are then kept until the container goes.
    if (sweepScheduled_ || !root_->alive || !QCoreApplication::instance()) return;
    sweepScheduled_ = true;
    QMetaObject::invokeMethod(flusher_.get(), [this] { sweep(); }, Qt::QueuedConnection);
  }

 private:
  void rebuild(Node& n) {
    auto scope = std::make_shared<Scope>();
    scope->core = this;
    scope->node = &n;
    n.scope = scope;
    n.building = true;
    // The build receives the value of the previous run, if one is left.
    BuildContext ctx{Ref(scope), n.value, nullptr};
    try {
      Erased value = n.impl->build(ctx);
      n.value = std::move(value);
      if (ctx.notifier) {
        n.notifier = std::move(ctx.notifier);
        n.notifier->node_ = &n;
      }
      n.dirty = false;
      // Runs with building still set, so a value emitted from here goes straight into the node
      // without notifying anyone. It comes after the result is stored, otherwise the result would
      // overwrite such a value.
      n.impl->start(ctx);
    } catch (...) {
      n.building = false;
      // A failed build loses its edges and subscriptions, but the node's last stored value stays.
      // The exception goes on to the reader, and the next read tries again.
      if (n.scope == scope) disposeScope(n);
      n.dirty = true;
      throw;
    }
    n.building = false;
    if (n.staleWhileBuilding) {
      // Something this build watched changed while it ran: the result is already stale.
      n.staleWhileBuilding = false;
      // The value just built stays in the node for the current reader; being dirty, the node
      // builds again on the next read.
      disposeScope(n);
      n.dirty = true;
    }
  }

  void runDisposers(Scope& s) {
    bool closed = false;
    // Subscriptions are closed before the callbacks run, so this scope's listeners hear nothing
    // the callbacks cause. The exchange stands left of the || on purpose: the other way round, the
    // first closed slot would short-circuit the rest and leave them active.
    for (auto& sub : s.subscriptions)
      if (auto slot = sub.lock()) closed = std::exchange(slot->active, false) || closed;
    s.subscriptions.clear();
    if (closed) scheduleSweep();
    // Moved out so that a callback can register another one without disturbing the loop. They run
    // in reverse order of registration, and one that throws a std::exception does not stop the
    // others.
    auto disposers = std::move(s.disposers);
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
      try {
        (*it)();
      } catch (const std::exception& e) {
        qWarning("state: a dispose callback failed: %s", e.what());
      }
    }
  }

  void disposeScope(Node& n) {
    // Taking the scope out of the node first makes a nested call for the same node return at once.
    // Clearing alive before the callbacks means a Ref of this build used inside them throws
    // DisposedError.
    std::shared_ptr<Scope> s = std::move(n.scope);
    if (!s) return;
    s->alive = false;
    for (Node* dep : s->dependencies) {
      auto& list = dep->dependents;
      list.erase(std::remove(list.begin(), list.end(), &n), list.end());
      if (releasable(*dep)) scheduleSweep();
    }
    s->dependencies.clear();
    runDisposers(*s);
    if (n.notifier) {
      // The holder may be the caller further up this very stack; free it on the next turn.
      n.notifier->node_ = nullptr;
      graveyard_.push_back(std::move(n.notifier));
      scheduleFlush();
    }
  }

  void markDirty(Node& n, std::vector<Node*>& eager) {
    if (n.building) {
      n.staleWhileBuilding = true;
      return;
    }
    // Stops the walk at nodes already handled. If B and C watch A and D watches both, a change of
    // A reaches D through B, and the second visit through C ends here.
    if (n.dirty) return;
    disposeScope(n);
    n.dirty = true;
    if (wantsRebuild(n)) eager.push_back(&n);
    // A stale index of a whole library would otherwise hold every record it names until
    // someone reads it again, which may be never.
    else if (n.impl->buildsAfresh()) n.value.reset();
    for (Node* d : std::vector<Node*>(n.dependents)) markDirty(*d, eager);
  }

  // Listeners and awaiting coroutines expect a new value, so their node reruns at once.
  static bool wantsRebuild(const Node& n) { return n.listened() || !n.waiters.empty(); }

  void changed(Node& n, Erased previous) {
    // Mark everything downstream first, so that no listener sees a half-updated graph.
    std::vector<Node*> eager;
    for (Node* d : std::vector<Node*>(n.dependents)) markDirty(*d, eager);
    notify(n, previous.get());
    flushEager(eager);
  }

  void flushEager(const std::vector<Node*>& eager) {
    for (Node* d : eager) {
      if (!d->dirty || d->building) continue;
      // Holds the old value through the rebuild, so listeners can be given both. A node that had
      // no value notifies nobody.
      Erased previous = d->value;
      try {
        rebuild(*d);
      } catch (const std::exception& e) {
        qWarning("state: rebuilding %s failed: %s", d->key->name(), e.what());
        continue;
      }
      if (previous) notify(*d, previous.get());
    }
  }

  void notify(Node& n, const void* previous) {
    // A copy, since a listener may add or close listeners. One closed during the loop is skipped
    // by the active check, and one added during it waits for the next change.
    for (auto& slot : std::vector<std::shared_ptr<ListenerSlot>>(n.listeners)) {
      if (!slot->active) continue;
      try {
        slot->fn(previous, n.value.get());
      } catch (const std::exception& e) {
        qWarning("state: a listener of %s failed: %s", n.key->name(), e.what());
      }
    }
    auto& l = n.listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [](const auto& s) { return !s->active; }), l.end());
    // Moved out before resuming: a coroutine that awaits the next change again joins the node's
    // new list and is not resumed twice for this one.
    auto waiters = std::move(n.waiters);
    n.waiters.clear();
    for (auto& w : waiters) w->handle.resume();
    if (!waiters.empty() && releasable(n)) scheduleSweep();
  }

  // Only providers flagged releasedWhenUnwatched_ qualify, and only while no build, listener,
  // dependent or waiter needs the node.
  static bool releasable(const Node& n) {
    return n.key->releasedWhenUnwatched_ && !n.building && !n.listened() && n.dependents.empty() &&
           n.waiters.empty();
  }

  void sweep() {
    sweepScheduled_ = false;
    // Dropping one node can free another. If X watches Y and nothing else does, removing X clears
    // Y's last dependent, and the next search finds Y. Searching from the start each time also
    // copes with disposers that change order_.
    for (;;) {
      auto it = std::find_if(order_.begin(), order_.end(), [](const Node* n) { return releasable(*n); });
      if (it == order_.end()) return;
      Node* n = *it;
      // Its disposers may add nodes, or watch this one again: then it stays, to be
      // rebuilt on the next read.
      disposeScope(*n);
      n->dirty = true;
      if (!releasable(*n)) continue;
      // Leaves order_ first, because erasing from nodes_ destroys the node.
      order_.erase(std::find(order_.begin(), order_.end(), n));
      nodes_.erase(n->key);  // what it watched may be unwatched now: look again
    }
  }

  void scheduleFlush() {
    if (flushScheduled_) return;
    // With no event loop to wait for, the holders are freed here and now.
    if (!QCoreApplication::instance()) {
      graveyard_.clear();
      return;
    }
    flushScheduled_ = true;
    QMetaObject::invokeMethod(
        flusher_.get(),
        [this] {
          flushScheduled_ = false;
          // Emptied into a local, with the flag already cleared, so a holder whose destructor
          // disposes something else can queue a new flush safely.
          auto dead = std::move(graveyard_);
          graveyard_.clear();
        },
        Qt::QueuedConnection);
  }

  QThread* thread_;
  std::shared_ptr<Scope> root_;
  // Owns the nodes. The unique_ptr keeps their addresses fixed when the map rehashes, which the
  // raw pointers in the graph rely on.
  std::unordered_map<const ProviderBase*, std::unique_ptr<Node>> nodes_;
  std::vector<Node*> order_;
  std::unordered_map<const ProviderBase*, std::shared_ptr<const ProviderBase>> overrides_;
  std::vector<std::unique_ptr<NotifierBase>> graveyard_;
  std::unique_ptr<QObject> flusher_;  // context of the deferred free; dropped with the container
  bool flushScheduled_ = false;
  bool sweepScheduled_ = false;
  size_t prunedAt_ = 32;
};

}  // namespace detail

using detail::Core;

namespace {
// Gate for Ref calls that need a current build: an empty Ref, a replaced build and a destroyed
// container all give DisposedError before core is touched.
detail::Scope& live(const std::shared_ptr<detail::Scope>& scope) {
  if (!scope || !scope->alive) throw DisposedError();
  return *scope;
}
}  // namespace

const void* Ref::watchErased(const detail::ProviderBase& p, bool depend) {
  auto& s = live(scope_);
  return s.core->watch(s, p, depend);
}

NotifierBase* Ref::notifierErased(const detail::ProviderBase& p) {
  auto& s = live(scope_);
  return s.core->notifier(p);
}

void Ref::setErased(const detail::ProviderBase& p, detail::Erased value) {
  auto& s = live(scope_);
  s.core->set(p, std::move(value));
}

detail::Erased Ref::sharedErased(const detail::ProviderBase& p, bool depend) {
  auto& s = live(scope_);
  return s.core->shared(s, p, depend);
}

Subscription Ref::listenErased(const detail::ProviderBase& p, detail::ErasedListener fn) {
  auto& s = live(scope_);
  return s.core->listen(s, p, std::move(fn));
}

void Ref::invalidate(const detail::ProviderBase& p) {
  auto& s = live(scope_);
  s.core->invalidate(p);
}

// Does nothing on the container's own scope, nor while the node is still building.
void Ref::invalidateSelf() {
  auto& s = live(scope_);
  if (s.node) s.core->invalidate(*s.node->key);
}

void Ref::onDispose(std::function<void()> callback) {
  live(scope_).disposers.push_back(std::move(callback));
}

bool Ref::mounted() const { return scope_ && scope_->alive; }

// Reports a stale build by returning false instead of throwing, so a coroutine can use the result
// to decide whether to go on.
bool Ref::emitErased(detail::Erased value) {
  if (!scope_) return false;
  return scope_->core && scope_->alive ? scope_->core->emitValue(*scope_, std::move(value)) : false;
}

// Early in a rebuild this is still the previous run's value, since the new one is stored only when
// the build returns or emits.
const void* Ref::currentErased() const {
  if (!scope_ || !scope_->alive || !scope_->node) return nullptr;
  return scope_->node->value.get();
}

Ref::ChangeAwaiter Ref::nextChange(const detail::ProviderBase& p) { return ChangeAwaiter{scope_, &p}; }

// Returning false resumes the coroutine at once, with cancelled set. Otherwise the waiter sits on
// the node, which also keeps the node from being swept. Registering does not build the provider.
bool Ref::ChangeAwaiter::await_suspend(std::coroutine_handle<> handle) {
  if (!scope || !scope->alive) {
    waiter->cancelled = true;
    return false;
  }
  waiter->handle = handle;
  scope->core->addWaiter(*provider, waiter);
  return true;
}

// Can be called repeatedly, and after the container is gone: the slot died with its node, so
// lock() gives null and core is not touched. The sweep is requested because this may have been the
// node's last listener.
void Subscription::close() {
  if (auto slot = slot_.lock()) {
    slot->active = false;
    slot->core->scheduleSweep();
  }
  slot_.reset();
}

bool Subscription::active() const {
  auto slot = slot_.lock();
  return slot && slot->active;
}

NotifierBase::~NotifierBase() = default;

void NotifierBase::publishErased(detail::Erased next) {
  if (!ref_.mounted()) {
    state_ = std::move(next);  // a disposed holder only updates its own copy
    return;
  }
  ref_.scope_->core->publish(*this, std::move(next));
}

Container::Container(std::vector<Override> overrides) {
  std::vector<std::pair<const detail::ProviderBase*, std::shared_ptr<const detail::ProviderBase>>> list;
  for (auto& o : overrides) list.emplace_back(o.target_, std::move(o.replacement_));
  core_ = std::make_unique<Core>(std::move(list));
  scope_ = core_->root();
}

// Destroys the graph while scope_ still exists; that shared root scope is marked dead before any
// disposer runs.
Container::~Container() { core_.reset(); }

}  // namespace oskelu::state
