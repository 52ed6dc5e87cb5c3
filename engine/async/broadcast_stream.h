#pragma once
// A broadcast stream: any number of listeners, each receiving only events
// added after it subscribed, always after the step that added them, in the
// order they were added. Cancelling (or dropping) a Subscription stops delivery
// at once, even for events already on their way.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/scheduler.h"

namespace engine {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }
  bool isActive() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <typename T>
class Stream;
template <typename T>
class WeakStreamController;

template <typename T>
class StreamController {
 public:
  using DataHandler = std::function<void(const T&)>;
  // Receives the event by value: moved when it is the last listener, so a
  // lone listener can keep a large event without copying it.
  using OwningHandler = std::function<void(T)>;
  using ErrorHandler = std::function<void(std::exception_ptr)>;

  // `onListen` runs when the first listener arrives, `onCancel` when the last leaves.
  explicit StreamController(Scheduler& scheduler, std::function<void()> onListen = {},
                            std::function<void()> onCancel = {})
      : state_(std::make_shared<State>(scheduler, std::move(onListen), std::move(onCancel))) {}

  Stream<T> stream() const;
  Subscription listen(DataHandler onData, ErrorHandler onError = {}) const {
    return listenTo(state_, Listener{std::move(onData), {}, std::move(onError)});
  }

  void add(T event) const {
    auto snapshot = state_->listeners;
    if (snapshot.empty()) return;
    state_->scheduler.post([snapshot = std::move(snapshot), event = std::move(event)]() mutable {
      for (std::size_t i = 0; i < snapshot.size(); ++i) {
        const auto& listener = *snapshot[i];
        if (!listener.active) continue;
        if (listener.onData) {
          listener.onData(event);
        } else if (listener.onOwned) {
          // The last listener may take the event itself; earlier ones get copies.
          listener.onOwned(i + 1 == snapshot.size() ? std::move(event) : T(event));
        }
      }
    });
  }
  void addError(std::exception_ptr error) const {
    auto snapshot = state_->listeners;
    if (snapshot.empty()) return;
    state_->scheduler.post([snapshot = std::move(snapshot), error] {
      for (const auto& listener : snapshot)
        if (listener->active && listener->onError) listener->onError(error);
    });
  }
  bool hasListener() const { return !state_->listeners.empty(); }

  // A handle that does not keep the controller alive, for callbacks the
  // controller itself owns (they would otherwise keep it alive forever).
  WeakStreamController<T> weak() const;

 private:
  friend class Stream<T>;
  friend class WeakStreamController<T>;
  StreamController() = default;
  struct Listener {
    DataHandler onData;
    OwningHandler onOwned;
    ErrorHandler onError;
    bool active = true;
  };
  struct State {
    State(Scheduler& s, std::function<void()> l, std::function<void()> c)
        : scheduler(s), onListen(std::move(l)), onCancel(std::move(c)) {}
    Scheduler& scheduler;
    std::function<void()> onListen;
    std::function<void()> onCancel;
    std::vector<std::shared_ptr<Listener>> listeners;
  };

  static Subscription listenTo(const std::shared_ptr<State>& state, Listener listenerState) {
    auto listener = std::make_shared<Listener>(std::move(listenerState));
    state->listeners.push_back(listener);
    if (state->listeners.size() == 1 && state->onListen) state->onListen();
    // A subscription keeps its stream alive, as a listened stream is alive
    // even when nobody else holds it.
    return Subscription([owner = state, listener] {
      listener->active = false;
      std::erase(owner->listeners, listener);
      if (owner->listeners.empty() && owner->onCancel) owner->onCancel();
    });
  }

  std::shared_ptr<State> state_;
};

// The listening side of a StreamController; cheap to copy.
template <typename T>
class Stream {
 public:
  Subscription listen(typename StreamController<T>::DataHandler onData,
                      typename StreamController<T>::ErrorHandler onError = {}) const {
    return StreamController<T>::listenTo(state_, {std::move(onData), {}, std::move(onError)});
  }
  Subscription listenOwning(typename StreamController<T>::OwningHandler onData,
                            typename StreamController<T>::ErrorHandler onError = {}) const {
    return StreamController<T>::listenTo(state_, {{}, std::move(onData), std::move(onError)});
  }

 private:
  friend class StreamController<T>;
  explicit Stream(std::shared_ptr<typename StreamController<T>::State> state) : state_(std::move(state)) {}
  std::shared_ptr<typename StreamController<T>::State> state_;
};

template <typename T>
class WeakStreamController {
 public:
  std::optional<StreamController<T>> lock() const {
    auto state = state_.lock();
    if (!state) return std::nullopt;
    StreamController<T> controller;
    controller.state_ = std::move(state);
    return controller;
  }

 private:
  friend class StreamController<T>;
  std::weak_ptr<typename StreamController<T>::State> state_;
};

template <typename T>
WeakStreamController<T> StreamController<T>::weak() const {
  WeakStreamController<T> weak;
  weak.state_ = state_;
  return weak;
}

template <typename T>
Stream<T> StreamController<T>::stream() const {
  return Stream<T>(state_);
}

}  // namespace engine
