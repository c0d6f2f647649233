// What the "CatalogAppearance" setting does to the application's
// appearance at start-up, the HTTP cache without a folder it can use, and
// the application menu's preferences command.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWindowController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/URLCache.h"
#include "app/Shell/AppDelegate.h"
#include "tests/support/TestSupport.h"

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

TEST_CHILD(setUpTheHTTPCache) {
  // The caches folder is named after the application, which the bundle's
  // information dictionary in the build names: read while it can be.
  foundation::Bundle::main()->infoDictionary();
  // The folder modes below do not stop the superuser.
  if (!testing::dropPrivileges()) {
    std::printf("cannot drop privileges\n");
    return;
  }
  // The test main points the XDG folders at the child's own home.
  setenv("XDG_CACHE_HOME", std::getenv("CACHES_UNDER_TEST"), 1);
  WendaroApp::setUpHTTPCache();
  auto cache = foundation::URLCache::shared();
  // Waits for the store's load on the network thread.
  cache->flush();
  std::printf("%s\n", cache->diskPath() ? "HTTP cache in its folder" : "no HTTP cache");
}

// Without a caches folder it can use, the HTTP cache is left out (requests
// go uncached) with one warn line, and nothing lists a folder that is not
// there.
TEST(ShellStartTest, TheHTTPCacheWithoutAUsableFolderIsLeftOut) {
  namespace fs = std::filesystem;
  // A folder the unprivileged user can enter; the test home is private.
  char pattern[] = "/tmp/wendaro-http-cache-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  fs::permissions(root, fs::perms(0755));
  struct Case {
    const char* name;
    std::function<void(const fs::path& caches)> prepare;  // $XDG_CACHE_HOME
    bool usable;
  };
  const Case cases[] = {
      {"a usable folder", [](const fs::path&) {}, true},
      {"the caches folder is a file", [](const fs::path& caches) { std::ofstream(caches / "Wendaro") << ""; }, false},
      {"the caches folder is not writable",
       [](const fs::path& caches) {
         fs::create_directories(caches / "Wendaro");
         fs::permissions(caches / "Wendaro", fs::perms(0500));
       },
       false},
      {"the caches home is read-only", [](const fs::path& caches) { fs::permissions(caches, fs::perms(0555)); }, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path caches = root / std::to_string(index++);
    fs::create_directories(caches);
    fs::permissions(caches, fs::perms(0777));
    c.prepare(caches);
    auto result = testing::runTestChild("setUpTheHTTPCache", {{"CACHES_UNDER_TEST", caches.string()}, {"LOGLEVEL", "warn"}});
    const std::string warning = "WARN:  no HTTP cache, requests go uncached: " + (caches / "Wendaro" / "HTTPCache").string() + ": ";
    if (c.usable) {
      EXPECT_EQ(result.out, "HTTP cache in its folder\n");
    } else {
      EXPECT_TRUE(result.out.starts_with(warning)) << result.out;
      EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
      EXPECT_TRUE(result.out.ends_with("\nno HTTP cache\n")) << result.out;
    }
    EXPECT_EQ(result.err.find("CRITICAL"), std::string::npos) << result.err;
  }
  std::error_code ignored;
  for (int i = 0; i < index; ++i) fs::permissions(root / std::to_string(i), fs::perms(0777), ignored);
  fs::permissions(root / "2" / "Wendaro", fs::perms(0777), ignored);
  fs::remove_all(root);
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
