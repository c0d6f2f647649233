/*
 * Opens the settings suite of an app group and connects it to change announcements. The suite
 * keeps its own group name, without the team prefix, under a reserved key. That name is written
 * before the suite reaches the gateway, because register_ reads it back and turns away a suite
 * without one.
 */
#include "Basalt/Foundation/GlobalDefaultNotificationGateway.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"

namespace foundation {

namespace {
constexpr const char* groupNameKey = "OvDefaultGroupName";
}

std::shared_ptr<UserDefaults> UserDefaults::defaultsForGroup(const std::optional<std::string>& groupName) {
  if (!groupName || groupName->empty()) return nullptr;
  std::string suiteName = Bundle::mainTeamIdentifierPrefix() + *groupName;
  auto suite = withSuiteName(suiteName);
  if (!suite) {
    basalt::console::warn("defaults(forGroup:) did not find app-group defaults: " + suiteName);
    return standard();
  }
  auto stored = suite->defaultGroupName();
  if (!stored || stored->empty()) {
    suite->set(AnyValue(*groupName), groupNameKey);
  } else if (*stored != *groupName) {
    // The stored name stays, so the suite is registered under it and not under the requested one.
    basalt::console::warn("OvDefaults: default name mismatch", "expected:", *groupName, "set:", *stored);
  }
  basalt::GlobalDefaultNotificationGateway::shared()->register_(suite);
  return suite;
}

std::optional<std::string> UserDefaults::defaultGroupName() {
  AnyValue value = object(groupNameKey);
  if (const auto* text = value.asString()) return *text;
  return std::nullopt;
}

}  // namespace foundation
