// The real application, started in this process with the program's own
// entry on a display of the test's own and driven by real input from launch
// to quit: every remote host goes to a local fixture server (web pages
// through the web views' proxy), and a tracked folder whose fake `swift`
// check is still running when the user quits. Each step checks the window
// and saves build/tests/artifacts/shell-<step>.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvLoremVC.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Data/CatalogService.h"
#include "app/Data/Defaults.h"
#include "app/Data/RepositoryInfoCache.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "app/Pages/RepositoryInfoPageVC.h"
#include "app/Pages/WebArticlePageVC.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/ApplicationMain.h"
#include "app/Shell/CatalogSidebarVC.h"
#include "app/Shell/ContentNavigatingVC.h"
#include "app/Shell/ContentPageVC.h"
#include "app/Shell/MainVC.h"
#include "app/Shell/MainWC.h"
#include "app/Shell/TextContentVC.h"
#include "app/Updates/FetchAvailablePackageUpdatesOperation.h"
#include "app/Updates/UpdateOverviewPageVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"
#include "tests/app/Updates/FakeSwiftFixture.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using appkit::NSInteger;
using appkit::NSOutlineView;
using foundation::URL;

// What the package index answers for "abc", and the GitHub record of each.
struct LaunchFixtureRepository {
  const char* owner;
  const char* name;
  const char* summary;
};
constexpr LaunchFixtureRepository launchSearchResults[] = {
    {"apple", "swift-log", "A Logging API for Swift"},
    {"apple", "swift-nio", "Event-driven network application framework"},
    {"vapor", "vapor", "A server-side Swift HTTP web framework"},
};

// The names of the test's child processes, for a failure's message.
std::string processNames() {
  std::string names;
  for (const auto& name : descendantProcessNames()) names += " " + name;
  return names;
}

// The widget draws something dark, as text on a light page.
bool showsText(GtkWidget* widget) {
  TexturePixels pixels = renderedPixels(widget);
  for (int y = 0; y < pixels.height(); y += 2) {
    for (int x = 0; x < pixels.width(); x += 2) {
      Pixel p = pixels.at(x, y);
      if (p.alpha > 200 && p.red < 80 && p.green < 80 && p.blue < 80) return true;
    }
  }
  return false;
}

class LaunchUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(usePrivateDisplay()) << "no Xvfb display";
    input.emplace();
    ASSERT_TRUE(input->isOpen()) << "no XTEST on the display";
    serveRemoteHosts();
    trackPackageWithSlowCheck();
  }
  // Web pages (an article, the pictures of README pages) load through the
  // fixture server as the web views' proxy, which only answers with 404: no
  // page leaves the machine. Set once the visit reaches the first web page:
  // setting it starts the web engine's network process.
  void proxyWebPagesThroughFixtureServer() {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(pages_.server.url("").c_str(), nullptr);
    webkit_network_session_set_proxy_settings(webkit_network_session_get_default(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  void TearDown() override {
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
  }

  // The package index, GitHub and the raw files on the fixture server; any
  // other host of the catalog's pages too. Replies may be cached, so the
  // HTTP cache has something to keep.
  void serveRemoteHosts() {
    for (const char* host : {"github.com", "www.github.com", "avatars.githubusercontent.com", "www.swift.org", "swift.org"}) {
      redirects_.push_back(pages_.server.redirectHost(host));
    }
    nlohmann::json results = nlohmann::json::array();
    int id = 1;
    for (const auto& repository : launchSearchResults) {
      results.push_back({{"packageId", std::to_string(id++)},
                         {"packageName", repository.name},
                         {"repositoryOwner", repository.owner},
                         {"summary", repository.summary}});
      auto url = *URL::withString(std::string("https://github.com/") + repository.owner + "/" + repository.name);
      nlohmann::json gitHub = {{"id", 100 + id},
                               {"name", repository.name},
                               {"owner", {{"login", repository.owner}}},
                               {"stargazers_count", 1000 * id},
                               {"description", std::string(repository.summary) + ", as GitHub tells it"}};
      pages_.server.route(PackagePageServer::gitHubPath(url),
                          FixtureReply::json(gitHub.dump()).withHeader("Cache-Control", "max-age=600"));
      // No pictures: the README's web view would fetch them itself.
      pages_.server.route(PackagePageServer::readmePath(url),
                          FixtureReply::text("# " + std::string(repository.name) + "\n\n" + repository.summary +
                                                 ".\n\n## Usage\n\nAdd the package to `Package.swift`.\n",
                                             200, "text/plain; charset=utf-8")
                              .withHeader("Cache-Control", "max-age=600"));
    }
    pages_.server.route("/api/search", FixtureReply::json(nlohmann::json{{"results", results}}.dump())
                                           .withHeader("Cache-Control", "max-age=600"));
  }

  // One tracked folder, restored at launch and checked at once; its fake
  // `swift` logs its start and then takes two minutes.
  void trackPackageWithSlowCheck() {
    fs::path root = testHome() / "launch";
    fs::create_directories(root / "bin");
    fs::create_symlink(FAKE_SWIFT, root / "bin" / "swift");
    const char* path = std::getenv("PATH");
    path_ = path ? path : "/usr/bin:/bin";
    setenv("PATH", ((root / "bin").string() + ":" + path_).c_str(), 1);
    swiftLog_ = root / "fake-swift.log";
    fs::path package = root / "packages" / "Weather";
    fs::create_directories(package);
    // The check runs until the quit stops it: long enough for the visit to
    // reach the updates page on a slow (instrumented, loaded) run.
    writeText(package / "fake-swift.json",
              json{{"delay_ms", scaledTimeout(std::chrono::seconds(120)).count()}, {"log", swiftLog_.string()}}.dump());
    writeText(package / "Package.swift", "// swift-tools-version:5.9\n");
    writeText(package / "Package.resolved", resolvedV1({{"swift-log", "r1"}}).dump(2));
    Defaults::setTrackedDirectories({URL::fileURLWithPath(package.string(), true)});
    foundation::UserDefaults::standard()->set(foundation::AnyValue(true), Defaults::Key::fetchUpdatesOnStart);
  }

  // The pid of the running fake `swift`, once it has logged its start.
  std::optional<long long> swiftPid() const {
    std::ifstream in(swiftLog_);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object() || !entry.contains("pid")) return std::nullopt;
    return entry["pid"].get<long long>();
  }

  // --- The running application

  static std::shared_ptr<MainWC> mainWC() { return WendaroApp::shared().mainWC(); }
  static std::shared_ptr<MainVC> mainVC() { return std::dynamic_pointer_cast<MainVC>(mainWC()->contentViewController()); }
  static std::shared_ptr<ContentNavigatingVC> navigator() { return mainVC()->contentNavigator(); }
  static std::shared_ptr<CatalogSidebarVC> sidebar() {
    return mainVC()->splitView()->requiredChildViewControllerOfClass<CatalogSidebarVC>();
  }
  static std::shared_ptr<NSOutlineView> outline() { return sidebar()->sectionTreeVC->outlineView(); }
  static std::shared_ptr<appkit::NSView> content() { return mainWC()->window()->contentView(); }
  static GtkWidget* gtkWindow() { return mainWC()->window()->peer()->widget(); }
  static std::shared_ptr<appkit::NSViewController> rootPage() { return navigator()->history().front(); }
  static std::shared_ptr<appkit::NSViewController> topPage() { return navigator()->history().back(); }
  static std::shared_ptr<const CatalogSection> sectionAtRow(NSInteger row) {
    return outline()->itemAtRow(row).object<const CatalogSection>();
  }

  // "Go Back" on screen, as the user sees it.
  static bool backButtonShown() {
    const auto& button = navigator()->backButton();
    return button->peer() && gtk_widget_get_mapped(button->peer()->widget());
  }
  // The view of the page is in place and nothing else of the pane shows
  // (cached section pages wait there hidden).
  static bool showsOnly(appkit::NSViewController& page) {
    auto pane = navigator()->view();
    for (const auto& view : pane->subviews()) {
      if (view != page.view() && view != navigator()->backButton() && !view->isHidden()) return false;
    }
    return page.view()->superview() == pane && !page.view()->isHidden() && page.view()->frame() == pane->bounds();
  }

  // Waits until every peer sits at its model frame, then saves the window
  // as GTK draws it.
  void step(const std::string& name, int atLeast = 20) {
    EXPECT_TRUE(spinMainLoopUntil([&] { return misplacedPeers(*content(), atLeast).empty(); }))
        << name << ":\n" << misplacedPeers(*content(), atLeast) << frameTree(*content());
    const fs::path file = fs::path(WENDARO_ARTIFACTS_DIR) / ("shell-" + name + ".png");
    fs::remove(file);
    EXPECT_TRUE(spinMainLoopUntil([&] {
      saveScreenshot(gtkWindow(), file);
      return fs::exists(file);
    })) << file;
  }

  bool click(const std::shared_ptr<appkit::NSView>& view) {
    if (!view || !view->peer() || !input->moveToCentre(view->peer()->widget())) return false;
    input->click();
    return true;
  }
  bool clickRow(NSInteger row) {
    auto rowView = outline()->rowViewAtRow(row, false);
    if (!rowView || !rowView->peer() || !input->moveTo(rowView->peer()->widget(), 40, rowView->frame().size.height / 2)) {
      return false;
    }
    input->click();
    return true;
  }
  NSInteger rowOf(CatalogSection::SectionType type) const {
    for (NSInteger row = 0; row < static_cast<NSInteger>(outline()->numberOfRows()); ++row) {
      if (auto section = sectionAtRow(row); section && section->type() == type) return row;
    }
    return -1;
  }

  // A click on the first result of the search page; the package page then
  // slides in over it with the back button.
  std::shared_ptr<RepositoryInfoPageVC> openFirstResult(appkit::NSViewController& results) {
    auto collection = results.view()->subviewOfClass<appkit::NSCollectionView>();
    if (!collection || collection->visibleItems().empty()) {
      ADD_FAILURE() << "no result on screen";
      return nullptr;
    }
    if (!click(collection->itemAtIndexPath(appkit::NSIndexPath{0, 0})->view())) {
      ADD_FAILURE() << "the first result is not on screen";
      return nullptr;
    }
    std::shared_ptr<RepositoryInfoPageVC> page;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      page = std::dynamic_pointer_cast<RepositoryInfoPageVC>(topPage());
      // The slide is over once the results have left the pane.
      return page && navigator()->history().size() == 2 && showsOnly(*page) && !results.view()->superview() &&
             backButtonShown();
    })) << navigator()->history().size();
    return page;
  }
  // Back on the results, the package page gone from the pane.
  bool backOnResults(appkit::NSViewController& results) {
    return spinMainLoopUntil([&] {
      return navigator()->history().size() == 1 && showsOnly(results) && !backButtonShown();
    });
  }

  // The whole visit, run inside the application's main loop.
  void browse();
  // Once the application runs: the visit, then the user quits with Ctrl+Q.
  static gboolean visitWhenRunning(gpointer data) {
    auto& test = *static_cast<LaunchUiTest*>(data);
    if (!appkit::NSApplication::shared()->isRunning()) return G_SOURCE_CONTINUE;
    test.browse();
    test.browsed_ = true;
    auto pid = test.swiftPid();
    if (pid && test.input->key("q", GDK_CONTROL_MASK)) {
      // The quit path stops the running check's `swift` before the main
      // loop ends.
      test.quitSeen_ = spinMainLoopUntil([&] { return processGone(*pid); });
    }
    // A visit cut short still ends the application.
    if (!test.quitSeen_) appkit::NSApplication::shared()->terminate(nullptr);
    return G_SOURCE_REMOVE;
  }

  std::optional<XTestInput> input;
  PackagePageServer pages_;
  std::vector<std::unique_ptr<HttpFixtureServer::HostRedirection>> redirects_;
  std::string path_;
  fs::path swiftLog_;
  std::weak_ptr<appkit::NSViewController> searchPage_;
  std::vector<URL> checkFolders_;
  bool browsed_ = false;
  bool quitSeen_ = false;
};

void LaunchUiTest::browse() {
  // Launch: the main window with the shipped catalog's sections, the first
  // one chosen and its page in place of the placeholder.
  ASSERT_TRUE(spinMainLoopUntil([] {
    auto window = mainWC()->window();
    return window && window->peer() && gtk_widget_get_mapped(gtkWindow()) && outline() && outline()->numberOfRows() > 0 &&
           std::dynamic_pointer_cast<ContentPageVC>(rootPage());
  }));
  ASSERT_TRUE(input->focus(gtkWindow()));
  ASSERT_TRUE(spinMainLoopUntil([] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  EXPECT_EQ(content()->frame().size, (appkit::NSSize{1134, 856}));
  GtkWidget* contentWidget = content()->peer()->widget();
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return gtk_widget_get_width(contentWidget) == 1134 && gtk_widget_get_height(contentWidget) == 856;
  })) << gtk_widget_get_width(contentWidget) << "x" << gtk_widget_get_height(contentWidget) << " in a window of "
       << gtk_widget_get_width(gtkWindow()) << "x" << gtk_widget_get_height(gtkWindow()) << ", content model "
       << content()->frame().size.width << "x" << content()->frame().size.height;

  auto shipped = nlohmann::json::parse(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"), nullptr, false);
  ASSERT_TRUE(shipped.contains("sidebar"));
  std::vector<std::string> shippedTitles, topRows;
  for (const auto& section : shipped["sidebar"]) shippedTitles.push_back(section.value("title", "?"));
  for (NSInteger row = 0; row < static_cast<NSInteger>(outline()->numberOfRows()); ++row) {
    if (outline()->levelForRow(row) == 0) topRows.push_back(sectionAtRow(row)->title());
  }
  EXPECT_EQ(topRows, shippedTitles) << "one top-level row per shipped section";
  EXPECT_EQ(outline()->selectedRow(), 0);
  const auto& sections = CatalogService::shared()->sections();
  ASSERT_FALSE(sections.empty());
  auto firstPage = std::dynamic_pointer_cast<ContentPageVC>(rootPage());
  ASSERT_TRUE(firstPage);
  EXPECT_EQ(navigator()->history().size(), 1u);
  EXPECT_EQ(firstPage->object()->get(), sections.front().get());
  for (const auto& child : navigator()->childViewControllers()) {
    EXPECT_FALSE(std::dynamic_pointer_cast<basalt::OvLoremVC>(child)) << "the placeholder is released";
  }
  EXPECT_FALSE(backButtonShown());
  NSInteger server = -1;
  for (NSInteger row = 0; row < static_cast<NSInteger>(outline()->numberOfRows()); ++row) {
    if (sectionAtRow(row)->title() == "Server") server = row;
  }
  ASSERT_GE(server, 0);
  EXPECT_TRUE(outline()->isItemExpanded(outline()->itemAtRow(server)));
  EXPECT_EQ(outline()->levelForRow(server + 1), 1) << "its subsections follow it";
  step("launch");
  // Offline (no host but the fixture server's resolves) the web engine
  // waits for a page that needs it: the snapshot strip shows placeholders.
  EXPECT_EQ(webEngineProcessCount(), 0) << "at launch:" << processNames();

  // Search: typed into the sidebar's field and sent with Enter.
  ASSERT_TRUE(click(sidebar()->searchField()));
  ASSERT_TRUE(input->type("abc"));
  ASSERT_TRUE(input->key("Return"));
  std::shared_ptr<RepositoryCollectionPageVC> results;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    results = std::dynamic_pointer_cast<RepositoryCollectionPageVC>(rootPage());
    return results != nullptr;
  }));
  searchPage_ = results;
  EXPECT_EQ(results->title(), "Results for \u201C" "abc" "\u201D");
  EXPECT_EQ(navigator()->history().size(), 1u);
  EXPECT_EQ(outline()->selectedRow(), -1) << "the sidebar keeps no section chosen";
  ASSERT_TRUE(spinMainLoopUntil([&] {
    auto collection = results->view()->subviewOfClass<appkit::NSCollectionView>();
    return showsOnly(*results) && results->arrangedObjects().size() == std::size(launchSearchResults) && collection &&
           collection->visibleItems().size() == std::size(launchSearchResults);
  })) << results->arrangedObjects().size();
  step("search");

  // A result pushes the package page; each way back pops it, and the one
  // package page is reused for the next repository. Until it opens no web
  // engine process has started.
  EXPECT_EQ(webEngineProcessCount(), 0) << "before the package page:" << processNames();
  proxyWebPagesThroughFixtureServer();
  auto package = openFirstResult(*results);
  ASSERT_TRUE(package);
  ASSERT_TRUE(package->object());
  EXPECT_TRUE(spinMainLoopUntil([&] {
    auto record = RepositoryInfoService::shared()->info(*package->object());
    return record.gitHubInfo && record.readmeInfo && package->readmeWeb()->frame().size.height > 0;
  })) << "the page's GitHub record and README arrive, the README shown: "
      << package->readmeWeb()->frame().description();
  EXPECT_TRUE(spinMainLoopUntil([&] { return showsText(package->readmeWeb()->peer()->widget()); }))
      << "the README's web view draws its text";
  EXPECT_GT(webEngineProcessCount(), 0) << "the README's web engine:" << processNames();
  step("package");
  ASSERT_TRUE(click(navigator()->backButton()));
  ASSERT_TRUE(backOnResults(*results)) << "Go Back";
  step("back-button");

  struct BackKey {
    const char* name;
    const char* key;
    GdkModifierType modifiers;
  };
  for (const BackKey& back : {BackKey{"back-ctrl-bracket", "bracketleft", GDK_CONTROL_MASK},
                              BackKey{"back-alt-left", "Left", GDK_ALT_MASK}}) {
    SCOPED_TRACE(back.name);
    // Back on the results, the kept page's README view holds nothing.
    EXPECT_TRUE(spinMainLoopUntil([&] { return package->readmeWeb()->markdown().empty(); }));
    auto again = openFirstResult(*results);
    ASSERT_TRUE(again);
    EXPECT_EQ(again, package) << "the cached package page";
    EXPECT_TRUE(spinMainLoopUntil([&] {
      return !again->readmeWeb()->markdown().empty() && showsText(again->readmeWeb()->peer()->widget());
    })) << "the README shows again";
    ASSERT_TRUE(input->key(back.key, back.modifiers));
    ASSERT_TRUE(backOnResults(*results));
    step(back.name);
  }

  // The updates section: the restored folder, its check under way. The
  // search page the new root drops goes.
  results.reset();
  package.reset();
  NSInteger updates = rowOf(CatalogSection::SectionType::updates);
  ASSERT_GE(updates, 0);
  ASSERT_TRUE(clickRow(updates));
  std::shared_ptr<UpdateOverviewPageVC> updatesPage;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    updatesPage = std::dynamic_pointer_cast<UpdateOverviewPageVC>(rootPage());
    return updatesPage && showsOnly(*updatesPage);
  }));
  EXPECT_EQ(outline()->selectedRow(), updates);
  EXPECT_EQ(updatesPage->tableView()->numberOfRows(), 2u) << "the title row and the restored folder";
  EXPECT_TRUE(spinMainLoopUntil([&] { return searchPage_.expired(); })) << "the dropped search page is released";
  EXPECT_TRUE(spinMainLoopUntil([&] {
    checkFolders_ = FetchAvailablePackageUpdatesOperation::liveTemporaryFolders();
    return swiftPid() && !checkFolders_.empty() && fs::is_directory(checkFolders_.front().path());
  })) << "the check runs in its temporary copy";
  step("updates");

  // Back to the first section: its page as made at launch. A link of its
  // text slides the article up over the whole window.
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(spinMainLoopUntil([&] { return rootPage() == firstPage && showsOnly(*firstPage); }));
  auto text = std::dynamic_pointer_cast<TextContentVC>(firstPage->childViewControllers().front());
  ASSERT_TRUE(text);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !text->isConverting() && misplacedPeers(*content(), 20).empty(); }));
  GtkWidget* label = text->label()->peer()->widget();
  const std::string shown = text->label()->stringValue();
  auto at = shown.find("Swift Package Manager");
  ASSERT_NE(at, std::string::npos) << shown;
  graphene_rect_t glyph = characterInLabel(*text->label(), text->label()->attributedStringValue()->nsString().utf16Offset(at + 2));
  ASSERT_TRUE(input->moveTo(label, glyph.origin.x + glyph.size.width / 2, glyph.origin.y + glyph.size.height / 2));
  input->click();
  std::shared_ptr<WebArticlePageVC> article;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    article = std::dynamic_pointer_cast<WebArticlePageVC>(mainVC()->presentedPage());
    return article && article->view()->superview() == mainVC()->view() && !mainVC()->splitView()->view()->superview();
  }));
  EXPECT_TRUE(sidebar()->view()->isHidden());
  EXPECT_EQ(article->view()->frame(), mainVC()->view()->bounds());
  EXPECT_EQ(article->object()->url.absoluteString(), "https://www.swift.org/documentation/package-manager/");
  // The page asks the fixture server, its proxy, and stops there.
  EXPECT_TRUE(spinMainLoopUntil([&] {
    for (const auto& request : pages_.server.requests()) {
      if ((request.path + request.header("Host").value_or("")).find("www.swift.org") != std::string::npos) return true;
    }
    return false;
  })) << "the article's request reached the fixture server";
  EXPECT_TRUE(spinMainLoopUntil([&] { return !article->webView()->isLoading(); }, 30s));
  {
    // Nothing on screen asks for another article now; a request is logged
    // and changes nothing.
    basalt::testing::LogCapture log;
    mainVC()->showArticle(*URL::withString("https://www.swift.org/blog/"), std::nullopt);
    EXPECT_EQ(mainVC()->presentedPage(), article);
    bool logged = false;
    for (const auto& line : log.lines()) logged |= line.find("https://www.swift.org/blog/") != std::string::npos;
    EXPECT_TRUE(logged);
  }
  step("article", 5);

  // Done slides it down; the sidebar and the section page are back. Done
  // sits at the page's top right, where the window controls lie over the
  // content: it is clicked as the pointer's click would click it.
  article->backButton()->performClick(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return !mainVC()->presentedPage() && mainVC()->splitView()->view()->superview() == mainVC()->view() &&
           !sidebar()->view()->isHidden();
  }));
  EXPECT_EQ(mainVC()->splitView()->view()->frame(), mainVC()->view()->bounds());
  EXPECT_EQ(rootPage(), firstPage);
  EXPECT_TRUE(showsOnly(*firstPage));
  EXPECT_EQ(outline()->selectedRow(), 0);
  step("article-done");
}

TEST_F(LaunchUiTest, LaunchBrowseAndQuitKeepTheUsersData) {
  g_timeout_add(20, &LaunchUiTest::visitWhenRunning, this);
  std::string program = "wendaro";
  char* argv[] = {program.data(), nullptr};
  int status = applicationMain(1, argv);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(browsed_);
  EXPECT_TRUE(quitSeen_) << "Ctrl+Q stopped the running check";

  // After the quit: the HTTP cache's index, the fetched records, and no
  // temporary copy of the checked folder.
  const fs::path caches = foundation::FileManager::default_().cachesFolderURL().path();
  EXPECT_TRUE(fs::is_regular_file(caches / "HTTPCache" / "soup.cache2")) << "the HTTP cache's index";
  std::map<std::string, RepositoryInfo> records;
  for (auto& record : readRepositoryInfoCache()) records.emplace(record.url.repositoryKey(), std::move(record));
  for (const auto& repository : launchSearchResults) {
    auto record = records.find(std::string("https://github.com/") + repository.owner + "/" + repository.name);
    ASSERT_NE(record, records.end()) << repository.name;
    ASSERT_TRUE(record->second.packageInfo) << repository.name;
    EXPECT_EQ(record->second.packageInfo->value.info, repository.summary);
  }
  const auto& opened = records.at("https://github.com/apple/swift-log");
  ASSERT_TRUE(opened.gitHubInfo) << "the package page's GitHub record";
  EXPECT_EQ(opened.gitHubInfo->value.summary, "A Logging API for Swift, as GitHub tells it");
  EXPECT_TRUE(opened.readmeInfo) << "the package page's README";
  // The check's thread removes its copy once its `swift` is gone.
  ASSERT_FALSE(checkFolders_.empty());
  // The main loop has ended: poll.
  auto deadline = std::chrono::steady_clock::now() + scaledTimeout(10s);
  auto left = [&] {
    for (const auto& folder : checkFolders_) {
      if (fs::exists(folder.path())) return true;
    }
    return !FetchAvailablePackageUpdatesOperation::liveTemporaryFolders().empty();
  };
  while (left() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(left()) << "a temporary copy is left: " << checkFolders_.front().path();
}

}  // namespace
}  // namespace wendaro::testing
