/*
 * Answers what is alike for all service kinds by asking the object's own overrides: serviceType(),
 * isOnline() and state().
 */
#include "ToveCore/Accounts/ToveService.h"

#include "ToveCoreResourcesAppKit/Localized.h"

namespace tove {

ToveServiceID ToveService::serviceIdentifier() const { return serviceType().serviceIdentifier(); }

std::string ToveService::description() const { return "<" + foundation::typeName(typeid(*this)) + ">"; }

std::string ToveService::statusText() const {
  if (isOnline()) return Localized::Service::online();
  // Kept in a local, since get_if returns a pointer into it and a temporary would be gone.
  ToveServiceState current = state();
  if (const auto* offline = std::get_if<ToveServiceState::offline>(&current.value)) {
    if (offline->error && offline->error->kind() == ToveServiceError::Case::authenticationFailed) {
      return Localized::Service::authFailed();
    }
  }
  return Localized::Service::offline();
}

}  // namespace tove
