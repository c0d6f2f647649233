/*
 * Carries changes of app-group settings between processes, in both directions. A local change goes
 * through defaultsDidChange and sendChange to the post queue, where group names gather until the
 * delay has passed and are then posted system-wide. A remote change is matched to the registered
 * suites and re-posted locally with the gateway as its emitter. defaultsDidChange drops
 * notifications with that mark, which keeps a received change from being announced again. The
 * registrations are guarded by the lock, while the pending names rely on staying on the post
 * queue.
 */
#include "Basalt/Foundation/GlobalDefaultNotificationGateway.h"

#include "Platform/Dispatch/DispatchTime.h"
#include "Platform/Foundation/DarwinNotificationCenter.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

namespace basalt {

GlobalDefaultNotificationGateway::GlobalDefaultNotificationGateway()
    : log(ModuleLogger::named("GN")),
      postQueue_(dispatch::DispatchQueue::withLabel("org.orvane.kit.ud.global",
                                                    {.qos = dispatch::QoSClass::default_,
                                                     .target = dispatch::DispatchQueue::main()})) {}

const std::shared_ptr<GlobalDefaultNotificationGateway>& GlobalDefaultNotificationGateway::shared() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static const auto& gateway = *new std::shared_ptr<GlobalDefaultNotificationGateway>([] {
    std::shared_ptr<GlobalDefaultNotificationGateway> made(new GlobalDefaultNotificationGateway());
    // The gateway holds the observer, so a strong capture in its callback would tie the two in a
    // cycle. This is also why the observer is added here: the constructor has no shared owner yet
    // to take a weak reference from.
    std::weak_ptr<GlobalDefaultNotificationGateway> weak = made;
    made->defaultsObserver_ = foundation::NotificationCenter::default_()->addObserver(
        foundation::UserDefaults::didChangeNotification, foundation::AnyValue(), nullptr,
        [weak](const foundation::Notification& notification) {
          if (auto gateway = weak.lock()) gateway->defaultsDidChange(notification);
        });
    made->dnc = foundation::DarwinNotificationCenter::center();
    // Without a center the gateway still works locally: posting and observing are skipped wherever
    // dnc is null.
    if (!made->dnc) made->log->error("failed to get distributed notification center!");
    return made;
  }());
  return gateway;
}

void GlobalDefaultNotificationGateway::defaultsDidChange(const foundation::Notification& notification) {
  auto defaults = notification.object.object<foundation::UserDefaults>();
  if (!defaults) return;
  auto emitter = notification.userInfo.find(emitterKey);
  if (emitter != notification.userInfo.end() && emitter->second.objectIdentity() == this) return;
  sendChange(defaults);
}

void GlobalDefaultNotificationGateway::sendChange(const std::shared_ptr<foundation::UserDefaults>& defaults) {
  auto group = defaults->defaultGroupName();
  if (!group) return;
  // The name is read on the calling thread and only the string crosses over, so the pending state
  // is touched on the queue alone.
  postQueue_->async([self = shared_from_this(), group = *group] { self->scheduleChange(group); });
}

void GlobalDefaultNotificationGateway::scheduleChange(const std::string& group) {
  // A group that already waits does not extend the delay, but a new group restarts it for all.
  // With A at 0 s, A again at 0.1 s and B at 0.15 s, the item due at 0.2 s is cancelled and both
  // go out at about 0.35 s.
  if (pendingPosts_.count(group)) return;
  log->trace("send change for group:", group);
  pendingPosts_.insert(group);
  if (currentPostItem_) currentPostItem_->cancel();
  std::weak_ptr<GlobalDefaultNotificationGateway> weak = weak_from_this();
  currentPostItem_ = dispatch::DispatchWorkItem::make([weak] {
    if (auto self = weak.lock()) self->postPendingChanges();
  });
  postQueue_->asyncAfter(dispatch::DispatchTime::now() + notifyDelay, currentPostItem_);
}

void GlobalDefaultNotificationGateway::postPendingChanges() {
  if (pendingPosts_.empty()) return;
  // Emptied before posting, so a later change of the same group counts as new and is scheduled
  // again.
  std::set<std::string> groups = std::exchange(pendingPosts_, {});
  for (const auto& group : groups) {
    // postQueue_ targets the main queue, so the posts are moved off it; the groups may go out in
    // any order.
    dispatch::DispatchQueue::global(dispatch::QoSClass::utility)->async([self = shared_from_this(), group] {
      if (self->dnc) self->dnc->postNotification(group + self->notificationNameSuffix);
    });
  }
}

void GlobalDefaultNotificationGateway::register_(const std::shared_ptr<foundation::UserDefaults>& defaults) {
  auto group = defaults->defaultGroupName();
  if (!group) {
    log->warn("attempt to register defaults w/o groupname?!", defaults->domainName());
    return;
  }
  std::unique_lock guard(lock_);
  auto it = registeredGroups_.find(*group);
  if (it == registeredGroups_.end()) {
    // Entered before the lock is released, so a second caller for this group finds the entry and
    // adds no second system-wide observer.
    registeredGroups_[*group] = {defaults};
    // The mutex is not recursive, and receiveRemoteChange takes it too, so it is not held while
    // the observer is added.
    guard.unlock();
    log->trace("registering defaults group:", *group);
    if (dnc) {
      auto observer = dnc->addObserver(*group + notificationNameSuffix, [](const std::string& name) {
        GlobalDefaultNotificationGateway::shared()->receiveRemoteChange(name);
      });
      std::lock_guard again(lock_);
      darwinObservers_.push_back(std::move(observer));
    }
    return;
  }
  // Compared by pointer: two objects opened for the same suite both stay, and each gets its own
  // re-post.
  for (const auto& registered : it->second) {
    if (registered == defaults) return;
  }
  it->second.push_back(defaults);
}

void GlobalDefaultNotificationGateway::receiveRemoteChange(const std::optional<std::string>& name) {
  if (!name) {
    log->error("received remote notification w/o name?!");
    return;
  }
  std::string group = *name;
  if (name->size() >= notificationNameSuffix.size() && name->ends_with(notificationNameSuffix)) {
    // "notes.defaults.changed" has 22 characters and the suffix 17, which leaves "notes". A name
    // without the suffix is looked up whole, after a warning.
    group = name->substr(0, name->size() - notificationNameSuffix.size());
    log->log("received remote defaults change:", *name, group);
  } else {
    log->warn("received remote defaults change w/o proper name:", *name);
    log->log("received remote defaults change:", *name);
  }
  // Copied under the lock and posted after its release, since an observer may call back into
  // methods that take the same lock.
  std::vector<std::shared_ptr<foundation::UserDefaults>> registered;
  {
    std::lock_guard guard(lock_);
    auto it = registeredGroups_.find(group);
    if (it != registeredGroups_.end()) registered = it->second;
  }
  if (registered.empty()) {
    log->log("no defaults registered for remote defaults change:", *name);
    return;
  }
  for (const auto& defaults : registered) {
    foundation::NotificationCenter::default_()->post(foundation::UserDefaults::didChangeNotification,
                                                     foundation::AnyValue(defaults),
                                                     {{emitterKey, foundation::AnyValue(shared_from_this())}});
  }
}

// Returns a copy, so the caller can walk it while other threads register suites; an unknown group
// gives an empty list.
std::vector<std::shared_ptr<foundation::UserDefaults>> GlobalDefaultNotificationGateway::registeredDefaults(
    const std::string& group) {
  std::lock_guard guard(lock_);
  auto it = registeredGroups_.find(group);
  return it == registeredGroups_.end() ? std::vector<std::shared_ptr<foundation::UserDefaults>>{} : it->second;
}

}  // namespace basalt
