/*
 * Keeps a cached list of services in step with the manager and tells listeners how far each change
 * reaches. While a subscription exists, each manager event re-reads the whole list through the
 * property and then emits to the listeners.
 */
#include "ToveCore/AccountsUI/ToveServiceLiveDataSource.h"

#include <algorithm>

#include "ToveCore/Accounts/ToveServiceManager.h"

namespace tove {

// The parameter has been moved from by the time log is set, so this-> is needed to reach the
// member. The manager must not be null.
ToveServiceLiveDataSource::ToveServiceLiveDataSource(std::shared_ptr<ToveServiceManager> serviceManager, Property property)
    : serviceManager(std::move(serviceManager)), property(std::move(property)), log(this->serviceManager->log) {}

ToveServiceLiveDataSource::~ToveServiceLiveDataSource() { suspend(); }

std::shared_ptr<basalt::ListenerType> ToveServiceLiveDataSource::onChange(ChangeCallback callback) {
  return changeListeners.on(std::move(callback));
}

void ToveServiceLiveDataSource::resume() {
  if (serviceListener) return;
  std::weak_ptr<ToveServiceLiveDataSource> weak = weak_from_this();
  serviceListener = serviceManager->onChange(
      [weak](const std::shared_ptr<ToveServiceManager>& manager, const std::shared_ptr<ToveService>& service) {
        if (auto self = weak.lock()) self->managerDidChange(*manager, service);
      });
  // Nothing is emitted here, so a caller reads objects() itself after resuming.
  objects_ = property(*serviceManager);
}

void ToveServiceLiveDataSource::suspend() {
  if (!serviceListener) return;
  serviceManager->removeListener(serviceListener);
  serviceListener = nullptr;
}

bool ToveServiceLiveDataSource::lists(const std::shared_ptr<ToveService>& service) const {
  return service && std::find(objects_.begin(), objects_.end(), service) != objects_.end();
}

void ToveServiceLiveDataSource::managerDidChange(const ToveServiceManager& manager,
                                                 const std::shared_ptr<ToveService>& service) {
  // Must be taken before the list is replaced. If B's event turns [A, B] into [A], B was listed
  // but no longer is, and listeners get null.
  bool wasListed = lists(service);
  objects_ = property(manager);
  changeListeners.emit(wasListed && lists(service) ? service : nullptr);
}

// --- ToveServiceManager

std::shared_ptr<ToveServiceLiveDataSource> ToveServiceManager::makeActiveServicesDataSource() {
  // Each call makes a separate source, which stays empty until resumed.
  return std::make_shared<ToveServiceLiveDataSource>(
      shared_from_this(), [](const ToveServiceManager& manager) { return manager.activeServices(); });
}

}  // namespace tove
