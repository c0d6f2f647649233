/*
 * Reads the group identifiers from a bundle's info dictionary, each under its own key; the static
 * Tove variants put the same question to the main bundle.
 */
#include "Platform/Foundation/Bundle.h"

namespace foundation {

std::optional<std::string> Bundle::appGroupIdentifier() const { return infoDictionaryString("ToveAppGroupKey"); }

std::optional<std::string> Bundle::machineGroupIdentifier() const {
  return infoDictionaryString("ToveMachineGroupKey");
}

std::optional<std::string> Bundle::Tove::appGroupIdentifier() { return main()->appGroupIdentifier(); }

std::optional<std::string> Bundle::Tove::machineGroupIdentifier() { return main()->machineGroupIdentifier(); }

}  // namespace foundation
