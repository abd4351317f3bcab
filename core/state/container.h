#pragma once
// The reactive state container.
//
// Providers are process-wide constants that describe how to build a value; a Container
// holds one node per provider it has been asked about, created lazily and kept until the
// container ends (family members: until nothing watches them). A builder that watches another provider is rebuilt when that provider
// changes. Everything runs on the thread that made the container (the UI thread).
//
//   const Provider<int> doubled{[](Ref ref) { return ref.watch(countProvider) * 2; }};
//   Container c;
//   c.set(countProvider, 4);
//   c.read(doubled);  // 8
//
// Values handed out by watch/read are references into the container; copy what you keep.
// Coroutines (future and stream builders, holder methods) keep a copy of their Ref and
// check ref.mounted() after every co_await before touching anything else. Take what a
// coroutine needs as parameters, not lambda captures: the lambda may be gone by then.
#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/state/async_value.h"

namespace oskelu::state {

class Ref;
class Container;
class Subscription;
class NotifierBase;
template <class T> class Sink;
template <class Arg, class P> class Family;

// Misuse of the container: a dependency cycle, or a Ref used after its owner was disposed.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
class DisposedError : public StateError {
 public:
  DisposedError() : StateError("state owner was disposed") {}
};
class CycleError : public StateError {
 public:
  explicit CycleError(const char* provider);
};

namespace detail {

using Erased = std::shared_ptr<const void>;
using ErasedListener = std::function<void(const void* previous, const void* next)>;
class Core;
struct RefAccess;
struct Scope;
struct Node;
struct ListenerSlot;
struct BuildContext;

class ProviderBase {
 public:
  ProviderBase(const ProviderBase&) = default;
  virtual ~ProviderBase() = default;
  const char* name() const { return name_ ? name_ : "provider"; }

 protected:
  explicit ProviderBase(const char* name) : name_(name) {}

 private:
  friend class Core;
  template <class A, class P> friend class ::oskelu::state::Family;
  // Makes the first value of a (re)build; start() then launches asynchronous work.
  virtual Erased build(BuildContext& ctx) const = 0;
  virtual void start(BuildContext&) const {}
  // Whether a build makes its value without the one before it: then a value gone stale
  // with nothing listening is let go at once rather than kept until the next read.
  virtual bool buildsAfresh() const { return false; }
  const char* name_;
  // A family member: a container drops its value once nothing watches it.
  bool releasedWhenUnwatched_ = false;
};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

}  // namespace detail

// A handle to the container as seen by one build of one provider (or by the container
// itself). Cheap to copy; outlives its owner safely: mounted() turns false when the owner
// is disposed and every other call then throws DisposedError.
class Ref {
 public:
  Ref() = default;

  // Value of a provider; the current builder is rebuilt when it changes.
  template <class P>
  const typename P::Value& watch(const P& provider) {
    return *static_cast<const typename P::Value*>(watchErased(provider, true));
  }
  // Value of a provider without depending on it.
  template <class P>
  const typename P::Value& read(const P& provider) {
    return *static_cast<const typename P::Value*>(watchErased(provider, false));
  }
  // The state holder itself (no dependency), to call its methods.
  template <class P>
  typename P::Holder& notifier(const P& provider) {
    return static_cast<typename P::Holder&>(*notifierErased(provider));
  }
  // Replaces the value of a plain state provider; every set notifies.
  template <class P>
  void set(const P& provider, typename P::Value value) {
    static_assert(P::kSettable, "only a StateProvider can be set");
    setErased(provider, std::make_shared<const typename P::Value>(std::move(value)));
  }
  // The same with a value already shared: it is neither copied nor made here, and is
  // freed however its deleter says once nobody holds it.
  template <class P>
  void set(const P& provider, std::shared_ptr<const typename P::Value> value) {
    static_assert(P::kSettable, "only a StateProvider can be set");
    setErased(provider, std::move(value));
  }
  // The provider's value (no dependency), kept alive by the caller for as long as it
  // holds it, whatever the provider holds next.
  template <class P>
  std::shared_ptr<const typename P::Value> readShared(const P& provider) {
    return std::static_pointer_cast<const typename P::Value>(sharedErased(provider, false));
  }
  // The same with a dependency, as watch: for a builder that hands the value on as it is.
  template <class P>
  std::shared_ptr<const typename P::Value> watchShared(const P& provider) {
    return std::static_pointer_cast<const typename P::Value>(sharedErased(provider, true));
  }
  template <class P, class F>
  void update(const P& provider, F&& change) {
    set(provider, change(read(provider)));
  }

  // Calls onChange(previous, next) synchronously on every change of the provider until
  // the subscription is closed or this Ref's owner is disposed. Builds the provider now.
  template <class P, class F>
  Subscription listen(const P& provider, F onChange);

  // Disposes the provider's current build; it is built again on the next read, at once
  // when someone listens. An asynchronous value keeps its last value or error, loading.
  void invalidate(const detail::ProviderBase& provider);
  void invalidateSelf();

  // Awaits the next settled result of an asynchronous provider (value, or its error thrown).
  template <class P>
  QCoro::Task<typename P::Result> future(const P& provider);

  // Runs when this build is disposed (rebuilt, invalidated, or the container ends).
  void onDispose(std::function<void()> callback);
  bool mounted() const;

 protected:
  explicit Ref(std::shared_ptr<detail::Scope> scope) : scope_(std::move(scope)) {}

 private:
  friend class detail::Core;
  friend class NotifierBase;
  friend class Container;
  template <class T> friend class Sink;
  template <class T> friend class FutureProvider;
  template <class T> friend class StreamProvider;
  friend struct detail::RefAccess;

  const void* watchErased(const detail::ProviderBase& p, bool depend);
  NotifierBase* notifierErased(const detail::ProviderBase& p);
  void setErased(const detail::ProviderBase& p, detail::Erased value);
  detail::Erased sharedErased(const detail::ProviderBase& p, bool depend);
  Subscription listenErased(const detail::ProviderBase& p, detail::ErasedListener fn);
  // Replaces the value of this Ref's own node when this build is still current.
  bool emitErased(detail::Erased value);
  const void* currentErased() const;
  struct ChangeAwaiter;
  ChangeAwaiter nextChange(const detail::ProviderBase& p);

  std::shared_ptr<detail::Scope> scope_;
};

// A listener registration; close() stops it. Dropping the handle does not close it.
class Subscription {
 public:
  Subscription() = default;
  void close();
  bool active() const;

 private:
  friend class detail::Core;
  explicit Subscription(std::weak_ptr<detail::ListenerSlot> slot) : slot_(std::move(slot)) {}
  std::weak_ptr<detail::ListenerSlot> slot_;
};

namespace detail {
struct BuildContext {
  Ref ref;
  Erased previous;  // the value before this rebuild, or null on the first build
  std::unique_ptr<NotifierBase> notifier;
};
}  // namespace detail

// Marks a builder that gives its value already shared (Provider(sharing, ...)).
struct Sharing {};
inline constexpr Sharing sharing{};

namespace detail {
// A provider whose value one function makes on each build.
template <class T, bool Settable>
class MadeProvider : public ProviderBase {
 public:
  using Value = T;
  static constexpr bool kSettable = Settable;
  explicit MadeProvider(std::function<T(Ref)> make, const char* name = nullptr)
      : ProviderBase(name), make_(std::move(make)) {}
  // A builder that hands on a value made elsewhere (another provider's, from
  // Ref::watchShared), or one of its own, already shared: kept as it is, not copied.
  // A list of a whole library passed along from view to view costs nothing then.
  MadeProvider(Sharing, std::function<std::shared_ptr<const T>(Ref)> share, const char* name = nullptr)
      : ProviderBase(name), share_(std::move(share)) {}

 private:
  Erased build(BuildContext& ctx) const override {
    if (!share_) return std::make_shared<const T>(make_(ctx.ref));
    std::shared_ptr<const T> value = share_(ctx.ref);
    return value ? Erased(std::move(value)) : std::make_shared<const T>();
  }
  bool buildsAfresh() const override { return !Settable; }
  std::function<T(Ref)> make_;
  std::function<std::shared_ptr<const T>(Ref)> share_;
};
}  // namespace detail

// A value computed from other providers (or a constant).
template <class T>
class Provider : public detail::MadeProvider<T, false> {
 public:
  using detail::MadeProvider<T, false>::MadeProvider;
};

// A plain value replaced whole from outside with Ref::set; the function gives the first.
template <class T>
class StateProvider : public detail::MadeProvider<T, true> {
 public:
  using detail::MadeProvider<T, true>::MadeProvider;
};

// Base of every state holder; see Notifier<S>.
class NotifierBase {
 public:
  NotifierBase(const NotifierBase&) = delete;
  NotifierBase& operator=(const NotifierBase&) = delete;
  virtual ~NotifierBase();

 protected:
  NotifierBase(Ref ref, detail::Erased initial) : ref_(std::move(ref)), state_(std::move(initial)) {}
  // The holder's Ref. A coroutine copies it before its first co_await and checks
  // mounted() on the copy afterwards: the holder itself may be gone by then.
  Ref& ref() { return ref_; }
  bool mounted() const { return ref_.mounted(); }
  void publishErased(detail::Erased next);
  const detail::Erased& stateErased() const { return state_; }

 private:
  friend class detail::Core;
  template <class N> friend class NotifierProvider;
  Ref ref_;
  detail::Erased state_;
  detail::Node* node_ = nullptr;
};

// A state holder: methods that publish an immutable state record, replaced whole.
// Every publish notifies, even when the new record equals the old one.
template <class S>
class Notifier : public NotifierBase {
 public:
  using State = S;
  const S& state() const { return *static_cast<const S*>(stateErased().get()); }

 protected:
  Notifier(Ref ref, S initial)
      : NotifierBase(std::move(ref), std::make_shared<const S>(std::move(initial))) {}
  void publish(S next) { publishErased(std::make_shared<const S>(std::move(next))); }
};

// Provides a state holder N (derived from Notifier<S>). watch/read give its state;
// Ref::notifier gives the holder.
template <class N>
class NotifierProvider : public detail::ProviderBase {
 public:
  using Holder = N;
  using Value = typename N::State;
  static constexpr bool kSettable = false;
  explicit NotifierProvider(std::function<std::unique_ptr<N>(Ref)> create, const char* name = nullptr)
      : ProviderBase(name), create_(std::move(create)) {}

 private:
  detail::Erased build(detail::BuildContext& ctx) const override {
    std::unique_ptr<N> holder = create_(ctx.ref);
    detail::Erased state = static_cast<const NotifierBase&>(*holder).stateErased();
    ctx.notifier = std::move(holder);
    return state;
  }
  std::function<std::unique_ptr<N>(Ref)> create_;
};

namespace detail {
template <class T>
QCoro::Task<void> driveFuture(Ref ref, QCoro::Task<T> task, AsyncValue<Stored<T>> base);
template <class T>
QCoro::Task<void> driveStream(Ref ref, QCoro::Task<void> task);

// The first value of an asynchronous provider's (re)build: loading, keeping what the
// last run gave.
template <class Value>
Erased loadingValue(const BuildContext& ctx) {
  return std::make_shared<const Value>(ctx.previous ? static_cast<const Value*>(ctx.previous.get())->asLoading()
                                                    : Value());
}
}  // namespace detail

// An asynchronous value (T may be void). watch/read give AsyncValue<T> (Unit for void).
// A rerun keeps the last value or error with the loading flag; a superseded run's
// result is dropped.
template <class T>
class FutureProvider : public detail::ProviderBase {
 public:
  using Result = T;
  using Value = AsyncValue<detail::Stored<T>>;
  static constexpr bool kSettable = false;
  explicit FutureProvider(std::function<QCoro::Task<T>(Ref)> run, const char* name = nullptr)
      : ProviderBase(name), run_(std::move(run)) {}

 private:
  detail::Erased build(detail::BuildContext& ctx) const override { return detail::loadingValue<Value>(ctx); }
  void start(detail::BuildContext& ctx) const override {
    const Value base = *static_cast<const Value*>(ctx.ref.currentErased());
    try {
      detail::driveFuture<T>(ctx.ref, run_(ctx.ref), base);
    } catch (...) {
      ctx.ref.emitErased(std::make_shared<const Value>(base.withError(std::current_exception())));
    }
  }
  std::function<QCoro::Task<T>(Ref)> run_;
};

// Given to a stream's run: add() publishes a value; false means this run was superseded
// (or its container ended) and the run should stop.
template <class T>
class Sink {
 public:
  bool add(T value) {
    return ref_.emitErased(std::make_shared<const AsyncValue<T>>(AsyncValue<T>::data(std::move(value))));
  }
  bool mounted() const { return ref_.mounted(); }

 private:
  template <class U> friend class StreamProvider;
  explicit Sink(Ref ref) : ref_(std::move(ref)) {}
  Ref ref_;
};

// An asynchronous stream of values: the run adds values to its Sink; watch/read give the
// latest as AsyncValue<T>. Rerun, keep and drop rules as FutureProvider.
template <class T>
class StreamProvider : public detail::ProviderBase {
 public:
  using Result = T;
  using Value = AsyncValue<T>;
  static constexpr bool kSettable = false;
  explicit StreamProvider(std::function<QCoro::Task<void>(Ref, Sink<T>)> run, const char* name = nullptr)
      : ProviderBase(name), run_(std::move(run)) {}

 private:
  detail::Erased build(detail::BuildContext& ctx) const override { return detail::loadingValue<Value>(ctx); }
  void start(detail::BuildContext& ctx) const override {
    try {
      detail::driveStream<T>(ctx.ref, run_(ctx.ref, Sink<T>(ctx.ref)));
    } catch (...) {
      const Value now = *static_cast<const Value*>(ctx.ref.currentErased());
      ctx.ref.emitErased(std::make_shared<const Value>(now.withError(std::current_exception())));
    }
  }
  std::function<QCoro::Task<void>(Ref, Sink<T>)> run_;
};

// Providers keyed by an argument: family(arg) is one provider per distinct argument,
// made on first use and kept (its address is its identity in every container). Unlike
// other providers, a member's value in a container is dropped (its build disposed) on the
// event-loop turn after the last listener, dependent or awaiting coroutine left it, so
// that every series or group once looked at does not stay in memory; the next read
// builds it again.
//   const Family<QString, Provider<QList<Channel>>> groupChannels{[](const QString& key) {
//     return Provider<QList<Channel>>([key](Ref ref) { ... });
//   }};
//   ref.watch(groupChannels(u"News"_s));
template <class Arg, class P>
class Family {
 public:
  explicit Family(std::function<P(const Arg&)> make) : make_(std::move(make)) {}
  const P& operator()(const Arg& arg) const {
    auto it = members_.find(arg);
    if (it == members_.end()) {
      it = members_.emplace(arg, std::make_unique<P>(make_(arg))).first;
      static_cast<detail::ProviderBase&>(*it->second).releasedWhenUnwatched_ = true;
    }
    return *it->second;
  }

 private:
  std::function<P(const Arg&)> make_;
  mutable std::map<Arg, std::unique_ptr<P>> members_;
};

// Replaces a provider in one container (tests; start-up's theme and locale).
class Override {
 public:
  template <class P>
  Override(const P& target, P replacement)
      : target_(&target), replacement_(std::make_shared<P>(std::move(replacement))) {}

 private:
  friend class Container;
  const detail::ProviderBase* target_;
  std::shared_ptr<const detail::ProviderBase> replacement_;
};

// overrideWithValue(pathsProvider, paths): a Provider or StateProvider that starts at a fixed value.
template <class P>
Override overrideWithValue(const P& target, typename P::Value value) {
  return Override(target, P([value = std::move(value)](Ref) { return value; }));
}

class Container : public Ref {
 public:
  explicit Container(std::vector<Override> overrides = {});
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

 private:
  std::unique_ptr<detail::Core> core_;
};

// ---- template definitions ----

template <class P, class F>
Subscription Ref::listen(const P& provider, F onChange) {
  using V = typename P::Value;
  return listenErased(provider, [fn = std::move(onChange)](const void* previous, const void* next) {
    fn(*static_cast<const V*>(previous), *static_cast<const V*>(next));
  });
}

namespace detail {
struct Waiter {
  std::coroutine_handle<> handle;
  bool cancelled = false;
};
}  // namespace detail

// Suspends until the provider's value changes; throws DisposedError when the container ends.
struct Ref::ChangeAwaiter {
  std::shared_ptr<detail::Scope> scope;
  const detail::ProviderBase* provider;
  std::shared_ptr<detail::Waiter> waiter = std::make_shared<detail::Waiter>();
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle);
  void await_resume() const {
    if (waiter->cancelled) throw DisposedError();
  }
};

template <class P>
QCoro::Task<typename P::Result> Ref::future(const P& provider) {
  Ref self = *this;  // `this` may not outlive the first suspension
  const P* p = &provider;
  for (;;) {
    const auto& v = self.read(*p);
    if (!v.isLoading()) {
      if (v.hasError()) std::rethrow_exception(v.error());
      if constexpr (std::is_void_v<typename P::Result>) {
        co_return;
      } else {
        co_return v.value();
      }
    }
    auto change = self.nextChange(*p);  // named: GCC 12 may destroy a temporary awaiter twice
    co_await change;
  }
}

namespace detail {
struct RefAccess {
  static bool publish(Ref& ref, Erased value) { return ref.emitErased(std::move(value)); }
  static const void* current(const Ref& ref) { return ref.currentErased(); }
};

template <class T>
QCoro::Task<void> driveFuture(Ref ref, QCoro::Task<T> task, AsyncValue<Stored<T>> base) {
  using V = AsyncValue<Stored<T>>;
  Erased result;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      result = std::make_shared<const V>(V::data(Unit{}));
    } else {
      result = std::make_shared<const V>(V::data(co_await task));
    }
  } catch (...) {
    result = std::make_shared<const V>(base.withError(std::current_exception()));
  }
  RefAccess::publish(ref, std::move(result));
}

template <class T>
QCoro::Task<void> driveStream(Ref ref, QCoro::Task<void> task) {
  using V = AsyncValue<T>;
  std::exception_ptr error;
  try {
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  if (!ref.mounted()) co_return;
  const V now = *static_cast<const V*>(RefAccess::current(ref));
  if (error) {
    RefAccess::publish(ref, std::make_shared<const V>(now.withError(error)));
  } else if (now.isLoading()) {
    RefAccess::publish(ref, std::make_shared<const V>(now.settled()));
  }
}
}  // namespace detail

}  // namespace oskelu::state
