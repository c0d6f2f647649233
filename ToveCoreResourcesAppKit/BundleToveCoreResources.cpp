#include <memory>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FatalError.h"
#include "ToveCoreResourcesAppKit/LocalizedMember.h"
#include "ToveCoreResourcesAppKit/ToveCoreResourcesLoadHook.h"

ToveCoreResourcesLoadHook::ToveCoreResourcesLoadHook() = default;
ToveCoreResourcesLoadHook::~ToveCoreResourcesLoadHook() = default;

namespace foundation {
namespace {

// The library is found by an address inside it. This one is private to the
// library, so no other object can stand in for it (an executable that used
// the anchor class's type information could hold its own copy of that).
const char libraryAnchor = 0;

// Established once, at the first read or write of the property or the first
// use of any member.
std::shared_ptr<Bundle>& toveCoreResourcesSlot() {
  static std::shared_ptr<Bundle> bundle = Bundle::forLibraryContaining(&libraryAnchor);
  return bundle;
}

}  // namespace

TOVE_CORE_RESOURCES_EXPORT std::shared_ptr<Bundle> Bundle::toveCoreResources() { return toveCoreResourcesSlot(); }

TOVE_CORE_RESOURCES_EXPORT void Bundle::setToveCoreResources(std::shared_ptr<Bundle> bundle) {
  if (!bundle) fatalError("Bundle.toveCoreResources cannot be set to no bundle");
  toveCoreResourcesSlot() = std::move(bundle);
}

TOVE_CORE_RESOURCES_EXPORT void Bundle::modifyToveCoreResources(FunctionRef<void(std::shared_ptr<Bundle>&)> change) {
  auto& bundle = toveCoreResourcesSlot();
  change(bundle);
  if (!bundle) fatalError("Bundle.toveCoreResources cannot be set to no bundle");
}

}  // namespace foundation

namespace Localized::detail {

std::string lookUp(std::string_view key, std::string_view table) {
  return foundation::Bundle::toveCoreResources()->localizedStringForKey(key, "", table);
}

std::string format(std::string_view key, std::string_view table, std::initializer_list<foundation::FormatArgument> arguments) {
  return foundation::stringWithFormat(lookUp(key, table), arguments);
}

}  // namespace Localized::detail
