// What the "CatalogAppearance" setting does to the application's
// appearance at start-up, and the application menu's preferences command.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWindowController.h"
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

// Records the sender of every showWindow: without showing anything.
class RecordingWC : public appkit::NSWindowController {
 public:
  void showWindow(const std::shared_ptr<appkit::NSObject>& sender) override { senders.push_back(sender); }
  std::vector<std::shared_ptr<appkit::NSObject>> senders;
};

TEST(ShellStartTest, ThePreferencesCommandShowsAControllerOnlyWhenThereIsOne) {
  auto delegate = appkit::make<AppDelegate>();
  WendaroApp& app = delegate->master;
  ASSERT_EQ(app.prefsWC(), nullptr) << "none after the initialiser";
  ASSERT_TRUE(delegate->respondsToSelector("orderFrontPreferencesPanel:")) << "the menu's action reaches the delegate";

  // Without a controller the command does nothing: no window appears.
  const auto windowsBefore = appkit::NSApplication::shared()->windows().size();
  EXPECT_TRUE(delegate->performAction("orderFrontPreferencesPanel:", nullptr));
  EXPECT_EQ(appkit::NSApplication::shared()->windows().size(), windowsBefore);

  // With one (set by hand: nothing in the application sets it), the window
  // controller is asked to show with the delegate as sender, and its window
  // comes to the front.
  auto preferences = appkit::make<RecordingWC>();
  auto window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 200, 100), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  preferences->setWindow(window);
  app.setPrefsWC(preferences);
  delegate->performAction("orderFrontPreferencesPanel:", appkit::make<appkit::NSObject>());
  ASSERT_EQ(preferences->senders.size(), 1u);
  EXPECT_EQ(preferences->senders[0], delegate);
  EXPECT_TRUE(window->isVisible());
  window->orderOut(nullptr);
  app.setPrefsWC(nullptr);
}

}  // namespace
}  // namespace wendaro
