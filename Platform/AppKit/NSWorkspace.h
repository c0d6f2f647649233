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
//
// It also hands URLs to the desktop, which opens each with the default
// handler of its scheme.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"

namespace appkit {

inline const std::string NSWorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline const std::string NSWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";

class NSWorkspace : public std::enable_shared_from_this<NSWorkspace> {
 public:
  static const std::shared_ptr<NSWorkspace>& shared();

  // Notifications are posted with the workspace as their object; observers
  // are added and removed from any thread.
  const std::shared_ptr<foundation::NotificationCenter>& notificationCenter() const { return notificationCenter_; }

  // Main thread only. Asks the desktop to open the URL, with the key window
  // as the parent of anything it shows; true when it was handed over. The
  // launch itself finishes later: its failure (no handler for the scheme,
  // say) is one log line with the URL and the reason. Without a display
  // nothing opens and false is answered, with a log line.
  bool openURL(const foundation::URL& url);

  // Tests: while set, URLs go to the hook instead of the desktop (and
  // openURL answers true). Empty to launch again.
  using OpenURLHook = std::function<void(const foundation::URL&)>;
  void setOpenURLHookForTesting(OpenURLHook hook) { openURLHook_ = std::move(hook); }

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
  OpenURLHook openURLHook_;
};

}  // namespace appkit
