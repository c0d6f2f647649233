/*
 * Keeps the process-wide service manager in a slot guarded by a mutex, and each manager's table of
 * service types by identifier. The mutex covers the slot only, not the table.
 */
#include "ToveCore/ToveServiceManager.h"

#include <mutex>

namespace tove {

namespace {
std::mutex sharedMutex;
std::shared_ptr<ToveServiceManager>& sharedSlot() {
  static std::shared_ptr<ToveServiceManager> manager;
  return manager;
}
}  // namespace

std::shared_ptr<ToveServiceManager> ToveServiceManager::shared() {
  std::lock_guard lock(sharedMutex);
  auto& manager = sharedSlot();
  // Also runs after setShared was given null: the next caller gets a new manager with an empty
  // table.
  if (!manager) manager = std::make_shared<ToveServiceManager>();
  return manager;
}

void ToveServiceManager::setShared(std::shared_ptr<ToveServiceManager> manager) {
  std::lock_guard lock(sharedMutex);
  sharedSlot() = std::move(manager);
}

ToveServiceManager::ToveServiceManager() : log(basalt::ModuleLogger::named("SM")) {}

void ToveServiceManager::registerServiceTypes(const std::vector<std::shared_ptr<const ToveServiceType>>& types) {
  for (const auto& type : types) {
    // Null entries are skipped.
    if (type) serviceTypes.insert_or_assign(type->serviceIdentifier(), type);
  }
}

std::shared_ptr<const ToveServiceType> ToveServiceManager::serviceType(const ToveServiceID& identifier) const {
  auto it = serviceTypes.find(identifier);
  // Null means that no type is registered under the identifier.
  return it == serviceTypes.end() ? nullptr : it->second;
}

}  // namespace tove
