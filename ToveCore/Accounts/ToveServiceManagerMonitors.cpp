// The service manager's network and sleep monitors.

#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "ToveCore/Accounts/ToveServiceManager.h"

namespace tove {

namespace sc = systemconfiguration;

namespace {

// " reachable" or " not-reachable", as the flags show in log lines.
struct FlagsText {
  sc::SCNetworkReachabilityFlags flags;
  std::string description() const {
    return (flags & sc::kSCNetworkReachabilityFlagsReachable) ? " reachable" : " not-reachable";
  }
};

}  // namespace

// Sets up two sources of network news, the reachability of one host and changes of the global IPv4
// and IPv6 configuration. Both end in networkStatusChanged, the second by way of networkChanged.
// If the host monitor cannot be made, the configuration monitor is not started either.
void ToveServiceManager::startReachabilityMonitor() {
  if (!netMonitor) {
    netMonitor = sc::SCNetworkReachabilityCreateWithName(reachabilityHost);
    if (!netMonitor) {
      log->warn("Reachability is not setup?");
      return;
    }
  }
  // The callback arrives on a global queue, while the manager is main-thread only and takes no
  // locks, hence the hop to the main queue with the flags copied into the block.
  sc::SCNetworkReachabilitySetCallback(netMonitor, [](const sc::SCNetworkReachabilityRef&, sc::SCNetworkReachabilityFlags flags) {
    dispatch::DispatchQueue::main()->async([flags] { ToveServiceManager::shared()->networkStatusChanged(flags); });
  });
  sc::SCNetworkReachabilitySetDispatchQueue(netMonitor, dispatch::DispatchQueue::global());
  sc::SCNetworkReachabilityFlags flags = 0;
  // The starting status is recorded without telling the services. If the query fails, the earlier
  // value, or none, stays.
  if (sc::SCNetworkReachabilityGetFlags(netMonitor, flags)) networkStatus = flags;

  if (!networkChangeMonitor) {
    networkChangeMonitor = sc::SCDynamicStoreCreate("Tove", [](const sc::SCDynamicStoreRef&, const std::vector<std::string>& keys) {
      dispatch::DispatchQueue::main()->async([keys] { ToveServiceManager::shared()->networkChanged(keys); });
    });
    if (!networkChangeMonitor) return;
  }
  sc::SCDynamicStoreSetNotificationKeys(networkChangeMonitor, {sc::kSCGlobalIPv4Key, sc::kSCGlobalIPv6Key});
  networkMonitorSource = sc::SCDynamicStoreCreateRunLoopSource(networkChangeMonitor, 0);
  // The source belongs to the calling thread's run loop. The common modes keep it firing while the
  // loop runs in another of those modes, such as during event tracking.
  foundation::CFRunLoopAddSource(foundation::CFRunLoopGetCurrent(), networkMonitorSource, foundation::kCFRunLoopCommonModes);
}

void ToveServiceManager::stopReachabilityMonitor() {
  if (networkMonitorSource) {
    // Removes from the current run loop, so this must run on the thread that started the monitor.
    foundation::CFRunLoopRemoveSource(foundation::CFRunLoopGetCurrent(), networkMonitorSource,
                                      foundation::kCFRunLoopCommonModes);
    networkMonitorSource = nullptr;
  }
  if (netMonitor) {
    // Callback and queue are detached before the reference is dropped. The last networkStatus and
    // a pending delivery are left in place.
    sc::SCNetworkReachabilitySetCallback(netMonitor, nullptr);
    sc::SCNetworkReachabilitySetDispatchQueue(netMonitor, nullptr);
    netMonitor = nullptr;
  }
  networkChangeMonitor = nullptr;
}

void ToveServiceManager::networkChanged(const std::vector<std::string>& changedKeys) {
  log->log("Network changed:", changedKeys);
  // A block queued on the main queue before the monitor stopped can still arrive here and ends at
  // this check.
  if (!netMonitor) {
    log->error("No net-monitor set?");
    return;
  }
  sc::SCNetworkReachabilityFlags flags = 0;
  // A failed query counts as no flags set, which means not reachable.
  if (!sc::SCNetworkReachabilityGetFlags(netMonitor, flags)) flags = 0;
  networkStatusChanged(flags);
}

void ToveServiceManager::networkStatusChanged(sc::SCNetworkReachabilityFlags flags) {
  if (networkStatus == flags) return;
  // An unknown status counts as reachable: a first report of "reachable" tells the services
  // nothing, while a first "not reachable" is delivered.
  bool wasReachable = !networkStatus || (*networkStatus & sc::kSCNetworkReachabilityFlagsReachable);
  networkStatus = flags;
  log->log("Network status changed:", FlagsText{flags});
  bool reachable = flags & sc::kSCNetworkReachabilityFlagsReachable;
  // Changes in other flags are recorded and logged but go no further.
  if (reachable == wasReachable) return;
  log->log("Reachability changed:", reachable);
  // Restarts the 250 ms wait. If the host is lost at 0 ms and back at 100 ms, the first request is
  // cancelled and a single delivery at 350 ms reports it reachable.
  if (reachabilityEventRequest) reachabilityEventRequest->cancel();
  reachabilityEventRequest = dispatch::DispatchWorkItem::make([self = shared_from_this()] { self->deliverReachability(); });
  dispatch::DispatchQueue::main()->asyncAfter(
      dispatch::DispatchTime::now() + dispatch::DispatchTimeInterval::milliseconds(reachabilityDelay.count()),
      reachabilityEventRequest);
}

void ToveServiceManager::deliverReachability() {
  if (!networkStatus) return;
  bool reachable = *networkStatus & sc::kSCNetworkReachabilityFlagsReachable;
  // Goes to all services, suspended ones included, unlike enterForeground and enterBackground. The
  // value is read now, not when the request was scheduled.
  for (const auto& service : services()) service->reachabilityChanged(reachable);
}

void ToveServiceManager::startSleepWakeObservers() {
  const auto& center = appkit::NSWorkspace::shared()->notificationCenter();
  // The handlers hold the manager weakly, so a registered observer does not keep it alive; once it
  // is gone, a notification does nothing.
  std::weak_ptr<ToveServiceManager> weak = weak_from_this();
  // The null checks make a repeated start harmless: without them each sleep or wake would be
  // reported twice.
  if (!sleepObserver) {
    sleepObserver = center->addObserver(appkit::NSWorkspaceWillSleepNotification, foundation::AnyValue(),
                                        foundation::OperationQueue::main(), [weak](const foundation::Notification&) {
                                          if (auto manager = weak.lock()) manager->computerWillSleep();
                                        });
  }
  if (!wakeObserver) {
    wakeObserver = center->addObserver(appkit::NSWorkspaceDidWakeNotification, foundation::AnyValue(),
                                       foundation::OperationQueue::main(), [weak](const foundation::Notification&) {
                                         if (auto manager = weak.lock()) manager->computerDidWake();
                                       });
  }
}

void ToveServiceManager::stopSleepWakeObservers() {
  const auto& center = appkit::NSWorkspace::shared()->notificationCenter();
  // Emptying the field as the observer is removed lets a later start register again and makes a
  // second stop do nothing.
  if (sleepObserver) center->removeObserver(std::exchange(sleepObserver, nullptr));
  if (wakeObserver) center->removeObserver(std::exchange(wakeObserver, nullptr));
}

void ToveServiceManager::computerWillSleep() {
  log->log("computer goes to sleep ...");
  // Calls each service in turn inside the notification handler, over a copied list, so a service
  // may change the set meanwhile. Suspended services are told too.
  for (const auto& service : services()) service->computerWillSleep();
}

void ToveServiceManager::computerDidWake() {
  log->log("computer awakes ...");
  for (const auto& service : services()) service->computerDidWake();
}

}  // namespace tove
