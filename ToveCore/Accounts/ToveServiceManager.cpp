/*
 * Holds the process-wide manager, the registry of service types and the map from account UUID to
 * live service. A request for an account's service goes to the map first, then through the
 * registry to the type's initialiser, and a new service is stored before listeners hear of it. The
 * interactive slot sits beside the map and holds one service at most. A mutex guards the shared
 * slot alone; the manager's own fields rely on main-thread use.
 */
#include "ToveCore/Accounts/ToveServiceManager.h"

#include <mutex>
#include <utility>

#include "ToveCore/Accounts/ToveAccountManager.h"

namespace tove {

namespace {
std::mutex sharedServiceManagerMutex;
std::shared_ptr<ToveServiceManager>& sharedServiceManagerSlot() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static auto& manager = *new std::shared_ptr<ToveServiceManager>();
  return manager;
}
}  // namespace

std::shared_ptr<ToveServiceManager> ToveServiceManager::shared() {
  std::lock_guard lock(sharedServiceManagerMutex);
  auto& manager = sharedServiceManagerSlot();
  if (!manager) manager = std::make_shared<ToveServiceManager>();
  return manager;
}

void ToveServiceManager::setShared(std::shared_ptr<ToveServiceManager> manager) {
  // Declared outside the locked block so that the old manager's last reference also goes after the
  // unlock. The mutex is not recursive, so a destructor calling shared() under the lock would
  // deadlock.
  std::shared_ptr<ToveServiceManager> replaced;
  {
    std::lock_guard lock(sharedServiceManagerMutex);
    // Setting the current instance again must leave it alone, or it would lose its services while
    // still shared.
    if (sharedServiceManagerSlot() == manager) return;
    replaced = std::exchange(sharedServiceManagerSlot(), std::move(manager));
  }
  // Outside the lock: the services' destructors may ask for the shared manager.
  if (replaced) replaced->releaseServices();
}

ToveServiceManager::ToveServiceManager() : log(basalt::ModuleLogger::named("SM")) {}

ToveServiceManager::~ToveServiceManager() = default;

void ToveServiceManager::registerServiceTypes(const std::vector<std::shared_ptr<const ToveServiceType>>& types) {
  for (const auto& type : types) {
    // Null entries are skipped. Replacing a type affects later makeService calls; services already
    // in the map stay as they are.
    if (type) serviceTypes.insert_or_assign(type->serviceIdentifier(), type);
  }
}

std::shared_ptr<const ToveServiceType> ToveServiceManager::serviceType(const ToveServiceID& identifier) const {
  auto it = serviceTypes.find(identifier);
  return it == serviceTypes.end() ? nullptr : it->second;
}

// Returns a copy with strong references, so a caller can loop over it while callbacks add or drop
// services. The order is that of an unordered map and must not be relied on.
std::vector<std::shared_ptr<ToveService>> ToveServiceManager::services() const {
  std::vector<std::shared_ptr<ToveService>> all;
  all.reserve(accountToService.size());
  for (const auto& [uuid, service] : accountToService) all.push_back(service);
  return all;
}

std::vector<std::shared_ptr<ToveService>> ToveServiceManager::activeServices() const {
  std::vector<std::shared_ptr<ToveService>> active;
  for (const auto& [uuid, service] : accountToService) {
    if (service->state().isActive()) active.push_back(service);
  }
  return active;
}

std::shared_ptr<ToveService> ToveServiceManager::serviceForAccount(const std::shared_ptr<ToveAccount>& account, bool create) {
  auto it = accountToService.find(account->uuid());
  if (it != accountToService.end()) return it->second;
  if (!create) return nullptr;
  auto service = makeService(account);
  if (!service) {
    log->warn("could not instantiate service for account:", account);
    return nullptr;
  }
  // Stored before the event, so a listener that asks for this account's service finds this one
  // instead of making a second.
  accountToService[account->uuid()] = service;
  emitChange(nullptr);
  return service;
}

void ToveServiceManager::addService(const std::shared_ptr<ToveService>& service, const std::shared_ptr<ToveAccount>& account) {
  accountToService[account->uuid()] = service;
  emitChange(nullptr);
}

std::shared_ptr<ToveService> ToveServiceManager::makeService(const std::shared_ptr<ToveAccount>& account) {
  auto identifier = account->serviceIdentifier();
  auto type = serviceType(identifier);
  if (!type) {
    log->info("service is not supported:", identifier);
    return nullptr;
  }
  // A failing initialiser becomes a null result, so one bad account does not end a caller's loop
  // over several. Exceptions outside these two types still reach the caller.
  try {
    return type->init(account, shared_from_this());
  } catch (const foundation::ErrorType& error) {
    log->error("could not create service:", error, "for:", account);
  } catch (const std::exception& error) {
    log->error("could not create service:", error, "for:", account);
  }
  return nullptr;
}

void ToveServiceManager::releaseServices() {
  // The services go once the fields are empty: their destructors may look
  // at the manager.
  auto services = std::exchange(accountToService, {});
  // Released separately because makeServiceInteractive does not require its service to be in the
  // map. No resignInteractive() is sent here.
  auto interactive = std::exchange(interactiveService, nullptr);
}

std::shared_ptr<basalt::ListenerType> ToveServiceManager::onChange(ChangeCallback callback) {
  return changeListeners.on([callback = std::move(callback)](const Change& change) { callback(change.first, change.second); });
}

void ToveServiceManager::removeListener(const std::shared_ptr<basalt::ListenerType>& listener) {
  changeListeners.remove(listener);
}

void ToveServiceManager::emitChange(const std::shared_ptr<ToveService>& service) {
  log->trace("emit change:", service);
  // shared_from_this() needs a manager owned by a shared_ptr, so no event can be emitted from the
  // constructor or destructor.
  changeListeners.emit({shared_from_this(), service});
}

void ToveServiceManager::makeServiceInteractive(const std::shared_ptr<ToveService>& service) {
  if (service == interactiveService) return;
  log->trace("making service interactive:", service);
  // The slot is empty while the previous service resigns and filled before the next one is told.
  // Going from A to B: slot cleared, A resigns, slot set to B, B becomes interactive. Passing null
  // just ends the current one.
  if (auto previous = std::exchange(interactiveService, nullptr)) previous->resignInteractive();
  interactiveService = service;
  if (service) service->becomeInteractive();
}

void ToveServiceManager::disableInteractive(const std::shared_ptr<ToveService>& service) {
  if (!service) return;
  // The slot is cleared only if this service holds it, so another interactive service keeps its
  // place. The resign call below is sent in both cases.
  if (service == interactiveService) {
    log->trace("disable interactive:", service);
    interactiveService = nullptr;
  }
  service->resignInteractive();
}

void ToveServiceManager::enterForeground() {
  // The list is fixed before the first call: a service activated by another's handler is not told
  // in this round.
  for (const auto& service : activeServices()) service->enterForeground();
}

void ToveServiceManager::enterBackground() {
  for (const auto& service : activeServices()) service->enterBackground();
}

std::string ToveServiceManager::description() const {
  return std::string("<ToveServiceManager: ") + (isActive() ? "active" : "inactive") + ", " +
         std::to_string(accountToService.size()) + " services>";
}

}  // namespace tove
