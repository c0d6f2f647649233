// The real application started on a caches folder it cannot use (the
// folder is a file): the window shows the shipped catalog, the log says so,
// the HTTP cache is left out with one warn line, and GLib reports nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Data/CatalogService.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/ApplicationMain.h"
#include "app/Shell/MainWC.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The first outline view in the view tree.
std::shared_ptr<appkit::NSOutlineView> outlineIn(const std::shared_ptr<appkit::NSView>& view) {
  if (auto outline = std::dynamic_pointer_cast<appkit::NSOutlineView>(view)) return outline;
  for (const auto& subview : view->subviews()) {
    if (auto found = outlineIn(subview)) return found;
  }
  return nullptr;
}

gboolean reportOnceShown(gpointer) {
  auto app = appkit::NSApplication::shared();
  if (!app->isRunning()) return G_SOURCE_CONTINUE;
  auto window = WendaroApp::shared().mainWC()->window();
  if (!window || !window->isVisible()) return G_SOURCE_CONTINUE;
  auto outline = outlineIn(window->contentView());
  if (!outline || outline->numberOfRows() == 0) return G_SOURCE_CONTINUE;
  std::printf("sidebar rows: %ld\n", static_cast<long>(outline->numberOfRows()));
  std::string titles;
  for (const auto& section : CatalogService::shared()->sections()) titles += section->title() + "|";
  std::printf("sections: %s\n", titles.c_str());
  std::printf("%s\n", foundation::URLCache::shared()->diskPath() ? "HTTP cache in a folder" : "no HTTP cache");
  window->performClose(nullptr);
  return G_SOURCE_REMOVE;
}

TEST_CHILD(launchOnUnusableCaches) {
  // The test main points the XDG folders at the child's own home.
  setenv("XDG_CACHE_HOME", std::getenv("CACHES_UNDER_TEST"), 1);
  // Keeps the process off the network; web pages go to it as their proxy.
  HttpFixtureServer server;
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.url("").c_str(), nullptr);
  webkit_network_session_set_proxy_settings(webkit_network_session_get_default(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
  g_timeout_add(20, reportOnceShown, nullptr);
  std::string program = "wendaro";
  char* argv[] = {program.data(), nullptr};
  int status = applicationMain(1, argv);
  std::printf("status %d\n", status);
}

TEST(UnusableCachesUiTest, TheWindowShowsTheShippedCatalog) {
  const fs::path caches = testHome() / "unusable-caches";
  fs::create_directories(caches);
  std::ofstream(caches / "Wendaro") << "not a folder";
  auto result = runTestChild("launchOnUnusableCaches", {{"CACHES_UNDER_TEST", caches.string()}, {"LOGLEVEL", "info"}}, 120s);
  ASSERT_EQ(result.signal, 0) << result.err;

  std::string shipped;
  auto document = foundation::JSONSerialization::jsonObject(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"));
  std::size_t count = 0;
  for (const auto& section : *document["sidebar"].asArray()) {
    shipped += *section["title"].asString() + "|";
    ++count;
  }
  ASSERT_GT(count, 1u);
  std::istringstream lines(result.out);
  std::string line;
  int httpWarnings = 0;
  bool saidShipped = false, sections = false, rows = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("WARN:  no HTTP cache, requests go uncached: ")) ++httpWarnings;
    saidShipped = saidShipped || line == "INFO:  no catalog URL set (CatalogInfoURL), showing the shipped catalog";
    sections = sections || line == "sections: " + shipped;
    // Every section has its row (subsections may add theirs); the
    // placeholder would be one row alone.
    if (line.starts_with("sidebar rows: ")) rows = std::stoul(line.substr(14)) >= count;
  }
  EXPECT_TRUE(sections) << result.out;
  EXPECT_TRUE(rows) << result.out;
  EXPECT_TRUE(saidShipped) << result.out;
  EXPECT_EQ(httpWarnings, 1) << result.out;
  EXPECT_NE(result.out.find("\nno HTTP cache\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("status 0\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("CRITICAL"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace wendaro::testing
