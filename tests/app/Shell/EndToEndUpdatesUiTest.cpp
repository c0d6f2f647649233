// The updates page as a keyboard user works it, in the built program with
// the fake `swift` first on its search path: a folder chosen with Ctrl+O in
// the file chooser by keys, its Fetch, a Reload that finds an update, the
// Update and its Undo from the row's context menu (the folder's
// Package.resolved byte for byte as before), Delete and Ctrl+Z, Delete and
// the notice's end (the setting no longer lists the folder), Delete and an
// immediate quit (the next start does not list it). A removed row's record
// of an update that did not finish does not come back with its folder;
// settings that cannot be read leave it as it is. Update is off while the
// caches folder cannot be used. And the reasons of failures as a screen
// reader hears the rows.
// Screenshots: build/tests/artifacts/e2e-updates-<step>.png,
// e2e-removed-<step>.png, e2e-unreadable-settings-<step>.png,
// e2e-private-caches-refused.png, e2e-reasons-<step>.png.

#include <glib.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

const std::string chooserTitle = "Add Package Folders";
// A tmpfs of the case's own, small enough for a copy bound.
const fs::path smallDisk = "/tmp/wendaro-small-disk";

json resolvedPins(const std::string& version) {
  return {{"object",
           {{"pins", json::array({{{"package", "swift-nio"},
                                   {"repositoryURL", "https://github.com/apple/swift-nio.git"},
                                   {"state", {{"branch", nullptr}, {"revision", "r" + version}, {"version", version}}}}})}}},
          {"version", 1}};
}

std::string sha256(const std::string& text) {
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(), static_cast<gssize>(text.size()));
  std::string digest = hex;
  g_free(hex);
  return digest;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EndToEndUpdatesUiTest : public EndToEndUiTest {
 protected:
  // The fake `swift` first on the search path of the programs started from
  // now on, or none at all.
  void putFakeSwiftOnPath(bool onPath = true) {
    static const std::string plain = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    const fs::path bin = testHome() / "bin";
    if (!fs::exists(bin / "swift")) {
      fs::create_directories(bin);
      fs::create_symlink(FAKE_SWIFT, bin / "swift");
    }
    setenv("PATH", onPath ? (bin.string() + ":" + plain).c_str() : plain.c_str(), 1);
  }
  // A package folder whose fake `swift` does as told.
  fs::path makePackage(const fs::path& folder, const json& behaviour, const std::string& resolved = "") {
    fs::create_directories(folder);
    std::ofstream(folder / "fake-swift.json") << behaviour.dump();
    std::ofstream(folder / "Package.swift") << "// swift-tools-version:5.9\n";
    if (!resolved.empty()) std::ofstream(folder / "Package.resolved") << resolved;
    return folder;
  }
  // The settings file with the tracked folders, checked at start.
  void writeTrackedFolders(const std::vector<fs::path>& folders) {
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
        "  <key>FetchUpdatesOnStart</key>\n  <true/>\n  <key>TrackedDirectories</key>\n  <array>\n";
    for (const auto& folder : folders) plist += "    <string>" + folder.string() + "</string>\n";
    plist += "  </array>\n</dict>\n</plist>\n";
    fs::create_directories(settingsFile().parent_path());
    std::ofstream(settingsFile()) << plist;
  }
  // Clicks the row's push button of that name once it stands still on
  // the screen; false when there is none.
  bool clickRowButton(const std::string& row, const std::string& button) {
    std::optional<PixelRect> now, last;
    const bool still = spinMainLoopUntil([&] {
      const int node = readTree() && packageRow(row) >= 0 ? tree_.first(packageRow(row), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, button)) : -1;
      auto rect = node >= 0 ? extentsOf(node) : std::nullopt;
      now = rect ? std::optional<PixelRect>(onScreen(*rect)) : std::nullopt;
      const bool same = now && last && *now == *last;
      last = now;
      return same;
    }, 20s);
    if (still) clickOnScreen(*now);
    return still;
  }
  bool settingsList(const fs::path& folder) {
    const std::string text = fileText(settingsFile());
    return text.find(folder.string()) != std::string::npos;
  }

  const Section& updatesSection() const {
    for (const auto& section : sections_) {
      if (section.updates) return section;
    }
    return sections_.back();
  }
  // The row of the folder in the updates table, as the tree was read last.
  int packageRow(const std::string& name) const {
    const int pane = pagePane();
    if (pane < 0) return -1;
    return tree_.first(pane, [&](const Accessible& node) { return node.role == ATSPI_ROLE_TABLE_ROW && node.name == name; });
  }
  // Waits until the folder's row reads the text in its description (the
  // tree read afresh); its description then.
  ::testing::AssertionResult rowSays(const std::string& name, const std::string& text, std::chrono::seconds timeout = 60s) {
    std::string last;
    const bool said = spinMainLoopUntil([&] {
      if (!readTree()) return false;
      const int row = packageRow(name);
      last = row < 0 ? "(no row)" : tree_.nodes[row].description;
      return row >= 0 && last.find(text) != std::string::npos;
    }, timeout);
    if (said) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the row of " << name << " says \"" << text << "\"; it says: " << last;
  }
  // The folder's row has the keyboard, as a screen reader hears it.
  bool rowFocused(const std::string& name) {
    return spinMainLoopUntil([&] {
      const int focused = focusedNode();
      return focused >= 0 && tree_.nodes[focused].role == ATSPI_ROLE_TABLE_ROW && tree_.nodes[focused].name == name;
    }, 20s);
  }
  // Update on the row of Tool, whose folder held `older`, with a `swift`
  // that writes 2.41.0 and then takes its time; the program is killed once
  // the file is written.
  void killDuringUpdate(const fs::path& folder, const std::string& older) {
    std::ofstream(folder / "fake-swift.json") << json{{"resolved", resolvedPins("2.41.0")}, {"delay_ms", 120'000}}.dump();
    // A click that comes within the double-click time after the row turned
    // into Update is not taken: once more then.
    bool updating = false;
    for (int click = 0; click < 2 && !updating; ++click) {
      ASSERT_TRUE(clickRowButton("Tool", "Update"));
      updating = rowSays("Tool", "Updating", 5s);
    }
    ASSERT_TRUE(updating);
    ASSERT_TRUE(spinMainLoopUntil([&] { return fileText(folder / "Package.resolved") != older; }, 30s)) << "swift wrote the file";
    ASSERT_EQ(::kill(program_->pid(), SIGKILL), 0);
    ASSERT_TRUE(program_->waitForExit(30s));
  }
  // Ctrl+O, then the folder typed into the chooser's location (Ctrl+L) and
  // Return. The chooser may be the desktop portal's, a window of another
  // program: it is found on the screen and given the keyboard there.
  void chooseFolderByKeys(const fs::path& folder) {
    focusMainWindow();
    ASSERT_TRUE(input_->key("o", GDK_CONTROL_MASK));
    std::optional<ScreenWindow> window;
    ASSERT_TRUE(spinMainLoopUntil([&] { return (window = screen_->windowTitled(chooserTitle)).has_value(); }, 20s))
        << "Ctrl+O opens the chooser";
    input_->focusWindow(window->id);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !mainWindowActive(); }, 20s)) << "the chooser has the keyboard";
    shoot("chooser");
    ASSERT_TRUE(input_->key("l", GDK_CONTROL_MASK));
    for (char c : folder.string()) {
      const bool typed = c == '/'   ? input_->key("slash")
                         : c == '-' ? input_->key("minus")
                         : c == '.' ? input_->key("period")
                         : c == '_' ? input_->key("minus", GDK_SHIFT_MASK)
                                    : input_->type(std::string(1, c));
      ASSERT_TRUE(typed) << "typing " << c;
    }
    // Return chooses the folder typed; where the field completed it into a
    // path of the folder's own, the first Return opens the folder and the
    // next chooses it, as it is then the chooser's current folder.
    bool closed = false;
    for (int presses = 0; presses < 3 && !closed; ++presses) {
      ASSERT_TRUE(input_->key("Return"));
      closed = spinMainLoopUntil([&] { return !screen_->windowTitled(chooserTitle); }, 10s);
    }
    ASSERT_TRUE(closed) << "Return chooses the folder";
    // As a window manager does once the dialog has gone (there is none
    // here): the keyboard goes back to the main window.
    ASSERT_TRUE(giveKeyboardTo("Wendaro")) << "the main window has the keyboard again";
  }
};

TEST_F(EndToEndUpdatesUiTest, EveryRowActionByKeyboard) {
  if (rerunInOwnNetwork()) return;
  filesName_ = "updates";
  putFakeSwiftOnPath();
  const fs::path folder = makePackage(testHome() / "dev" / "Tool", {{"resolved", resolvedPins("2.40.0")}});
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  ASSERT_NO_FATAL_FAILURE(readyForKeys());

  // The empty page, chosen in the sidebar (End: its last row): Tab goes on
  // to its Add Folder…, its empty table no stop.
  std::vector<std::string> stops;
  ASSERT_GE(pressUntilFocused("Tab", GdkModifierType(0), hasRole(ATSPI_ROLE_TREE_ITEM), 10, stops), 0)
      << "Tab reaches the sidebar:\n" << joined(stops);
  ASSERT_TRUE(input_->key("End"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageShowing("No Package Folders") >= 0; }, 20s))
      << "End chooses the updates section:\n" << tree_.dump(pagePane());
  stops.clear();
  ASSERT_TRUE(input_->key("Tab"));
  int next = -1;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    next = focusedNode();
    return next >= 0 && tree_.nodes[next].role != ATSPI_ROLE_TREE_ITEM;
  }, 10s));
  EXPECT_TRUE(next >= 0 && hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Add Folder\xE2\x80\xA6")(tree_.nodes[next]))
      << "Tab from the sidebar goes to Add Folder…; it is at " << (next >= 0 ? tree_.describe(next) : std::string("nothing"));
  // Back to the first section: Shift+Tab to the sidebar, Home.
  ASSERT_GE(pressUntilFocused("Tab", GDK_SHIFT_MASK, hasRole(ATSPI_ROLE_TREE_ITEM), 4, stops), 0) << joined(stops);
  ASSERT_TRUE(input_->key("Home"));
  ASSERT_NO_FATAL_FAILURE(waitForPage(sections_.front()));

  // Ctrl+O from the first section's page: the folder is added, the updates
  // page shows it, its row has the keyboard. Never resolved: Fetch.
  ASSERT_NO_FATAL_FAILURE(chooseFolderByKeys(folder));
  ASSERT_TRUE(rowSays("Tool", "Package dependencies not fetched yet."));
  ASSERT_TRUE(rowFocused("Tool")) << "the new row has the keyboard: " << (focusedNode() >= 0 ? tree_.describe(focusedNode()) : "-");
  EXPECT_TRUE(spinMainLoopUntil([&] { return settingsList(folder); }, 10s)) << "the setting lists the folder";
  shoot("row-fetch");

  // Return presses the row's button: Fetch resolves in the folder, and the
  // check that follows finds it up to date.
  ASSERT_TRUE(input_->key("Return"));
  ASSERT_TRUE(rowSays("Tool", "The package is up to date!"));
  EXPECT_EQ(json::parse(fileText(folder / "Package.resolved")), resolvedPins("2.40.0")) << "Fetch wrote Package.resolved";

  // A newer pin: Reload finds it, Return updates the folder.
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", resolvedPins("2.41.0")}}.dump();
  const std::string before = fileText(folder / "Package.resolved");
  EXPECT_TRUE(updatesRowReads(""));
  ASSERT_TRUE(input_->key("r", GDK_CONTROL_MASK));
  ASSERT_TRUE(rowSays("Tool", "version 2.41.0 is now available (@2.40.0)."));
  EXPECT_EQ(fileText(folder / "Package.resolved"), before) << "a check changes nothing in the folder";
  // The sidebar's badge counts it, read as part of its row.
  EXPECT_TRUE(updatesRowReads("1 package has updates"));
  // Each text of the row reads against the row.
  ASSERT_TRUE(readTree());
  ASSERT_NO_FATAL_FAILURE(expectTextsReadable(packageRow("Tool"), "row-texts"));
  shoot("badge");
  ASSERT_TRUE(rowFocused("Tool"));
  ASSERT_TRUE(input_->key("Return"));
  ASSERT_TRUE(rowSays("Tool", "The package is up to date!"));
  EXPECT_EQ(json::parse(fileText(folder / "Package.resolved")), resolvedPins("2.41.0")) << "Update changed the pin";
  ASSERT_TRUE(spinMainLoopUntil([&] {
    const int row = readTree() ? packageRow("Tool") : -1;
    return row >= 0 && tree_.first(row, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Undo")) >= 0;
  }, 20s)) << "the row offers Undo";
  shoot("updated");

  // Undo from the row's context menu (the Menu key): the folder's
  // Package.resolved is byte for byte what it was, the update offered again.
  ASSERT_TRUE(rowFocused("Tool"));
  ASSERT_TRUE(input_->key("Menu"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return menuOpen(); }, 10s)) << "the Menu key opens the row's actions";
  std::vector<std::string> names;
  for (const auto& item : menuItems()) names.push_back(item.name);
  for (const char* action : {"Check", "Show in Files", "Remove", "Undo Update"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), action), names.end()) << action << " in " << ::testing::PrintToString(names);
  }
  shoot("context-menu");
  for (int presses = 0; presses < 8; ++presses) {
    auto items = menuItems();
    auto focused = std::find_if(items.begin(), items.end(), [](const MenuItem& item) { return item.focused; });
    if (focused != items.end() && focused->name == "Undo Update") break;
    const int was = focused == items.end() ? -1 : focused->node;
    ASSERT_TRUE(input_->key("Down"));
    spinMainLoopUntil([&] {
      for (const auto& now : menuItems()) {
        if (now.focused) return now.node != was;
      }
      return false;
    }, 5s);
  }
  ASSERT_TRUE(input_->key("Return"));
  ASSERT_TRUE(rowSays("Tool", "version 2.41.0 is now available (@2.40.0)."));
  EXPECT_EQ(fileText(folder / "Package.resolved"), before) << "Undo puts the file back byte for byte";
  ASSERT_TRUE(closeMenuWithEscape() || menuClosed());

  // Delete, then Ctrl+Z while the notice shows (the keys one after the
  // other, as a hand types them): the row is back, with its state.
  ASSERT_TRUE(rowFocused("Tool")) << "the row has the keyboard again: " << (focusedNode() >= 0 ? tree_.describe(focusedNode()) : "-");
  ASSERT_TRUE(input_->key("Delete"));
  ASSERT_TRUE(input_->key("z", GDK_CONTROL_MASK));
  ASSERT_TRUE(rowSays("Tool", "version 2.41.0 is now available")) << "Ctrl+Z puts the folder back, with its state";
  EXPECT_TRUE(settingsList(folder));

  // Delete and let the notice go: the setting no longer lists the folder.
  ASSERT_TRUE(input_->key("Down"));
  ASSERT_TRUE(rowFocused("Tool"));
  ASSERT_TRUE(input_->key("Delete"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && packageRow("Tool") < 0; }, 20s)) << "Delete removes the row";
  // A reader hears the notice by its text (it shows for 8 seconds).
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return readTree() && tree_.first(mainFrame(), [](const Accessible& node) {
      return (node.role == ATSPI_ROLE_NOTIFICATION || node.role == ATSPI_ROLE_ALERT) &&
             node.name == "Removed \xE2\x80\x9CTool\xE2\x80\x9D";
    }) >= 0;
  }, 5s)) << "the notice is named by its text:\n" << tree_.dump(pagePane());
  // The notice names the folder (a slow machine may have let it go).
  shoot("notice");
  ASSERT_TRUE(spinMainLoopUntil([&] { return !settingsList(folder); }, 60s)) << "the notice's end stores the list";

  // Added again, then Delete and quit at once: the next start does not
  // list it.
  ASSERT_NO_FATAL_FAILURE(chooseFolderByKeys(folder));
  ASSERT_TRUE(rowSays("Tool", "version 2.41.0 is now available"));
  ASSERT_TRUE(settingsList(folder));
  ASSERT_TRUE(rowFocused("Tool"));
  ASSERT_TRUE(input_->key("Delete"));
  ASSERT_TRUE(input_->key("q", GDK_CONTROL_MASK));
  ASSERT_TRUE(program_->waitForExit(30s)) << "Ctrl+Q quits";
  EXPECT_EQ(program_->exitStatus(), 0) << "the program's standard error ends:\n" << lastLines(readFile(programErr_), 40);
  EXPECT_FALSE(settingsList(folder)) << "the quit stores the removal";
  application_.clear();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(waitForLaunch());
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  EXPECT_LT(packageRow("Tool"), 0) << tree_.dump(pagePane());
  ASSERT_NO_FATAL_FAILURE(quit());
}

// The program is killed while its Update's `swift` runs (it has written
// the new Package.resolved): the next start shows the row as an update
// that did not finish, with Undo, which puts the previous file back byte
// for byte. Screenshot: build/tests/artifacts/e2e-killed-did-not-finish.png.
TEST_F(EndToEndUpdatesUiTest, AKillDuringAnUpdateLosesNothing) {
  if (rerunInOwnNetwork()) return;
  filesName_ = "killed";
  putFakeSwiftOnPath();
  const std::string older = resolvedPins("2.40.0").dump(2);
  const fs::path folder = makePackage(testHome() / "dev" / "Tool", {{"resolved", resolvedPins("2.41.0")}}, older);
  writeTrackedFolders({folder});
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  ASSERT_TRUE(rowSays("Tool", "version 2.41.0 is now available (@2.40.0)."));

  ASSERT_NO_FATAL_FAILURE(killDuringUpdate(folder, older));
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", resolvedPins("2.41.0")}}.dump();

  application_.clear();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(waitForLaunch());
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  ASSERT_TRUE(rowSays("Tool", "The last update did not finish."));
  EXPECT_NE(fileText(folder / "Package.resolved"), older) << "not checked, nor put back, at start";
  shoot("did-not-finish");
  ASSERT_TRUE(clickRowButton("Tool", "Undo"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return fileText(folder / "Package.resolved") == older; }, 30s)) << "Undo puts the file back";
  EXPECT_TRUE(rowSays("Tool", "version 2.41.0 is now available (@2.40.0).")) << "and the row is checked again";
  ASSERT_NO_FATAL_FAILURE(quit());
}

// The program is killed while its Update's `swift` runs; the next start
// finds the settings cut in half (moved aside) and, apart, a FIFO where the
// settings file belongs: it lists no folder and leaves the record as it
// is. Once the user has put the settings back, the next start offers Undo,
// which puts the previous file back. Screenshots:
// build/tests/artifacts/e2e-unreadable-settings-<step>.png.
TEST_F(EndToEndUpdatesUiTest, SettingsThatCannotBeReadLeaveTheRecord) {
  if (rerunInOwnNetwork()) return;
  filesName_ = "unreadable-settings";
  putFakeSwiftOnPath();
  const std::string older = resolvedPins("2.40.0").dump(2);
  const fs::path folder = makePackage(testHome() / "dev" / "Tool", {{"resolved", resolvedPins("2.41.0")}}, older);
  writeTrackedFolders({folder});
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  ASSERT_TRUE(rowSays("Tool", "version 2.41.0 is now available (@2.40.0)."));
  ASSERT_NO_FATAL_FAILURE(killDuringUpdate(folder, older));
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", resolvedPins("2.41.0")}}.dump();
  // The start's line on its records is a warning.
  programEnvironment_["LOGLEVEL"] = "warn";

  const fs::path keeping = fs::path(std::getenv("XDG_CACHE_HOME")) / "Wendaro" / "UpdateUndo";
  auto keptFiles = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(keeping)) {
      if (entry.is_regular_file()) files[fs::relative(entry.path(), keeping).string()] = sha256(fileText(entry.path()));
    }
    return files;
  };
  const auto kept = keptFiles();
  ASSERT_EQ(kept.size(), 1u);
  const std::string intact = fileText(settingsFile());
  struct Case {
    std::string name;
    std::function<void()> breakSettings;
  };
  for (const auto& c : std::vector<Case>{
           {"cut", [&] { std::ofstream(settingsFile(), std::ios::trunc) << intact.substr(0, intact.size() / 2); }},
           {"fifo",
            [&] {
              fs::remove(settingsFile());
              ASSERT_EQ(::mkfifo(settingsFile().c_str(), 0600), 0);
            }},
       }) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(c.breakSettings());
    application_.clear();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(waitForLaunch());
    ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
    EXPECT_TRUE(spinMainLoopUntil([&] { return readTree() && pageShowing("No Package Folders") >= 0; }, 20s))
        << "no folder listed:\n" << tree_.dump(pagePane());
    shoot(c.name);
    EXPECT_TRUE(spinMainLoopUntil([&] { return readFile(programOut_).find("update records at start:") != std::string::npos; }, 20s));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(keptFiles(), kept) << "the record is where it was, as it was";
    const std::string log = readFile(programOut_);
    EXPECT_NE(log.find("left 1 (the settings could not be read: 1)"), std::string::npos) << lastLines(log, 40);
    fs::remove(settingsFile());
    std::ofstream(settingsFile()) << intact;
  }

  application_.clear();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(waitForLaunch());
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  ASSERT_TRUE(rowSays("Tool", "The last update did not finish."));
  shoot("restored");
  ASSERT_TRUE(clickRowButton("Tool", "Undo"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return fileText(folder / "Package.resolved") == older; }, 30s)) << "Undo puts the file back";
  EXPECT_EQ(sha256(fileText(folder / "Package.resolved")), sha256(older));
  ASSERT_NO_FATAL_FAILURE(quit());
}

// With a caches folder that is a file, the run keeps its caches in a
// private folder that goes with it: checks go on there, but Update is
// refused, with its line in the row and in the log, and nothing is written
// in the package folder or kept in the private folder. Screenshot:
// build/tests/artifacts/e2e-private-caches-refused.png.
TEST_F(EndToEndUpdatesUiTest, UpdateIsOffWhileTheCachesFolderCannotBeUsed) {
  if (rerunInOwnNetwork()) return;
  filesName_ = "private-caches";
  putFakeSwiftOnPath();
  const std::string older = resolvedPins("2.40.0").dump(2);
  const fs::path folder = makePackage(testHome() / "dev" / "Tool", {{"resolved", resolvedPins("2.41.0")}}, older);
  writeTrackedFolders({folder});
  const fs::path cachesFile = testHome() / "caches-file";
  std::ofstream(cachesFile) << "not a folder";
  programEnvironment_["XDG_CACHE_HOME"] = cachesFile.string();
  programEnvironment_["LOGLEVEL"] = "warn";
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  ASSERT_TRUE(rowSays("Tool", "version 2.41.0 is now available (@2.40.0).")) << "checked in the private folder";
  const std::string refused = "Update is off: the caches folder cannot be used.";
  bool said = false;
  for (int click = 0; click < 2 && !said; ++click) {
    ASSERT_TRUE(clickRowButton("Tool", "Update"));
    said = rowSays("Tool", refused, 5s);
  }
  ASSERT_TRUE(said) << "the row says why";
  shoot("refused");
  EXPECT_EQ(fileText(folder / "Package.resolved"), older);
  // The private folder, as the start's line names it.
  const std::string log = readFile(programOut_);
  const std::string privateLine = "this run keeps its caches in a private folder: " + cachesFile.string() + " (Not a directory), ";
  const auto at = log.find(privateLine);
  ASSERT_NE(at, std::string::npos) << lastLines(log, 40);
  const fs::path privateCaches = log.substr(at + privateLine.size(), log.find('\n', at) - at - privateLine.size());
  EXPECT_TRUE(fs::is_directory(privateCaches)) << privateCaches;
  EXPECT_FALSE(fs::exists(privateCaches / "Wendaro" / "UpdateUndo")) << "nothing kept there";
  EXPECT_NE(log.find("not updating " + folder.string() + " - the caches folder cannot be used"), std::string::npos)
      << lastLines(log, 40);
  // The quit (the fixture's would look for the caches in the file).
  focusMainWindow();
  ASSERT_TRUE(input_->key("q", GDK_CONTROL_MASK));
  ASSERT_TRUE(program_->waitForExit(30s)) << "Ctrl+Q quits";
  EXPECT_EQ(program_->exitStatus(), 0) << lastLines(readFile(programErr_), 40);
  EXPECT_FALSE(fs::exists(privateCaches)) << "the private folder goes with the run";
  checkErrorOutput();
}

// An update cut short by a kill leaves its record; the row is then removed
// and, however much later, its folder tracked again, when it holds a file
// of its own. Whether the removal became final by the notice's end or by
// a quit while the notice showed, the next start offers no Undo of the
// old update, leaves the file as it is and keeps no record. Screenshots:
// build/tests/artifacts/e2e-removed-<step>.png.
TEST_F(EndToEndUpdatesUiTest, ARemovedRowsRecordDoesNotComeBackWithItsFolder) {
  if (rerunInOwnNetwork()) return;
  filesName_ = "removed";
  putFakeSwiftOnPath();
  const std::string older = resolvedPins("2.40.0").dump(2);
  const fs::path folder = makePackage(testHome() / "dev" / "Tool", {{"resolved", resolvedPins("2.41.0")}}, older);
  writeTrackedFolders({folder});
  const fs::path keeping = fs::path(std::getenv("XDG_CACHE_HOME")) / "Wendaro" / "UpdateUndo";
  auto records = [&] {
    std::error_code error;
    return fs::exists(keeping) ? std::distance(fs::directory_iterator(keeping, error), fs::directory_iterator()) : 0;
  };
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  ASSERT_TRUE(rowSays("Tool", "version 2.41.0 is now available (@2.40.0)."));

  ASSERT_NO_FATAL_FAILURE(killDuringUpdate(folder, older));
  ASSERT_EQ(records(), 1);
  // The disk as the kill left it, for the second way.
  const fs::path aside = testHome() / "aside";
  fs::create_directories(aside);
  fs::copy(keeping, aside / "UpdateUndo");
  fs::copy_file(settingsFile(), aside / "settings.plist");
  // What the folder holds when it is tracked again, and what its check finds.
  const std::string current = resolvedPins("9.9.9").dump(2);
  std::ofstream(folder / "fake-swift.json") << json{{"resolved", resolvedPins("9.9.9")}}.dump();

  auto restartShowingUpdates = [&] {
    application_.clear();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(waitForLaunch());
    ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  };
  // Removes the row that offers the old update's Undo: a click on its name
  // gives it the keyboard, Delete removes it.
  auto removeUnfinishedRow = [&] {
    ASSERT_TRUE(rowSays("Tool", "The last update did not finish."));
    ASSERT_TRUE(readTree());
    const int name = tree_.first(packageRow("Tool"), hasRoleAndName(ATSPI_ROLE_LABEL, "Tool"));
    auto place = name >= 0 ? extentsOf(name) : std::nullopt;
    ASSERT_TRUE(place) << tree_.dump(packageRow("Tool"));
    clickOnScreen(onScreen(*place));
    ASSERT_TRUE(rowFocused("Tool"));
    ASSERT_TRUE(input_->key("Delete"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && packageRow("Tool") < 0; }, 20s)) << "Delete removes the row";
  };
  // The next start with the folder tracked again: its row is checked, the
  // file stays as it is, and no record is left.
  auto expectNoOldUndo = [&](const std::string& step) {
    ASSERT_NO_FATAL_FAILURE(restartShowingUpdates());
    ASSERT_TRUE(rowSays("Tool", "The package is up to date!"));
    ASSERT_TRUE(readTree());
    EXPECT_LT(tree_.first(packageRow("Tool"), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Undo")), 0) << "no Undo offered";
    shoot(step);
    EXPECT_EQ(sha256(fileText(folder / "Package.resolved")), sha256(current))
        << "the folder's file is as it was";
    EXPECT_EQ(records(), 0) << "no record left";
    ASSERT_NO_FATAL_FAILURE(quit());
  };

  // The first way: the notice ends by itself; the folder is chosen again.
  ASSERT_NO_FATAL_FAILURE(restartShowingUpdates());
  ASSERT_NO_FATAL_FAILURE(removeUnfinishedRow());
  ASSERT_TRUE(spinMainLoopUntil([&] { return !settingsList(folder) && records() == 0; }, 60s))
      << "the notice's end stores the list and removes the record: " << records() << " left";
  std::ofstream(folder / "Package.resolved", std::ios::trunc) << current;
  ASSERT_NO_FATAL_FAILURE(chooseFolderByKeys(folder));
  ASSERT_TRUE(rowSays("Tool", "The package is up to date!"));
  ASSERT_NO_FATAL_FAILURE(quit());
  ASSERT_NO_FATAL_FAILURE(expectNoOldUndo("after-notice"));

  // The second way: the program quits while the notice shows; the folder
  // is listed again later.
  fs::remove_all(keeping);
  fs::copy(aside / "UpdateUndo", keeping);
  fs::permissions(keeping, fs::perms(0700), fs::perm_options::replace);
  fs::copy_file(aside / "settings.plist", settingsFile(), fs::copy_options::overwrite_existing);
  ASSERT_NO_FATAL_FAILURE(restartShowingUpdates());
  ASSERT_NO_FATAL_FAILURE(removeUnfinishedRow());
  ASSERT_TRUE(input_->key("q", GDK_CONTROL_MASK));
  ASSERT_TRUE(program_->waitForExit(30s)) << "Ctrl+Q quits";
  EXPECT_EQ(program_->exitStatus(), 0);
  EXPECT_FALSE(settingsList(folder)) << "the quit stores the removal";
  EXPECT_EQ(records(), 0) << "and removes the record";
  writeTrackedFolders({folder});
  ASSERT_NO_FATAL_FAILURE(expectNoOldUndo("after-quit"));
}

// Each failure says why, in the row and to a screen reader: no `swift`,
// an unreadable Package.resolved, a copy bound, the tool failing.
TEST_F(EndToEndUpdatesUiTest, FailureReasonsAsAScreenReaderHearsThem) {
  if (rerunInOwnNetwork({"--size", std::to_string(8 << 20), "--tmpfs", smallDisk.string()})) return;
  filesName_ = "reasons";
  putFakeSwiftOnPath();
  const std::string pins = resolvedPins("2.40.0").dump(2);
  const json fine = {{"resolved", resolvedPins("2.40.0")}};
  const fs::path unreadable = makePackage(testHome() / "dev" / "Unreadable", fine, "{ \"object\": ");
  const fs::path failing = makePackage(
      testHome() / "dev" / "Failing", {{"exit", 1}, {"stderr", "Fetching https://github.com/apple/swift-nio.git\n"
                                                               "error: the package graph could not be resolved\n\n"}},
      pins);
  // 5 MiB on a disk of 8: its copy would leave less than a tenth free.
  const fs::path bound = makePackage(smallDisk / "Bound", fine, pins);
  std::ofstream(bound / "data.bin", std::ios::binary) << std::string(5 << 20, 'x');
  writeTrackedFolders({unreadable, failing, bound});
  // Checked at start.
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  struct Case {
    std::string name, reason;
  };
  const std::vector<Case> withSwift{
      {"Unreadable", "Package.resolved could not be read."},
      {"Failing", "error: the package graph could not be resolved"},
      {"Bound", "The copy would leave too little free space on its disk."},
  };
  for (const auto& c : withSwift) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(rowSays(c.name, "Failed to fetch package dependencies. " + c.reason));
  }
  shoot("with-swift");
  ASSERT_NO_FATAL_FAILURE(quit());

  // Without `swift`: the tool's place is named.
  putFakeSwiftOnPath(false);
  application_.clear();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_NO_FATAL_FAILURE(waitForLaunch());
  ASSERT_NO_FATAL_FAILURE(visitSection(updatesSection()));
  EXPECT_TRUE(rowSays("Failing", "Failed to fetch package dependencies. Swift was not found at /usr/bin/swift."));
  shoot("without-swift");
  ASSERT_NO_FATAL_FAILURE(quit());
}

}  // namespace
}  // namespace wendaro::testing
