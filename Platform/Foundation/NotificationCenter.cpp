/*
 * Delivers notifications to registered observers, either directly on the posting thread or through
 * an operation queue. The center's mutex guards only the list: post() picks the matching observers
 * under it and delivers after releasing it. Each observer has its own mutex, a removed flag and a
 * list of threads now running its block, which lets removal wait for deliveries under way.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

#include "Platform/Foundation/OperationQueue.h"

namespace foundation {

std::string Notification::description() const {
  return "name = " + name + ", object = " + object.description() + ", userInfo = " + AnyValue(userInfo).description();
}

NotificationObserver::~NotificationObserver() = default;

bool NotificationObserver::matches(const Notification& notification) const {
  if (name_ && *name_ != notification.name) return false;
  if (anySender_) return true;
  if (senderIdentity_) {
    // An expired sender matches nothing, so a new object that happens to get the same identity is
    // not mistaken for it.
    return !sender_.expired() && notification.object.objectIdentity() == senderIdentity_;
  }
  return notification.object == senderValue_;
}

void NotificationObserver::deliver(const Notification& notification) {
  {
    // The removed check and the entry in running_ share one lock, so a removal either stops this
    // delivery or sees it and waits.
    std::lock_guard lock(mutex_);
    if (removed_) return;
    running_.push_back(std::this_thread::get_id());
  }
  // The destructor also runs when the block throws; without it the entry would stay and a removal
  // on another thread would wait forever.
  struct Done {
    NotificationObserver& observer;
    ~Done() {
      std::lock_guard lock(observer.mutex_);
      // Only one entry goes: if a block posts again and is re-entered on its thread, the outer
      // delivery stays listed.
      auto it = std::find(observer.running_.begin(), observer.running_.end(), std::this_thread::get_id());
      if (it != observer.running_.end()) observer.running_.erase(it);
      observer.idle_.notify_all();
    }
  } done{*this};
  // The block runs without the mutex, so it can remove its own observer.
  block_(notification);
}

// Entries of the calling thread do not count, as a block that removes its own observer would
// otherwise wait for itself. With running_ = {A, B} and a call on A, the wait ends once B is gone.
// The caller must not hold a lock that a running block needs.
void NotificationObserver::markRemovedAndWait() {
  std::unique_lock lock(mutex_);
  removed_ = true;
  auto self = std::this_thread::get_id();
  idle_.wait(lock, [&] {
    return std::all_of(running_.begin(), running_.end(), [&](std::thread::id id) { return id == self; });
  });
}

const std::shared_ptr<NotificationCenter>& NotificationCenter::default_() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static const auto& center = *new std::shared_ptr<NotificationCenter>(std::make_shared<NotificationCenter>());
  return center;
}

std::shared_ptr<NotificationObserver> NotificationCenter::addObserver(std::optional<std::string> name,
                                                                      const AnyValue& object,
                                                                      std::shared_ptr<OperationQueue> queue,
                                                                      std::function<void(const Notification&)> block) {
  auto observer = std::make_shared<NotificationObserver>();
  observer->name_ = std::move(name);
  observer->anySender_ = object.isNil();
  // An object sender is remembered by identity and a reference that can expire; other values are
  // stored and compared with ==.
  if (object.kind() == AnyValue::Kind::object) {
    observer->senderIdentity_ = object.objectIdentity();
    observer->sender_ = object.object<void>();
  } else {
    observer->senderValue_ = object;
  }
  observer->queue_ = std::move(queue);
  observer->block_ = std::move(block);
  {
    // The observer is filled in completely before it joins the list, since posts on other threads
    // can read it from then on.
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
  }
  observersChanged();
  return observer;
}

void NotificationCenter::removeObserver(const std::shared_ptr<NotificationObserver>& observer) {
  if (!observer) return;
  {
    std::lock_guard lock(mutex_);
    std::erase(observers_, observer);
  }
  // The wait happens with the center's mutex released, as a running block may itself call the
  // center. Deliveries still queued find the removed flag later and do nothing.
  observer->markRemovedAndWait();
  observersChanged();
}

// Looks at names only, not senders; an observer without a name counts for any name.
bool NotificationCenter::hasObserver(const std::string& name) {
  std::lock_guard lock(mutex_);
  return std::any_of(observers_.begin(), observers_.end(),
                     [&](const auto& observer) { return !observer->name_ || *observer->name_ == name; });
}

void NotificationCenter::post(const Notification& notification) {
  // The shared pointers keep the chosen observers alive while blocks add or remove others.
  std::vector<std::shared_ptr<NotificationObserver>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& observer : observers_) {
      if (observer->matches(notification)) targets.push_back(observer);
    }
  }
  for (const auto& observer : targets) {
    if (observer->queue_) {
      // The operation holds its own copy of the notification, because post() may return before it
      // runs.
      observer->queue_->addOperation([observer, notification] { observer->deliver(notification); });
    } else {
      observer->deliver(notification);
    }
  }
}

void NotificationCenter::post(std::string name, AnyValue object, AnyDictionary userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

}  // namespace foundation
