#pragma once
// Tells the other processes of the maker when an app-group suite changed,
// and turns their announcements into local change notifications. A group's
// system-wide notification is its name followed by ".defaults.changed";
// changes are coalesced for 0.2 seconds.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Basalt/console/ModuleLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"

namespace foundation {
class DarwinNotificationCenter;
class DarwinNotificationObserver;
class NotificationObserver;
class UserDefaults;
struct Notification;
}  // namespace foundation

namespace basalt {

class GlobalDefaultNotificationGateway : public std::enable_shared_from_this<GlobalDefaultNotificationGateway> {
 public:
  // "OvEmitter": the user-information key of the gateway's re-posts.
  static constexpr const char* emitterKey = "OvEmitter";

  static const std::shared_ptr<GlobalDefaultNotificationGateway>& shared();

  // Announces a local change of the suite to the other processes, coalesced.
  void sendChange(const std::shared_ptr<foundation::UserDefaults>& defaults);
  // Registers a suite under its stored group name; every object once.
  void register_(const std::shared_ptr<foundation::UserDefaults>& defaults);
  // Re-posts a remote change of a group locally, once per registered suite.
  void receiveRemoteChange(const std::optional<std::string>& name);

  const std::shared_ptr<ModuleLogger> log;
  // None when there is no session bus.
  std::shared_ptr<foundation::DarwinNotificationCenter> dnc;
  const std::string notificationNameSuffix = ".defaults.changed";
  const double notifyDelay = 0.2;

  // The suites registered for a group, in order of registration.
  std::vector<std::shared_ptr<foundation::UserDefaults>> registeredDefaults(const std::string& group);

 private:
  GlobalDefaultNotificationGateway();
  void defaultsDidChange(const foundation::Notification& notification);
  void scheduleChange(const std::string& group);
  void postPendingChanges();

  std::mutex lock_;
  std::map<std::string, std::vector<std::shared_ptr<foundation::UserDefaults>>> registeredGroups_;
  std::vector<std::shared_ptr<foundation::DarwinNotificationObserver>> darwinObservers_;
  const std::shared_ptr<dispatch::DispatchQueue> postQueue_;
  // Only touched on postQueue_.
  std::set<std::string> pendingPosts_;
  std::shared_ptr<dispatch::DispatchWorkItem> currentPostItem_;
  std::shared_ptr<foundation::NotificationObserver> defaultsObserver_;
};

}  // namespace basalt
