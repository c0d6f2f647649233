// The built program as a user starts it: its own process, a fresh home,
// a display and a session bus of the test's own (the accessibility bus runs
// inside that session), and no test code in the program. The test finds
// what to click through the accessibility tree, as a screen reader would,
// clicks and types with XTest and checks the screen's pixels where the tree
// says things are. Each case runs in a network namespace of its own, so
// nothing reaches a host but 127.0.0.1.
//
// Three runs: offline (no host answers), offline in the dark appearance,
// and with data (the settings file points the endpoints and the catalog's
// documents at the test's fixture server). Each chooses every sidebar
// section, searches, opens a package page and goes back, opens the main
// menu by click and by F10 with About and Licenses, and quits with Ctrl+Q
// while the menu is open. Each also clicks all over a See-all button, and
// closes About (its close control seen against its white) and Licenses
// with Ctrl+W; with data, the rows of snapshots over a search show its
// results.
// Screenshots: build/tests/artifacts/e2e-<run>-<step>.png.

#include <atspi/atspi.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AccessibilityBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XScreen.h"
#include "tests/support/XTestInput.h"

extern char** environ;

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

// Set inside the network namespace the case runs itself in.
constexpr const char* ownNetworkVariable = "WENDARO_END_TO_END_OWN_NETWORK";
constexpr const char* settingsDomain = "org.orvane.kit.tove1.apps.Wendaro";

enum class RunKind { offline, dark, withData };

const char* runName(RunKind run) {
  switch (run) {
    case RunKind::offline: return "offline";
    case RunKind::dark: return "dark";
    case RunKind::withData: return "data";
  }
  return "?";
}

// ---- The catalog the program ships, as the test reads it

struct Block {
  enum class Kind { text, urls, search, snapshots };
  Kind kind = Kind::text;
  std::string title;
  std::vector<std::string> urls;  // a list of repositories
  std::string needle;             // a search

  bool isList() const { return kind != Kind::text; }
  // A snapshot row shows no title; a list shows its title when it has one.
  bool showsTitle() const { return !title.empty() && kind != Kind::snapshots; }
};

struct Section {
  std::string title;
  bool updates = false;
  std::vector<Block> blocks;
};

// The sections in sidebar order (a section, then its subsections).
std::vector<Section> shippedSections() {
  json catalog = json::parse(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"));
  std::vector<Section> sections;
  std::function<void(const json&)> add = [&](const json& list) {
    for (const auto& node : list) {
      Section section;
      section.title = node.value("title", "");
      section.updates = node.value("type", "") == "update-overview";
      for (const auto& content : node.value("content", json::array())) {
        Block block;
        block.title = content.value("title", "");
        const std::string type = content.value("type", "");
        // A list over a search has a needle; a row of snapshots may.
        block.kind = type == "text"                ? Block::Kind::text
                     : type == "snapshot-list"     ? Block::Kind::snapshots
                     : content.contains("needle") ? Block::Kind::search
                                                  : Block::Kind::urls;
        block.needle = content.value("needle", "");
        for (const auto& url : content.value("repositories", json::array())) block.urls.push_back(url);
        section.blocks.push_back(std::move(block));
      }
      sections.push_back(std::move(section));
      add(node.value("subsections", json::array()));
    }
  };
  add(catalog.at("sidebar"));
  return sections;
}

// The last path component of a repository URL without its extension: the
// name the package index knows it by.
std::string repositoryName(const std::string& url) {
  std::string path = url;
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string last = path.substr(path.rfind('/') + 1);
  if (auto dot = last.rfind('.'); dot != std::string::npos && dot > 0) last.erase(dot);
  return last;
}

std::string repositoryOwner(const std::string& url) {
  std::string path = url.substr(0, url.rfind('/'));
  return path.substr(path.rfind('/') + 1);
}

// The text with its first letter capitalised when it is all lower case.
std::string capitalizedIfLowercase(std::string text) {
  bool allLower = std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); });
  if (allLower && !text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// A record known only by its URL is titled by its name, capitalised when it
// is all lower case.
std::string titleOfURLOnlyRecord(const std::string& url) { return capitalizedIfLowercase(repositoryName(url)); }

std::string slug(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(std::tolower(c));
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// ---- Processes of the test's own

// The environment of a program the test starts, changed as given.
std::vector<std::string> programEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
  return childEnvironment(changes, ownNetworkVariable);
}

// ---- Pictures the test compares with the screen

// A picture of one colour as PNG bytes.
std::string solidPNG(int width, int height, double red, double green, double blue) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// The program's "PackageIcon" drawn into a square of the given side,
// premultiplied ARGB.
std::vector<std::uint32_t> packageIcon(int side) {
  std::vector<std::uint32_t> pixels;
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(
      (fs::path(WENDARO_APP_RESOURCES_DIR) / "PackageIcon.svg").c_str(), side, side, &error);
  if (!icon) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return pixels;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(surface);
  gdk_cairo_set_source_pixbuf(cr, icon, (side - gdk_pixbuf_get_width(icon)) / 2.0,
                              (side - gdk_pixbuf_get_height(icon)) / 2.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < side; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    pixels.insert(pixels.end(), row, row + side);
  }
  cairo_surface_destroy(surface);
  g_object_unref(icon);
  return pixels;
}

// The fixture server's icon and snapshot picture: colours no page uses.
constexpr std::uint32_t fixtureIconColour = 0x3465a4;
constexpr std::uint32_t fixturePictureColour = 0x4e9a06;
constexpr int fixtureStars = 42;

std::string gitHubDescription(const std::string& url) { return "GitHub's words on " + repositoryName(url); }
std::string indexSummary(const std::string& name) { return "The index on " + name; }

// What the package index finds for a search: three packages of their own.
std::vector<std::string> searchResultNames(const std::string& needle) {
  std::string stem = slug(needle);
  return {stem + "-one", stem + "-two", stem + "-three"};
}
constexpr const char* searchResultOwner = "fixture-owner";

std::string md5(const std::string& text) {
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), -1);
  std::string copy = hex;
  g_free(hex);
  return copy;
}

// The repository key: the URL without its extension, lower-cased.
std::string repositoryKey(const std::string& url) {
  std::string key = url;
  auto slash = key.rfind('/');
  if (auto dot = key.rfind('.'); dot != std::string::npos && dot > slash + 1) key.erase(dot);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// The query of a package-index request, decoded.
std::string queryText(const RecordedRequest& request) {
  std::string query = request.query;
  auto at = query.find("query=");
  if (at == std::string::npos) return "";
  query = query.substr(at + 6);
  query = query.substr(0, query.find('&'));
  std::replace(query.begin(), query.end(), '+', ' ');
  gchar* decoded = g_uri_unescape_string(query.c_str(), nullptr);
  std::string text = decoded ? decoded : "";
  g_free(decoded);
  return text;
}

// ---- The test

// Where a list block of the page stands in the tree and on the screen.
struct ListBlockPlace {
  const Block* block = nullptr;
  int list = -1;       // the strip or row (role list)
  int viewport = -1;   // its scroll pane: what of it shows
  int title = -1;      // its title label, when it shows one
  std::vector<int> cells;
};

class EndToEndUiTest : public ::testing::Test {
 protected:
  // Starts the program for the run and waits for its main window.
  void launch(RunKind run);
  // The whole visit of one run.
  void visit(RunKind run);

  // Runs this case again in a network namespace of its own (and a process
  // namespace, so whatever it starts ends with it, and a /tmp); true when
  // this process is the outer one, which only reports the inner one's
  // result.
  static bool rerunInOwnNetwork() {
    // A /tmp of its own too: the X server's lock file holds a process id
    // of the namespace, which servers outside would take for a stale one.
    std::vector<std::string> sandbox{"--dev-bind", "/", "/"};
    for (auto& argument : privateTmpArguments()) sandbox.push_back(std::move(argument));
    sandbox.insert(sandbox.end(), {"--proc", "/proc", "--unshare-net", "--unshare-pid", "--die-with-parent"});
    return rerunCaseInSandbox(ownNetworkVariable, sandbox);
  }

  // --- Set-up

  fs::path settingsFile() const {
    return fs::path(std::getenv("XDG_CONFIG_HOME")) / settingsDomain / (std::string(settingsDomain) + ".plist");
  }
  void writeSettings(const std::map<std::string, std::string>& settings) {
    std::ostringstream plist;
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : settings) plist << "  <key>" << key << "</key>\n  <string>" << value << "</string>\n";
    plist << "</dict>\n</plist>\n";
    fs::create_directories(settingsFile().parent_path());
    std::ofstream(settingsFile()) << plist.str();
  }

  // The fixture server of the run with data, and the settings that send
  // the program there.
  void serveData();

  void startSessionBus() {
    const fs::path socket = testHome() / "session-bus";
    busAddress_ = "unix:path=" + socket.string();
    // Services it starts (the accessibility bus) talk to it as their session bus.
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress_},
        programEnvironment({{"DBUS_SESSION_BUS_ADDRESS", busAddress_}}), testHome() / "bus.out", testHome() / "bus.err");
    ASSERT_TRUE(bus_->started()) << bus_->error();
    ASSERT_TRUE(spinMainLoopUntil([&] { return fs::exists(socket) || bus_->exited(); }, 10s) && !bus_->exited())
        << readFile(testHome() / "bus.err");
  }

  void startProgram() {
    const fs::path program = WENDARO_PROGRAM;
    programOut_ = testHome() / "wendaro.out";
    programErr_ = testHome() / "wendaro.err";
    program_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{program.string()},
        programEnvironment({{"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                          {"GDK_BACKEND", "x11"},
                          // As a user's session has it: no in-memory settings.
                          {"GSETTINGS_BACKEND", std::nullopt},
                          // Loose layout is reported.
                          {"LOGLEVEL_LAYOUT", "warn"}}),
        programOut_, programErr_);
    ASSERT_TRUE(program_->started()) << program_->error();
  }

  // --- The tree

  // Reads the tree again; false when the program has gone.
  bool readTree() {
    tree_ = accessibility_->tree(application_);
    return !tree_.empty();
  }
  int mainFrame() const { return tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, "Wendaro")); }
  // The sidebar and the pane of pages: the search field's and the back
  // button's containers.
  int sidebar() const {
    int field = tree_.first(mainFrame(), hasRole(ATSPI_ROLE_ENTRY));
    return field < 0 ? -1 : tree_.nodes[field].parent;
  }
  int backButton() const { return tree_.first(mainFrame(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Go Back")); }
  int pagePane() const {
    if (int back = backButton(); back >= 0) return tree_.nodes[back].parent;
    // The back button is out of the tree while hidden (on the first page):
    // the pane is then the parent of the outermost scrolled pane beside
    // the sidebar, the page.
    int side = sidebar();
    for (int pane : tree_.find(mainFrame(), hasRole(ATSPI_ROLE_SCROLL_PANE))) {
      if (side < 0 || !tree_.isInside(pane, side)) return tree_.nodes[pane].parent;
    }
    return -1;
  }
  // The page of the pane that holds the node: the pane's child.
  int pageHolding(int node) const {
    int pane = pagePane();
    if (node < 0 || pane < 0) return -1;
    for (int child : tree_.nodes[pane].children) {
      if (tree_.isInside(node, child)) return child;
    }
    return -1;
  }
  // The page that shows a label of this text.
  int pageShowing(const std::string& text) const {
    for (int label : tree_.find(pagePane(), hasRoleAndName(ATSPI_ROLE_LABEL, text))) {
      if (int page = pageHolding(label); page >= 0) return page;
    }
    return -1;
  }
  // A cell's title: its first label (the cell's own name may be the one it
  // was made with).
  std::string cellTitle(int cell) const {
    int label = tree_.first(cell, hasRole(ATSPI_ROLE_LABEL));
    return label < 0 ? std::string() : tree_.nodes[label].name;
  }
  // A package page's title: a label of the name outside every cell.
  int bannerTitle(const std::string& name) const {
    for (int label : tree_.find(pagePane(), hasRoleAndName(ATSPI_ROLE_LABEL, name))) {
      if (tree_.ancestor(label, hasRole(ATSPI_ROLE_LIST_ITEM)) < 0) return label;
    }
    return -1;
  }
  std::vector<std::optional<PixelRect>> extentsOf(const std::vector<int>& nodes) {
    std::vector<std::string> paths;
    for (int node : nodes) {
      paths.push_back(node >= 0 && node < static_cast<int>(tree_.nodes.size()) ? tree_.nodes[node].path : "");
    }
    return accessibility_->extents(application_, paths);
  }
  std::optional<PixelRect> extentsOf(int node) { return extentsOf(std::vector<int>{node}).front(); }

  // The object of the main window that has the keyboard, its state asked
  // afresh of every object that can take it; -1 when none has.
  int focusedNode() {
    if (!readTree() || mainFrame() < 0) return -1;
    auto candidates = tree_.find(mainFrame(), [](const Accessible& node) { return node.has(ATSPI_STATE_FOCUSABLE); });
    std::vector<std::string> paths;
    for (int node : candidates) paths.push_back(tree_.nodes[node].path);
    auto states = accessibility_->states(application_, paths);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (states[i] && ((*states[i] >> ATSPI_STATE_FOCUSED) & 1)) return candidates[i];
    }
    return -1;
  }
  // Presses the key (each press once the focus has moved on) until an
  // object that matches has the keyboard, at most `presses` times; that
  // object, or -1. Where the focus went is added to `stops`.
  int pressUntilFocused(const std::string& key, GdkModifierType modifiers, const AccessibleTree::Predicate& matches,
                        int presses, std::vector<std::string>& stops) {
    int focused = focusedNode();
    for (int i = 0; i <= presses; ++i) {
      if (focused >= 0 && matches(tree_.nodes[focused])) return focused;
      if (i == presses) break;
      const std::string before = focused >= 0 ? tree_.nodes[focused].path : "";
      if (!input_->key(key, modifiers)) return -1;
      spinMainLoopUntil([&] {
        focused = focusedNode();
        return focused >= 0 && tree_.nodes[focused].path != before;
      }, 3s);
      stops.push_back(focused >= 0 ? tree_.describe(focused) : "(nothing)");
    }
    return -1;
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += "  " + line + "\n";
    return all;
  }

  // --- The screen

  // Where a window's coordinates start on the screen: the X window of the
  // frame's title, less the border it draws around its content (the same
  // all round: no compositor, no shadow).
  std::optional<std::pair<int, int>> windowOrigin(int frame) {
    auto window = screen_->windowTitled(tree_.nodes[frame].name);
    auto extents = extentsOf(frame);
    if (!window || !extents) return std::nullopt;
    return std::make_pair(window->frame.x + (window->frame.width - extents->width) / 2,
                          window->frame.y + (window->frame.height - extents->height) / 2);
  }
  PixelRect onScreen(const PixelRect& inWindow) const {
    return inWindow.offsetBy(mainOrigin_.first, mainOrigin_.second);
  }
  void clickAt(int x, int y) {
    input_->moveToScreenPoint(x, y);
    input_->click();
  }
  void clickOnScreen(const PixelRect& rect) { clickAt(rect.centreX(), rect.centreY()); }
  void focusMainWindow() {
    if (auto window = screen_->windowTitled("Wendaro")) input_->focusWindow(window->id);
  }
  // The main window is the active one, as the program sees it.
  bool mainWindowActive() {
    return spinMainLoopUntil([&] {
      if (!readTree() || mainFrame() < 0) return false;
      auto states = accessibility_->states(application_, {tree_.nodes[mainFrame()].path});
      return states[0] && ((*states[0] >> ATSPI_STATE_ACTIVE) & 1);
    }, 10s);
  }
  // Saves the screen as the step's screenshot and keeps it for checks.
  ScreenImage& shoot(const std::string& step) {
    shot_ = screen_->capture();
    const fs::path file = fs::path(WENDARO_ARTIFACTS_DIR) / ("e2e-" + std::string(runName(run_)) + "-" + step + ".png");
    EXPECT_TRUE(shot_.savePNG(file)) << file;
    return shot_;
  }
  // Drawn: the place holds more than one flat colour.
  bool drawn(const PixelRect& onScreenRect) const { return shot_.pixelsUnlike(onScreenRect) > 0; }

  // --- Steps

  void waitForLaunch();
  // What a screen reader finds in the main window now: every visible
  // control, text and item named as a person would name it, and nothing
  // reported visible that is not on the screen.
  // The controls a person uses on a page, by role and name.
  struct Control {
    AtspiRole role;
    std::string name;
  };
  void checkReadable(const std::string& step, const std::vector<Control>& controls = {}) {
    ASSERT_TRUE(readTree());
    checkReadable(step, mainFrame(), controls);
  }
  void checkReadable(const std::string& step, int frame, const std::vector<Control>& controls);
  void visitSection(const Section& section);
  std::vector<ListBlockPlace> listBlocks(const Section& section, int page);
  ListBlockPlace placeOfList(const Block& block, int list) const {
    ListBlockPlace place;
    place.block = &block;
    place.list = list;
    place.viewport = tree_.ancestor(list, hasRole(ATSPI_ROLE_SCROLL_PANE));
    for (int cell : tree_.nodes[list].children) {
      if (tree_.nodes[cell].role == ATSPI_ROLE_LIST_ITEM) place.cells.push_back(cell);
    }
    return place;
  }
  bool pageReady(const Section& section, int page);
  // What the blocks' check looks at: every block, with or without the
  // screenshot rows' pictures, or those rows and their pictures alone.
  enum class Blocks { noPictures, withPictures, picturesAlone };
  void checkBlocks(const Section& section, const std::string& step, Blocks which);
  // With data, snapshot cells show the catalog's pictures: not on the page
  // made at launch, whose cells asked for theirs before the catalog came.
  void checkBlock(const ListBlockPlace& place, const PixelRect& pageView, bool picturesExpected = false);
  void scrollPageBy(const PixelRect& pageView, int notches);
  void search(const std::string& text);
  void openPackageAndGoBack();
  void useMainMenu();
  struct MenuItem {
    int node = -1;
    std::string name;
    bool focused = false;
    bool sensitive = false;
  };
  std::vector<MenuItem> menuItems();
  bool popUpShown();
  // Chooses an item of the open menu's submenu with the keyboard.
  void chooseMenuItem(const std::string& submenu, const std::string& item);
  // Opens a window by its item of the main menu's submenu, then closes it.
  void openAndCloseWindow(const std::string& item, const std::string& title, const std::string& step);
  // Clicks near each corner of the first See-all button and on its
  // centre: each shows the block's whole list (and Alt+Left goes back).
  void clickAllOverSeeAll();
  // About and Licenses opened from the main menu and closed with Ctrl+W;
  // About's close control stands out from the window's white.
  void closeWindowsWithCtrlW();
  // With data: each row of snapshots over a search shows its results.
  void checkSearchSnapshotRows();
  // Ctrl+Q from the main window, or with the main menu open (F10).
  void quit(bool withMenuOpen = false);
  void checkErrorOutput();

  std::vector<std::string> expectedCellNames(const Block& block) const;
  // Whether a cell at this place of the block's list may show the title:
  // the expected name, or with data the URL's title in a cell made from a
  // record the index had not named yet (a list keeps the records it was
  // made with; its cells follow changes from then on).
  bool titleFits(const Block& block, std::size_t index, const std::string& title) const {
    auto expected = expectedCellNames(block);
    if (index >= expected.size()) return false;
    return title == expected[index] ||
           (run_ == RunKind::withData && index < block.urls.size() && title == titleOfURLOnlyRecord(block.urls[index]));
  }
  bool titleFitsAnywhere(const Block& block, const std::string& title) const {
    for (std::size_t i = 0; i < expectedCellNames(block).size(); ++i) {
      if (titleFits(block, i, title)) return true;
    }
    return false;
  }

  // The program's output beside the screenshots, for a look after a run.
  void TearDown() override {
    if (!program_) return;
    for (const auto& [stream, suffix] : {std::pair{programOut_, ".out"}, std::pair{programErr_, ".err"}}) {
      std::error_code ignored;
      fs::copy_file(stream, fs::path(WENDARO_ARTIFACTS_DIR) / ("e2e-" + std::string(runName(run_)) + "-wendaro" + suffix),
                    fs::copy_options::overwrite_existing, ignored);
    }
  }

  RunKind run_ = RunKind::offline;
  std::vector<Section> sections_ = shippedSections();
  std::optional<HttpFixtureServer> server_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> program_;
  std::string busAddress_;
  fs::path programOut_, programErr_;
  std::unique_ptr<AccessibilityBus> accessibility_;
  std::string application_;
  std::optional<XScreen> screen_;
  std::optional<XTestInput> input_;
  AccessibleTree tree_;
  std::pair<int, int> mainOrigin_{0, 0};
  ScreenImage shot_;
};

std::vector<std::string> EndToEndUiTest::expectedCellNames(const Block& block) const {
  std::vector<std::string> names;
  if (block.urls.empty()) {
    // Offline a search finds nothing; with data the index's three packages.
    if (run_ == RunKind::withData) names = searchResultNames(block.needle);
    return names;
  }
  for (const auto& url : block.urls) {
    // Offline a record has only its URL; with data the package index names it.
    names.push_back(run_ == RunKind::withData ? repositoryName(url) : titleOfURLOnlyRecord(url));
  }
  return names;
}

void EndToEndUiTest::serveData() {
  server_.emplace();
  HttpFixtureServer& server = *server_;
  std::set<std::string> catalogURLs;
  for (const auto& section : sections_) {
    for (const auto& block : section.blocks) catalogURLs.insert(block.urls.begin(), block.urls.end());
  }
  // The catalog document: the shipped sections, with a picture for every
  // snapshot row's repositories.
  json catalog = json::parse(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"));
  json pictures = json::object();
  json icons = json::object();
  for (const auto& section : sections_) {
    for (const auto& block : section.blocks) {
      for (const auto& url : block.urls) {
        if (block.kind == Block::Kind::snapshots) pictures[url] = server.url("/pictures/snapshot.png");
      }
      for (const auto& name : searchResultNames(block.needle)) {
        if (!block.needle.empty()) {
          icons[std::string("https://github.com/") + searchResultOwner + "/" + name] = server.url("/icons/icon.png");
        }
      }
    }
  }
  catalog["snapshot-images"] = pictures;
  server.route("/catalog.json", FixtureReply::json(catalog.dump()));
  for (const auto& url : catalogURLs) icons[url] = server.url("/icons/icon.png");
  server.route("/fallback-images.json", FixtureReply::json(icons.dump()));
  server.route("/icons/icon.png", FixtureReply::text(solidPNG(64, 64, 0x34 / 255.0, 0x65 / 255.0, 0xa4 / 255.0), 200,
                                                      "image/png"));
  server.route("/pictures/snapshot.png",
               FixtureReply::text(solidPNG(400, 240, 0x4e / 255.0, 0x9a / 255.0, 0x06 / 255.0), 200, "image/png"));

  // The package index: a catalog repository by its name, a search by its
  // three packages (and each of those by its name).
  std::map<std::string, std::string> owners;
  for (const auto& url : catalogURLs) owners[repositoryName(url)] = repositoryOwner(url);
  server.route("/api/search", [owners](const RecordedRequest& request) {
    const std::string query = queryText(request);
    json results = json::array();
    auto add = [&](const std::string& name, const std::string& owner) {
      results.push_back({{"packageId", owner + "/" + name},
                         {"packageName", name},
                         {"repositoryOwner", owner},
                         {"summary", indexSummary(name)}});
    };
    if (auto known = owners.find(query); known != owners.end()) {
      add(known->first, known->second);
    } else if (query.find('-') != std::string::npos && query.rfind("-one") + 4 != query.size() &&
               query.rfind("-two") + 4 != query.size() && query.rfind("-three") + 6 != query.size()) {
      // A needle with a dash of its own: searched like any other.
      for (const auto& name : searchResultNames(query)) add(name, searchResultOwner);
    } else if (query.size() > 4 && (query.ends_with("-one") || query.ends_with("-two") || query.ends_with("-three"))) {
      add(query, searchResultOwner);
    } else {
      for (const auto& name : searchResultNames(query)) add(name, searchResultOwner);
    }
    return FixtureReply::json(json{{"results", results}}.dump());
  });

  // GitHub and the catalog's per-repository documents: each catalog
  // repository depends on the two that follow it in the list.
  std::vector<std::string> all(catalogURLs.begin(), catalogURLs.end());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& url = all[i];
    const auto reply = FixtureReply::json(json{{"id", i + 1},
                                               {"name", repositoryName(url)},
                                               {"owner", {{"login", repositoryOwner(url)}}},
                                               {"stargazers_count", fixtureStars},
                                               {"description", gitHubDescription(url)}}
                                              .dump());
    // GitHub takes owner and name in any case; the program asks with them
    // capitalised as it shows them.
    for (const auto& path : {"/repos/" + repositoryOwner(url) + "/" + repositoryName(url),
                             "/repos/" + capitalizedIfLowercase(repositoryOwner(url)) + "/" +
                                 capitalizedIfLowercase(repositoryName(url))}) {
      server.route(path, reply);
    }
    json document = {{"url", url},
                     {"org", repositoryOwner(url)},
                     {"name", repositoryName(url)},
                     {"default-branch", "main"},
                     {"branches", {"main"}},
                     {"tags", {"1.0.0", "1.1.0"}},
                     {"direct-deps", {all[(i + 1) % all.size()], all[(i + 2) % all.size()]}},
                     {"indirect-deps", json::array()},
                     {"consumers", json::array()},
                     {"same-vendor", json::array()}};
    server.route("/repo-info/" + md5(repositoryKey(url)) + ".json", FixtureReply::json(document.dump()));
  }

  writeSettings({{"GitHubEndpointURL", server.url("/")},
                 {"BrixAndMottEndpointURL", server.url("/api/search")},
                 {"CatalogInfoURL", server.url("/catalog.json")},
                 {"ImageFallbackURL", server.url("/fallback-images.json")},
                 {"RepoInfoURL", server.url("/repo-info/")}});
}

void EndToEndUiTest::launch(RunKind run) {
  run_ = run;
  ASSERT_TRUE(usePrivateDisplay()) << "no Xvfb display";
  screen_.emplace();
  input_.emplace();
  ASSERT_TRUE(screen_->isOpen() && input_->isOpen()) << "no X display with XTEST";
  if (run == RunKind::dark) writeSettings({{"CatalogAppearance", "darkAqua"}});
  if (run == RunKind::withData) serveData();
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  ASSERT_NO_FATAL_FAILURE(startProgram());
  accessibility_ = std::make_unique<AccessibilityBus>(busAddress_);
  ASSERT_TRUE(accessibility_->connected()) << accessibility_->error();

  ASSERT_NO_FATAL_FAILURE(waitForLaunch());
}

void EndToEndUiTest::visit(RunKind run) {
  ASSERT_NO_FATAL_FAILURE(launch(run));
  // A step that fails ends itself; the next one still runs while the
  // program does.
  auto running = [&] { return !program_->exited(); };
  for (const auto& section : sections_) {
    visitSection(section);
    ASSERT_TRUE(running()) << readFile(programErr_);
  }
  search("async");
  ASSERT_TRUE(running()) << readFile(programErr_);
  openPackageAndGoBack();
  ASSERT_TRUE(running()) << readFile(programErr_);
  useMainMenu();
  ASSERT_TRUE(running()) << readFile(programErr_);
  clickAllOverSeeAll();
  ASSERT_TRUE(running()) << readFile(programErr_);
  closeWindowsWithCtrlW();
  ASSERT_TRUE(running()) << readFile(programErr_);
  if (run == RunKind::withData) {
    checkSearchSnapshotRows();
    ASSERT_TRUE(running()) << readFile(programErr_);
  }
  quit(true);
}

void EndToEndUiTest::waitForLaunch() {
  // The program registers with the accessibility bus once its window is up.
  ASSERT_TRUE(spinMainLoopUntil(
      [&] {
        if (program_->exited()) return true;
        if (application_.empty()) application_ = accessibility_->applicationOf(program_->pid()).value_or("");
        if (application_.empty() || !readTree() || mainFrame() < 0 || sidebar() < 0) return false;
        // Every section in the sidebar.
        for (const auto& section : sections_) {
          if (tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_LABEL, section.title)) < 0) return false;
        }
        return screen_->windowTitled("Wendaro").has_value();
      },
      60s))
      << "the main window with the catalog's sections:\n" << tree_.dump() << readFile(programErr_);
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  auto origin = windowOrigin(mainFrame());
  ASSERT_TRUE(origin);
  mainOrigin_ = *origin;
  focusMainWindow();
  shoot("launch");
  checkReadable("launch", {{ATSPI_ROLE_ENTRY, "Search"},
                           {ATSPI_ROLE_PUSH_BUTTON, "Main Menu"},
                           {ATSPI_ROLE_TREE_ITEM, sections_.front().title},
                           {ATSPI_ROLE_TREE_ITEM, sections_.back().title}});
}

void EndToEndUiTest::checkReadable(const std::string& step, int frame, const std::vector<Control>& controls) {
  SCOPED_TRACE("readable: " + step);
  ASSERT_GE(frame, 0);
  for (const Control& control : controls) {
    const int found = tree_.first(frame, hasRoleAndName(control.role, control.name));
    gchar* role = atspi_role_get_name(control.role);
    EXPECT_GE(found, 0) << "a " << role << " named \"" << control.name << "\"";
    g_free(role);
    if (found >= 0) {
      EXPECT_TRUE(tree_.nodes[found].has(ATSPI_STATE_VISIBLE)) << tree_.describe(found) << " is visible";
    }
  }
  std::string faults;
  std::map<std::string, int> counts;
  for (int node : tree_.unnamed(frame)) {
    ++counts[tree_.describe(node)];
    faults += "  " + tree_.describe(node) + " in " + tree_.describe(tree_.nodes[node].parent) + "\n";
  }
  std::string summary;
  for (const auto& [what, count] : counts) summary += "  " + std::to_string(count) + " x " + what + "\n";
  EXPECT_TRUE(faults.empty()) << "visible objects without a name a person understands:\n" << summary << faults;
  // Whatever is reported visible shows on the screen: it has a size, lies
  // in the window (or in a scrolled pane), no scrolled pane it is in is
  // squeezed to nothing, and a row or item lies in the pane that scrolls
  // its list. A page's pane may hold more than it shows: a reader scrolls
  // it, as a person does.
  std::vector<int> shown = tree_.find(frame, [](const Accessible& node) {
    return node.has(ATSPI_STATE_VISIBLE) && needsName(node.role);
  });
  std::vector<int> asked = shown;
  std::map<int, std::size_t> at;
  auto ask = [&](int node) {
    if (at.emplace(node, asked.size()).second) asked.push_back(node);
  };
  ask(frame);
  auto isItem = [&](int node) {
    AtspiRole role = tree_.nodes[node].role;
    return role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TREE_ITEM || role == ATSPI_ROLE_TABLE_ROW;
  };
  // The node's item (itself or its nearest item ancestor) and the pane
  // that scrolls it; -1 when none.
  auto itemPane = [&](int node) -> std::pair<int, int> {
    int item = isItem(node) ? node : tree_.ancestor(node, [&](const Accessible& n) {
      return n.role == ATSPI_ROLE_LIST_ITEM || n.role == ATSPI_ROLE_TREE_ITEM || n.role == ATSPI_ROLE_TABLE_ROW;
    });
    if (item < 0) return {-1, -1};
    return {item, tree_.ancestor(item, hasRole(ATSPI_ROLE_SCROLL_PANE))};
  };
  for (int node : shown) {
    for (int up = tree_.nodes[node].parent; up >= 0 && up != frame; up = tree_.nodes[up].parent) {
      if (tree_.nodes[up].role == ATSPI_ROLE_SCROLL_PANE) ask(up);
    }
    auto [item, pane] = itemPane(node);
    if (item >= 0 && pane >= 0) ask(item);
  }
  auto rects = extentsOf(asked);
  const auto window = rects[at[frame]];
  ASSERT_TRUE(window);
  std::string offScreen;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int node = shown[i];
    if (!rects[i]) continue;  // gone since the read
    // Outside a scrolled pane, in the window.
    PixelRect visible = tree_.ancestor(node, hasRole(ATSPI_ROLE_SCROLL_PANE)) >= 0
                            ? *rects[i]
                            : rects[i]->intersected(PixelRect{0, 0, window->width, window->height});
    for (int up = tree_.nodes[node].parent; up >= 0 && up != frame; up = tree_.nodes[up].parent) {
      if (tree_.nodes[up].role == ATSPI_ROLE_SCROLL_PANE && rects[at[up]] &&
          (rects[at[up]]->width <= 0 || rects[at[up]]->height <= 0)) {
        visible = PixelRect{};
      }
    }
    if (auto [item, pane] = itemPane(node); item >= 0 && pane >= 0 && rects[at[item]] && rects[at[pane]] &&
                                             rects[at[item]]->intersected(*rects[at[pane]]).width <= 0) {
      visible = PixelRect{};
    }
    if (visible.width <= 0 || visible.height <= 0) {
      offScreen += "  " + tree_.describe(node) + " at " + rects[i]->description() + " in " +
                   tree_.describe(tree_.nodes[node].parent) + "\n";
    }
  }
  EXPECT_TRUE(offScreen.empty()) << "reported visible but not on the screen:\n" << offScreen;
}

std::vector<ListBlockPlace> EndToEndUiTest::listBlocks(const Section& section, int page) {
  std::vector<ListBlockPlace> places;
  // The page's strips and rows, in the order of its blocks.
  std::vector<int> lists = tree_.find(page, hasRole(ATSPI_ROLE_LIST));
  std::size_t next = 0;
  for (const auto& block : section.blocks) {
    if (!block.isList()) continue;
    ListBlockPlace place;
    place.block = &block;
    if (next < lists.size()) {
      place = placeOfList(block, lists[next++]);
      if (block.showsTitle()) {
        // The nearest label of the title above the strip.
        for (int above = tree_.nodes[place.list].parent; above >= 0 && above != page && place.title < 0;
             above = tree_.nodes[above].parent) {
          place.title = tree_.first(above, hasRoleAndName(ATSPI_ROLE_LABEL, block.title));
        }
      }
    }
    places.push_back(place);
  }
  return places;
}

bool EndToEndUiTest::pageReady(const Section& section, int page) {
  if (page < 0) return false;
  for (const auto& block : section.blocks) {
    if (block.kind == Block::Kind::text && !block.title.empty() &&
        tree_.first(page, hasRoleAndName(ATSPI_ROLE_LABEL, block.title)) < 0) {
      return false;
    }
  }
  bool named = false;  // a cell shows a name the package index gave
  bool urlLists = false;
  for (const auto& place : listBlocks(section, page)) {
    if (place.list < 0 || place.viewport < 0 || (place.block->showsTitle() && place.title < 0)) return false;
    // Every cell titled as the run expects.
    auto expected = expectedCellNames(*place.block);
    if (!expected.empty() && place.cells.empty()) return false;
    for (int cell : place.cells) {
      const std::string title = cellTitle(cell);
      if (!titleFitsAnywhere(*place.block, title)) return false;
      named |= tree_.first(cell, hasRoleAndName(ATSPI_ROLE_LABEL, indexSummary(title))) >= 0;
    }
    urlLists |= !place.block->urls.empty();
  }
  // With data the index names the repositories as they come in.
  return run_ != RunKind::withData || !urlLists || named;
}

void EndToEndUiTest::visitSection(const Section& section) {
  SCOPED_TRACE(section.title);
  ASSERT_TRUE(readTree());
  int row = tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_LABEL, section.title));
  ASSERT_GE(row, 0) << tree_.dump(sidebar());
  auto rowRect = extentsOf(row);
  ASSERT_TRUE(rowRect);
  clickOnScreen(onScreen(*rowRect));

  if (section.updates) {
    // The updates page: the table of tracked folders under its title row.
    int title = -1;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      int row = tree_.first(pagePane(), hasRole(ATSPI_ROLE_TABLE_ROW));
      title = row < 0 ? -1 : tree_.first(row, hasRole(ATSPI_ROLE_LABEL));
      return title >= 0;
    }, 20s)) << tree_.dump(pagePane());
    auto titleRect = extentsOf(title);
    ASSERT_TRUE(titleRect);
    EXPECT_TRUE(spinMainLoopUntil([&] {
      shoot("section-" + slug(section.title));
      return drawn(onScreen(*titleRect));
    })) << "the updates page's title row \"" << tree_.nodes[title].name << "\" is drawn at "
        << titleRect->description();
    checkReadable("section-" + slug(section.title));
    return;
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageReady(section, pageShowing(section.title)); }, 20s))
      << "the page with every block and cell the catalog gives it:\n"
      << tree_.dump(pagePane());
  checkReadable("section-" + slug(section.title), {{ATSPI_ROLE_LABEL, section.title}});
  // The first section's page shows before the catalog document has come,
  // with the pictures of the shipped catalog (none).
  checkBlocks(section, "section-" + slug(section.title),
              &section != &sections_.front() ? Blocks::withPictures : Blocks::noPictures);
}

// Scrolls the page down block by block: each list block wholly in view,
// its title drawn and its cells drawn where their titles are.
void EndToEndUiTest::checkBlocks(const Section& section, const std::string& step, Blocks which) {
  int page = pageShowing(section.title);
  auto pageView = extentsOf(page);
  ASSERT_TRUE(pageView);
  auto places = listBlocks(section, page);
  if (which == Blocks::picturesAlone) {
    std::erase_if(places, [](const ListBlockPlace& place) { return place.block->kind != Block::Kind::snapshots; });
  }
  int shots = 0;
  bool moved = true;  // since the last screenshot
  for (const auto& place : places) {
    SCOPED_TRACE(place.block->title.empty() ? std::string("untitled block") : place.block->title);
    // The block: its title and its strip.
    auto blockRect = [&]() -> std::optional<PixelRect> {
      auto rects = extentsOf({place.viewport, place.title < 0 ? place.viewport : place.title});
      if (!rects[0] || !rects[1]) return std::nullopt;
      int top = std::min(rects[0]->y, rects[1]->y);
      return PixelRect{rects[0]->x, top, rects[0]->width, rects[0]->bottom() - top};
    };
    auto rect = blockRect();
    ASSERT_TRUE(rect);
    // A notch scrolls a distance of the toolkit's choosing: the first one
    // measures it.
    double perNotch = 0;
    for (int round = 0; round < 12 && !pageView->contains(*rect); ++round) {
      // Down to bring its bottom in, or up for its top; a block taller than
      // the page shows its top.
      int distance = rect->height <= pageView->height && rect->bottom() > pageView->bottom()
                         ? rect->bottom() - pageView->bottom()
                         : rect->y - pageView->y;
      if (distance == 0) break;
      int notches = perNotch > 0 ? std::max(1, static_cast<int>(std::abs(distance) / perNotch)) : 1;
      scrollPageBy(*pageView, distance > 0 ? notches : -notches);
      const PixelRect before = *rect;
      // Settled: moved, and the same on two reads in a row.
      std::optional<PixelRect> last;
      spinMainLoopUntil([&] {
        rect = blockRect();
        bool settled = rect && last && *rect == *last && !(*rect == before);
        last = rect;
        return !rect || settled;
      }, 3s);
      ASSERT_TRUE(rect);
      if (*rect == before) break;  // the page's end
      moved = true;
      perNotch = std::abs(rect->y - before.y) / static_cast<double>(notches);
    }
    EXPECT_TRUE(pageView->contains(*rect) || (rect->height > pageView->height && rect->y == pageView->y))
        << "the block " << rect->description() << " scrolls into the page " << pageView->description();
    if (moved) shoot(step + (shots++ ? "-" + std::to_string(shots) : ""));
    moved = false;
    checkBlock(place, *pageView, which != Blocks::noPictures);
  }
  if (places.empty()) shoot(step);
}

void EndToEndUiTest::scrollPageBy(const PixelRect& pageView, int notches) {
  // Over the page's leading margin, where no strip is.
  input_->moveToScreenPoint(onScreen(pageView).x + 16, onScreen(pageView).centreY());
  for (int i = 0; i < std::abs(notches); ++i) input_->wheel(notches > 0 ? 5 : 4);
}

void EndToEndUiTest::checkBlock(const ListBlockPlace& place, const PixelRect& pageView, bool picturesExpected) {
  const Block& block = *place.block;
  std::vector<int> nodes{place.viewport};
  if (place.title >= 0) nodes.push_back(place.title);
  // Each cell: its title label, and the square of its icon.
  std::vector<int> cellTitles, cellIcons, cellSummaries;
  for (int cell : place.cells) {
    cellTitles.push_back(tree_.first(cell, hasRole(ATSPI_ROLE_LABEL)));
    cellSummaries.push_back(run_ == RunKind::withData
                                ? tree_.first(cell, hasRoleAndName(ATSPI_ROLE_LABEL, indexSummary(cellTitle(cell))))
                                : -1);
  }
  std::vector<int> asked = nodes;
  for (std::size_t i = 0; i < place.cells.size(); ++i) {
    asked.push_back(place.cells[i]);
    asked.push_back(cellTitles[i] >= 0 ? cellTitles[i] : place.cells[i]);
    asked.push_back(cellSummaries[i] >= 0 ? cellSummaries[i] : place.cells[i]);
  }
  // Every unnamed part of the cells, for the icon.
  std::vector<std::vector<int>> parts;
  for (int cell : place.cells) {
    parts.push_back(tree_.find(cell, [](const Accessible& node) { return node.name.empty(); }));
    asked.insert(asked.end(), parts.back().begin(), parts.back().end());
  }
  auto rects = extentsOf(asked);
  for (const auto& r : rects) ASSERT_TRUE(r) << "a part of the block went away";
  const PixelRect strip = rects[0]->intersected(pageView);
  const auto expected = expectedCellNames(block);
  std::vector<std::string> urlTitles;
  for (const auto& url : block.urls) urlTitles.push_back(titleOfURLOnlyRecord(url));
  if (place.title >= 0) {
    EXPECT_TRUE(drawn(onScreen(*rects[1]))) << "the block's title \"" << block.title << "\" is drawn at "
                                            << rects[1]->description();
  }
  std::size_t at = nodes.size();
  int shown = 0;  // cells whose titles are in view
  const auto reference = run_ == RunKind::withData ? std::vector<std::uint32_t>() : packageIcon(64);
  for (std::size_t i = 0; i < place.cells.size(); ++i, at += 3) {
    const PixelRect cell = *rects[at], title = *rects[at + 1], summary = *rects[at + 2];
    const std::string name = cellTitle(place.cells[i]);
    if (!strip.contains(title)) continue;  // scrolled out of the strip
    ++shown;
    EXPECT_GE(cellTitles[i], 0) << "the cell " << name << " has its title as a label";
    EXPECT_TRUE(drawn(onScreen(title))) << "the cell " << name << " is drawn where its title is, "
                                        << title.description() << " in the strip " << strip.description();
    // Named by the index for sure: a name the URL's title would spell
    // otherwise. Such a cell shows the index's summary too.
    const bool namedByIndex = std::find(expected.begin(), expected.end(), name) != expected.end() &&
                              std::find(urlTitles.begin(), urlTitles.end(), name) == urlTitles.end();
    if (run_ == RunKind::withData && block.kind != Block::Kind::snapshots) {
      if (namedByIndex) {
        EXPECT_GE(cellSummaries[i], 0) << name << ": the index's summary";
      }
      if (cellSummaries[i] >= 0 && strip.contains(summary)) {
        EXPECT_TRUE(drawn(onScreen(summary))) << name << "'s summary is drawn at " << summary.description();
      }
    }
    // The icon: the square part left of the title.
    std::optional<PixelRect> icon;
    std::size_t partsAt = nodes.size() + 3 * place.cells.size();
    for (std::size_t j = 0; j < i; ++j) partsAt += parts[j].size();
    for (std::size_t p = 0; p < parts[i].size(); ++p) {
      const PixelRect& part = *rects[partsAt + p];
      if (part.width == part.height && part.width >= 32 && part.right() <= title.x && part.y <= title.y &&
          part.bottom() > title.y) {
        icon = part;
      }
    }
    if (!icon) {
      ADD_FAILURE() << "no icon beside the title of " << name;
      continue;
    }
    const PixelRect iconOnScreen = onScreen(*icon);
    if (!strip.contains(*icon)) continue;
    if (run_ == RunKind::withData) {
      EXPECT_GT(shot_.shareOf(iconOnScreen, fixtureIconColour), 0.5) << name << " shows the icon the catalog names";
    } else {
      // The package picture over the cell's background (a corner of the cell).
      const std::uint32_t background = shot_.at(onScreen(cell).right() - 3, onScreen(cell).y + 3);
      const auto& picture = icon->width == 64 ? reference : packageIcon(icon->width);
      EXPECT_LT(shot_.meanDifference(iconOnScreen, picture, background), 24.0)
          << name << " shows the package picture at " << icon->description();
    }
    // The catalog names pictures for its own repositories, not for what a
    // search finds.
    if (run_ == RunKind::withData && block.kind == Block::Kind::snapshots && picturesExpected && !block.urls.empty()) {
      // The picture above the cell's title row.
      PixelRect above{cell.x, cell.y, cell.width, icon->y - cell.y};
      EXPECT_GT(shot_.shareOf(onScreen(above), fixturePictureColour), 0.2)
          << name << " shows its snapshot picture above its title row";
    }
  }
  if (expected.empty()) {
    EXPECT_TRUE(place.cells.empty()) << "the block shows no cell";
    return;
  }
  if (shown == 0) {
    ADD_FAILURE() << "no cell of the block shows in its strip " << strip.description();
    return;
  }
  // The cells in the list's order, column by column from the top (a
  // column of fewer cells may centre them).
  std::map<int, std::vector<std::pair<int, std::size_t>>> columns;  // x: (y, cell)
  for (std::size_t i = 0; i < place.cells.size(); ++i) {
    const PixelRect& cell = *rects[nodes.size() + 3 * i];
    auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return std::abs(c.first - cell.x) <= 8; });
    if (column == columns.end()) column = columns.emplace(cell.x, std::vector<std::pair<int, std::size_t>>{}).first;
    column->second.emplace_back(cell.y, i);
  }
  std::size_t perColumn = 0;
  for (auto& [x, cells] : columns) {
    std::sort(cells.begin(), cells.end());
    perColumn = std::max(perColumn, cells.size());
  }
  std::size_t columnIndex = 0;
  for (const auto& [x, cells] : columns) {
    for (std::size_t row = 0; row < cells.size(); ++row) {
      const std::size_t index = columnIndex * perColumn + row;
      const std::string name = cellTitle(place.cells[cells[row].second]);
      EXPECT_TRUE(titleFits(block, index, name))
          << "the cell " << name << " in column " << columnIndex << ", row " << row << " shows repository " << index
          << " of the list";
    }
    ++columnIndex;
  }
}

void EndToEndUiTest::search(const std::string& text) {
  SCOPED_TRACE("search");
  ASSERT_TRUE(readTree());
  int field = tree_.first(sidebar(), hasRole(ATSPI_ROLE_ENTRY));
  auto rect = extentsOf(field);
  ASSERT_TRUE(rect);
  focusMainWindow();
  clickOnScreen(onScreen(*rect));
  ASSERT_TRUE(input_->type(text));
  ASSERT_TRUE(input_->key("Return"));
  const std::string title = "Results for \u201C" + text + "\u201D";
  Section results;
  results.title = title;
  results.blocks.emplace_back();
  results.blocks[0].kind = Block::Kind::search;
  results.blocks[0].needle = text;
  int page = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    page = pageShowing(title);
    if (page < 0) return false;
    auto lists = tree_.find(page, hasRole(ATSPI_ROLE_LIST));
    if (lists.empty()) return false;
    auto expected = expectedCellNames(results.blocks[0]);
    return expected.empty() || !tree_.find(lists[0], hasRole(ATSPI_ROLE_LIST_ITEM)).empty();
  }, 20s)) << tree_.dump(pagePane());
  auto titleRect = extentsOf(tree_.first(page, hasRoleAndName(ATSPI_ROLE_LABEL, title)));
  ASSERT_TRUE(titleRect);
  shoot("search");
  EXPECT_TRUE(drawn(onScreen(*titleRect))) << "the results' title is drawn at " << titleRect->description();
  if (run_ == RunKind::withData) {
    auto pageView = extentsOf(page);
    ASSERT_TRUE(pageView);
    auto lists = tree_.find(page, hasRole(ATSPI_ROLE_LIST));
    ListBlockPlace place = placeOfList(results.blocks[0], lists[0]);
    checkBlock(place, *pageView);
  }
}

void EndToEndUiTest::openPackageAndGoBack() {
  SCOPED_TRACE("package page");
  const Section& first = sections_.front();
  ASSERT_NO_FATAL_FAILURE(visitSection(first));
  const int page = pageShowing(first.title);
  auto places = listBlocks(first, page);
  ASSERT_FALSE(places.empty());
  const auto& block = places.front();
  ASSERT_FALSE(block.cells.empty());
  // The cell of the list's first repository.
  const std::string url = block.block->urls.front();
  // The page is titled as the record is now: by the index with data.
  const std::string name = expectedCellNames(*block.block).front();
  int cell = -1;
  for (int candidate : block.cells) {
    if (titleFits(*block.block, 0, cellTitle(candidate))) cell = candidate;
  }
  ASSERT_GE(cell, 0) << name;
  const int titleLabel = tree_.first(cell, hasRole(ATSPI_ROLE_LABEL));
  // The back button, out of the tree while hidden on the first page: its
  // place once a package page shows it.
  std::optional<PixelRect> backRect;

  struct Way {
    const char* step;
    bool byButton;
  };
  for (const Way& way : {Way{"back-button", true}, Way{"back-alt-left", false}}) {
    SCOPED_TRACE(way.step);
    ASSERT_TRUE(readTree());
    auto titleRect = extentsOf(titleLabel);
    ASSERT_TRUE(titleRect);
    clickOnScreen(onScreen(*titleRect));
    // The package page: its banner titled as the cell, the back button drawn.
    int packagePage = -1;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      packagePage = bannerTitle(name);
      if (packagePage < 0) return false;
      if (run_ == RunKind::withData) {
        const std::string stars = "\u2605 " + std::to_string(fixtureStars) + " GitHub stars";
        if (tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_LABEL, stars)) < 0 ||
            tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_LABEL, gitHubDescription(url))) < 0) {
          return false;
        }
      }
      shoot(std::string("package-") + (way.byButton ? "1" : "2"));
      auto banner = extentsOf(packagePage);
      backRect = extentsOf(backButton());
      return banner && backRect && drawn(onScreen(*banner)) && drawn(onScreen(*backRect));
    }, 20s)) << "the package page of " << url << " with its banner and the back button drawn:\n"
             << tree_.dump(pagePane());
    // Its README comes from a host the settings do not name: the fetch
    // fails and the README area under the page's buttons stays empty.
    const std::string readmePath = "/" + repositoryOwner(url) + "/" + repositoryName(url) + "/";
    EXPECT_TRUE(spinMainLoopUntil([&] {
      std::istringstream lines(readFile(programErr_));
      for (std::string line; std::getline(lines, line);) {
        if (line.find("failed to fetch readme:") != std::string::npos && line.find(readmePath) != std::string::npos) {
          return true;
        }
      }
      return false;
    }, 20s)) << "the README's fetch fails";
    if (way.byButton) {
      checkReadable("package", {{ATSPI_ROLE_PUSH_BUTTON, "Go Back"},
                                {ATSPI_ROLE_PUSH_BUTTON, "README"},
                                {ATSPI_ROLE_PUSH_BUTTON, "Package.swift"},
                                {ATSPI_ROLE_LABEL, name}});
    }
    const int packageRoot = pageHolding(bannerTitle(name));
    const int readmeButton = tree_.first(packageRoot, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "README"));
    ASSERT_GE(readmeButton, 0) << tree_.dump(packageRoot);
    auto rects = extentsOf({packageRoot, readmeButton});
    ASSERT_TRUE(rects[0] && rects[1]);
    const PixelRect readmeArea{rects[0]->x + 40, rects[1]->bottom() + 16, rects[0]->width - 80,
                               rects[0]->bottom() - rects[1]->bottom() - 16};
    shoot(std::string("package-") + (way.byButton ? "1" : "2"));
    // No text: the page's background, at most an empty view's.
    EXPECT_LE(shot_.colours(onScreen(readmeArea)), 2) << "nothing shows in the README area " << readmeArea.description();
    if (run_ == RunKind::withData && !way.byButton) {
      // The catalog's two dependencies of the package, shown by their toggle
      // button: a list block of cells.
      std::set<std::string> catalogURLs;
      for (const auto& section : sections_) {
        for (const auto& b : section.blocks) catalogURLs.insert(b.urls.begin(), b.urls.end());
      }
      const std::vector<std::string> all(catalogURLs.begin(), catalogURLs.end());
      const auto at = std::find(all.begin(), all.end(), url) - all.begin();
      Block dependencies;
      dependencies.kind = Block::Kind::urls;
      dependencies.urls = {all[(at + 1) % all.size()], all[(at + 2) % all.size()]};
      const auto expected = expectedCellNames(dependencies);
      const int toggle = tree_.first(packageRoot, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Has 2 Dependencies"));
      ASSERT_GE(toggle, 0) << tree_.dump(packageRoot);
      auto toggleRect = extentsOf(toggle);
      ASSERT_TRUE(toggleRect);
      clickOnScreen(onScreen(*toggleRect));
      // The list whose cells are the two, once drawn.
      ListBlockPlace place;
      ASSERT_TRUE(spinMainLoopUntil([&] {
        if (!readTree()) return false;
        for (int list : tree_.find(pageHolding(bannerTitle(name)), hasRole(ATSPI_ROLE_LIST))) {
          place = placeOfList(dependencies, list);
          std::vector<std::string> names;
          for (int cell : place.cells) names.push_back(cellTitle(cell));
          std::sort(names.begin(), names.end());
          auto sorted = expected;
          std::sort(sorted.begin(), sorted.end());
          if (names == sorted) break;
          place.list = -1;
        }
        if (place.list < 0) return false;
        auto title = extentsOf(tree_.first(place.cells.front(), hasRole(ATSPI_ROLE_LABEL)));
        shoot("package-dependencies");
        return title && drawn(onScreen(*title));
      }, 20s)) << "the dependencies' list shows:\n" << tree_.dump(pageHolding(bannerTitle(name)));
      auto pageView = extentsOf(pageHolding(bannerTitle(name)));
      ASSERT_TRUE(pageView);
      checkBlock(place, *pageView);
      // Hidden again, for the next package page.
      clickOnScreen(onScreen(*toggleRect));
    }
    if (way.byButton) {
      clickOnScreen(onScreen(*backRect));
    } else {
      focusMainWindow();
      ASSERT_TRUE(input_->key("Left", GDK_ALT_MASK));
    }
    // Back on the section's page, the package page gone.
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!readTree() || pageShowing(first.title) < 0) return false;
      if (bannerTitle(name) >= 0) return false;
      shoot(way.step);
      return !drawn(onScreen(*backRect));
    }, 20s)) << tree_.dump(pagePane());
    // The section's page as it was, with the screenshot rows' pictures: by
    // now the catalog document has come and named them. (Last, as it
    // scrolls the page.)
    if (!way.byButton) checkBlocks(first, way.step, Blocks::picturesAlone);
  }
}

// The menu's items as they are now: the tree's, their states asked again.
std::vector<EndToEndUiTest::MenuItem> EndToEndUiTest::menuItems() {
  std::vector<MenuItem> items;
  if (!readTree()) return items;
  auto nodes = tree_.find(AccessibleTree::root, hasRole(ATSPI_ROLE_MENU_ITEM));
  std::vector<std::string> paths;
  for (int node : nodes) paths.push_back(tree_.nodes[node].path);
  auto states = accessibility_->states(application_, paths);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!states[i]) continue;
    items.push_back({nodes[i], tree_.nodes[nodes[i]].name, ((*states[i] >> ATSPI_STATE_FOCUSED) & 1) != 0,
                     ((*states[i] >> ATSPI_STATE_SENSITIVE) & 1) != 0});
  }
  return items;
}

// A menu on the screen: a window the program places itself (a tool tip is
// one too, but a line high).
bool EndToEndUiTest::popUpShown() {
  for (const auto& window : screen_->windows()) {
    if (window.overrideRedirect && window.frame.height >= 60) return true;
  }
  return false;
}

void EndToEndUiTest::chooseMenuItem(const std::string& submenu, const std::string& item) {
  // A menu's pages stay in the tree, with the places they last had: which
  // page an item is on comes from where it is in the tree. The submenu's
  // page holds the item and a header named as the submenu; the main page
  // holds the submenu's own item, whose nearest common ancestor with the
  // item (the pages' stack) is the highest of all.
  auto depth = [&](int node) {
    int levels = 0;
    for (int at = node; at >= 0; at = tree_.nodes[at].parent) ++levels;
    return levels;
  };
  auto common = [&](int a, int b) {
    for (int at = a; at >= 0; at = tree_.nodes[at].parent) {
      if (tree_.isInside(b, at)) return at;
    }
    return -1;
  };
  // The pointer rests away from the menu, where hovering chooses no item.
  if (auto window = screen_->windowTitled("Wendaro")) {
    input_->moveToScreenPoint(window->frame.right() - 20, window->frame.bottom() - 20);
  }
  // Down to the submenu, into it, down to the item, Return: each key once
  // the menu shows what the last one did.
  for (int step = 0; step < 16; ++step) {
    auto items = menuItems();
    const MenuItem* target = nullptr;
    const MenuItem* focused = nullptr;
    for (const auto& shown : items) {
      if (shown.name == item) target = &shown;
      if (shown.focused) focused = &shown;
    }
    ASSERT_TRUE(target) << "the menu has " << item << ":\n" << tree_.dump();
    int opener = -1;
    for (const auto& shown : items) {
      if (shown.name == submenu && (opener < 0 || depth(common(shown.node, target->node)) <
                                                      depth(common(opener, target->node)))) {
        opener = shown.node;
      }
    }
    ASSERT_GE(opener, 0) << "the menu has " << submenu;
    const int stackDepth = depth(common(opener, target->node));
    const bool inSubmenu = focused && depth(common(focused->node, target->node)) > stackDepth;
    if (inSubmenu && focused->node == target->node) {
      ASSERT_TRUE(target->sensitive) << "the menu's item " << item << " is enabled";
      ASSERT_TRUE(input_->key("Return"));
      return;
    }
    ASSERT_TRUE(input_->key(!inSubmenu && focused && focused->node == opener ? "Return" : "Down"));
    const int was = focused ? focused->node : -1;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      for (const auto& now : menuItems()) {
        if (now.focused) return now.node != was;
      }
      return false;
    }, 5s)) << "the menu's focus follows the keys";
  }
  FAIL() << "no way to " << item << " in the menu";
}

void EndToEndUiTest::openAndCloseWindow(const std::string& item, const std::string& title, const std::string& step) {
  SCOPED_TRACE(title);
  ASSERT_NO_FATAL_FAILURE(chooseMenuItem("Wendaro", item));
  int frame = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    frame = tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, title));
    return frame >= 0 && screen_->windowTitled(title) && !popUpShown();
  }, 20s)) << "the window opens, the menu closes:\n" << tree_.dump();
  auto origin = windowOrigin(frame);
  auto frameRect = extentsOf(frame);
  ASSERT_TRUE(origin && frameRect);
  const PixelRect window = frameRect->offsetBy(origin->first, origin->second);
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot(step);
    return shot_.colours(window) > 2;
  })) << "the window is drawn at " << window.description();
  // Closed by its close button.
  int close = tree_.first(frame, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Close"));
  ASSERT_GE(close, 0) << tree_.dump(frame);
  auto closeRect = extentsOf(close);
  ASSERT_TRUE(closeRect);
  clickAt(origin->first + closeRect->centreX(), origin->second + closeRect->centreY());
  ASSERT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(title); }, 10s)) << "the window closes";
}

void EndToEndUiTest::useMainMenu() {
  SCOPED_TRACE("main menu");
  auto menuOpen = [&] { return popUpShown() && !menuItems().empty(); };
  // Closed, and the keyboard out of it: GTK moves the focus out of a hidden
  // menu after the window's next frame, and a key typed before that goes
  // to the hidden menu.
  auto menuClosed = [&] {
    if (popUpShown()) return false;
    auto items = menuItems();
    return std::none_of(items.begin(), items.end(), [](const MenuItem& item) { return item.focused; });
  };

  ASSERT_TRUE(readTree());
  // The menu button, with the window controls in the title bar.
  int button = tree_.first(mainFrame(), [](const Accessible& node) {
    return node.role == ATSPI_ROLE_PUSH_BUTTON && (node.name == "Main Menu" || node.description == "Main Menu");
  });
  ASSERT_GE(button, 0) << tree_.dump(mainFrame());
  auto buttonRect = extentsOf(button);
  ASSERT_TRUE(buttonRect);
  focusMainWindow();
  clickOnScreen(onScreen(*buttonRect));
  // The pointer moves on, over the page.
  input_->moveToScreenPoint(onScreen(*extentsOf(pagePane())).centreX(), onScreen(*extentsOf(pagePane())).centreY());
  if (spinMainLoopUntil(menuOpen, 10s)) {
    shoot("menu-click");
    openAndCloseWindow("About Wendaro", "About Wendaro", "about");
  } else {
    ADD_FAILURE() << "a click opens the main menu";
  }
  // A menu left open by a step that failed closes, so the next ones run.
  for (int tries = 0; tries < 3 && popUpShown(); ++tries) {
    input_->key("Escape");
    spinMainLoopUntil(menuClosed, 5s);
  }

  focusMainWindow();
  ASSERT_TRUE(input_->key("F10"));
  if (!spinMainLoopUntil(menuOpen, 10s)) {
    ADD_FAILURE() << "F10 opens the main menu";
    return;
  }
  shoot("menu-f10");
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil(menuClosed, 10s)) << "Escape closes the main menu";
  ASSERT_TRUE(input_->key("F10"));
  ASSERT_TRUE(spinMainLoopUntil(menuOpen, 10s)) << "F10 opens the main menu again";
  ASSERT_NO_FATAL_FAILURE(openAndCloseWindow("Licenses", "About Wendaro License Usage", "licenses"));
}

// The GTK warnings the program has written so far.
std::size_t gtkWarningsIn(const std::string& errors) {
  std::size_t count = 0;
  for (std::size_t at = errors.find("Gtk-WARNING"); at != std::string::npos; at = errors.find("Gtk-WARNING", at + 1)) ++count;
  return count;
}

void EndToEndUiTest::clickAllOverSeeAll() {
  SCOPED_TRACE("See All");
  const Section& first = sections_.front();
  // Back to the first section's page (its cells were checked on the first
  // visit; some show GitHub's words by now).
  ASSERT_TRUE(readTree());
  auto row = extentsOf(tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_LABEL, first.title)));
  ASSERT_TRUE(row) << tree_.dump(sidebar());
  focusMainWindow();
  clickOnScreen(onScreen(*row));
  // The first See-all button of the page, scrolled into it.
  std::optional<PixelRect> pageView, rect;
  auto findButton = [&]() -> bool {
    if (!readTree()) return false;
    const int page = pageShowing(first.title);
    const int button = page < 0 ? -1 : tree_.first(page, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "See All"));
    if (button < 0) return false;
    auto rects = extentsOf({page, button});
    pageView = rects[0];
    rect = rects[1];
    return pageView && rect;
  };
  ASSERT_TRUE(spinMainLoopUntil(findButton, 20s)) << tree_.dump(pagePane());
  for (int round = 0; round < 20 && !pageView->contains(*rect); ++round) {
    scrollPageBy(*pageView, -3);
    const PixelRect before = *rect;
    spinMainLoopUntil([&] { return findButton() && !(*rect == before); }, 3s);
    ASSERT_TRUE(rect);
  }
  ASSERT_TRUE(pageView->contains(*rect)) << "the See-all button " << rect->description() << " scrolls into the page";
  const std::size_t warningsBefore = gtkWarningsIn(readFile(programErr_));
  const int w = rect->width, h = rect->height;
  const std::vector<std::pair<int, int>> offsets{{2, 2}, {w - 3, 2}, {2, h - 3}, {w - 3, h - 3}, {w / 2, h / 2}};
  for (const auto& [dx, dy] : offsets) {
    SCOPED_TRACE("a click at " + std::to_string(dx) + "," + std::to_string(dy) + " of the button at " + rect->description());
    focusMainWindow();
    clickOnScreen(onScreen(PixelRect{rect->x + dx, rect->y + dy, 1, 1}));
    // The list's page, with the back button.
    std::optional<PixelRect> back;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!readTree() || backButton() < 0) return false;
      back = extentsOf(backButton());
      return back.has_value();
    }, 20s)) << "the click shows the block's whole list:\n" << tree_.dump(pagePane());
    shoot("see-all");
    clickOnScreen(onScreen(*back));
    ASSERT_TRUE(spinMainLoopUntil([&] { return findButton() && backButton() < 0 && pageView->contains(*rect); }, 20s))
        << "back on the section's page:\n" << tree_.dump(pagePane());
  }
  const std::string errors = readFile(programErr_);
  EXPECT_EQ(gtkWarningsIn(errors), warningsBefore) << "GTK warned of the clicks:\n" << errors;
}

void EndToEndUiTest::closeWindowsWithCtrlW() {
  SCOPED_TRACE("Ctrl+W");
  struct Window {
    const char* item;
    const char* title;
    const char* step;
  };
  for (const Window& shown : {Window{"About Wendaro", "About Wendaro", "about-ctrl-w"},
                              Window{"Licenses", "About Wendaro License Usage", "licenses-ctrl-w"}}) {
    SCOPED_TRACE(shown.title);
    focusMainWindow();
    ASSERT_TRUE(input_->key("F10"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return popUpShown() && !menuItems().empty(); }, 10s)) << "F10 opens the main menu";
    ASSERT_NO_FATAL_FAILURE(chooseMenuItem("Wendaro", shown.item));
    int frame = -1;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      frame = tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, shown.title));
      return frame >= 0 && screen_->windowTitled(shown.title) && !popUpShown();
    }, 20s)) << "the window opens, the menu closes:\n" << tree_.dump();
    auto origin = windowOrigin(frame);
    auto frameRect = extentsOf(frame);
    ASSERT_TRUE(origin && frameRect);
    const PixelRect window = frameRect->offsetBy(origin->first, origin->second);
    ASSERT_TRUE(spinMainLoopUntil([&] {
      shoot(shown.step);
      return shot_.colours(window) > 2;
    })) << "the window is drawn at " << window.description();
    if (std::string(shown.title) == "About Wendaro") {
      // The control's mark against the white beside it.
      int close = tree_.first(frame, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Close"));
      ASSERT_GE(close, 0) << tree_.dump(frame);
      auto closeRect = extentsOf(close);
      ASSERT_TRUE(closeRect);
      const PixelRect control = closeRect->offsetBy(origin->first, origin->second);
      const std::uint32_t background = shot_.at(control.right() + 8, control.centreY());
      double contrast = 1;
      for (int y = control.y; y < control.bottom(); ++y) {
        for (int x = control.x; x < control.right(); ++x) contrast = std::max(contrast, contrastRatio(shot_.at(x, y), background));
      }
      std::cout << "About's close control against the window (" << runName(run_) << "): " << contrast << ":1\n";
      EXPECT_GE(contrast, 3.0) << "the close control at " << control.description() << " stands out from the window";
    }
    auto screenWindow = screen_->windowTitled(shown.title);
    ASSERT_TRUE(screenWindow);
    input_->focusWindow(screenWindow->id);
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      int now = tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, shown.title));
      if (now < 0) return false;
      auto states = accessibility_->states(application_, {tree_.nodes[now].path});
      return states[0] && ((*states[0] >> ATSPI_STATE_ACTIVE) & 1);
    }, 10s)) << "the window has the keyboard";
    ASSERT_TRUE(input_->key("w", GDK_CONTROL_MASK));
    EXPECT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(shown.title); }, 10s)) << "Ctrl+W closes the window";
  }
}

void EndToEndUiTest::checkSearchSnapshotRows() {
  for (const auto& section : sections_) {
    bool searched = std::any_of(section.blocks.begin(), section.blocks.end(), [](const Block& block) {
      return block.kind == Block::Kind::snapshots && !block.needle.empty();
    });
    if (!searched) continue;
    SCOPED_TRACE("the snapshot rows over a search of " + section.title);
    // The page is ready once every block shows the cells the run expects:
    // for such a row, the index's three results.
    ASSERT_NO_FATAL_FAILURE(visitSection(section));
    const int page = pageShowing(section.title);
    // The row shows the results, as many as fit (the others scroll into
    // it); the blocks' check below finds each in its place in the list.
    for (const auto& place : listBlocks(section, page)) {
      if (place.block->kind != Block::Kind::snapshots || place.block->needle.empty()) continue;
      const auto expected = searchResultNames(place.block->needle);
      ASSERT_GE(place.cells.size(), 2u) << place.block->needle << ":\n" << tree_.dump(place.list);
      for (int cell : place.cells) {
        EXPECT_NE(std::find(expected.begin(), expected.end(), cellTitle(cell)), expected.end())
            << cellTitle(cell) << " is a result for " << place.block->needle;
      }
    }
    checkBlocks(section, "search-snapshots-" + slug(section.title), Blocks::picturesAlone);
  }
}

void EndToEndUiTest::quit(bool withMenuOpen) {
  // A menu a failed step left open goes with a click beside it, as a
  // user's would, so the quit is checked on its own.
  if (popUpShown() && readTree()) {
    if (auto pane = extentsOf(pagePane())) clickAt(onScreen(*pane).x + 16, onScreen(*pane).bottom() - 16);
    spinMainLoopUntil([&] { return !popUpShown(); }, 5s);
  }
  focusMainWindow();
  EXPECT_TRUE(mainWindowActive()) << "the main window has the keyboard";
  if (withMenuOpen) {
    // The open menu has the keyboard; the keys it has no use for still act.
    ASSERT_TRUE(input_->key("F10"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return popUpShown() && !menuItems().empty(); }, 10s))
        << "F10 opens the main menu";
    shoot("quit-menu");
  }
  ASSERT_TRUE(input_->key("q", GDK_CONTROL_MASK));
  ASSERT_TRUE(program_->waitForExit(30s)) << "Ctrl+Q quits";
  EXPECT_EQ(program_->exitStatus(), 0);
  const fs::path cache = fs::path(std::getenv("XDG_CACHE_HOME")) / "Wendaro" / "repositories.cache";
  EXPECT_TRUE(fs::is_regular_file(cache) && fs::file_size(cache) > 0) << "the repository cache is written: " << cache;
  checkErrorOutput();
}

// GTK's and GLib's warnings on standard error, and the layout check's
// reports on either stream, are faults; only these are known and allowed.
struct AllowedWarning {
  const char* text;
  const char* reason;
};
// None so far: every warning the program wrote was a fault of its own.
const std::vector<AllowedWarning> allowedWarnings = {};

void EndToEndUiTest::checkErrorOutput() {
  std::istringstream errors(readFile(programErr_));
  std::vector<std::string> faults;
  for (std::string line; std::getline(errors, line);) {
    bool warning = line.find("Gtk-WARNING") != std::string::npos || line.find("Gtk-CRITICAL") != std::string::npos ||
                   line.find("GLib-CRITICAL") != std::string::npos;
    if (!warning) continue;
    bool allowed = std::any_of(std::begin(allowedWarnings), std::end(allowedWarnings), [&](const AllowedWarning& a) {
      return line.find(a.text) != std::string::npos;
    });
    if (!allowed) faults.push_back(line);
  }
  for (const fs::path& stream : {programOut_, programErr_}) {
    std::istringstream lines(readFile(stream));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("ambiguous layout") != std::string::npos) faults.push_back(line);
    }
  }
  std::string all;
  for (const auto& fault : faults) all += fault + "\n";
  EXPECT_TRUE(faults.empty()) << "the program's output holds:\n" << all;
}

// The program from the keyboard alone: Tab walks the main window in
// reading order through the search field, the sidebar (one stop), and the
// page's strips (one stop each); the arrow keys move within a strip and
// Return opens the package page of its current cell, whose toggles and
// Package.swift fields Tab reaches too; Alt+Left goes back.
TEST_F(EndToEndUiTest, KeyboardOnly) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  const Section& first = sections_.front();
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageReady(first, pageShowing(first.title)); }, 20s))
      << tree_.dump(pagePane());
  focusMainWindow();
  ASSERT_TRUE(mainWindowActive());
  std::vector<std::string> stops;
  auto tab = [&](const AccessibleTree::Predicate& matches, int presses) {
    return pressUntilFocused("Tab", GdkModifierType(0), matches, presses, stops);
  };
  ASSERT_GE(tab(hasRoleAndName(ATSPI_ROLE_ENTRY, "Search"), 12), 0) << "Tab reaches the search field:\n" << joined(stops);
  const int sidebarStop = tab(hasRole(ATSPI_ROLE_TREE), 4);
  ASSERT_GE(sidebarStop, 0) << "Tab reaches the sidebar:\n" << joined(stops);
  shoot("keyboard-sidebar");
  // The sidebar is one stop: the next Tab leaves it for the page.
  stops.clear();
  // The strip's current cell holds the keyboard for it.
  const int current = tab(hasRole(ATSPI_ROLE_LIST_ITEM), 12);
  ASSERT_GE(current, 0) << "Tab reaches a strip of the page:\n" << joined(stops);
  const int strip = tree_.ancestor(current, hasRole(ATSPI_ROLE_LIST));
  ASSERT_GE(strip, 0) << tree_.dump(pagePane());
  for (const auto& stop : stops) EXPECT_EQ(stop.find("tree item"), std::string::npos) << "a sidebar row is a stop of its own";
  // The strip's cells in the order of its items: a column at a time,
  // top to bottom.
  std::vector<int> cells;
  for (int cell : tree_.nodes[strip].children) {
    if (tree_.nodes[cell].role == ATSPI_ROLE_LIST_ITEM) cells.push_back(cell);
  }
  ASSERT_GE(cells.size(), 2u) << tree_.dump(strip);
  auto cellRects = extentsOf(cells);
  std::vector<std::pair<std::pair<int, int>, int>> ordered;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    ASSERT_TRUE(cellRects[i]);
    ordered.push_back({{cellRects[i]->x, cellRects[i]->y}, cells[i]});
  }
  std::sort(ordered.begin(), ordered.end());
  // The cell beside the first in its row, where Right goes.
  std::string second;
  for (const auto& [place, cell] : ordered) {
    if (second.empty() && place.first > ordered[0].first.first && std::abs(place.second - ordered[0].first.second) <= 8) {
      second = cellTitle(cell);
    }
  }
  ASSERT_FALSE(second.empty()) << tree_.dump(strip);
  shoot("keyboard-cell");
  // The keys come in order: Right moves to that cell before Return.
  ASSERT_TRUE(input_->key("Right"));
  ASSERT_TRUE(input_->key("Return"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && bannerTitle(second) >= 0; }, 20s))
      << "Return opens the package page of " << second << ":\n" << tree_.dump(pagePane());
  // The page's toggles, then the panel the Package.swift toggle shows.
  stops.clear();
  ASSERT_GE(tab(hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "README"), 30), 0)
      << "Tab reaches the README toggle:\n" << joined(stops);
  ASSERT_GE(tab(hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Package.swift"), 6), 0)
      << "Tab reaches the Package.swift toggle:\n" << joined(stops);
  ASSERT_TRUE(input_->key("space"));
  ASSERT_GE(tab(hasRoleAndName(ATSPI_ROLE_TEXT, "Project Name"), 12), 0)
      << "Tab reaches the project's name field:\n" << joined(stops);
  // Offline there is no manifest: its copy button is disabled, no stop.
  const int copy = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Copy Package.swift"));
  ASSERT_GE(copy, 0) << tree_.dump(pagePane());
  auto copyState = accessibility_->states(application_, {tree_.nodes[copy].path});
  EXPECT_TRUE(copyState[0] && !((*copyState[0] >> ATSPI_STATE_SENSITIVE) & 1)) << "nothing to copy";
  shoot("keyboard-copy");
  ASSERT_TRUE(input_->key("Left", GDK_ALT_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return readTree() && bannerTitle(second) < 0 && pageShowing(first.title) >= 0; }, 20s))
      << "Alt+Left returns to the section's page:\n" << tree_.dump(pagePane());
  quit();
}

// The kit's preferences window as the accounts demo shows it (its
// Accounts pane with a few accounts), read as a screen reader would.
TEST_F(EndToEndUiTest, AccountsWindowReadable) {
  if (rerunInOwnNetwork()) return;
  ASSERT_TRUE(usePrivateDisplay()) << "no Xvfb display";
  screen_.emplace();
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  programOut_ = testHome() / "demo.out";
  programErr_ = testHome() / "demo.err";
  // As scripts/accounts-demo runs it: an unlocked keyring in the session.
  program_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"bash", "-c",
                               "printf wendaro-demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                               "&& exec \"$0\" --prefs --accounts 4",
                               WENDARO_ACCOUNTS_DEMO},
      programEnvironment({{"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                        {"GDK_BACKEND", "x11"},
                        {"GSETTINGS_BACKEND", std::nullopt},
                        {"WENDARO_ACCOUNTS_DEMO_HOME", std::getenv("HOME")}}),
      programOut_, programErr_);
  ASSERT_TRUE(program_->started()) << program_->error();
  accessibility_ = std::make_unique<AccessibilityBus>(busAddress_);
  ASSERT_TRUE(accessibility_->connected()) << accessibility_->error();
  // The window with its accounts listed.
  int frame = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (program_->exited()) return true;
    if (application_.empty()) application_ = accessibility_->applicationOf(program_->pid()).value_or("");
    if (application_.empty() || !readTree()) return false;
    frame = tree_.first(AccessibleTree::root, hasRole(ATSPI_ROLE_FRAME));
    return frame >= 0 && tree_.first(frame, hasRoleAndName(ATSPI_ROLE_LABEL, "Build server")) >= 0;
  }, 60s)) << tree_.dump() << readFile(programErr_);
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  shoot("accounts");
  checkReadable("accounts", frame,
                {{ATSPI_ROLE_TABLE_ROW, "Build server"},
                 {ATSPI_ROLE_LABEL, "Online"},
                 {ATSPI_ROLE_TEXT, "Name"},
                 {ATSPI_ROLE_TEXT, "Login"},
                 {ATSPI_ROLE_PASSWORD_TEXT, "Password"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Save"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Add"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Remove"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Accounts"},
                 {ATSPI_ROLE_PUSH_BUTTON, "Services"}});
  if (HasFailure()) std::cout << tree_.dump(frame);
}

// ---- What a screen reader meets, named

// GTK 4.8 names some inner objects of its popovers by their class, and no
// program can name them: these, inside a popover, are the toolkit's own.
const std::set<std::string> gtkInnerPopoverObjects = {"GtkGizmo", "GtkPopoverContent", "GtkBuiltinIcon"};

// Every page and window of a run, walked as a screen reader walks them:
// no object the program shows is without a name or named by a class.
class EndToEndNamesUiTest : public EndToEndUiTest {
 protected:
  void walkEveryPageAndWindow(RunKind run);
  // The tree read afresh and walked from `from` (the whole application
  // when -1); a fault for every object a reader can't name.
  void walkNamed(const std::string& step, int from = -1);
  // The package page of the first section's first cell, with its panels shown.
  void walkPackagePage();
  // A pop-up opened by a click on the control, walked, and closed.
  void walkPopUpOf(int control, const std::string& step);
  // Tab from where the keyboard is, through the page: whatever holds the
  // keyboard at each stop has a name, until the keyboard leaves the page
  // or moves no more.
  void walkTabStops(const std::string& step);
  // The main menu open.
  void walkMainMenu();
  // About or Licenses from the main menu, walked, closed with Ctrl+W.
  void walkWindowFromMenu(const std::string& item, const std::string& title, const std::string& step);
  // Escape until the open menu is closed and the keyboard out of it (GTK
  // moves it after the window's next frame; a key typed before that goes
  // to the hidden menu).
  bool closeMenuWithEscape() {
    auto closed = [&] {
      if (popUpShown()) return false;
      auto items = menuItems();
      return std::none_of(items.begin(), items.end(), [](const MenuItem& item) { return item.focused; });
    };
    for (int tries = 0; tries < 3 && popUpShown(); ++tries) {
      input_->key("Escape");
      spinMainLoopUntil(closed, 5s);
    }
    return spinMainLoopUntil(closed, 10s);
  }
  bool insidePopover(int node) const {
    return tree_.ancestor(node, [](const Accessible& up) {
      return up.role == ATSPI_ROLE_MENU || up.role == ATSPI_ROLE_POPUP_MENU || up.role == ATSPI_ROLE_DIALOG ||
             up.role == ATSPI_ROLE_WINDOW;
    }) >= 0;
  }
};

void EndToEndNamesUiTest::walkNamed(const std::string& step, int from) {
  SCOPED_TRACE("names: " + step);
  ASSERT_TRUE(readTree());
  if (from < 0) from = AccessibleTree::root;
  auto faults = tree_.unnamedForReader(from, [&](int node) {
    return gtkInnerPopoverObjects.contains(tree_.nodes[node].name) && insidePopover(node);
  });
  std::string listed;
  for (int node : faults) {
    std::string path;
    for (int up = tree_.nodes[node].parent; up > AccessibleTree::root; up = tree_.nodes[up].parent) {
      path = tree_.describe(up) + (path.empty() ? "" : " > ") + path;
    }
    listed += "  " + tree_.describe(node) + (tree_.nodes[node].has(ATSPI_STATE_FOCUSABLE) ? " (focusable)" : "") +
              "\n    in " + path + "\n";
  }
  EXPECT_TRUE(faults.empty()) << "objects a screen reader meets without a name, or named by a class:\n" << listed;
  // Nor is one control read twice: a button inside a button of its name.
  auto isButton = [](const Accessible& node) {
    return node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_TOGGLE_BUTTON;
  };
  std::string twice;
  for (int node : tree_.find(from, isButton)) {
    const int outer = tree_.ancestor(node, isButton);
    if (tree_.showing(node) && outer >= 0 && tree_.nodes[outer].name == tree_.nodes[node].name) {
      twice += "  " + tree_.describe(node) + " in " + tree_.describe(outer) + "\n";
    }
  }
  EXPECT_TRUE(twice.empty()) << "buttons inside buttons of the same name:\n" << twice;
  const fs::path dump = fs::path(WENDARO_ARTIFACTS_DIR) / ("e2e-" + std::string(runName(run_)) + "-names-" + step + ".txt");
  std::ofstream out(dump);
  std::vector<std::pair<int, int>> stack{{from, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    const Accessible& object = tree_.nodes[node];
    out << std::string(depth * 2, ' ') << tree_.describe(node) << (object.has(ATSPI_STATE_VISIBLE) ? "" : " (hidden)")
        << (object.has(ATSPI_STATE_FOCUSABLE) ? " (focusable)" : "") << " [" << object.states << "]\n";
    for (auto child = object.children.rbegin(); child != object.children.rend(); ++child) stack.push_back({*child, depth + 1});
  }
}

void EndToEndNamesUiTest::walkPopUpOf(int control, const std::string& step) {
  SCOPED_TRACE(step);
  ASSERT_GE(control, 0) << tree_.dump(pagePane());
  auto rect = extentsOf(control);
  ASSERT_TRUE(rect);
  clickOnScreen(onScreen(*rect));
  ASSERT_TRUE(spinMainLoopUntil([&] { return popUpShown(); }, 10s)) << "the pop-up opens";
  // Its items in the tree, once it shows them.
  spinMainLoopUntil([&] { return !menuItems().empty(); }, 5s);
  shoot("names-" + step);
  walkNamed(step);
  EXPECT_TRUE(closeMenuWithEscape()) << "Escape closes the pop-up";
}

void EndToEndNamesUiTest::walkPackagePage() {
  SCOPED_TRACE("package page");
  const Section& first = sections_.front();
  ASSERT_NO_FATAL_FAILURE(visitSection(first));
  auto places = listBlocks(first, pageShowing(first.title));
  ASSERT_FALSE(places.empty());
  ASSERT_FALSE(places.front().cells.empty());
  const int cell = places.front().cells.front();
  const std::string name = cellTitle(cell);
  auto titleRect = extentsOf(tree_.first(cell, hasRole(ATSPI_ROLE_LABEL)));
  ASSERT_TRUE(titleRect);
  clickOnScreen(onScreen(*titleRect));
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && bannerTitle(name) >= 0 && backButton() >= 0; }, 20s))
      << "the package page of " << name << ":\n" << tree_.dump(pagePane());
  // Every panel the page has shown: the Package.swift panel, and with data
  // the lists of dependencies.
  auto clickButton = [&](const AccessibleTree::Predicate& matches) {
    int button = tree_.first(pageHolding(bannerTitle(name)), matches);
    if (button < 0) return false;
    auto rect = extentsOf(button);
    if (!rect) return false;
    clickOnScreen(onScreen(*rect));
    return true;
  };
  ASSERT_TRUE(clickButton(hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Package.swift"))) << tree_.dump(pagePane());
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return readTree() && tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_TEXT, "Project Name")) >= 0;
  }, 20s)) << "the Package.swift panel shows:\n" << tree_.dump(pagePane());
  if (run_ == RunKind::withData) {
    ASSERT_TRUE(clickButton([](const Accessible& node) {
      return node.role == ATSPI_ROLE_PUSH_BUTTON && node.name.starts_with("Has ") && node.name.ends_with(" Dependencies");
    })) << tree_.dump(pagePane());
    ASSERT_TRUE(spinMainLoopUntil([&] {
      return readTree() && tree_.find(pageHolding(bannerTitle(name)), hasRole(ATSPI_ROLE_LIST)).size() >= 1;
    }, 20s)) << "the dependencies' list shows:\n" << tree_.dump(pagePane());
  }
  shoot("names-package");
  walkNamed("package", mainFrame());
  // Its share menu and the panel's pop-ups, each open.
  walkPopUpOf(tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Share")), "share-menu");
  ASSERT_TRUE(readTree());
  walkPopUpOf(tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "library")), "library-pop-up");
  if (run_ == RunKind::withData) {
    ASSERT_TRUE(readTree());
    walkPopUpOf(tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "1.1.0")), "version-pop-up");
  }
  // On from the last pop-up's button, through the rest of the page (it
  // scrolls the page: last).
  ASSERT_NO_FATAL_FAILURE(walkTabStops("package-tab"));
  // Back by the button, wherever the keyboard is.
  ASSERT_TRUE(readTree());
  auto back = extentsOf(backButton());
  ASSERT_TRUE(back);
  clickOnScreen(onScreen(*back));
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && bannerTitle(name) < 0; }, 20s)) << tree_.dump(pagePane());
}

void EndToEndNamesUiTest::walkTabStops(const std::string& step) {
  SCOPED_TRACE(step);
  focusMainWindow();
  auto holdingKeyboard = [](const Accessible& node) { return node.has(ATSPI_STATE_FOCUSED); };
  std::set<std::string> met;
  std::string stops;
  for (int press = 0; press < 30; ++press) {
    ASSERT_TRUE(readTree());
    const int before = tree_.first(mainFrame(), holdingKeyboard);
    const std::string was = before >= 0 ? tree_.nodes[before].path : "";
    ASSERT_TRUE(input_->key("Tab"));
    int focused = -1;
    spinMainLoopUntil([&] {
      if (!readTree()) return false;
      focused = tree_.first(mainFrame(), holdingKeyboard);
      return focused >= 0 && tree_.nodes[focused].path != was;
    }, 3s);
    if (focused < 0 || tree_.nodes[focused].path == was) {
      stops += focused < 0 ? "  (nothing holds the keyboard)\n" : "  (the keyboard stays)\n";
      break;
    }
    const Accessible& stop = tree_.nodes[focused];
    stops += "  " + tree_.describe(focused) + "\n";
    EXPECT_TRUE(!stop.name.empty() && !isClassName(stop.name))
        << "the object with the keyboard has a name a person understands: " << tree_.describe(focused) << " in "
        << tree_.describe(stop.parent) << "\nthe stops so far:\n" << stops;
    if (!met.insert(stop.path).second || !tree_.isInside(focused, pagePane())) break;
  }
  std::cout << runName(run_) << " " << step << ", the stops Tab reached:\n" << stops;
}

void EndToEndNamesUiTest::walkWindowFromMenu(const std::string& item, const std::string& title, const std::string& step) {
  SCOPED_TRACE(title);
  focusMainWindow();
  ASSERT_TRUE(input_->key("F10"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return popUpShown() && !menuItems().empty(); }, 10s)) << "F10 opens the main menu";
  ASSERT_NO_FATAL_FAILURE(chooseMenuItem("Wendaro", item));
  int frame = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    frame = tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, title));
    return frame >= 0 && screen_->windowTitled(title) && !popUpShown();
  }, 20s)) << "the window opens, the menu closes:\n" << tree_.dump();
  shoot("names-" + step);
  walkNamed(step, frame);
  auto window = screen_->windowTitled(title);
  ASSERT_TRUE(window);
  input_->focusWindow(window->id);
  spinMainLoopUntil([&] {
    if (!readTree()) return false;
    int now = tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, title));
    auto states = now < 0 ? std::vector<std::optional<std::uint64_t>>{} : accessibility_->states(application_, {tree_.nodes[now].path});
    return !states.empty() && states[0] && ((*states[0] >> ATSPI_STATE_ACTIVE) & 1);
  }, 10s);
  ASSERT_TRUE(input_->key("w", GDK_CONTROL_MASK));
  ASSERT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(title); }, 10s)) << "Ctrl+W closes the window";
}

void EndToEndNamesUiTest::walkMainMenu() {
  SCOPED_TRACE("main menu");
  focusMainWindow();
  ASSERT_TRUE(input_->key("F10"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return popUpShown() && !menuItems().empty(); }, 10s)) << "F10 opens the main menu";
  shoot("names-main-menu");
  walkNamed("main-menu");
  // Its submenu, opened from the keyboard: Down to its item, Right.
  auto focusedItem = [&]() -> std::optional<MenuItem> {
    for (const auto& item : menuItems()) {
      if (item.focused) return item;
    }
    return std::nullopt;
  };
  std::optional<MenuItem> opener;
  for (int press = 0; press < 4 && !(opener && opener->name == "Wendaro"); ++press) {
    const int was = opener ? opener->node : -1;
    ASSERT_TRUE(input_->key("Down"));
    spinMainLoopUntil([&] { return (opener = focusedItem()) && opener->node != was; }, 5s);
  }
  ASSERT_TRUE(opener && opener->name == "Wendaro") << "Down reaches the submenu's item:\n" << tree_.dump();
  ASSERT_TRUE(input_->key("Right"));
  ASSERT_TRUE(spinMainLoopUntil([&] {
    auto now = focusedItem();
    return now && now->node != opener->node;
  }, 5s)) << "Right opens the submenu";
  shoot("names-main-menu-submenu");
  walkNamed("main-menu-submenu");
  ASSERT_TRUE(closeMenuWithEscape()) << "Escape closes the main menu";
}

void EndToEndNamesUiTest::walkEveryPageAndWindow(RunKind run) {
  ASSERT_NO_FATAL_FAILURE(launch(run));
  // The sidebar with the keyboard, and each section's page.
  for (const auto& section : sections_) {
    ASSERT_NO_FATAL_FAILURE(visitSection(section));
    walkNamed("section-" + slug(section.title), mainFrame());
  }
  ASSERT_NO_FATAL_FAILURE(search("async"));
  walkNamed("search", mainFrame());
  ASSERT_NO_FATAL_FAILURE(walkPackagePage());
  // The main menu, open, and the windows it opens.
  ASSERT_NO_FATAL_FAILURE(walkMainMenu());
  ASSERT_NO_FATAL_FAILURE(walkWindowFromMenu("About Wendaro", "About Wendaro", "about"));
  ASSERT_NO_FATAL_FAILURE(walkWindowFromMenu("Licenses", "About Wendaro License Usage", "licenses"));
  quit();
}

TEST_F(EndToEndNamesUiTest, EveryObjectAReaderMeetsIsNamedOffline) {
  if (rerunInOwnNetwork()) return;
  walkEveryPageAndWindow(RunKind::offline);
}

TEST_F(EndToEndNamesUiTest, EveryObjectAReaderMeetsIsNamedWithData) {
  if (rerunInOwnNetwork()) return;
  walkEveryPageAndWindow(RunKind::withData);
}

// ---- Scrolling and the keyboard's focus, as a user meets them

std::string hexColour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
  return text;
}
// The colour most pixels of the rectangle have.
std::uint32_t commonColour(const ScreenImage& shot, const PixelRect& rect) {
  std::map<std::uint32_t, int> counts;
  const PixelRect in = rect.intersected(shot.bounds());
  for (int y = in.y; y < in.bottom(); ++y) {
    for (int x = in.x; x < in.right(); ++x) ++counts[shot.at(x, y) & 0xffffff];
  }
  auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == counts.end() ? 0 : most->first;
}
// The share of the pixels in the band along the rectangle's inner edge, two
// pixels wide, that differ between the screenshots by more than a little.
double edgeChange(const ScreenImage& before, const ScreenImage& after, const PixelRect& rect) {
  int changed = 0, all = 0;
  for (int y = rect.y; y < rect.bottom(); ++y) {
    for (int x = rect.x; x < rect.right(); ++x) {
      bool edge = x < rect.x + 2 || x >= rect.right() - 2 || y < rect.y + 2 || y >= rect.bottom() - 2;
      if (!edge || !before.bounds().contains(PixelRect{x, y, 1, 1})) continue;
      std::uint32_t a = before.at(x, y), b = after.at(x, y);
      int most = 0;
      for (int shift : {0, 8, 16}) most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
      ++all;
      changed += most > 24;
    }
  }
  return all ? static_cast<double>(changed) / all : 0;
}

class EndToEndFocusUiTest : public EndToEndUiTest {
 protected:
  // Tab into the first section's first strip, then one arrow: checked
  // there as the run's appearance draws it.
  void checkStripFocus(RunKind run);
  // The package page's toggles on and off, against the page.
  void checkToggleContrast();
  // The ring of the toggle that is on, focused: against the page and its fill.
  void checkOnToggleRing();
  // The object of the main window that has the keyboard once it is a cell.
  int focusedCell() {
    int node = focusedNode();
    return node >= 0 && tree_.nodes[node].role == ATSPI_ROLE_LIST_ITEM ? node : -1;
  }
};

// One notch of the wheel over a page moves it as far as one moves a plain
// GtkScrolledWindow as tall as the page (within a tenth).
TEST_F(EndToEndFocusUiTest, AWheelNotchMovesAPageAsFarAsAGtkScrolledWindow) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  const Section& first = sections_.front();
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageReady(first, pageShowing(first.title)); }, 20s))
      << tree_.dump(pagePane());
  const int page = pageShowing(first.title);
  const int scroller = tree_.nodes[page].role == ATSPI_ROLE_SCROLL_PANE ? page : tree_.first(page, hasRole(ATSPI_ROLE_SCROLL_PANE));
  const int title = tree_.first(page, hasRoleAndName(ATSPI_ROLE_LABEL, first.title));
  ASSERT_TRUE(scroller >= 0 && title >= 0) << tree_.dump(page);
  auto rects = extentsOf({scroller, title});
  ASSERT_TRUE(rects[0] && rects[1]);
  const PixelRect pageView = *rects[0];
  const int before = rects[1]->y;
  focusMainWindow();
  scrollPageBy(pageView, 1);
  // Settled: moved, and the same on two reads in a row.
  std::optional<int> last, now;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    auto rect = extentsOf(title);
    now = rect ? std::optional<int>(rect->y) : std::nullopt;
    bool settled = now && last && *now == *last && *now != before;
    last = now;
    return settled;
  }, 5s)) << "a notch moves the page";
  const int pageMoved = before - *now;
  shoot("wheel-notch");

  // The same notch over GTK's own scrolled window of the page's height.
  g_setenv("GTK_A11Y", "none", TRUE);
  ASSERT_TRUE(gtk_init_check());
  GtkWidget* window = gtk_window_new();
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_widget_set_size_request(scrolled, 300, pageView.height);
  GtkWidget* tall = gtk_drawing_area_new();
  gtk_widget_set_size_request(tall, 300, pageView.height * 10);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), tall);
  gtk_window_set_child(GTK_WINDOW(window), scrolled);
  gtk_window_present(GTK_WINDOW(window));
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return gtk_widget_get_mapped(scrolled) && gtk_adjustment_get_page_size(adjustment) == pageView.height;
  }, 10s)) << "GTK's scrolled window shows " << gtk_adjustment_get_page_size(adjustment) << " of " << pageView.height;
  ASSERT_TRUE(input_->moveTo(scrolled, 150, pageView.height / 2.0));
  spinMainLoopFor(50ms);
  input_->wheel(5);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_adjustment_get_value(adjustment) > 0; }, 5s)) << "a notch moves GTK's";
  spinMainLoopFor(100ms);
  const double gtkMoved = gtk_adjustment_get_value(adjustment);
  gtk_window_destroy(GTK_WINDOW(window));
  std::cout << "a notch over a page " << pageView.height << " high: the program " << pageMoved << " px, GTK " << gtkMoved
            << " px\n";
  EXPECT_NEAR(pageMoved, gtkMoved, 0.1 * gtkMoved) << "the page " << pageView.description();
  quit();
}

void EndToEndFocusUiTest::checkStripFocus(RunKind run) {
  ASSERT_NO_FATAL_FAILURE(launch(run));
  const Section& first = sections_.front();
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageReady(first, pageShowing(first.title)); }, 20s))
      << tree_.dump(pagePane());
  focusMainWindow();
  ASSERT_TRUE(mainWindowActive());
  // The window as it looks before the keyboard comes to the strip.
  const ScreenImage unfocused = shoot("focus-unfocused");
  std::vector<std::string> stops;
  const int cell = pressUntilFocused("Tab", GdkModifierType(0), hasRole(ATSPI_ROLE_LIST_ITEM), 20, stops);
  ASSERT_GE(cell, 0) << "Tab reaches a cell of a strip:\n" << joined(stops);
  const std::string firstPath = tree_.nodes[cell].path;
  const int strip = tree_.ancestor(cell, hasRole(ATSPI_ROLE_LIST));
  auto rects = extentsOf({cell, strip});
  ASSERT_TRUE(rects[0] && rects[1]);
  const PixelRect firstCell = onScreen(*rects[0]);
  EXPECT_TRUE(rects[1]->contains(*rects[0])) << "the focused cell " << rects[0]->description() << " shows in its strip "
                                            << rects[1]->description();
  EXPECT_TRUE(tree_.nodes[cell].has(ATSPI_STATE_SELECTED)) << "the focused cell reads as selected";
  // The ring: the cell's edge is drawn unlike it was.
  ScreenImage tabbed;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    tabbed = shoot("focus-tab");
    return edgeChange(unfocused, tabbed, firstCell) > 0.6;
  }, 5s)) << "a ring is drawn at " << firstCell.description() << ": " << edgeChange(unfocused, tabbed, firstCell);

  // Its colour against the cell inside it and the page outside it.
  const std::uint32_t ring = commonColour(tabbed, PixelRect{firstCell.x + 12, firstCell.y, firstCell.width - 24, 2});
  const std::uint32_t inside = commonColour(tabbed, PixelRect{firstCell.x + 12, firstCell.y + 3, firstCell.width - 24, 3});
  const std::uint32_t outside = commonColour(tabbed, PixelRect{firstCell.x + 12, firstCell.y - 3, firstCell.width - 24, 2});
  std::cout << runName(run) << ": ring " << hexColour(ring) << ", cell " << hexColour(inside) << " ("
            << contrastRatio(ring, inside) << ":1), page " << hexColour(outside) << " (" << contrastRatio(ring, outside) << ":1)\n";
  EXPECT_GE(contrastRatio(ring, inside), 3.0) << "the ring against the cell";
  EXPECT_GE(contrastRatio(ring, outside), 3.0) << "the ring against the page";

  // An arrow: the next cell has the keyboard, the ring, and the selected
  // state; the first is drawn as before.
  ASSERT_TRUE(input_->key("Right"));
  int next = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    next = focusedCell();
    return next >= 0 && tree_.nodes[next].path != firstPath;
  }, 5s)) << "the keyboard moves on to another cell";
  auto states = accessibility_->states(application_, {tree_.nodes[next].path, firstPath});
  ASSERT_TRUE(states[0] && states[1]);
  EXPECT_TRUE((*states[0] >> ATSPI_STATE_SELECTED) & 1) << "the cell the arrow moved to reads as selected";
  EXPECT_FALSE((*states[1] >> ATSPI_STATE_SELECTED) & 1) << "the cell it left does not";
  auto nowRects = accessibility_->extents(application_, {tree_.nodes[next].path, firstPath});
  ASSERT_TRUE(nowRects[0] && nowRects[1]);
  const PixelRect nextCell = onScreen(*nowRects[0]);
  const auto& firstNow = nowRects[1];
  ASSERT_EQ(onScreen(*firstNow), firstCell) << "the strip stays where it was";
  ScreenImage arrowed;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    arrowed = shoot("focus-arrow");
    return edgeChange(unfocused, arrowed, nextCell) > 0.6 && edgeChange(unfocused, arrowed, firstCell) < 0.05;
  }, 5s)) << "the ring moves to " << nextCell.description() << " (" << edgeChange(unfocused, arrowed, nextCell)
          << " of its edge drawn anew) from " << firstCell.description() << " ("
          << edgeChange(unfocused, arrowed, firstCell) << ")";

  // Return opens the cell's package page, whose toggles are looked at.
  ASSERT_TRUE(input_->key("Return"));
  ASSERT_NO_FATAL_FAILURE(checkToggleContrast());

  // Tab from the page goes to a control of the page, whose ring (GTK's
  // own, on a button) stands out from what it is drawn over. The page's
  // first control has the keyboard from the start: Shift+Tab takes it back
  // to "Go Back" first.
  std::vector<std::string> pageStops;
  ASSERT_GE(pressUntilFocused("Tab", GDK_SHIFT_MASK, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Go Back"), 1, pageStops), 0)
      << "Shift+Tab from the page's first control:\n" << joined(pageStops);
  const ScreenImage beforeTab = shoot("focus-page-before");
  const int control = pressUntilFocused("Tab", GdkModifierType(0), [&](const Accessible& node) {
    return node.role == ATSPI_ROLE_PUSH_BUTTON && node.name != "Go Back";
  }, 1, pageStops);
  ASSERT_GE(control, 0) << "Tab from the page:\n" << joined(pageStops);
  ASSERT_GE(pageHolding(control), 0) << tree_.describe(control) << " is not on the page";
  auto buttonRect = extentsOf(control);
  ASSERT_TRUE(buttonRect);
  // The button and a margin around it, where GTK draws its frame.
  const PixelRect around = onScreen(*buttonRect).offsetBy(-6, -6);
  const PixelRect area{around.x, around.y, buttonRect->width + 12, buttonRect->height + 12};
  std::uint32_t buttonRing = 0, under = 0;
  int changed = 0;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot("focus-page-control");
    // The pixels the ring changed: their most common colour now and before.
    std::map<std::uint32_t, int> now, was;
    changed = 0;
    for (int y = area.y; y < area.bottom(); ++y) {
      for (int x = area.x; x < area.right(); ++x) {
        std::uint32_t a = beforeTab.at(x, y) & 0xffffff, b = shot_.at(x, y) & 0xffffff;
        if (contrastRatio(a, b) < 1.5) continue;
        ++changed;
        ++now[b];
        ++was[a];
      }
    }
    auto most = [](const std::map<std::uint32_t, int>& counts) {
      auto it = std::max_element(counts.begin(), counts.end(), [](const auto& l, const auto& r) { return l.second < r.second; });
      return it == counts.end() ? 0u : it->first;
    };
    buttonRing = most(now);
    under = most(was);
    return changed >= buttonRect->width && contrastRatio(buttonRing, under) >= 3.0;
  }, 5s)) << tree_.describe(control) << ": " << changed << " pixels drawn anew, ring " << hexColour(buttonRing) << " over "
           << hexColour(under);
  std::cout << runName(run) << ": " << tree_.describe(control) << " ring " << hexColour(buttonRing) << " over "
            << hexColour(under) << " (" << contrastRatio(buttonRing, under) << ":1)\n";
  ASSERT_NO_FATAL_FAILURE(checkOnToggleRing());
  quit();
}

void EndToEndFocusUiTest::checkToggleContrast() {
  int readme = -1, swift = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree() || backButton() < 0) return false;
    readme = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "README"));
    swift = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Package.swift"));
    return readme >= 0 && swift >= 0;
  }, 20s)) << "the package page with its toggles:\n" << tree_.dump(pagePane());
  // README is on, Package.swift off (the settings of a new home).
  auto rects = extentsOf({readme, swift});
  ASSERT_TRUE(rects[0] && rects[1]);
  const PixelRect on = onScreen(*rects[0]), off = onScreen(*rects[1]);
  std::uint32_t onColour = 0, offColour = 0, pageColour = 0;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot("toggles");
    onColour = commonColour(shot_, on);
    offColour = commonColour(shot_, off);
    pageColour = commonColour(shot_, PixelRect{off.x, off.bottom() + 4, off.width, 6});
    return contrastRatio(onColour, pageColour) >= 3.0;
  }, 5s));
  std::cout << runName(run_) << ": toggle on " << hexColour(onColour) << ", off " << hexColour(offColour) << ", page "
            << hexColour(pageColour) << ": on/page " << contrastRatio(onColour, pageColour) << ":1, on/off "
            << contrastRatio(onColour, offColour) << ":1\n";
  EXPECT_GE(contrastRatio(onColour, pageColour), 3.0) << "the on state against the page";
  EXPECT_GE(contrastRatio(onColour, offColour), 3.0) << "the on state against the off state";
}

TEST_F(EndToEndFocusUiTest, TheFocusRingFollowsTheKeysInAStrip) {
  if (rerunInOwnNetwork()) return;
  checkStripFocus(RunKind::offline);
}

TEST_F(EndToEndFocusUiTest, TheFocusRingFollowsTheKeysInAStripInTheDark) {
  if (rerunInOwnNetwork()) return;
  checkStripFocus(RunKind::dark);
}

// ---- The keyboard through a package page and out of it

class EndToEndKeysUiTest : public EndToEndUiTest {
 protected:
  // From a strip's cell, Return opens its package page with a focused
  // object; Tab goes through the whole page (opening the panels it passes)
  // and round the window back to where it started, Shift+Tab the same way
  // back, every stop named; from inside the README view the main menu's
  // commands are enabled (F10), and Alt+Left goes back to the cell.
  void walkPackagePageByKeys(RunKind run);
  // How a screen reader speaks of the object with the keyboard: its role
  // and name; for a tree, table or list the item it has current.
  std::string spokenStop(int node) const;
  // The object says what it is: a name that is no class's, or for a tree,
  // table or list a current item with one.
  bool isNamedStop(int node) const;
  // Presses the key until the keyboard comes back to where it was, at most
  // `presses` times; the stops' paths and how each is spoken, the start
  // last. The toggles named in `toOpen` are turned on when reached.
  struct Round {
    std::vector<std::string> paths, spoken, unnamed;
    std::vector<Accessible> stops;
  };
  Round tabRound(GdkModifierType modifiers, int presses, std::set<std::string> toOpen = {});
  static bool isButton(const Accessible& node) {
    return node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_TOGGLE_BUTTON;
  }
  static bool isReadmeView(const Accessible& node) { return node.name == "README" && !isButton(node); }
};

std::string EndToEndKeysUiTest::spokenStop(int node) const {
  if (node < 0) return "(nothing)";
  const Accessible& object = tree_.nodes[node];
  if (object.role == ATSPI_ROLE_TREE || object.role == ATSPI_ROLE_TABLE || object.role == ATSPI_ROLE_LIST) {
    int current = tree_.first(node, [](const Accessible& item) { return item.has(ATSPI_STATE_SELECTED) && !item.name.empty(); });
    return current < 0 ? tree_.describe(node) + " with no current item" : tree_.describe(node) + " at " + tree_.describe(current);
  }
  return tree_.describe(node);
}

bool EndToEndKeysUiTest::isNamedStop(int node) const {
  if (node < 0) return false;
  const Accessible& object = tree_.nodes[node];
  if (object.role == ATSPI_ROLE_TREE || object.role == ATSPI_ROLE_TABLE || object.role == ATSPI_ROLE_LIST) {
    return tree_.first(node, [](const Accessible& item) {
      return item.has(ATSPI_STATE_SELECTED) && !item.name.empty() && !isClassName(item.name);
    }) >= 0;
  }
  return !object.name.empty() && !isClassName(object.name);
}

EndToEndKeysUiTest::Round EndToEndKeysUiTest::tabRound(GdkModifierType modifiers, int presses, std::set<std::string> toOpen) {
  Round round;
  int focused = focusedNode();
  const std::string start = focused >= 0 ? tree_.nodes[focused].path : "";
  for (int i = 0; i < presses; ++i) {
    const std::string before = focused >= 0 ? tree_.nodes[focused].path : "";
    if (!input_->key("Tab", modifiers)) break;
    spinMainLoopUntil([&] {
      focused = focusedNode();
      return focused >= 0 && tree_.nodes[focused].path != before;
    }, 3s);
    round.paths.push_back(focused >= 0 ? tree_.nodes[focused].path : "");
    round.spoken.push_back(spokenStop(focused));
    round.stops.push_back(focused >= 0 ? tree_.nodes[focused] : Accessible{});
    if (!isNamedStop(focused)) round.unnamed.push_back(round.spoken.back());
    if (focused < 0 || round.paths.back() == before || round.paths.back() == start) break;
    if (toOpen.erase(tree_.nodes[focused].name) > 0) {
      input_->key("space");
      spinMainLoopFor(scaledTimeout(500ms));
    }
  }
  return round;
}

void EndToEndKeysUiTest::walkPackagePageByKeys(RunKind run) {
  ASSERT_NO_FATAL_FAILURE(launch(run));
  const Section& first = sections_.front();
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageReady(first, pageShowing(first.title)); }, 20s))
      << tree_.dump(pagePane());
  focusMainWindow();
  ASSERT_TRUE(mainWindowActive());
  std::vector<std::string> stops;
  const int cell = pressUntilFocused("Tab", GdkModifierType(0), hasRole(ATSPI_ROLE_LIST_ITEM), 20, stops);
  ASSERT_GE(cell, 0) << "Tab reaches a cell of a strip:\n" << joined(stops);
  const std::string name = cellTitle(cell);

  // Return: the package page, its first control with the keyboard.
  ASSERT_TRUE(input_->key("Return"));
  int focused = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    focused = focusedNode();
    return bannerTitle(name) >= 0 && focused >= 0 && pageHolding(focused) >= 0;
  }, 20s)) << "the package page of " << name << " opens with a focused object on it, not " << spokenStop(focused) << ":\n"
           << tree_.dump(pagePane());
  EXPECT_TRUE(isButton(tree_.nodes[focused]) && tree_.nodes[focused].name == "Share") << spokenStop(focused);
  if (run == RunKind::withData) {
    // The catalog's facts have come: the dependencies' toggle shows.
    EXPECT_TRUE(spinMainLoopUntil([&] {
      return readTree() && tree_.first(pagePane(), [](const Accessible& node) {
        return isButton(node) && node.name == "Has 2 Dependencies";
      }) >= 0;
    }, 20s)) << tree_.dump(pagePane());
  }
  shoot("keys-opened");

  // Round the window with Tab, the panels opened on the way.
  const Round forward = tabRound(GdkModifierType(0), 60, {"Package.swift", "Has 2 Dependencies"});
  std::cout << runName(run) << ": Tab from Share:\n" << joined(forward.spoken);
  ASSERT_FALSE(forward.paths.empty());
  ASSERT_EQ(forward.stops.back().name, "Share") << "Tab comes back round to Share:\n" << joined(forward.spoken);
  EXPECT_TRUE(forward.unnamed.empty()) << "every stop is named, not:\n" << joined(forward.unnamed);
  // In order: the page's toggles, the Package.swift panel, the README view,
  // the window's controls, the sidebar, Go Back.
  struct Landmark {
    std::string what;
    AccessibleTree::Predicate is;
  };
  auto button = [](const std::string& name) {
    return Landmark{name, [name](const Accessible& node) { return isButton(node) && node.name == name; }};
  };
  std::vector<Landmark> landmarks{button("README"),
                                  button("Package.swift"),
                                  {"the project's name", hasRoleAndName(ATSPI_ROLE_TEXT, "Project Name")},
                                  {"the README view", isReadmeView},
                                  button("Main Menu"),
                                  {"the search field", hasRoleAndName(ATSPI_ROLE_ENTRY, "Search")},
                                  {"the sidebar", hasRole(ATSPI_ROLE_TREE)},
                                  button("Go Back")};
  if (run == RunKind::withData) landmarks.insert(landmarks.begin() + 1, button("Has 2 Dependencies"));
  auto at = forward.stops.begin();
  for (const auto& landmark : landmarks) {
    at = std::find_if(at, forward.stops.end(), landmark.is);
    EXPECT_NE(at, forward.stops.end()) << landmark.what << " comes in its place:\n" << joined(forward.spoken);
    if (at == forward.stops.end()) break;
  }

  // Shift+Tab goes the same round the other way.
  const Round backward = tabRound(GDK_SHIFT_MASK, 60);
  std::vector<std::string> expected(forward.spoken.rbegin() + 1, forward.spoken.rend());
  expected.push_back(forward.spoken.back());
  EXPECT_EQ(backward.spoken, expected) << "Shift+Tab from Share:\n" << joined(backward.spoken);
  EXPECT_TRUE(backward.unnamed.empty()) << "every stop is named, not:\n" << joined(backward.unnamed);

  // Inside the README view: the main menu's commands are enabled (F10 opens
  // it there), Escape gives the keyboard back, and Alt+Left goes back.
  stops.clear();
  const int readme = pressUntilFocused("Tab", GdkModifierType(0), isReadmeView, 30, stops);
  ASSERT_GE(readme, 0) << "Tab reaches the README view:\n" << joined(stops);
  shoot("keys-readme");
  ASSERT_TRUE(input_->key("F10"));
  std::vector<MenuItem> items;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    items = menuItems();
    return popUpShown() && !items.empty();
  }, 10s)) << "F10 opens the main menu from the README view";
  shoot("keys-readme-menu");
  for (const char* command : {"Back", "Reload", "Copy", "Open in Browser"}) {
    auto item = std::find_if(items.begin(), items.end(), [&](const MenuItem& i) { return i.name == command; });
    ASSERT_NE(item, items.end()) << command;
    EXPECT_TRUE(item->sensitive) << command << " is enabled with the README view focused";
  }
  ASSERT_TRUE(input_->key("Escape"));
  ASSERT_TRUE(spinMainLoopUntil([&] {
    int now = focusedNode();
    return !popUpShown() && now >= 0 && isReadmeView(tree_.nodes[now]);
  }, 10s)) << "the menu closes and the README view has the keyboard again: " << spokenStop(focusedNode());
  ASSERT_TRUE(input_->key("Left", GDK_ALT_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] {
    if (!readTree() || bannerTitle(name) >= 0 || pageShowing(first.title) < 0) return false;
    focused = focusedNode();
    return focused >= 0 && tree_.nodes[focused].role == ATSPI_ROLE_LIST_ITEM && cellTitle(focused) == name;
  }, 20s)) << "Alt+Left from the README view goes back, to the cell of " << name << ": " << spokenStop(focused) << "\n"
           << tree_.dump(pagePane());
  shoot("keys-back");
  quit();
}

TEST_F(EndToEndKeysUiTest, RoundAPackagePageOffline) {
  if (rerunInOwnNetwork()) return;
  walkPackagePageByKeys(RunKind::offline);
}

TEST_F(EndToEndKeysUiTest, RoundAPackagePageWithData) {
  if (rerunInOwnNetwork()) return;
  walkPackagePageByKeys(RunKind::withData);
}

// ---- Toggle rings, menus, button pictures and row texts, as a user sees them

// The README toggle (on) given the keyboard by Tab: its ring, in the
// colour of every ring, stands out 3:1 from the page around it, and a band
// of the base colour inside the ring sets it off from the fill 3:1.
void EndToEndFocusUiTest::checkOnToggleRing() {
  SCOPED_TRACE("the ring of a toggle that is on");
  std::vector<std::string> stops;
  const int readme = pressUntilFocused("Tab", GdkModifierType(0), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "README"), 8, stops);
  ASSERT_GE(readme, 0) << "Tab reaches the README toggle:\n" << joined(stops);
  auto rect = extentsOf(readme);
  ASSERT_TRUE(rect);
  const PixelRect on = onScreen(*rect);
  // Row by row down from above the toggle (GTK draws its box a little
  // beyond the extents): the page, the ring (the first row unlike the
  // page), then the band between the ring and the fill.
  auto rowColour = [&](int y) { return commonColour(shot_, PixelRect{on.x + 8, y, on.width - 16, 1}); };
  std::uint32_t ring = 0, band = 0, fill = 0, page = 0;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot("toggle-on-focused");
    fill = commonColour(shot_, on);
    page = rowColour(on.y - 12);
    int top = on.y - 12;
    while (top < on.centreY() && contrastRatio(rowColour(top), page) < 3.0) ++top;
    ring = rowColour(top);
    band = ring;
    for (int y = top + 1; y < top + 7; ++y) {
      if (contrastRatio(rowColour(y), fill) > contrastRatio(band, fill)) band = rowColour(y);
    }
    return contrastRatio(ring, page) >= 3.0 && contrastRatio(band, fill) >= 3.0;
  }, 5s));
  std::cout << runName(run_) << ": focused toggle that is on: ring " << hexColour(ring) << " on the page " << hexColour(page)
            << " (" << contrastRatio(ring, page) << ":1), band " << hexColour(band) << " on the fill " << hexColour(fill)
            << " (" << contrastRatio(band, fill) << ":1)\n";
  EXPECT_GE(contrastRatio(ring, page), 3.0) << "the ring against the page";
  EXPECT_GE(contrastRatio(band, fill), 3.0) << "the ring set off from the fill";
}

// The program with data in the dark appearance, tracking a package folder
// whose name is longer than its row.
class EndToEndDarkVisualsUiTest : public EndToEndUiTest {
 protected:
  void launchDarkWithData();
  // The share menu opened by a click on its button: below the button,
  // inside the window; its pictures 3:1 against it, in one tint, its text's.
  void checkDarkShareMenu();
  // The copy button of the Package.swift panel: its picture 3:1 against it.
  void checkDarkCopyButton();
  // The updates page: the long name's row text ends before the row's button.
  void checkLongFolderRow();

  const std::string longFolderName_ =
      "a-package-folder-whose-name-runs-on-far-past-what-one-row-of-the-updates-page-has-room-for-in-a-usual-window";
};

void EndToEndDarkVisualsUiTest::launchDarkWithData() {
  // The fixture's data, its names and pictures; screenshots e2e-data-dark-*.
  run_ = RunKind::withData;
  ASSERT_TRUE(usePrivateDisplay()) << "no Xvfb display";
  screen_.emplace();
  input_.emplace();
  ASSERT_TRUE(screen_->isOpen() && input_->isOpen()) << "no X display with XTEST";
  serveData();
  const fs::path folder = testHome() / "packages" / longFolderName_;
  fs::create_directories(folder);
  std::ofstream(folder / "Package.swift") << "// swift-tools-version:5.9\n";
  std::string plist = readFile(settingsFile());
  const auto end = plist.rfind("</dict>");
  ASSERT_NE(end, std::string::npos) << plist;
  plist.insert(end, "  <key>CatalogAppearance</key>\n  <string>darkAqua</string>\n"
                    "  <key>TrackedDirectories</key>\n  <array>\n    <string>" + folder.string() + "</string>\n  </array>\n");
  std::ofstream(settingsFile()) << plist;
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  ASSERT_NO_FATAL_FAILURE(startProgram());
  accessibility_ = std::make_unique<AccessibilityBus>(busAddress_);
  ASSERT_TRUE(accessibility_->connected()) << accessibility_->error();
  ASSERT_NO_FATAL_FAILURE(waitForLaunch());
}

void EndToEndDarkVisualsUiTest::checkLongFolderRow() {
  SCOPED_TRACE("the row of a long folder name");
  const Section* updates = nullptr;
  for (const auto& section : sections_) {
    if (section.updates) updates = &section;
  }
  ASSERT_TRUE(updates);
  ASSERT_NO_FATAL_FAILURE(visitSection(*updates));
  int name = -1, button = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    name = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_LABEL, longFolderName_));
    const int row = name < 0 ? -1 : tree_.ancestor(name, hasRole(ATSPI_ROLE_TABLE_ROW));
    button = row < 0 ? -1 : tree_.first(row, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Fetch"));
    return button >= 0;
  }, 20s)) << "the tracked folder's row with its Fetch button:\n" << tree_.dump(pagePane());
  auto rects = extentsOf({name, button});
  ASSERT_TRUE(rects[0] && rects[1]);
  const PixelRect label = onScreen(*rects[0]), fetch = onScreen(*rects[1]);
  shoot("dark-long-folder-row");
  // Where the button is drawn: left from its extents while its colour lasts.
  const std::uint32_t face = commonColour(shot_, fetch);
  int edge = fetch.x;
  while (edge > label.x && contrastRatio(shot_.at(edge - 1, fetch.centreY()) & 0xffffff, face) < 1.2) --edge;
  std::cout << "the long name " << label.description() << ", its button " << fetch.description() << " drawn from x " << edge
            << "\n";
  EXPECT_LE(label.right(), edge - 8) << "the name ends before the button";
  // Nothing drawn between the text and the button: the text ends, with
  // its ellipsis, before it.
  const PixelRect gap{label.right(), label.y, edge - label.right(), label.height};
  EXPECT_EQ(shot_.pixelsUnlike(gap), 0) << "text drawn in " << gap.description() << " before the button";
}

void EndToEndDarkVisualsUiTest::checkDarkShareMenu() {
  SCOPED_TRACE("the share menu in the dark");
  const Section& first = sections_.front();
  ASSERT_NO_FATAL_FAILURE(visitSection(first));
  auto places = listBlocks(first, pageShowing(first.title));
  ASSERT_FALSE(places.empty() || places.front().cells.empty());
  auto cellTitleRect = extentsOf(tree_.first(places.front().cells.front(), hasRole(ATSPI_ROLE_LABEL)));
  ASSERT_TRUE(cellTitleRect);
  clickOnScreen(onScreen(*cellTitleRect));
  int share = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree() || backButton() < 0) return false;
    share = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Share"));
    return share >= 0 && ((tree_.nodes[share].states >> ATSPI_STATE_SENSITIVE) & 1);
  }, 20s)) << "the package page with its Share button:\n" << tree_.dump(pagePane());
  // The page slides in: the button is clicked once it stands still, and
  // once more if a click that landed mid-slide opened nothing.
  PixelRect button{};
  for (int click = 0; click < 2 && !popUpShown(); ++click) {
    std::optional<PixelRect> now, last;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      const int node = readTree() ? tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Share")) : -1;
      auto rect = node >= 0 ? extentsOf(node) : std::nullopt;
      now = rect ? std::optional<PixelRect>(onScreen(*rect)) : std::nullopt;
      bool still = now && last && *now == *last;
      last = now;
      return still;
    }, 5s)) << "the Share button stands still";
    button = *now;
    clickOnScreen(button);
    spinMainLoopUntil([&] { return popUpShown(); }, 5s);
  }

  const std::vector<std::string> names{"Open in Browser", "Copy URL", "Email"};
  std::vector<PixelRect> items;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!popUpShown()) return false;
    items.clear();
    auto shown = menuItems();
    for (const auto& name : names) {
      auto it = std::find_if(shown.begin(), shown.end(), [&](const MenuItem& item) { return item.name == name; });
      if (it == shown.end()) return false;
      auto rect = extentsOf(it->node);
      if (!rect || rect->empty()) return false;
      items.push_back(*rect);
    }
    return true;
  }, 10s)) << "the share menu opens with its items:\n" << tree_.dump();
  // The menu's window; the items' extents are in its coordinates (their
  // heights and order are what is used: GTK 4.8 reports a popover's items
  // at x offsets of the main window's).
  std::optional<ScreenWindow> popUp;
  for (const auto& window : screen_->windows()) {
    if (window.overrideRedirect && window.frame.height >= 60 && (!popUp || window.frame.height > popUp->frame.height)) {
      popUp = window;
    }
  }
  ASSERT_TRUE(popUp);
  for (auto& item : items) item = PixelRect{popUp->frame.x, popUp->frame.y + item.y, popUp->frame.width, item.height};
  auto mainWindow = screen_->windowTitled("Wendaro");
  ASSERT_TRUE(mainWindow);
  shoot("dark-share-menu");
  std::cout << "share button " << button.description() << ", its menu " << popUp->frame.description() << " in the window "
            << mainWindow->frame.description() << "\n";
  EXPECT_GE(popUp->frame.y, button.bottom() - 2) << "below the button";
  EXPECT_GE(items.front().y, button.bottom()) << "the items below the button";
  EXPECT_LE(items.front().y, button.bottom() + 48) << "close below the button";
  EXPECT_TRUE(popUp->frame.x < button.centreX() && popUp->frame.right() > button.centreX()) << "pointing at the button";
  EXPECT_TRUE(mainWindow->frame.contains(popUp->frame)) << "inside the window";

  // Each item's picture (from the left, the first pixels unlike the row's
  // colour once inside the menu's box) and title: the picture 3:1 against
  // the menu, every picture in the title's colour.
  std::vector<std::uint32_t> tints;
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const PixelRect& row = items[i];
    const std::uint32_t background = commonColour(shot_, row);
    auto unlike = [&](int x) {
      for (int y = row.y; y < row.bottom(); ++y) {
        if (contrastRatio(shot_.at(x, y) & 0xffffff, background) >= 1.5) return true;
      }
      return false;
    };
    int start = row.x;
    while (start < row.right() && unlike(start)) ++start;  // outside the box
    while (start < row.right() && !unlike(start)) ++start;
    ASSERT_LT(start, row.right()) << "a picture in " << row.description();
    auto farthest = [&](const PixelRect& area) {
      std::uint32_t most = background;
      for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
          const std::uint32_t rgb = shot_.at(x, y) & 0xffffff;
          if (contrastRatio(rgb, background) > contrastRatio(most, background)) most = rgb;
        }
      }
      return most;
    };
    const std::uint32_t picture = farthest(PixelRect{start, row.y, 16, row.height});
    const std::uint32_t title = farthest(PixelRect{start + 24, row.y, 60, row.height});
    std::cout << names[i] << ": picture " << hexColour(picture) << ", title " << hexColour(title) << ", menu "
              << hexColour(background) << " (" << contrastRatio(picture, background) << ":1)\n";
    EXPECT_GE(contrastRatio(picture, background), 3.0) << "the picture against the menu";
    EXPECT_LT(contrastRatio(picture, title), 1.15) << "the picture in the title's colour";
    tints.push_back(picture);
  }
  for (std::uint32_t tint : tints) EXPECT_LT(contrastRatio(tint, tints.front()), 1.15) << "one tint in the menu";
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !popUpShown(); }, 5s)) << "Escape closes the menu";
}

void EndToEndDarkVisualsUiTest::checkDarkCopyButton() {
  SCOPED_TRACE("the copy button in the dark");
  const int toggle = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Package.swift"));
  ASSERT_GE(toggle, 0) << tree_.dump(pagePane());
  auto toggleRect = extentsOf(toggle);
  ASSERT_TRUE(toggleRect);
  clickOnScreen(onScreen(*toggleRect));
  // With data the panel has a manifest to copy: the button is enabled.
  int copy = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    copy = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Copy Package.swift"));
    return copy >= 0 && ((tree_.nodes[copy].states >> ATSPI_STATE_SENSITIVE) & 1);
  }, 20s)) << "the Package.swift panel's enabled copy button:\n" << tree_.dump(pagePane());
  auto copyRect = extentsOf(copy);
  ASSERT_TRUE(copyRect);
  // The extents hold the picture; the button's face lies around it.
  const PixelRect picture = onScreen(*copyRect);
  const PixelRect around{picture.x - 8, picture.y - 8, picture.width + 16, picture.height + 16};
  std::uint32_t face = 0, farthest = 0;
  int lighter = 0, darker = 0;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot("dark-copy-button");
    face = commonColour(shot_, around);
    farthest = face;
    lighter = darker = 0;
    for (int y = picture.y; y < picture.bottom(); ++y) {
      for (int x = picture.x; x < picture.right(); ++x) {
        const std::uint32_t rgb = shot_.at(x, y) & 0xffffff;
        if (contrastRatio(rgb, face) > contrastRatio(farthest, face)) farthest = rgb;
        if (contrastRatio(rgb, face) >= 1.5) ++(relativeLuminance(rgb) > relativeLuminance(face) ? lighter : darker);
      }
    }
    return contrastRatio(farthest, face) >= 3.0 && lighter > 0 && darker == 0;
  }, 5s));
  std::cout << "copy button: picture " << hexColour(farthest) << " on " << hexColour(face) << " ("
            << contrastRatio(farthest, face) << ":1), " << lighter << " pixels lighter, " << darker << " darker\n";
  EXPECT_GE(contrastRatio(farthest, face), 3.0) << "the copy picture against its button";
  // One tint: no part of it drawn on the other side of the face (a dark
  // outline around a white sheet, say).
  EXPECT_EQ(darker, 0) << "parts of the picture darker than the button";
}

TEST_F(EndToEndDarkVisualsUiTest, MenusButtonPicturesAndRowTextsReadInTheDark) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launchDarkWithData());
  checkLongFolderRow();
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  ASSERT_NO_FATAL_FAILURE(checkDarkShareMenu());
  checkDarkCopyButton();
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  quit();
}

TEST_F(EndToEndUiTest, Offline) {
  if (rerunInOwnNetwork()) return;
  visit(RunKind::offline);
}

TEST_F(EndToEndUiTest, OfflineDark) {
  if (rerunInOwnNetwork()) return;
  visit(RunKind::dark);
}

TEST_F(EndToEndUiTest, WithData) {
  if (rerunInOwnNetwork()) return;
  visit(RunKind::withData);
}

// ---- Arrow keys in a strip, and the About and licences windows, from the keyboard

class EndToEndArrowsUiTest : public EndToEndUiTest {
 protected:
  // The focused object of the window with this title, its state asked
  // afresh; -1 when none has the keyboard.
  int focusedInWindow(const std::string& title) {
    if (!readTree()) return -1;
    const int frame = tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, title));
    if (frame < 0) return -1;
    auto candidates = tree_.find(frame, [](const Accessible& node) { return node.has(ATSPI_STATE_FOCUSABLE); });
    std::vector<std::string> paths;
    for (int node : candidates) paths.push_back(tree_.nodes[node].path);
    auto states = accessibility_->states(application_, paths);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (states[i] && ((*states[i] >> ATSPI_STATE_FOCUSED) & 1)) return candidates[i];
    }
    return -1;
  }
  // The focused cell of the main window and where it is in the window,
  // once the focus has moved off `from` (a path; empty: any cell).
  std::optional<std::pair<std::string, PixelRect>> focusedCellMovedFrom(const std::string& from) {
    std::optional<std::pair<std::string, PixelRect>> found;
    spinMainLoopUntil([&] {
      const int node = focusedNode();
      if (node < 0 || tree_.nodes[node].role != ATSPI_ROLE_LIST_ITEM || tree_.nodes[node].path == from) return false;
      auto rect = extentsOf(node);
      if (rect) found.emplace(tree_.nodes[node].path, *rect);
      return rect.has_value();
    }, 5s);
    return found;
  }
  // The arrows in the first two-row strip of the first section's page.
  void arrowsMoveAsOnScreen();
  // About opened from the main menu: its first link has the keyboard, Tab
  // goes on to the next with a ring, Escape closes it; Escape closes
  // Licenses too.
  void aboutAndLicensesFromTheKeyboard();
  // Opens the window by its item of the main menu (F10, then the keys) and
  // waits until it has the keyboard; its frame in the tree, or -1.
  int openWindowByKeys(const std::string& item, const std::string& title, const std::string& step);
};

void EndToEndArrowsUiTest::arrowsMoveAsOnScreen() {
  SCOPED_TRACE("arrows in a strip");
  const Section& first = sections_.front();
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageReady(first, pageShowing(first.title)); }, 20s))
      << tree_.dump(pagePane());
  focusMainWindow();
  ASSERT_TRUE(mainWindowActive());
  std::vector<std::string> stops;
  const int cell = pressUntilFocused("Tab", GdkModifierType(0), hasRole(ATSPI_ROLE_LIST_ITEM), 20, stops);
  ASSERT_GE(cell, 0) << "Tab reaches a cell of a strip:\n" << joined(stops);
  const int strip = tree_.ancestor(cell, hasRole(ATSPI_ROLE_LIST));
  ASSERT_GE(strip, 0);
  // The strip's cells as they lie: two rows, a column every step.
  std::vector<int> cells;
  for (int child : tree_.nodes[strip].children) {
    if (tree_.nodes[child].role == ATSPI_ROLE_LIST_ITEM) cells.push_back(child);
  }
  auto rects = extentsOf(cells);
  std::set<int> rows, columns;
  for (const auto& rect : rects) {
    ASSERT_TRUE(rect);
    rows.insert(rect->y);
    columns.insert(rect->x);
  }
  ASSERT_EQ(rows.size(), 2u) << "the first strip has two rows:\n" << tree_.dump(strip);
  ASSERT_GE(columns.size(), 2u) << tree_.dump(strip);
  auto start = extentsOf(cell);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->x, *columns.begin());
  EXPECT_EQ(start->y, *rows.begin()) << "the keyboard starts at the top left cell";
  const int rowStep = *std::next(rows.begin()) - *rows.begin();
  const int columnStep = *std::next(columns.begin()) - *columns.begin();
  shoot("arrows-start");

  // Each key and where the focused cell goes on the screen (in columns
  // and rows, while the strip does not scroll).
  struct Move {
    const char* key;
    int columns, rows;
  } moves[] = {{"Right", 1, 0}, {"Down", 0, 1}, {"Left", -1, 0}, {"Up", 0, -1}, {"Down", 0, 1}, {"Right", 1, 0}};
  std::string path = tree_.nodes[cell].path;
  PixelRect at = *start;
  for (const Move& move : moves) {
    SCOPED_TRACE(std::string(move.key) + " from " + at.description());
    ASSERT_TRUE(input_->key(move.key));
    auto now = focusedCellMovedFrom(path);
    ASSERT_TRUE(now) << "the keyboard moves to another cell";
    EXPECT_EQ(now->second.x, at.x + move.columns * columnStep) << now->second.description();
    EXPECT_EQ(now->second.y, at.y + move.rows * rowStep) << now->second.description();
    path = now->first;
    at = now->second;
  }
  shoot("arrows-moved");
  // Down in the bottom row goes nowhere: the same cell keeps the keyboard.
  ASSERT_TRUE(input_->key("Down"));
  spinMainLoopFor(300ms);
  const int still = focusedNode();
  ASSERT_GE(still, 0);
  EXPECT_EQ(tree_.nodes[still].path, path) << "Down in the bottom row";
  // End: the last cell, in the last column, scrolled into the strip; Home
  // back to the first, where the strip started.
  ASSERT_TRUE(input_->key("End"));
  auto last = focusedCellMovedFrom(path);
  ASSERT_TRUE(last) << "End moves the keyboard";
  auto stripRect = extentsOf(strip);
  auto viewport = extentsOf(tree_.ancestor(strip, hasRole(ATSPI_ROLE_SCROLL_PANE)));
  ASSERT_TRUE(stripRect && viewport);
  EXPECT_TRUE(viewport->contains(last->second)) << "the last cell " << last->second.description() << " shows in "
                                                << viewport->description();
  for (int node : tree_.nodes[strip].children) {
    auto rect = extentsOf(node);
    if (tree_.nodes[node].role == ATSPI_ROLE_LIST_ITEM && rect) {
      EXPECT_LE(rect->x, last->second.x) << tree_.describe(node) << " lies past the last cell";
    }
  }
  shoot("arrows-end");
  ASSERT_TRUE(input_->key("Home"));
  auto home = focusedCellMovedFrom(last->first);
  ASSERT_TRUE(home) << "Home moves the keyboard";
  EXPECT_EQ(home->second, *start) << "Home goes back to the first cell";
}

int EndToEndArrowsUiTest::openWindowByKeys(const std::string& item, const std::string& title, const std::string& step) {
  focusMainWindow();
  if (!mainWindowActive() || !input_->key("F10")) return -1;
  if (!spinMainLoopUntil([&] { return popUpShown() && !menuItems().empty(); }, 10s)) {
    ADD_FAILURE() << "F10 opens the main menu";
    return -1;
  }
  chooseMenuItem("Wendaro", item);
  if (HasFatalFailure()) return -1;
  int frame = -1;
  const bool open = spinMainLoopUntil([&] {
    if (!readTree()) return false;
    frame = tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, title));
    if (frame < 0 || !screen_->windowTitled(title) || popUpShown()) return false;
    auto states = accessibility_->states(application_, {tree_.nodes[frame].path});
    return states[0] && ((*states[0] >> ATSPI_STATE_ACTIVE) & 1);
  }, 20s);
  if (!open) {
    ADD_FAILURE() << title << " opens with the keyboard, the menu closes:\n" << tree_.dump();
    return -1;
  }
  shoot(step);
  return frame;
}

void EndToEndArrowsUiTest::aboutAndLicensesFromTheKeyboard() {
  SCOPED_TRACE("About and Licenses by the keyboard");
  const std::string about = "About Wendaro", licenses = "About Wendaro License Usage";
  int frame = openWindowByKeys("About Wendaro", about, "about-keys-open");
  ASSERT_GE(frame, 0);
  // The window has a focused object from the start: its first link.
  int link = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] { return (link = focusedInWindow(about)) >= 0; }, 5s))
      << "an object of About has the keyboard:\n" << tree_.dump(frame);
  EXPECT_EQ(tree_.nodes[link].role, ATSPI_ROLE_LINK) << tree_.describe(link);
  EXPECT_NE(tree_.nodes[link].name.find("Orvane GmbH"), std::string::npos) << tree_.describe(link);
  const std::string firstLink = tree_.describe(link), firstLinkPath = tree_.nodes[link].path;
  auto origin = windowOrigin(frame);
  ASSERT_TRUE(origin);
  const ScreenImage before = shoot("about-keys-first-link");
  // Tab: the next link has the keyboard and the ring.
  ASSERT_TRUE(input_->key("Tab"));
  int next = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    next = focusedInWindow(about);
    return next >= 0 && tree_.nodes[next].path != firstLinkPath;
  }, 5s)) << "Tab moves the keyboard in About";
  EXPECT_EQ(tree_.nodes[next].role, ATSPI_ROLE_LINK) << tree_.describe(next);
  auto nextRect = extentsOf(next);
  ASSERT_TRUE(nextRect);
  const PixelRect line = nextRect->offsetBy(origin->first, origin->second);
  // The ring round the line's text, just outside the line, against the
  // window's white.
  const PixelRect around{line.x - 3, line.y - 3, line.width + 6, line.height + 6};
  double contrast = 0, changed = 0;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot("about-keys-tab");
    changed = edgeChange(before, shot_, around);
    const std::uint32_t ring = commonColour(shot_, PixelRect{around.x + 8, around.y, around.width - 16, 2});
    contrast = contrastRatio(ring, 0xffffff);
    return changed > 0.6 && contrast >= 3.0;
  }, 5s)) << "a ring is drawn round " << tree_.describe(next) << " at " << around.description() << ": " << changed
          << " of its edge drawn anew, " << contrast << ":1 against the white";
  std::cout << "About's link ring against the window (" << runName(run_) << "): " << contrast << ":1\n";
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(about); }, 10s)) << "Escape closes About";
  // Opened again, it is a window to a screen reader as before, with the
  // keyboard at its first link again.
  frame = openWindowByKeys("About Wendaro", about, "about-keys-again");
  ASSERT_GE(frame, 0);
  int again = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] { return (again = focusedInWindow(about)) >= 0; }, 5s))
      << "an object of About has the keyboard again:\n" << tree_.dump(frame);
  EXPECT_EQ(tree_.describe(again), firstLink);
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(about); }, 10s)) << "Escape closes About again";

  frame = openWindowByKeys("Licenses", licenses, "licenses-keys-open");
  ASSERT_GE(frame, 0);
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(licenses); }, 10s)) << "Escape closes Licenses";
}

TEST_F(EndToEndArrowsUiTest, ArrowsInAStripAndTheAboutWindowByTheKeyboard) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  arrowsMoveAsOnScreen();
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  aboutAndLicensesFromTheKeyboard();
  ASSERT_FALSE(program_->exited()) << readFile(programErr_);
  quit();
}

}  // namespace
}  // namespace wendaro::testing
