#pragma once
// The service manager: one per process. It knows the service kinds by
// identifier; the account store makes its account objects through them.

#include <memory>
#include <unordered_map>
#include <vector>

#include "Basalt/console/ModuleLogger.h"
#include "ToveCore/ToveService.h"
#include "ToveCore/ToveServiceID.h"

namespace tove {

class ToveServiceManager : public std::enable_shared_from_this<ToveServiceManager> {
 public:
  // Made on first use (once, from any thread); a set instance replaces it.
  static std::shared_ptr<ToveServiceManager> shared();
  static void setShared(std::shared_ptr<ToveServiceManager> manager);

  ToveServiceManager();
  virtual ~ToveServiceManager() = default;

  // Each type under its current static identifier, in list order: a later
  // type with the same identifier replaces the earlier.
  void registerServiceTypes(const std::vector<std::shared_ptr<const ToveServiceType>>& types);
  std::shared_ptr<const ToveServiceType> serviceType(const ToveServiceID& identifier) const;

  const std::shared_ptr<basalt::ModuleLogger> log;
  std::unordered_map<ToveServiceID, std::shared_ptr<const ToveServiceType>> serviceTypes;
};

}  // namespace tove
