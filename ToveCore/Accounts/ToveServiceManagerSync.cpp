// Activation of the service manager and its synchronisation with the
// account store.

#include <unordered_set>

#include "Basalt/Foundation/ArrayExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveServiceManager.h"

namespace tove {

// Starts the service an account already has, or makes, stores and announces one first. The new
// service is in accountToService before emitChange and start run, so code they call can find it
// there. An account without a possible service is logged and skipped, and the rest still start.
// The closing emitChange goes out even for an empty list.
void ToveServiceManager::startServices(const std::vector<std::shared_ptr<ToveAccount>>& accounts) {
  for (const auto& account : accounts) {
    auto it = accountToService.find(account->uuid());
    if (it != accountToService.end()) {
      it->second->start();
      continue;
    }
    auto service = makeService(account);
    if (!service) {
      log->warn("could not instantiate service for account:", account);
      continue;
    }
    accountToService[account->uuid()] = service;
    emitChange(nullptr);
    service->start();
  }
  emitChange(nullptr);
}

void ToveServiceManager::activate() {
  // A second activation would overwrite accountListener, and suspend could then remove only the
  // later registration.
  if (isActive()) {
    log->warn("called resume on active service manager:", *this);
    return;
  }
  accountManager = ToveAccountManager::shared();
  std::weak_ptr<ToveServiceManager> weak = weak_from_this();
  // The listener is registered before activeAccounts() is read below, so a change in between
  // schedules a sync instead of being missed. It holds the manager weakly and does nothing once
  // the manager is gone.
  accountListener = accountManager->onChange([weak](const std::shared_ptr<ToveAccountManager>&, const std::shared_ptr<ToveAccount>&) {
    if (auto manager = weak.lock()) manager->setNeedsSync();
  });
  startReachabilityMonitor();
  startSleepWakeObservers();
  startServices(accountManager->activeAccounts());
}

void ToveServiceManager::suspend() {
  if (isActive()) {
    log->trace("suspending ...");
  } else {
    log->info("called suspend on an inactive SM", *this);
  }
  stopReachabilityMonitor();
  stopSleepWakeObservers();
  // Removing the listener needs both members, so it comes before they are cleared. The null check
  // covers a suspend without a preceding activate.
  if (accountManager) accountManager->removeListener(accountListener);
  accountListener = nullptr;
  accountManager = nullptr;
}

// Each call cancels the waiting request and starts the delay again, so a burst of account changes
// ends in one sync, syncDelay after the last call.
void ToveServiceManager::setNeedsSync() {
  if (syncRequest) syncRequest->cancel();
  syncRequest = dispatch::DispatchWorkItem::make([self = shared_from_this()] { self->sync(); });
  dispatch::DispatchQueue::main()->asyncAfter(dispatch::DispatchTime::now() + syncDelay, syncRequest);
}

void ToveServiceManager::sync() {
  log->trace("syncing services ...");
  // A request scheduled before suspend can still run after it and then ends here.
  if (!accountManager) {
    log->error("missing account manager:", *this);
    log->trace("done sync.");
    return;
  }
  // With services for A and B and active accounts B and C, A is removed, B is kept and C is added.
  std::unordered_set<foundation::UUID> old;
  old.reserve(accountToService.size());
  for (const auto& [uuid, service] : accountToService) old.insert(uuid);
  auto active = accountManager->activeAccounts();
  std::unordered_set<foundation::UUID> current;
  current.reserve(active.size());
  for (const auto& account : active) current.insert(account->uuid());
  auto [added, kept, removed] = basalt::differences(old, current);

  std::vector<std::shared_ptr<ToveService>> changed;
  std::vector<std::shared_ptr<ToveService>> started;
  bool addedAny = false;
  auto lookUp = [&](const foundation::UUID& uuid) -> std::shared_ptr<ToveAccount> {
    auto it = accountManager->accounts.find(uuid);
    return it == accountManager->accounts.end() ? nullptr : it->second;
  };

  for (const auto& uuid : removed) {
    log->trace("  removed UUID:", uuid);
    auto it = accountToService.find(uuid);
    if (it == accountToService.end()) {
      log->warn("    no service for account UUID:", uuid);
      continue;
    }
    // This copy keeps the service alive past the erase, for the change event sent at the end.
    auto service = it->second;
    changed.push_back(service);
    service->stop();
    accountToService.erase(uuid);
  }
  for (const auto& uuid : added) {
    log->trace("  added UUID:", uuid);
    auto account = lookUp(uuid);
    if (!account) {
      log->error("  missing UUID:", uuid);
      continue;
    }
    auto service = serviceForAccount(account, true);
    if (!service) {
      log->error("  could not create service for account:", account);
      continue;
    }
    started.push_back(std::move(service));
    addedAny = true;
  }
  for (const auto& uuid : kept) {
    auto account = lookUp(uuid);
    if (!account) {
      log->error("  missing UUID:", uuid);
      continue;
    }
    auto it = accountToService.find(uuid);
    if (it == accountToService.end()) {
      log->error("  missing service for account:", account);
      continue;
    }
    auto service = it->second;
    if (service->onAccountChange(account)) {
      log->trace("  same UUID, service changed:", service);
      changed.push_back(std::move(service));
    } else {
      log->trace("  service did not change:", service);
    }
  }

  // One event without a service stands for the whole pass as soon as a service was added, so a
  // removal in the same pass gets no event of its own.
  if (addedAny) {
    emitChange(nullptr);
  } else {
    for (const auto& service : changed) emitChange(service);
  }
  // New services start only after the listeners have been told of the change.
  for (const auto& service : started) service->start();
  log->trace("done sync.");
}

}  // namespace tove
