// The updates page in a shown window with the fake `swift` first on PATH:
// folders dropped on it, rows in every state with their texts and buttons,
// cancelling a running check, selection checkmarks, delete:, the keys, rows
// clicked with the pointer, the rows' Remove action (also from a right
// click's menu), every peer at its model frame, and folders of any name.
// Screenshots: build/tests/artifacts/updates-page.png and
// updates-page-names.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <nlohmann/json.hpp>

#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Peers/DragPeer.h"
#include "Platform/Foundation/Process.h"
#include "app/Data/Defaults.h"
#include "tests/app/Updates/FakeSwiftFixture.h"
#include "app/Updates/LocalRepoInfoTVC.h"
#include "app/Updates/UpdateOverviewPageVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/support/XScreen.h"

using namespace appkit;
namespace fs = std::filesystem;
using nlohmann::json;

namespace wendaro {

class UpdatesPageTestWC : public basalt::OvWindowController {
  APPKIT_CLASS(UpdatesPageTestWC, basalt::OvWindowController)
  void setup() override {
    page = make<UpdateOverviewPageVC>();
    setMainComponent(page);
    setTitle("Updates");
    setDefaultWindowContentSize({760, 720});
  }
  std::shared_ptr<UpdateOverviewPageVC> page;
};

APPKIT_DEFINE_CLASS(UpdatesPageTestWC, basalt::OvWindowController)

namespace {

json resolvedPins(const std::vector<std::pair<std::string, std::string>>& pins) {
  json list = json::array();
  for (const auto& [name, version] : pins) {
    list.push_back({{"package", name},
                    {"repositoryURL", "https://github.com/o/" + name + ".git"},
                    {"state", {{"branch", nullptr}, {"revision", "r" + version}, {"version", version}}}});
  }
  return {{"object", {{"pins", list}}}, {"version", 1}};
}

// An open popover below the widget.
GtkWidget* mappedPopover(GtkWidget* widget) {
  if (GTK_IS_POPOVER(widget) && gtk_widget_get_mapped(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = mappedPopover(child)) return found;
  }
  return nullptr;
}

// The shown widget below the widget whose label reads the text.
GtkWidget* labelled(GtkWidget* widget, const char* text) {
  if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) && g_strcmp0(gtk_label_get_text(GTK_LABEL(widget)), text) == 0) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = labelled(child, text)) return found;
  }
  return nullptr;
}

class UpdatesPageTest : public testing::ShownWindowTest<UpdatesPageTestWC> {
 protected:
  void SetUp() override {
    static int next = 0;
    root_ = testing::testHome() / ("updates-page-" + std::to_string(next++));
    fs::create_directories(root_ / "bin");
    fs::create_symlink(FAKE_SWIFT, root_ / "bin" / "swift");
    const char* path = std::getenv("PATH");
    path_ = path ? path : "/usr/bin:/bin";
    setenv("PATH", ((root_ / "bin").string() + ":" + path_).c_str(), 1);
    foundation::Process::setKillGrace(std::chrono::milliseconds(300));
    clearService();
    ShownWindowTest::SetUp();
  }
  void TearDown() override {
    ShownWindowTest::TearDown();
    clearService();
    setenv("PATH", path_.c_str(), 1);
  }
  static void clearService() {
    auto service = PackageUpdateService::shared();
    service->swiftQueue->cancelAllOperations();
    service->swiftQueue->waitUntilAllOperationsAreFinished();
    testing::spinMainLoopFor(std::chrono::milliseconds(20));
    std::vector<foundation::URL> all;
    for (const auto& package : service->trackedPackages()) all.push_back(package->url());
    service->removePackages(all);
  }
  bool settled() override {
    return testing::spinMainLoopUntil([&] { return table() && table()->peer() && gtk_widget_get_mapped(table()->peer()->widget()); });
  }

  std::shared_ptr<UpdateOverviewPageVC> page() const { return wc->page; }
  std::shared_ptr<NSTableView> table() const { return wc->page->tableView(); }
  const std::shared_ptr<PackageUpdateService>& service() const { return wc->page->service; }

  // A package folder whose fake `swift` behaves as told.
  fs::path makePackage(const std::string& relative, json behaviour, const json& resolved = nullptr) {
    auto folder = root_ / relative;
    fs::create_directories(folder);
    std::ofstream(folder / "fake-swift.json") << behaviour.dump();
    std::ofstream(folder / "Package.swift") << "// swift-tools-version:5.9\n";
    if (!resolved.is_null()) std::ofstream(folder / "Package.resolved") << resolved.dump(2);
    return folder;
  }
  static foundation::URL url(const fs::path& folder) { return foundation::URL::fileURLWithPath(folder.string(), true); }

  // Drops the folders on the page as the file manager would, and waits
  // until the service has as many packages.
  bool drop(const std::vector<fs::path>& folders, std::size_t expectedCount) {
    auto pasteboard = std::make_shared<NSPasteboard>(NSPasteboardNameDrag);
    std::vector<std::shared_ptr<NSPasteboardWriting>> items;
    for (const auto& folder : folders) {
      auto item = make<NSPasteboardItem>();
      // As the file manager offers them: escaped, no slash after a folder's name.
      gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
      item->setString(uri, NSPasteboardTypeFileURL);
      g_free(uri);
      items.push_back(item);
    }
    pasteboard->writeObjects(items);
    NSDraggingInfo info(pasteboard, nullptr, {}, NSDragOperationEvery);
    dragEnterView(*page()->view(), info);
    if (!dropOnView(*page()->view(), info)) return false;
    return testing::spinMainLoopUntil([&] { return service()->trackedPackages().size() == expectedCount; });
  }
  // The row view of the package row n (made when it is not shown).
  std::shared_ptr<LocalRepoInfoTVC> row(NSInteger n) const {
    return std::dynamic_pointer_cast<LocalRepoInfoTVC>(table()->viewAtColumn(0, n, true));
  }
  std::shared_ptr<LocalRepoInfoTVC> rowOf(const std::string& name) const {
    for (NSInteger n = 1; n < static_cast<NSInteger>(table()->numberOfRows()); ++n) {
      if (auto r = row(n); r && r->info()->url().lastPathComponent() == name) return r;
    }
    return nullptr;
  }
  // Clicks the shown row n with the pointer, near its leading edge where
  // no control sits, once every peer sits at its model frame: a row just
  // made is mapped before GTK places it, and aiming at it then hits
  // whatever the window shows at its widget's old place.
  void clickRow(NSInteger n, unsigned button = 1) {
    auto rowView = table()->rowViewAtRow(n, false);
    ASSERT_TRUE(rowView && rowView->peer());
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 40).empty(); })) << testing::misplacedPeers(*content, 40);
    ASSERT_TRUE(input.moveTo(rowView->peer()->widget(), 6, rowView->frame().size.height / 2));
    input.click(button);
  }
  bool settledChecks() {
    return testing::spinMainLoopUntil([&] {
      for (const auto& package : service()->trackedPackages()) {
        if (package->isLoading()) return false;
      }
      return true;
    });
  }

  fs::path root_;
  std::string path_;
};

// The shown file chooser dialog of the process, if any.
GtkWidget* shownChooser() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
    g_object_unref(window);
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_mapped(window)) return window;
  }
  return nullptr;
}

// The colour the window draws at the point (from the top left).
testing::Pixel windowPixel(GtkWidget* window, int x, int y) {
  return testing::renderedPixels(window).at(x, y);
}

// Without folders the page says what it is for and offers "Add Folder…",
// which opens the chooser for several folders; what is chosen is added,
// its row selected and the table given the keyboard, and from then on the
// button stands in the header beside "Check All". A folder without a
// package is named in a notice; one tracked already has its row selected.
// The page has the window's background. Screenshots:
// build/tests/artifacts/updates-page-empty.png, updates-page-notice.png.
TEST_F(UpdatesPageTest, AddingFoldersFromTheEmptyPage) {
  auto empty = page()->emptyView();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->state(), basalt::OvStatusPageView::State::message);
  EXPECT_FALSE(empty->isHidden());
  EXPECT_EQ(empty->message().actionTitle, "Add Folder\xE2\x80\xA6");
  EXPECT_FALSE(empty->message().detail.empty());
  EXPECT_TRUE(page()->headerView()->addFolderButton()->isHidden());
  EXPECT_TRUE(page()->headerView()->checkAllButton()->isHidden());
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 10).empty(); }))
      << testing::misplacedPeers(*content, 10);
  // The page's background is the window's, in the empty space below the
  // status text and at the page's edge.
  auto background = NSColor::windowBackgroundColor()->components();
  const NSRect frame = page()->view()->frame();
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{10, static_cast<int>(frame.size.height) - 10}, {static_cast<int>(frame.size.width) - 10, 200}}) {
    auto pixel = windowPixel(gtkWindow(), x, y);
    EXPECT_NEAR(pixel.red, background.red * 255, 2) << x << "," << y;
    EXPECT_NEAR(pixel.green, background.green * 255, 2) << x << "," << y;
    EXPECT_NEAR(pixel.blue, background.blue * 255, 2) << x << "," << y;
  }
  testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "updates-page-empty.png");

  const json pins = resolvedPins({{"a", "1.0.0"}});
  auto first = makePackage("add/First", {{"resolved", pins}}, pins);
  auto second = makePackage("add/Second", {{"resolved", pins}}, pins);
  // The status view's button opens the chooser, for folders, several at once.
  empty->actionButton()->performClick(nullptr);
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return (chooser = shownChooser()) != nullptr; }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(gtkWindow()));
  // The folder shown, nothing selected in it: the chooser answers the
  // folder itself.
  GFile* chosen = g_file_new_for_path(second.c_str());
  ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), chosen, nullptr));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    GFile* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    const bool there = shown && g_file_equal(shown, chosen);
    if (shown) g_object_unref(shown);
    return there;
  }));
  g_object_unref(chosen);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->trackedPackages().size() == 1 && table()->selectedRow() == 1; }));
  EXPECT_EQ(service()->trackedPackages()[0]->url().lastPathComponent(), "Second");
  EXPECT_EQ(window->firstResponder(), table()) << "the new row has the keyboard";
  EXPECT_TRUE(empty->isHidden());
  EXPECT_FALSE(page()->headerView()->addFolderButton()->isHidden());
  EXPECT_FALSE(page()->headerView()->checkAllButton()->isHidden());
  EXPECT_EQ(page()->headerView()->addFolderButton()->action(), Selector("addFolder:"));

  // A folder without a package, and one with: the one is added and
  // selected, the other named in a notice.
  fs::create_directories(root_ / "add" / "Nothing Here");
  bool done = false;
  page()->addFolders({url(root_ / "add" / "Nothing Here"), url(first)}, false, [&] { done = true; });
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return done; }));
  ASSERT_EQ(service()->trackedPackages().size(), 2u);
  EXPECT_EQ(table()->selectedRow(), 1) << "First sorts first";
  auto toast = page()->toastView();
  ASSERT_TRUE(toast->isShowing());
  EXPECT_FALSE(toast->isHidden());
  EXPECT_EQ(toast->textLabel()->stringValue(), "No Swift package found in \xE2\x80\x9CNothing Here\xE2\x80\x9D.");
  EXPECT_TRUE(toast->actionButton()->isHidden());
  ASSERT_TRUE(settledChecks());
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 40).empty(); }));
  testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "updates-page-notice.png");
  EXPECT_EQ(UpdateOverviewPageVC::noPackageNotice({url(root_ / "A"), url(root_ / "B"), url(root_ / "C")}),
            "No Swift package found in \xE2\x80\x9C" "A\xE2\x80\x9D, \xE2\x80\x9C" "B\xE2\x80\x9D or \xE2\x80\x9C" "C\xE2\x80\x9D.");

  // Tracked already: nothing is added, its row is selected and shown.
  const auto announcements = std::make_shared<int>(0);
  auto handle = service()->onChange([announcements](const auto&) { ++*announcements; });
  done = false;
  page()->addFolders({url(second)}, false, [&] { done = true; });
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return done; }));
  EXPECT_EQ(*announcements, 0);
  EXPECT_EQ(table()->selectedRow(), 2);
  service()->removeListener(handle);
}

TEST_F(UpdatesPageTest, DroppedFoldersAddTheirPackagesOnce) {
  ASSERT_EQ(table()->numberOfRows(), 1u);
  auto header = std::dynamic_pointer_cast<UpdateOverviewHeaderView>(table()->viewAtColumn(0, 0, true));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->titleLabel()->stringValue(), "Updates");

  const json same = resolvedPins({{"a", "1.0.0"}});
  auto tool = makePackage("work/dev/Tool", {{"resolved", same}}, same);
  auto sibling = makePackage("work/dev/Sibling", {{"resolved", same}}, same);
  makePackage("work/deep/inner/Hidden", {{"resolved", same}}, same);

  ASSERT_TRUE(drop({tool}, 1));
  EXPECT_TRUE(service()->trackedPackages()[0]->isLoading() || settledChecks()) << "a dropped package is checked at once";
  ASSERT_TRUE(drop({tool.parent_path()}, 2)) << "found one level down: " << service()->trackedPackages().size();
  ASSERT_TRUE(drop({tool, tool}, 2));
  // Two levels above finds nothing; a file is no folder.
  std::ofstream(root_ / "work" / "notes.txt") << "x";
  ASSERT_TRUE(drop({root_ / "work" / "deep", root_ / "work" / "notes.txt"}, 2));
  testing::spinMainLoopFor(std::chrono::milliseconds(200));
  EXPECT_EQ(service()->trackedPackages().size(), 2u);
  ASSERT_TRUE(settledChecks());
  EXPECT_EQ(table()->numberOfRows(), 3u);
  EXPECT_EQ(service()->trackedPackages()[1]->url().absoluteString(), "file://" + tool.string()) << "one entry for Tool";
  EXPECT_EQ(row(1)->views().name->stringValue(), "Sibling");
  EXPECT_EQ(row(2)->views().name->stringValue(), "Tool");
  (void)sibling;
}

TEST_F(UpdatesPageTest, RowsFollowTheirChecks) {
  basalt::testing::LogCapture log;
  const json before = resolvedPins({{"a", "1.0.0"}});
  auto slow = makePackage("p/Slow", {{"resolved", before}, {"delay_ms", 20000}}, before);
  service()->addPackages({url(slow)});
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return rowOf("Slow") != nullptr; }));
  auto slowRow = rowOf("Slow");
  EXPECT_TRUE(slowRow->views().spinner->isSpinning());
  EXPECT_TRUE(slowRow->views().state->isHidden());
  EXPECT_EQ(slowRow->views().actionButton->title(), "Cancel");
  // The spinner's cancel button.
  auto cancel = slowRow->views().spinner->cancelButton();
  ASSERT_TRUE(cancel->target()->performAction(*cancel->action(), cancel));
  EXPECT_EQ(slowRow->views().state->stringValue(), "Fetch operation was cancelled.");
  EXPECT_FALSE(slowRow->views().state->isHidden());
  EXPECT_FALSE(slowRow->views().spinner->isSpinning());
  EXPECT_EQ(slowRow->views().actionButton->title(), "Check");
  EXPECT_EQ(*slowRow->views().actionButton->action(), "checkPackage:");
}

TEST_F(UpdatesPageTest, EveryStateOnScreen) {
  basalt::testing::LogCapture log;
  const json before = resolvedPins({{"swift-nio", "2.40.0"}});
  auto updates = makePackage("dev/Alpha", {{"resolved", resolvedPins({{"swift-nio", "2.41.0"}})}}, before);
  auto same = makePackage("dev/Bravo", {{"resolved", before}}, before);
  auto broken = makePackage("dev/Charlie", {{"exit", 1}, {"stderr", "error: no"}}, before);
  auto fresh = makePackage("dev/Delta", json::object());
  auto cancelled = makePackage("dev/Echo", {{"resolved", before}, {"delay_ms", 20000}}, before);
  auto running = makePackage("dev/Foxtrot", {{"resolved", before}, {"delay_ms", 20000}}, before);
  service()->addPackages({url(updates), url(same), url(broken), url(fresh)});
  ASSERT_TRUE(settledChecks());
  service()->addPackages({url(cancelled)});
  service()->cancelCheck(service()->trackedPackages()[4]);
  service()->addPackages({url(running)});
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return table()->numberOfRows() == 7; }));

  struct Expected {
    std::string name, state, button, action;
  };
  for (const auto& e : std::vector<Expected>{
           {"Alpha", "Package \xE2\x80\x9Cswift-nio\xE2\x80\x9D version 2.41.0 is now available (@2.40.0).", "Update", "updatePackage:"},
           {"Bravo", "\xF0\x9F\x8E\x89 The package is up to date!", "Check", "checkPackage:"},
           {"Charlie", "\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies.", "Retry", "checkPackage:"},
           {"Delta", "Package dependencies not fetched yet.", "Fetch", "fetchPackage:"},
           {"Echo", "Fetch operation was cancelled.", "Check", "checkPackage:"},
           {"Foxtrot", "Loading ...", "Cancel", "cancelOperation:"},
       }) {
    SCOPED_TRACE(e.name);
    auto r = rowOf(e.name);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->views().state->stringValue(), e.state);
    EXPECT_EQ(r->views().actionButton->title(), e.button);
    EXPECT_EQ(*r->views().actionButton->action(), e.action);
    EXPECT_EQ(r->views().path->stringValue(), (root_ / "dev").string().replace(0, testing::testHome().string().size(), "~"));
  }
  // The failure says why, in a line of its own; no other row has one.
  for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}) {
    const bool failed = std::string(name) == "Charlie";
    EXPECT_EQ(rowOf(name)->views().reason->isHidden(), !failed) << name;
    EXPECT_EQ(rowOf(name)->views().reason->stringValue(), failed ? "error: no" : "") << name;
  }
  int failures = 0;
  for (const auto& line : log.lines()) failures += line.find("failed to update:") != std::string::npos;
  EXPECT_EQ(failures, 1);

  table()->selectRowIndexes({2}, false);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 40).empty(); }))
      << testing::misplacedPeers(*content, 40);
  // The running check's spinner sits beside its Cancel button, not under it.
  auto foxtrot = rowOf("Foxtrot");
  NSRect spinner = foxtrot->views().spinner->frame();
  NSRect button = foxtrot->views().actionButton->frame();
  EXPECT_FALSE(spinner.isEmpty());
  EXPECT_EQ(spinner.maxX(), button.minX() - 8) << spinner.description() << " " << button.description();
  EXPECT_EQ(spinner.midY(), button.midY());
  testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "updates-page.png");
}

// Fetch resolves in the folder and the check follows; Update applies the
// update there and offers Undo, which puts Package.resolved back byte for
// byte; an Update that fails or is cancelled after it changed the file puts
// it back itself; Reload does not cancel an Update and checks its row after
// it. The rows say what runs.
TEST_F(UpdatesPageTest, FetchAndUpdateInTheFolder) {
  const json older = resolvedPins({{"swift-nio", "2.40.0"}});
  const json newer = resolvedPins({{"swift-nio", "2.41.0"}});
  auto folder = makePackage("f/Tool", {{"resolved", older}, {"delay_ms", 20000}});
  service()->addPackages({url(folder)});
  ASSERT_TRUE(settledChecks());
  auto package = service()->trackedPackages()[0];
  ASSERT_EQ(package->state().kind(), LocalPackageInfo::State::Case::notResolved);
  auto row = rowOf("Tool");
  ASSERT_TRUE(row);
  auto resolvedFile = folder / "Package.resolved";
  auto text = [&] { return testing::fileText(resolvedFile); };

  // Fetch, slow: the row says so, and Cancel ends it.
  row->views().actionButton->performClick(nullptr);
  ASSERT_TRUE(package->isLoading());
  EXPECT_EQ(row->views().state->stringValue(), "Fetching dependencies\xE2\x80\xA6");
  EXPECT_FALSE(row->views().state->isHidden());
  EXPECT_TRUE(row->views().spinner->isSpinning());
  EXPECT_EQ(row->views().actionButton->title(), "Cancel");
  row->views().actionButton->performClick(nullptr);
  EXPECT_EQ(package->state().kind(), LocalPackageInfo::State::Case::cancelled);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->swiftQueue->operationCount() == 0; }));

  // Fetch: Package.resolved in the folder, then the check: up to date.
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", older}}.dump();
  service()->fetchPackage(package);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->state().kind() == LocalPackageInfo::State::Case::upToDate; }))
      << package->description();
  EXPECT_EQ(json::parse(text()), older);

  // A newer pin: the check finds it; Update applies it in the folder.
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", newer}}.dump();
  service()->checkForUpdates(package);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->state().kind() == LocalPackageInfo::State::Case::updatesAvailable; }));
  const std::string before = text();
  EXPECT_TRUE(row->views().undoButton->isHidden());
  row->views().actionButton->performClick(nullptr);
  EXPECT_EQ(row->views().state->stringValue(), "Updating\xE2\x80\xA6");
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->state().kind() == LocalPackageInfo::State::Case::upToDate; }));
  EXPECT_EQ(json::parse(text()), newer);
  EXPECT_FALSE(row->views().undoButton->isHidden());
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 20).empty(); })) << testing::misplacedPeers(*content, 20);
  testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "updates-page-undo.png");
  auto menu = table()->rowActionsMenuForRow(1);
  ASSERT_TRUE(menu && menu->itemWithTitle("Undo Update")) << "Undo in the context menu too";

  // Undo: byte for byte, and the state from before.
  row->views().undoButton->performClick(nullptr);
  EXPECT_EQ(text(), before);
  EXPECT_EQ(package->state().kind(), LocalPackageInfo::State::Case::updatesAvailable);
  EXPECT_EQ(row->views().actionButton->title(), "Update");
  EXPECT_TRUE(row->views().undoButton->isHidden());
  EXPECT_FALSE(service()->undoUpdate(package)) << "once";

  // An Update that fails after writing the file, and one cancelled after
  // writing it: the file is put back, the failure says why.
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", newer}, {"exit", 1}, {"stderr", "error: the graph broke\n"}}.dump();
  service()->updatePackage(package);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->state().kind() == LocalPackageInfo::State::Case::failed; }));
  EXPECT_EQ(text(), before);
  EXPECT_EQ(row->views().reason->stringValue(), "error: the graph broke");
  EXPECT_FALSE(row->views().reason->isHidden());
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", newer}}.dump();
  service()->checkForUpdates(package);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->state().kind() == LocalPackageInfo::State::Case::updatesAvailable; }));
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", newer}, {"delay_ms", 20000}}.dump();
  service()->updatePackage(package);
  // The tool has written the file when it sleeps.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return text() != before; })) << "the update writes";
  service()->cancelCheck(package);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->swiftQueue->operationCount() == 0; }));
  EXPECT_EQ(text(), before) << "a cancelled update puts the file back";
  EXPECT_EQ(package->state().kind(), LocalPackageInfo::State::Case::cancelled);

  // Reload during an Update: the update runs on, the row is checked after.
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", newer}}.dump();
  service()->checkForUpdates(package);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->state().kind() == LocalPackageInfo::State::Case::updatesAvailable; }));
  service()->updatePackage(package);
  auto update = package->state().operation();
  page()->performAction("reload:", nullptr);
  EXPECT_EQ(package->state().operation(), update) << "Reload leaves the update running";
  EXPECT_FALSE(update->isCancelled());
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    return !package->isLoading() && package->state().operation() == nullptr && service()->swiftQueue->operationCount() == 0 &&
           package->state().kind() == LocalPackageInfo::State::Case::upToDate;
  })) << package->description();
  EXPECT_EQ(json::parse(text()), newer);
  EXPECT_FALSE(package->updateUndo()) << "the check after it ends the Undo";
}

// A row's texts lie each apart from the others inside the row's box, and
// the row is as tall as they need.
::testing::AssertionResult textsApart(LocalRepoInfoTVC& row) {
  const auto& v = row.views();
  struct Line {
    const char* name;
    NSRect frame;
    CGFloat height;
  };
  std::vector<Line> lines;
  for (const auto& [name, label] : {std::pair{"name", v.name}, {"path", v.path}, {"state", v.state}, {"reason", v.reason}}) {
    if (label->isHidden() || label->stringValue().empty()) continue;
    lines.push_back({name, label->convertRectToView(label->bounds(), &row), label->intrinsicContentSize().height});
  }
  std::string problems;
  const NSRect box = row.bounds();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const NSRect& a = lines[i].frame;
    if (a.size.height + 0.5 < lines[i].height) problems += std::string(" ") + lines[i].name + " squeezed to " + a.description() + ";";
    if (a.minY() < box.minY() || a.maxY() > box.maxY()) problems += std::string(" ") + lines[i].name + " outside the row;";
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const NSRect& b = lines[j].frame;
      if (a.minY() < b.maxY() && b.minY() < a.maxY()) problems += std::string(" ") + lines[i].name + " over " + lines[j].name + ";";
    }
  }
  const double needed = row.fittingSize().height;
  if (row.frame().size.height + 0.5 < needed) {
    problems += " the row is " + std::to_string(row.frame().size.height) + " high, its texts need " + std::to_string(needed) + ";";
  }
  if (problems.empty()) return ::testing::AssertionSuccess();
  std::string all;
  for (const auto& line : lines) all += std::string(" ") + line.name + " " + line.frame.description();
  return ::testing::AssertionFailure() << problems << " (" << all << " in " << box.description() << ")";
}

// An Undo refused after a hand edit gives the row a line saying why, with
// no reload of the table: the row grows to hold it, in the light and the
// dark, and no text is drawn over another. Screenshots:
// build/tests/artifacts/updates-note-<light|dark>.png.
TEST_F(UpdatesPageTest, ARowGrowsForItsNoteInBothAppearances) {
  auto app = NSApplication::shared();
  const json older = resolvedPins({{"swift-nio", "2.40.0"}});
  const json newer = resolvedPins({{"swift-nio", "2.41.0"}});
  for (const std::string& appearance : {std::string("light"), std::string("dark")}) {
    SCOPED_TRACE(appearance);
    app->setAppearance(NSAppearance::named(appearance == "dark" ? NSAppearanceNameDarkAqua : NSAppearanceNameAqua));
    auto folder = makePackage("note-" + appearance + "/Edited", {{"resolved", newer}}, older);
    service()->addPackages({url(folder)});
    ASSERT_TRUE(settledChecks());
    auto package = service()->trackedPackages()[0];
    service()->updatePackage(package);
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->updateUndo() && !package->isLoading(); }));
    auto row = rowOf("Edited");
    ASSERT_TRUE(row);
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 10).empty(); }));
    EXPECT_TRUE(textsApart(*row));

    std::ofstream(folder / "Package.resolved") << "{ \"edited\": \"by hand\" }\n";
    row->views().undoButton->performClick(nullptr);
    ASSERT_EQ(row->views().reason->stringValue(), "Package.resolved was changed after the update.");
    ASSERT_FALSE(row->views().reason->isHidden());
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 10).empty(); }))
        << testing::misplacedPeers(*content, 10);
    EXPECT_TRUE(textsApart(*row));
    testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / ("updates-note-" + appearance + ".png"));
    clearService();
  }
  app->setAppearance(nullptr);
}

// A double click on Update updates: the button turns into Cancel under
// the pointer, and the second click, within the desktop's double-click
// time, is not taken for a press of it.
TEST_F(UpdatesPageTest, ADoubleClickOnUpdateUpdates) {
  const json older = resolvedPins({{"swift-nio", "2.40.0"}});
  const json newer = resolvedPins({{"swift-nio", "2.41.0"}});
  auto folder = makePackage("d/Tool", {{"resolved", newer}}, older);
  service()->addPackages({url(folder)});
  ASSERT_TRUE(settledChecks());
  auto package = service()->trackedPackages()[0];
  ASSERT_EQ(package->state().kind(), LocalPackageInfo::State::Case::updatesAvailable);
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", newer}, {"delay_ms", 500}}.dump();
  // The row is there, and its button has been Update for longer than a
  // double click takes.
  std::shared_ptr<NSButton> button;
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    auto shown = std::dynamic_pointer_cast<LocalRepoInfoTVC>(table()->viewAtColumn(0, 1, false));
    button = shown ? shown->views().actionButton : nullptr;
    return button && button->peer() && gtk_widget_get_mapped(button->peer()->widget()) &&
           testing::misplacedPeers(*content, 20).empty() && shown->buttonTakesClicks();
  })) << testing::misplacedPeers(*content, 20);
  ASSERT_TRUE(input.moveToCentre(button->peer()->widget()));
  input.click();
  input.click();
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    return !package->isLoading() && package->state().kind() != LocalPackageInfo::State::Case::updatesAvailable &&
           service()->swiftQueue->operationCount() == 0;
  })) << package->description();
  EXPECT_EQ(package->state(), LocalPackageInfo::State::upToDate()) << package->description();
  EXPECT_EQ(json::parse(testing::fileText(folder / "Package.resolved")), newer);
}

// A folder of 10,000 package folders chosen at once: every one is added,
// and the log gets one line for the choice, not one for each folder.
TEST_F(UpdatesPageTest, TenThousandFoldersInOneChoiceMakeOneLogLine) {
  const fs::path many = root_ / "many";
  for (int i = 0; i < 10'000; ++i) {
    const fs::path folder = many / ("Package" + std::to_string(i));
    fs::create_directories(folder);
    std::ofstream(folder / "Package.swift") << "// swift-tools-version:5.9\n";
  }
  basalt::testing::LogCapture log;
  bool added = false;
  fs::create_directories(root_ / "empty");
  page()->addFolders({url(many), url(root_ / "empty")}, false, [&] { added = true; });
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return added; }));
  ASSERT_EQ(service()->trackedPackages().size(), 10'000u);
  ASSERT_TRUE(settledChecks());
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->swiftQueue->operationCount() == 0; }));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"added 10000 package folders, skipped 1: 1 chosen folder without a package"});
}

// The page in the light and the dark appearance, for a look: empty; with
// rows (a failure with its reason, an Update with its Undo) and the notice;
// with a row's context menu open. Screenshots:
// build/tests/artifacts/updates-look-<light|dark>-<empty|rows|menu>.png.
TEST_F(UpdatesPageTest, LooksInBothAppearances) {
  auto app = NSApplication::shared();
  const json older = resolvedPins({{"swift-nio", "2.40.0"}});
  const json newer = resolvedPins({{"swift-nio", "2.41.0"}});
  auto updated = makePackage("look/Updated", {{"resolved", newer}}, older);
  auto failing = makePackage("look/Failing", {{"exit", 1}, {"stderr", "error: the package graph could not be resolved\n"}}, older);
  auto gone = makePackage("look/Removed", {{"resolved", older}}, older);
  auto shot = [&](const std::string& name) {
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 10).empty(); }))
        << testing::misplacedPeers(*content, 10);
    testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / ("updates-look-" + name + ".png"));
  };
  // The open menu is a surface of its own, outside the window's widgets:
  // the screen shows the window with it, once the menu has drawn its rows.
  // The display has no compositor, so the menu's see-through margin (its
  // shadow's room) comes out black: there the window as it was before the
  // menu opened shows.
  testing::XScreen screen;
  testing::ScreenImage before;
  auto shootBeforeMenu = [&] {
    ASSERT_TRUE(screen.isOpen());
    // Once the window has drawn what changed: two shots alike.
    before = screen.capture();
    ASSERT_TRUE(testing::spinMainLoopUntil([&] {
      testing::ScreenImage now = screen.capture();
      const bool settled = now == before;
      before = std::move(now);
      return settled;
    }));
  };
  auto shotWithMenu = [&](const std::string& name) {
    std::optional<testing::ScreenWindow> shown, menu;
    testing::ScreenImage image;
    ASSERT_TRUE(testing::spinMainLoopUntil([&] {
      shown.reset();
      menu.reset();
      for (const auto& w : screen.windows()) (w.overrideRedirect ? menu : shown) = w;
      if (!shown || !menu) return false;
      image = screen.capture();
      return image.colours(menu->frame) > 2;
    })) << "the menu shows on the screen";
    // The menu's box (the popover's first child) on the screen: outside it,
    // and in its rounded corners where black, the window shows.
    GtkWidget* popover = mappedPopover(gtkWindow());
    ASSERT_TRUE(popover);
    graphene_rect_t inPopover{};
    ASSERT_TRUE(gtk_widget_compute_bounds(gtk_widget_get_first_child(popover), popover, &inPopover));
    double surfaceX = 0, surfaceY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(popover), &surfaceX, &surfaceY);
    const testing::PixelRect box{menu->frame.x + static_cast<int>(surfaceX + inPopover.origin.x),
                                 menu->frame.y + static_cast<int>(surfaceY + inPopover.origin.y),
                                 static_cast<int>(inPopover.size.width), static_cast<int>(inPopover.size.height)};
    constexpr int corner = 8;
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const testing::PixelRect at{x, y, 1, 1};
        const bool inCorner = (x < box.x + corner || x >= box.right() - corner) && (y < box.y + corner || y >= box.bottom() - corner);
        const bool clear = menu->frame.contains(at) &&
                           (!box.contains(at) || (inCorner && (image.at(x, y) & 0xffffff) == 0));
        pixels.push_back(clear ? before.at(x, y) : image.at(x, y));
      }
    }
    const testing::ScreenImage shot(image.width(), image.height(), std::move(pixels));
    const int left = std::min(shown->frame.x, menu->frame.x), top = std::min(shown->frame.y, menu->frame.y);
    const testing::PixelRect both{left, top, std::max(shown->frame.right(), menu->frame.right()) - left,
                                  std::max(shown->frame.bottom(), menu->frame.bottom()) - top};
    EXPECT_TRUE(shot.cropped(both).savePNG(fs::path(WENDARO_ARTIFACTS_DIR) / ("updates-look-" + name + ".png")));
  };
  for (const std::string& appearance : {std::string("light"), std::string("dark")}) {
    SCOPED_TRACE(appearance);
    app->setAppearance(NSAppearance::named(appearance == "dark" ? NSAppearanceNameDarkAqua : NSAppearanceNameAqua));
    ASSERT_NO_FATAL_FAILURE(shot(appearance + "-empty"));
    service()->addPackages({url(updated), url(failing), url(gone)});
    ASSERT_TRUE(settledChecks());
    auto package = service()->trackedPackages()[2];
    ASSERT_EQ(package->url().lastPathComponent(), "Updated");
    service()->updatePackage(package);
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->updateUndo().has_value(); }));
    table()->selectRowIndexes({2}, false);
    page()->performAction("delete:", nullptr);
    table()->selectRowIndexes({1}, false);
    ASSERT_NO_FATAL_FAILURE(shot(appearance + "-rows"));
    page()->toastView()->dismiss();
    ASSERT_TRUE(window->makeFirstResponder(table()));
    table()->selectRowIndexes({2}, false);
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 10).empty(); }));
    ASSERT_NO_FATAL_FAILURE(shootBeforeMenu());
    ASSERT_TRUE(input.key("Menu"));
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return mappedPopover(gtkWindow()) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(shotWithMenu(appearance + "-menu"));
    ASSERT_TRUE(input.key("Escape"));
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return mappedPopover(gtkWindow()) == nullptr; }));
    clearService();
    std::ofstream(updated / "Package.resolved") << older.dump(2);
  }
  app->setAppearance(nullptr);
}

TEST_F(UpdatesPageTest, SelectionDeleteAndRemove) {
  std::vector<fs::path> folders;
  for (const char* name : {"A1", "B2", "C3", "D4"}) folders.push_back(makePackage(std::string("s/") + name, json::object()));
  service()->addPackages({url(folders[0]), url(folders[1]), url(folders[2]), url(folders[3])}, false);
  ASSERT_EQ(table()->numberOfRows(), 5u);

  // The header cannot be selected and offers nothing.
  table()->selectRowIndexes({1, 3}, false);
  auto d = table()->delegate();
  EXPECT_FALSE(d->tableView_shouldSelectRow(*table(), 0));
  EXPECT_FALSE(table()->rowActionsMenuForRow(0));
  EXPECT_TRUE(d->tableView_rowActionsForRow_edge(*table(), 2, NSTableViewRowActionEdge::leading).empty());
  for (NSInteger n : {1, 2, 3, 4}) {
    auto rowView = std::dynamic_pointer_cast<UpdateOverviewRowView>(table()->rowViewAtRow(n, true));
    ASSERT_TRUE(rowView);
    EXPECT_EQ(rowView->checkmarkView()->isHidden(), n != 1 && n != 3) << n;
  }

  int announcements = 0;
  auto handle = service()->onChange([&](const auto&) { ++announcements; });
  page()->performAction("delete:", nullptr);
  EXPECT_EQ(announcements, 1) << "one call for both";
  ASSERT_EQ(service()->trackedPackages().size(), 2u);
  EXPECT_EQ(service()->trackedPackages()[0]->url().lastPathComponent(), "B2");
  EXPECT_EQ(service()->trackedPackages()[1]->url().lastPathComponent(), "D4");
  EXPECT_EQ(page()->toastView()->textLabel()->stringValue(), "Removed 2 folders");
  page()->toastView()->dismiss();
  table()->deselectAll(nullptr);
  page()->performAction("delete:", nullptr);
  EXPECT_EQ(service()->trackedPackages().size(), 2u) << "nothing selected, nothing removed";
  EXPECT_FALSE(page()->toastView()->isShowing());

  // Remove takes the package its row showed when the menu was made.
  auto menu = table()->rowActionsMenuForRow(2);
  ASSERT_TRUE(menu);
  auto remove = menu->itemWithTitle("Remove");
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove, menu->itemAtIndex(menu->numberOfItems() - 1)) << "Remove comes last";
  service()->removePackage(url(folders[1]));  // the list shrinks meanwhile
  EXPECT_TRUE(menu->performActionForItem(remove));
  EXPECT_TRUE(service()->trackedPackages().empty()) << "D4 removed, not whatever row 2 shows now";
  service()->removePackage(url(folders[3]));
  service()->onChange([](const auto&) {});
  service()->removeListener(handle);
}

// Delete (and Remove) take the rows away with a notice that offers Undo;
// Undo puts them back in their places with their states, and the stored
// list changes only once the removal can no longer be undone. A removed
// row's running check is cancelled.
TEST_F(UpdatesPageTest, RemovalCanBeUndone) {
  const json pins = resolvedPins({{"a", "1.0.0"}});
  auto a = makePackage("u/Alpha", {{"resolved", pins}}, pins);
  auto b = makePackage("u/Bravo", {{"resolved", pins}}, pins);
  auto c = makePackage("u/Charlie", {{"resolved", pins}, {"delay_ms", 20000}}, pins);
  service()->addPackages({url(a), url(b)});
  ASSERT_TRUE(settledChecks());
  service()->addPackages({url(c)});
  auto stored = [] {
    std::vector<std::string> names;
    for (const auto& folder : Defaults::trackedDirectories()) names.push_back(folder.lastPathComponent());
    return names;
  };
  ASSERT_EQ(stored(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
  auto bravo = service()->trackedPackages()[1];
  auto charlie = service()->trackedPackages()[2];
  auto check = charlie->state().operation();
  ASSERT_TRUE(check);

  // Bravo, up to date: Delete, then the notice's Undo.
  table()->selectRowIndexes({2}, false);
  page()->performAction("delete:", nullptr);
  ASSERT_EQ(service()->trackedPackages().size(), 2u);
  auto toast = page()->toastView();
  ASSERT_TRUE(toast->isShowing());
  EXPECT_EQ(toast->textLabel()->stringValue(), "Removed \xE2\x80\x9C" "Bravo\xE2\x80\x9D");
  EXPECT_EQ(toast->actionButton()->title(), "Undo");
  EXPECT_FALSE(toast->actionButton()->isHidden());
  EXPECT_EQ(stored(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"})) << "not stored while Undo is offered";
  // The keyboard on Undo holds the notice, however long a loaded machine
  // takes to lay the page out for the picture.
  ASSERT_TRUE(window->makeFirstResponder(toast->actionButton()));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 40).empty(); }));
  ASSERT_TRUE(toast->isShowing());
  testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "updates-page-removed.png");
  toast->actionButton()->performClick(nullptr);
  EXPECT_FALSE(toast->isShowing());
  ASSERT_EQ(service()->trackedPackages().size(), 3u);
  EXPECT_EQ(service()->trackedPackages()[1], bravo) << "back in its place, the same package";
  EXPECT_EQ(bravo->state().kind(), LocalPackageInfo::State::Case::upToDate) << "with its state";
  EXPECT_EQ(stored(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));

  // Charlie, whose check runs: Remove cancels it; Ctrl+Z with the table
  // focused undoes it, once.
  auto menu = table()->rowActionsMenuForRow(3);
  ASSERT_TRUE(menu && menu->itemWithTitle("Remove"));
  EXPECT_TRUE(menu->performActionForItem(menu->itemWithTitle("Remove")));
  EXPECT_TRUE(check->isCancelled()) << "a removed row's check stops";
  EXPECT_EQ(charlie->state().kind(), LocalPackageInfo::State::Case::cancelled);
  ASSERT_TRUE(window->makeFirstResponder(table()));
  ASSERT_TRUE(input.key("z", GDK_CONTROL_MASK));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->trackedPackages().size() == 3; }));
  EXPECT_FALSE(toast->isShowing());

  // Alpha: the notice ends without Undo (another removal takes its place,
  // or it is dismissed): the list is stored without the folder.
  table()->selectRowIndexes({1}, false);
  page()->performAction("delete:", nullptr);
  EXPECT_EQ(stored(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
  table()->selectRowIndexes({1}, false);
  page()->performAction("delete:", nullptr);
  EXPECT_EQ(stored(), (std::vector<std::string>{"Bravo", "Charlie"})) << "Alpha's notice ended when Bravo's came";
  EXPECT_EQ(toast->textLabel()->stringValue(), "Removed \xE2\x80\x9C" "Bravo\xE2\x80\x9D");
  toast->dismiss();
  EXPECT_EQ(stored(), (std::vector<std::string>{"Charlie"}));
  EXPECT_FALSE(service()->hasUnstoredChanges());

  // The notice goes by itself.
  table()->selectRowIndexes({1}, false);
  page()->performAction("delete:", nullptr);
  ASSERT_TRUE(toast->isShowing());
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !toast->isShowing(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(stored().empty());
}

// A removed row keeps its Undo of an Update, and the previous
// Package.resolved on disk, while the removal can be undone: the notice's
// Undo and Ctrl+Z bring it back with both. Once the notice ends without
// Undo (a new removal, another notice), the record goes.
TEST_F(UpdatesPageTest, ARemovedRowKeepsItsUndoUntilTheRemovalIsFinal) {
  const json older = resolvedPins({{"swift-nio", "2.40.0"}});
  const json newer = resolvedPins({{"swift-nio", "2.41.0"}});
  auto tool = makePackage("k/Tool", {{"resolved", newer}}, older);
  auto other = makePackage("k/Other", {{"resolved", older}}, older);
  service()->addPackages({url(tool), url(other)});
  ASSERT_TRUE(settledChecks());
  auto package = service()->trackedPackages()[1];
  ASSERT_EQ(package->url().lastPathComponent(), "Tool");
  service()->updatePackage(package);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->updateUndo() && !package->isLoading(); }));
  const fs::path keeping = PackageUpdateRecord::keepingFolder();
  auto records = [&] { return std::distance(fs::directory_iterator(keeping), fs::directory_iterator()); };
  ASSERT_EQ(records(), 1);
  auto toast = page()->toastView();
  auto offersUndo = [&] {
    auto row = rowOf("Tool");
    return row && package->updateUndo() && !row->views().undoButton->isHidden();
  };

  table()->selectRowIndexes({2}, false);
  page()->performAction("delete:", nullptr);
  ASSERT_TRUE(toast->isShowing());
  EXPECT_EQ(records(), 1) << "kept while the removal can be undone";
  toast->actionButton()->performClick(nullptr);
  EXPECT_TRUE(offersUndo()) << "the notice's Undo";
  EXPECT_EQ(records(), 1);

  table()->selectRowIndexes({2}, false);
  page()->performAction("delete:", nullptr);
  ASSERT_TRUE(window->makeFirstResponder(table()));
  ASSERT_TRUE(input.key("z", GDK_CONTROL_MASK));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->trackedPackages().size() == 2; }));
  EXPECT_TRUE(offersUndo()) << "Ctrl+Z";
  EXPECT_EQ(records(), 1);
  EXPECT_FALSE(toast->isShowing());

  // Another removal ends the notice: Tool's removal is final.
  table()->selectRowIndexes({2}, false);
  page()->performAction("delete:", nullptr);
  table()->selectRowIndexes({1}, false);
  page()->performAction("delete:", nullptr);
  EXPECT_EQ(records(), 0) << "the notice ended when the next removal came";
  EXPECT_FALSE(package->updateUndo());
  toast->actionButton()->performClick(nullptr);
  ASSERT_EQ(service()->trackedPackages().size(), 1u);

  // Another notice ends it too.
  std::ofstream(tool / "Package.resolved") << older.dump(2);
  service()->addPackages({url(tool)});
  ASSERT_TRUE(settledChecks());
  package = service()->trackedPackages()[1];
  service()->updatePackage(package);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return package->updateUndo() && !package->isLoading(); }));
  ASSERT_EQ(records(), 1);
  table()->selectRowIndexes({2}, false);
  page()->performAction("delete:", nullptr);
  fs::create_directories(root_ / "k" / "empty");
  bool noticed = false;
  page()->addFolders({url(root_ / "k" / "empty")}, false, [&] { noticed = true; });
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return noticed; }));
  EXPECT_EQ(toast->textLabel()->stringValue(), "No Swift package found in \xE2\x80\x9C" "empty\xE2\x80\x9D.");
  EXPECT_EQ(records(), 0) << "the removal's notice ended when the next notice came";
}

TEST_F(UpdatesPageTest, KeysAndContextMenu) {
  std::vector<fs::path> folders;
  const json pins = resolvedPins({{"a", "1.0.0"}});
  for (const char* name : {"K1", "K2"}) {
    folders.push_back(makePackage(std::string("k/") + name, {{"resolved", pins}, {"delay_ms", 300}}, pins));
  }
  service()->addPackages({url(folders[0]), url(folders[1])}, false);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    auto r = table()->rowViewAtRow(2, false);
    return r && r->peer() && gtk_widget_get_mapped(r->peer()->widget());
  }));
  // A click selects the row and gives the table the keyboard.
  clickRow(2);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return table()->selectedRow() == 2; })) << "clicked row " << table()->clickedRow();
  EXPECT_EQ(table()->clickedRow(), 2);
  EXPECT_EQ(window->firstResponder(), table());
  ASSERT_TRUE(input.key("F5"));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->trackedPackages()[0]->isLoading(); }, std::chrono::seconds(3)))
      << "reload: checks all; responder " << (window->firstResponder() ? window->firstResponder()->className() : "-") << " focus "
      << (gtk_root_get_focus(GTK_ROOT(gtkWindow())) ? G_OBJECT_TYPE_NAME(gtk_root_get_focus(GTK_ROOT(gtkWindow()))) : "-");
  ASSERT_TRUE(settledChecks());

  ASSERT_TRUE(input.key("r", GDK_CONTROL_MASK));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->trackedPackages()[0]->isLoading(); })) << "Ctrl+R too";
  ASSERT_TRUE(settledChecks());

  // The Menu key opens the selected row's actions with the keyboard in
  // them, though the window becomes key again as the menu opens; Escape
  // gives it back to the row.
  auto focusIn = [&](GtkWidget* widget) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtkWindow()));
    return widget && focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
  };
  auto rowWidget = [&](NSInteger row) { return table()->rowViewAtRow(row, false)->peer()->widget(); };
  ASSERT_TRUE(input.key("Menu"));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return focusIn(mappedPopover(gtkWindow())); })) << "the menu has the keyboard";
  ASSERT_TRUE(input.key("Escape"));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return mappedPopover(gtkWindow()) == nullptr && focusIn(rowWidget(2)); }))
      << "the row has the keyboard again";

  // Return presses the selected row's button (Check here), as Space does;
  // the selected row holds the keyboard focus for the table.
  for (const char* key : {"Return", "space"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(settledChecks());
    ASSERT_TRUE(input.key(key));
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->trackedPackages()[1]->isLoading(); }));
    EXPECT_FALSE(service()->trackedPackages()[0]->isLoading()) << "only the selected row's";
  }
  ASSERT_TRUE(settledChecks());
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(gtkWindow())), table()->rowViewAtRow(2, false)->peer()->widget());
  table()->selectRowIndexes({1}, false);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == table()->rowViewAtRow(1, false)->peer()->widget();
  })) << "the focus follows the selection";
  EXPECT_EQ(window->firstResponder(), table());

  // The row's actions: its button's, Show in Files (the folder, to the
  // desktop), Remove. Down and Return in the menu choose the second.
  std::vector<std::string> opened;
  NSWorkspace::shared()->setOpenURLHookForTesting([&](const foundation::URL& u) { opened.push_back(u.path()); });
  auto menu = table()->rowActionsMenuForRow(2);
  ASSERT_TRUE(menu);
  std::vector<std::string> titles;
  for (long i = 0; i < menu->numberOfItems(); ++i) titles.push_back(menu->itemAtIndex(i)->title());
  EXPECT_EQ(titles, (std::vector<std::string>{"Check", "Show in Files", "Remove"}));
  table()->selectRowIndexes({2}, false);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return focusIn(rowWidget(2)); }));
  ASSERT_TRUE(input.key("Menu"));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return focusIn(mappedPopover(gtkWindow())); })) << "the menu has the keyboard";
  ASSERT_TRUE(input.key("Down"));
  ASSERT_TRUE(input.key("Return"));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !opened.empty() && mappedPopover(gtkWindow()) == nullptr; }));
  NSWorkspace::shared()->setOpenURLHookForTesting(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::path(opened[0]), folders[1]);
  EXPECT_FALSE(service()->trackedPackages()[1]->isLoading()) << "Return chose no other item";
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return focusIn(rowWidget(2)); })) << "the row has the keyboard again";
  menu = table()->rowActionsMenuForRow(2);
  EXPECT_TRUE(menu->performActionForItem(menu->itemWithTitle("Check")));
  EXPECT_TRUE(service()->trackedPackages()[1]->isLoading());
  ASSERT_TRUE(settledChecks());

  table()->selectRowIndexes({2}, false);
  ASSERT_TRUE(window->makeFirstResponder(table()));
  ASSERT_TRUE(input.key("Delete"));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->trackedPackages().size() == 1; }));
  EXPECT_EQ(service()->trackedPackages()[0]->url().lastPathComponent(), "K1");
}

TEST_F(UpdatesPageTest, RightClickMenuRemovesTheClickedRowsPackage) {
  std::vector<fs::path> folders;
  for (const char* name : {"R1", "R2"}) folders.push_back(makePackage(std::string("r/") + name, json::object()));
  service()->addPackages({url(folders[0]), url(folders[1])}, false);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    auto r = table()->rowViewAtRow(2, false);
    return r && r->peer() && gtk_widget_get_mapped(r->peer()->widget());
  }));
  clickRow(1);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return table()->selectedRow() == 1; }));

  // The menu is the clicked row's, not the selected one's.
  clickRow(2, 3);
  GtkWidget* remove = nullptr;
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    GtkWidget* popover = mappedPopover(gtkWindow());
    remove = popover ? labelled(popover, "Remove") : nullptr;
    return remove != nullptr;
  })) << "clicked row " << table()->clickedRow();
  EXPECT_EQ(table()->clickedRow(), 2);
  // Aim once the popover stands still.
  graphene_rect_t was{}, now{};
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    testing::spinMainLoopFor(std::chrono::milliseconds(50));
    if (!gtk_widget_compute_bounds(remove, GTK_WIDGET(gtk_widget_get_root(remove)), &now)) return false;
    bool still = graphene_rect_equal(&was, &now);
    was = now;
    return still;
  }));
  ASSERT_TRUE(input.moveToCentre(remove));
  input.click();
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service()->trackedPackages().size() == 1; }));
  EXPECT_EQ(service()->trackedPackages()[0]->url().lastPathComponent(), "R1");
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return mappedPopover(gtkWindow()) == nullptr; }));
}

// Folders of any name a file system allows can be checked: a name that is
// no UTF-8 shows with U+FFFD for its stray bytes, and a name too long to
// take "-" and a UUID in the copy's name still gets its copy; a name too
// long for its row ends before the row's button. Screenshot:
// build/tests/artifacts/updates-page-names.png.
TEST_F(UpdatesPageTest, FoldersOfAnyName) {
  const json before = resolvedPins({{"swift-nio", "2.40.0"}});
  const json after = resolvedPins({{"swift-nio", "2.41.0"}});
  const std::string latin1 = "Caf\xE9 Cr\xE8me";
  const std::string longName = "Long" + std::string(240, 'g');
  auto stray = makePackage("n/" + latin1, {{"resolved", after}}, before);
  auto tooLong = makePackage("n/" + longName, {{"resolved", after}}, before);
  ASSERT_TRUE(drop({stray, tooLong}, 2));
  ASSERT_TRUE(settledChecks());
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return table()->numberOfRows() == 3; }));
  struct Expected {
    std::string name, shown;
  };
  for (const auto& e : std::vector<Expected>{{latin1, "Caf\xEF\xBF\xBD Cr\xEF\xBF\xBDme"}, {longName, longName}}) {
    SCOPED_TRACE(e.shown);
    std::shared_ptr<LocalRepoInfoTVC> r;
    for (NSInteger n = 1; n < 3; ++n) {
      if (row(n)->info()->url().fileSystemRepresentation().ends_with("/" + e.name)) r = row(n);
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->views().name->stringValue(), e.shown);
    EXPECT_EQ(r->views().state->stringValue(),
              "Package \xE2\x80\x9Cswift-nio\xE2\x80\x9D version 2.41.0 is now available (@2.40.0).");
  }
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return testing::misplacedPeers(*content, 40).empty(); }))
      << testing::misplacedPeers(*content, 40);
  // The texts end before the button and the spinner beside it: the long
  // name is cut there, with an ellipsis.
  auto textsEndBefore = [](const LocalRepoInfoTVC& r, const NSView& control) {
    const NSRect end = control.convertRectToView(control.bounds(), &r);
    for (const auto& label : {r.views().name, r.views().path, r.views().state}) {
      const NSRect at = label->convertRectToView(label->bounds(), &r);
      EXPECT_LE(at.maxX(), end.minX() - 8) << label->stringValue().substr(0, 20) << " " << at.description() << " runs to "
                                           << end.description();
    }
  };
  // The row of the long name as the page shows it, laid out.
  std::shared_ptr<LocalRepoInfoTVC> longRow;
  auto shownRow = [&](bool spinning) {
    return testing::spinMainLoopUntil([&] {
      longRow = rowOf(longName);
      return longRow && longRow->window() && longRow->views().spinner->isSpinning() == spinning && !longRow->needsLayout() &&
             testing::misplacedPeers(*content, 40).empty();
    });
  };
  ASSERT_TRUE(shownRow(false)) << testing::misplacedPeers(*content, 40);
  textsEndBefore(*longRow, *longRow->views().spinner);
  GtkWidget* nameLabel = longRow->views().name->peer()->widget();
  ASSERT_TRUE(GTK_IS_LABEL(nameLabel));
  EXPECT_TRUE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(nameLabel))));
  testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "updates-page-names.png");

  // A check of the long-named folder running: the texts stay where they
  // were, before the spinner.
  std::ofstream(tooLong / "fake-swift.json") << json{{"resolved", after}, {"delay_ms", 20000}}.dump();
  auto package = service()->trackedPackages()[0]->url() == url(tooLong) ? service()->trackedPackages()[0]
                                                                         : service()->trackedPackages()[1];
  service()->checkForUpdates(package);
  ASSERT_TRUE(shownRow(true)) << testing::misplacedPeers(*content, 40);
  textsEndBefore(*longRow, *longRow->views().spinner);
  service()->cancelCheck(package);
}

}  // namespace
}  // namespace wendaro
