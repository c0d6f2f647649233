// What the "CatalogAppearance" setting does to the application's
// appearance at start-up.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Shell/AppDelegate.h"

namespace wendaro {
namespace {

TEST(ShellStartTest, TheAppearanceSettingPicksLightDarkOrTheSystems) {
  struct Case {
    std::optional<std::string> setting;  // none: not set
    bool changes;
    std::optional<std::string> appearance;  // none: the system's
  };
  const Case cases[] = {
      {"darkAqua", true, appkit::NSAppearanceNameDarkAqua},
      {"aqua", true, appkit::NSAppearanceNameAqua},
      // Names are exact: another spelling is looked up, finds nothing and
      // leaves the choice to the system.
      {"DarkAqua", true, std::nullopt},
      {"", false, std::nullopt},
      {std::nullopt, false, std::nullopt},
  };
  auto app = appkit::NSApplication::shared();
  // What the platform set before, which an unchanged appearance keeps.
  auto before = appkit::NSAppearance::named(appkit::NSAppearanceNameVibrantDark);
  auto defaults = foundation::UserDefaults::standard();
  for (const auto& c : cases) {
    const std::string label = c.setting ? "\"" + *c.setting + "\"" : "not set";
    if (c.setting) {
      defaults->set(foundation::AnyValue(*c.setting), "CatalogAppearance");
    } else {
      defaults->removeObject("CatalogAppearance");
    }
    app->setAppearance(before);
    AppDelegate::applyAppearance();
    auto now = app->appearance();
    if (!c.changes) {
      EXPECT_EQ(now, before) << label;
    } else if (c.appearance) {
      ASSERT_NE(now, nullptr) << label;
      EXPECT_EQ(now->name(), *c.appearance) << label;
    } else {
      EXPECT_EQ(now, nullptr) << label;
    }
  }
  app->setAppearance(nullptr);
}

}  // namespace
}  // namespace wendaro
