#pragma once
// The workspace, as far as its notification centre goes: it posts the
// will-sleep and did-wake notifications of the computer, taken from logind on
// the system bus. No display is needed.
//
// While either notification has an observer, a watcher follows logind's
// PrepareForSleep signal and holds a delay inhibitor, so the computer waits
// for the will-sleep observers (up to logind's own limit). Before sleep the
// notification is posted, and the inhibitor is let go once the observers on
// the main operation queue have run; after waking, did-wake is posted and a
// new inhibitor taken. Without a system bus or logind there is one log line
// and no notification; nothing ever waits for the bus.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"

namespace appkit {

inline const std::string NSWorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline const std::string NSWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";

class NSWorkspace : public std::enable_shared_from_this<NSWorkspace> {
 public:
  static const std::shared_ptr<NSWorkspace>& shared();

  // Notifications are posted with the workspace as their object; observers
  // are added and removed from any thread.
  const std::shared_ptr<foundation::NotificationCenter>& notificationCenter() const { return notificationCenter_; }

  NSWorkspace();
  ~NSWorkspace();
  NSWorkspace(const NSWorkspace&) = delete;
  NSWorkspace& operator=(const NSWorkspace&) = delete;

 private:
  class Center;
  struct Watch;
  void updateWatcher();

  std::shared_ptr<foundation::NotificationCenter> notificationCenter_;
  // Main thread only: the watcher while one runs.
  std::shared_ptr<Watch> watch_;
};

}  // namespace appkit
