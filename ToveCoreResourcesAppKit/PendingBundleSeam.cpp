/*
 * Resolves localized texts against one current resources folder, kept with its loaded tables in a
 * function-local slot. The first use of the slot picks the framework's own folder. setFolder
 * replaces folder and tables together, so folder() and lookUp agree afterwards.
 */
#include "ToveCoreResourcesAppKit/PendingBundleSeam.h"

#include <memory>

#include "Platform/Foundation/LoadedLibrary.h"
#include "Platform/Foundation/LocalizedStringTables.h"
#include "ToveCoreResourcesAppKit/LocalizedMember.h"
#include "ToveCoreResourcesAppKit/ToveCoreResourcesLoadHook.h"

ToveCoreResourcesLoadHook::ToveCoreResourcesLoadHook() = default;
ToveCoreResourcesLoadHook::~ToveCoreResourcesLoadHook() = default;

namespace Localized::pendingBundle {
namespace {

// Its address lies inside this library, which is how the library's own path is found.
const char libraryAnchor = 0;

struct Slot {
  std::string folder;
  std::unique_ptr<foundation::LocalizedStringTables> tables;
};

Slot& slot() {
  static Slot current = [] {
    std::string folder = foundation::resourcesFolderOfLibrary(foundation::loadedObjectPath(&libraryAnchor).value_or(""));
    return Slot{folder, std::make_unique<foundation::LocalizedStringTables>(folder)};
  }();
  return current;
}

}  // namespace

std::string folder() { return slot().folder; }

// Members whose lookup has already run keep their old text; only later first calls read the new
// folder.
void setFolder(const std::string& folder) {
  slot() = Slot{folder, std::make_unique<foundation::LocalizedStringTables>(folder)};
}

}  // namespace Localized::pendingBundle

namespace Localized::detail {
std::string lookUp(std::string_view key, std::string_view table) {
  return pendingBundle::slot().tables->localizedString(key, "", table);
}
}  // namespace Localized::detail
