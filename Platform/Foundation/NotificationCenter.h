#pragma once
// In-process notifications: observers by name, optional sender and optional
// operation queue. Safe from any thread. Removing an observer waits for its
// calls running on other threads, so no call starts or is still running once
// `removeObserver` has returned (a call on the removing thread itself, a
// removal from inside the block, is the exception).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/AnyValue.h"

namespace foundation {

class OperationQueue;

struct Notification {
  std::string name;
  // The sender, or nil.
  AnyValue object;
  AnyDictionary userInfo;

  // "name = …, object = …, userInfo = …"
  std::string description() const;
};

// The handle an observer registration returns.
class NotificationObserver {
 public:
  ~NotificationObserver();

 private:
  friend class NotificationCenter;
  std::optional<std::string> name_;
  // The sender filter: identity of an object (weakly held) or another value.
  AnyValue senderValue_;
  const void* senderIdentity_ = nullptr;
  std::weak_ptr<void> sender_;
  bool anySender_ = true;
  std::shared_ptr<OperationQueue> queue_;
  std::function<void(const Notification&)> block_;

  // Calls in flight, by thread, and whether the observer was removed.
  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::thread::id> running_;
  bool removed_ = false;

  bool matches(const Notification& notification) const;
  void deliver(const Notification& notification);
  void markRemovedAndWait();
};

class NotificationCenter {
 public:
  static const std::shared_ptr<NotificationCenter>& default_();
  NotificationCenter() = default;
  virtual ~NotificationCenter() = default;

  // `name` none: every notification; `object` nil: from any sender (an
  // object sender is matched by identity and not kept alive); `queue` none:
  // the block runs on the posting thread before `post` returns, else it is
  // added to the queue.
  std::shared_ptr<NotificationObserver> addObserver(std::optional<std::string> name, const AnyValue& object,
                                                    std::shared_ptr<OperationQueue> queue,
                                                    std::function<void(const Notification&)> block);
  void removeObserver(const std::shared_ptr<NotificationObserver>& observer);

  void post(const Notification& notification);
  void post(std::string name, AnyValue object = {}, AnyDictionary userInfo = {});

  // Whether a notification of this name has an observer now (one for every
  // name counts).
  bool hasObserver(const std::string& name);

 protected:
  // Runs after an observer was added or removed, outside the centre's lock,
  // on the thread that added or removed it. For centres that only do work
  // while someone listens.
  virtual void observersChanged() {}

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<NotificationObserver>> observers_;
};

}  // namespace foundation
