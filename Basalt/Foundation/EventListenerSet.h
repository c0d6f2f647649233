#pragma once
// Listener sets: the publish/subscribe mechanism. An announcing object owns
// one set per kind of value; subscribers add a callback and keep the handle
// they get until they give it back to `remove`.
//
// A set has no lock: use it from one thread at a time. Emitting is
// re-entrant; each emit works on snapshots of the two lists (shared, copied
// only when changed during the emit), so callbacks may add, remove and emit.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Basalt/Foundation/SmartDescription.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FatalError.h"
#include "Platform/Foundation/TypeName.h"

namespace basalt {

// A subscription handle; handles compare by identity.
class ListenerType {
 public:
  virtual ~ListenerType() = default;
};

template <class V>
class GListenerType : public ListenerType {
 public:
  using EventHandlerValue = V;
  virtual void emit(const V& value) = 0;
};

template <class T>
class Listener : public GListenerType<T> {
 public:
  Listener() = default;
  void emit(const T&) override { foundation::fatalError("subclassResponsibility: emit(_:)"); }
};

// Calls its callback at once, on the emitting thread.
template <class T>
class CallbackListener : public Listener<T> {
 public:
  using Callback = std::function<void(const T&)>;

  CallbackListener() = delete;
  explicit CallbackListener(Callback cb) : cb(std::move(cb)) {
    if (!this->cb) foundation::fatalError("CallbackListener needs a callback");
  }
  void emit(const T& value) override { cb(value); }

  const Callback cb;
};

// Hands a copy of the value to its queue; returns before the callback runs.
template <class T>
class QueueBoundListener : public Listener<T> {
 public:
  using Callback = std::function<void(const T&)>;

  QueueBoundListener() = delete;
  QueueBoundListener(std::shared_ptr<dispatch::DispatchQueue> queue, Callback cb)
      : queue(std::move(queue)), cb(std::move(cb)) {
    if (!this->queue || !this->cb) foundation::fatalError("QueueBoundListener needs a queue and a callback");
  }
  void emit(const T& value) override {
    queue->async([cb = cb, value] { cb(value); });
  }

  const std::shared_ptr<dispatch::DispatchQueue> queue;
  const Callback cb;
};

template <class T>
class EventListenerSet : public SmartDescription {
 public:
  using ListenerPtr = std::shared_ptr<Listener<T>>;
  using List = std::vector<ListenerPtr>;
  using AddCallback = std::function<void(EventListenerSet<T>& set, const ListenerPtr& listener)>;

  // `init(addListener:)`: both lists empty.
  explicit EventListenerSet(AddCallback addListener = nullptr) : cbAdd(std::move(addListener)) {}

  // The permanent subscribers in order of subscription.
  const List& listeners() const { return *listeners_; }
  void setListeners(List listeners) { listeners_ = std::make_shared<const List>(std::move(listeners)); }
  // The subscribers of the next emit only.
  const List& once() const { return *once_; }
  void setOnce(List once) { once_ = std::make_shared<const List>(std::move(once)); }

  // Once-listeners first (the list is emptied before any is called), then
  // the permanent ones as they are after that.
  virtual void emit(const T& value) {
    std::shared_ptr<const List> onceSnapshot = std::exchange(once_, emptyList());
    for (const auto& listener : *onceSnapshot) listener->emit(value);
    std::shared_ptr<const List> snapshot = listeners_;
    for (const auto& listener : *snapshot) listener->emit(value);
  }

  virtual void add(ListenerPtr listener, bool once) {
    append(once ? once_ : listeners_, listener);
    if (cbAdd) cbAdd(*this, listener);
  }

  // Removes the first entry that is this very handle: from the permanent
  // listeners, else from the once-listeners.
  virtual void remove(const std::shared_ptr<ListenerType>& handle) {
    if (!handle) return;
    if (!erase(listeners_, handle.get())) erase(once_, handle.get());
  }

  void appendToDescription(std::string& text) const override {
    const List& permanent = *listeners_;
    const List& next = *once_;
    if (permanent.empty() && next.empty()) {
      text += " EMPTY";
    } else if (permanent.size() == 1 && next.empty()) {
      text += " single-listener=" + foundation::typeName(typeid(*permanent.front()));
    } else if (next.size() == 1 && permanent.empty()) {
      text += " single-once=" + foundation::typeName(typeid(*next.front()));
    } else {
      text += " listeners=#" + std::to_string(permanent.size()) + " once=#" + std::to_string(next.size());
    }
    if (cbAdd) text += " [add]";
  }

  std::shared_ptr<CallbackListener<T>> on(std::function<void(const T&)> callback) {
    auto listener = std::make_shared<CallbackListener<T>>(std::move(callback));
    add(listener, false);
    return listener;
  }
  std::shared_ptr<CallbackListener<T>> addOnce(std::function<void(const T&)> callback) {
    auto listener = std::make_shared<CallbackListener<T>>(std::move(callback));
    add(listener, true);
    return listener;
  }
  std::shared_ptr<QueueBoundListener<T>> onQueue(std::shared_ptr<dispatch::DispatchQueue> queue,
                                                 std::function<void(const T&)> callback) {
    auto listener = std::make_shared<QueueBoundListener<T>>(std::move(queue), std::move(callback));
    add(listener, false);
    return listener;
  }
  std::shared_ptr<QueueBoundListener<T>> addOnceOnQueue(std::shared_ptr<dispatch::DispatchQueue> queue,
                                                        std::function<void(const T&)> callback) {
    auto listener = std::make_shared<QueueBoundListener<T>>(std::move(queue), std::move(callback));
    add(listener, true);
    return listener;
  }

  const AddCallback cbAdd;

 private:
  static const std::shared_ptr<const List>& emptyList() {
    // Never destroyed: sets emit on every thread, also while the process exits.
    static const auto& empty = *new std::shared_ptr<const List>(std::make_shared<const List>());
    return empty;
  }
  // Changes a list in place when no emit holds it, else a copy.
  static List& writable(std::shared_ptr<const List>& list) {
    if (list.use_count() != 1) list = std::make_shared<const List>(*list);
    return const_cast<List&>(*list);
  }
  static void append(std::shared_ptr<const List>& list, const ListenerPtr& listener) {
    writable(list).push_back(listener);
  }
  static bool erase(std::shared_ptr<const List>& list, const ListenerType* handle) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (static_cast<const ListenerType*>((*list)[i].get()) == handle) {
        List& changed = writable(list);
        changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  }

  std::shared_ptr<const List> listeners_ = emptyList();
  std::shared_ptr<const List> once_ = emptyList();
};

// A set whose every mutation and delivery runs on its queue `Q`; callers may
// be on any thread. Own it through a `std::shared_ptr`: queued blocks keep
// it alive until they have run.
template <class T>
class AsyncEventListenerSet : public EventListenerSet<T>,
                              public std::enable_shared_from_this<AsyncEventListenerSet<T>> {
 public:
  using Base = EventListenerSet<T>;

  AsyncEventListenerSet() = delete;
  explicit AsyncEventListenerSet(typename Base::AddCallback) = delete;
  AsyncEventListenerSet(std::shared_ptr<dispatch::DispatchQueue> queue, typename Base::AddCallback addListener = nullptr)
      : Base(std::move(addListener)), Q(std::move(queue)) {
    if (!Q) foundation::fatalError("AsyncEventListenerSet needs a queue");
  }

  void emit(const T& value) override {
    auto boxed = std::make_shared<T>(value);
    Q->async([self = self(), boxed] { self->Base::emit(*boxed); });
  }
  void add(typename Base::ListenerPtr listener, bool once) override {
    Q->async([self = self(), listener = std::move(listener), once] { self->Base::add(listener, once); });
  }
  void remove(const std::shared_ptr<ListenerType>& handle) override {
    if (!handle) return;
    Q->async([self = self(), handle] { self->Base::remove(handle); });
  }
  void appendToDescription(std::string& text) const override {
    Base::appendToDescription(text);
    text += " Q=<DispatchQueue: " + Q->label() + ">";
  }

  const std::shared_ptr<dispatch::DispatchQueue> Q;

 private:
  std::shared_ptr<AsyncEventListenerSet> self() {
    auto strong = this->weak_from_this().lock();
    if (!strong) foundation::fatalError("AsyncEventListenerSet must be owned by a std::shared_ptr");
    return strong;
  }
};

}  // namespace basalt
