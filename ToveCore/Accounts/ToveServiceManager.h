#pragma once
// The service manager: one per process. It knows the service kinds by
// identifier (the account store makes its account objects through them),
// keeps one live service per active account of the account store, by account
// UUID, and announces every change of its service set and of any service's
// state as (manager, service) or (manager, none) for the set as a whole.
//
// While active it follows the account store: every change of the store
// leads, 0.2 s after the last one, to a synchronisation that stops and drops
// the services of deactivated accounts, makes and starts services for new
// ones and tells the others of their account objects.
//
// While active it also watches whether a host of the product family is
// reachable (changes of the reachable flag reach the services 250 ms after
// the last one, with the value of that moment), changes of the global
// network configuration, and the computer going to sleep and waking up.
// Platform callbacks reach the shared manager through the main queue.
//
// Used on the main thread only; it takes no locks.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Platform/Foundation/CFRunLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/SystemConfiguration/SCDynamicStore.h"
#include "Platform/SystemConfiguration/SCNetworkReachability.h"
#include "Basalt/console/ModuleLogger.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/Foundation/UUID.h"
#include "ToveCore/Accounts/ToveService.h"
#include "ToveCore/Accounts/ToveServiceID.h"

namespace tove {

class ToveAccountManager;
class ToveServiceLiveDataSource;

// Starts an interactive authentication for the account of a service whose
// credentials were refused.
class ToveServiceAuthenticationProvider {
 public:
  virtual ~ToveServiceAuthenticationProvider() = default;
  virtual void authenticate(const std::shared_ptr<ToveService>& service, const std::shared_ptr<ToveAccount>& account) = 0;
};

class ToveServiceManager : public std::enable_shared_from_this<ToveServiceManager> {
 public:
  using Change = std::pair<std::shared_ptr<ToveServiceManager>, std::shared_ptr<ToveService>>;
  using ChangeCallback =
      std::function<void(const std::shared_ptr<ToveServiceManager>& manager, const std::shared_ptr<ToveService>& service)>;

  // Made on first use (once, from any thread); a set instance replaces it,
  // and the replaced one lets go of its services (`releaseServices`).
  static std::shared_ptr<ToveServiceManager> shared();
  static void setShared(std::shared_ptr<ToveServiceManager> manager);

  ToveServiceManager();
  // Releases everything and stops nothing.
  virtual ~ToveServiceManager();

  // ---- Registry
  // Each type under its current static identifier, in list order: a later
  // type with the same identifier replaces the earlier.
  void registerServiceTypes(const std::vector<std::shared_ptr<const ToveServiceType>>& types);
  std::shared_ptr<const ToveServiceType> serviceType(const ToveServiceID& identifier) const;

  // ---- Services
  std::vector<std::shared_ptr<ToveService>> services() const;
  // The services that are not suspended.
  std::vector<std::shared_ptr<ToveService>> activeServices() const;
  template <class T>
  std::vector<std::shared_ptr<T>> servicesOfType() const {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& [uuid, service] : accountToService) {
      if (auto typed = std::dynamic_pointer_cast<T>(service)) found.push_back(std::move(typed));
    }
    return found;
  }
  // The account's service; with `create`, a new one (stored, announced, not
  // started) when there is none.
  std::shared_ptr<ToveService> serviceForAccount(const std::shared_ptr<ToveAccount>& account, bool create);
  // The service passed in, else the account's, when it is a T.
  template <class T>
  std::shared_ptr<T> service(const std::shared_ptr<ToveAccount>& account, const std::shared_ptr<ToveService>& given) {
    if (!account) return nullptr;
    if (given) return std::dynamic_pointer_cast<T>(given);
    return std::dynamic_pointer_cast<T>(serviceForAccount(account, false));
  }
  // Stores the service under the account's UUID, replacing any service
  // there without stopping it, and announces the set; does not start it.
  void addService(const std::shared_ptr<ToveService>& service, const std::shared_ptr<ToveAccount>& account);
  // A new service of the account's registered kind, neither stored nor
  // started; none (logged) without a kind or when its initialiser throws.
  std::shared_ptr<ToveService> makeService(const std::shared_ptr<ToveAccount>& account);
  // Lets go of every service and of the interactive service, without
  // stopping them and without an event. A service holds its manager
  // strongly, so a manager that keeps its services never goes: this ends
  // a manager that is done with (the shared one when it is replaced).
  void releaseServices();

  // ---- Change events
  std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback callback);
  void removeListener(const std::shared_ptr<basalt::ListenerType>& listener);
  // Trace line "emit change:", then the listeners hear (manager, service).
  void emitChange(const std::shared_ptr<ToveService>& service);

  // ---- Interactive service
  void makeServiceInteractive(const std::shared_ptr<ToveService>& service);
  void disableInteractive(const std::shared_ptr<ToveService>& service);

  // ---- Foreground and background, to the active services
  void enterForeground();
  void enterBackground();

  // ---- Activation and synchronisation (ToveServiceManagerSync.cpp)
  // Attaches to the shared account store, starts the monitors and starts a
  // service per active account. Warns when already active.
  void activate();
  // Detaches from the store and stops the monitors; the services keep
  // running and a pending synchronisation stays scheduled.
  void suspend();
  bool isActive() const { return accountManager != nullptr; }
  // A synchronisation 0.2 s after the last call.
  void setNeedsSync();
  void sync();
  void startServices(const std::vector<std::shared_ptr<ToveAccount>>& accounts);

  // ---- Network and sleep monitors (ToveServiceManagerMonitors.cpp)
  // The host whose reachability the services follow.
  static constexpr const char* reachabilityHost = "www.orvane.org";
  void startReachabilityMonitor();
  void stopReachabilityMonitor();
  void startSleepWakeObservers();
  void stopSleepWakeObservers();
  void networkChanged(const std::vector<std::string>& changedKeys);
  void networkStatusChanged(systemconfiguration::SCNetworkReachabilityFlags flags);
  void deliverReachability();
  void computerWillSleep();
  void computerDidWake();

  // --- Defined by the accounts user interface (ToveCore/AccountsUI/ToveServiceLiveDataSource.cpp)
  // A new, idle data source over this manager's active services.
  std::shared_ptr<ToveServiceLiveDataSource> makeActiveServicesDataSource();

  // "<ToveServiceManager: active, 3 services>"
  std::string description() const;

  const std::shared_ptr<basalt::ModuleLogger> log;
  std::unordered_map<ToveServiceID, std::shared_ptr<const ToveServiceType>> serviceTypes;
  std::unordered_map<foundation::UUID, std::shared_ptr<ToveService>> accountToService;
  std::shared_ptr<ToveServiceAuthenticationProvider> authenticationProvider;
  basalt::EventListenerSet<Change> changeListeners;
  std::shared_ptr<ToveAccountManager> accountManager;
  std::shared_ptr<basalt::ListenerType> accountListener;
  std::shared_ptr<ToveService> interactiveService;
  std::optional<systemconfiguration::SCNetworkReachabilityFlags> networkStatus;
  systemconfiguration::SCNetworkReachabilityRef netMonitor;
  systemconfiguration::SCDynamicStoreRef networkChangeMonitor;
  foundation::CFRunLoopSourceRef networkMonitorSource;
  std::shared_ptr<foundation::NotificationObserver> sleepObserver;
  std::shared_ptr<foundation::NotificationObserver> wakeObserver;
  static constexpr std::chrono::milliseconds reachabilityDelay{250};
  std::shared_ptr<dispatch::DispatchWorkItem> reachabilityEventRequest;
  std::shared_ptr<dispatch::DispatchWorkItem> syncRequest;
  static constexpr double syncDelay = 0.2;
};

}  // namespace tove
