// The built program as a user starts it: its own process, a fresh home,
// a display and a session bus of the test's own (the accessibility bus runs
// inside that session), and no test code in the program. A test finds what
// to click through the accessibility tree, as a screen reader would, clicks
// and types with XTest and checks the screen's pixels where the tree says
// things are. Each case runs in a network namespace of its own, so nothing
// reaches a host but 127.0.0.1.
//
// The fixture below starts the program for a run (offline, offline in the
// dark appearance, or with data: the settings file points the endpoints and
// the catalog's documents at the test's fixture server), reads its tree,
// shoots the screen and holds the steps several cases take. The cases live
// beside it, a file for each concern (EndToEnd*UiTest.cpp).
// Screenshots: build/tests/artifacts/e2e-<run>-<step>.png.

#pragma once

#include <atspi/atspi.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/AccessibilityBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/XScreen.h"
#include "tests/support/XTestInput.h"

namespace wendaro::testing {

// The last `count` lines of a text (a program's log, for a failure's message).
inline std::string lastLines(const std::string& text, std::size_t count) {
  std::size_t at = text.size();
  while (count > 0 && at > 0) {
    at = text.rfind('\n', at - 1);
    if (at == std::string::npos) return text;
    --count;
  }
  return text.substr(at);
}

enum class RunKind { offline, dark, withData };

// The run as the screenshots' names spell it: offline, dark or data.
const char* runName(RunKind run);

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
std::vector<Section> shippedSections();

// The last path component of a repository URL without its extension: the
// name the package index knows it by.
std::string repositoryName(const std::string& url);
std::string repositoryOwner(const std::string& url);
// A record known only by its URL is titled by its name, capitalised when it
// is all lower case.
std::string titleOfURLOnlyRecord(const std::string& url);
// Lower case, a dash for every run of other characters: a step's name.
std::string slug(const std::string& text);

// ---- What the fixture server of the run with data answers

constexpr int fixtureStars = 42;
std::string gitHubDescription(const std::string& url);
// What the package index finds for a search: three packages of their own.
std::vector<std::string> searchResultNames(const std::string& needle);

// ---- Processes of the test's own

// The environment of a program the test starts, changed as given.
std::vector<std::string> programEnvironment(const std::map<std::string, std::optional<std::string>>& changes);

// ---- Colours on the screen

std::string hexColour(std::uint32_t rgb);
// The colour most pixels of the rectangle have.
std::uint32_t commonColour(const ScreenImage& shot, const PixelRect& rect);
// A text's ink against its ground in the rectangle: the ground its common
// colour, the ink the pixel that stands out from it most.
struct TextContrast {
  std::uint32_t text = 0, ground = 0;
  double ratio = 1;
  std::string description() const;
};
TextContrast textContrast(const ScreenImage& shot, const PixelRect& rect);
// The share of the pixels in the band along the rectangle's inner edge, two
// pixels wide, that differ between the screenshots by more than a little.
double edgeChange(const ScreenImage& before, const ScreenImage& after, const PixelRect& rect);
// A rectangle of at least the size inside the area where the screenshot
// shows no ink (every pixel near the area's common colour) and none of the
// given texts lies; none when there is no such place.
std::optional<PixelRect> blankRectangle(const ScreenImage& shot, const PixelRect& area, const std::vector<PixelRect>& texts,
                                        int minimumWidth, int minimumHeight);

// ---- The fixture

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
  // --- Start-up

  // Runs this case again in a network namespace of its own (and a process
  // namespace, so whatever it starts ends with it, and a /tmp); true when
  // this process is the outer one, which only reports the inner one's
  // result. Every case starts with it. `extra` goes to the sandbox after
  // the rest (a small tmpfs of the case's own, say).
  static bool rerunInOwnNetwork(const std::vector<std::string>& extra = {});
  // Starts the program for the run and waits for its main window.
  void launch(RunKind run);
  // The test's display, its screen and its input.
  void openDisplay();
  // The session bus, the program on it and the accessibility bus, then the
  // main window: the start of a run whose settings are written.
  void start();
  std::filesystem::path settingsFile() const;
  void writeSettings(const std::map<std::string, std::string>& settings);
  // The fixture server of the run with data, and the settings that send
  // the program there.
  void serveData();
  void startSessionBus();
  void startProgram();
  void connectAccessibility();
  // The program's tree, once it has registered with the accessibility bus;
  // false until then.
  bool readApplicationTree();
  // The main window with the catalog's sections, checked readable.
  void waitForLaunch();

  // --- The web engine

  // Whether the program has WebKitGTK's library loaded.
  bool programMapsWebEngine() const;
  // The web engine's processes in the program's tree: its web and network
  // processes and their sandboxes (bwrap, xdg-dbus-proxy), by name.
  std::vector<std::string> webEngineHelpers() const;

  // --- The tree

  // Reads the tree again; false when the program has gone.
  bool readTree() {
    tree_ = accessibility_->tree(application_);
    return !tree_.empty();
  }
  int mainFrame() const { return tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, "Wendaro")); }
  // A window of the program by its title.
  int frameTitled(const std::string& title) const {
    return tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, title));
  }
  // The sidebar and the pane of pages: the search field's and the back
  // button's containers.
  int sidebar() const {
    int field = tree_.first(mainFrame(), hasRole(ATSPI_ROLE_ENTRY));
    return field < 0 ? -1 : tree_.nodes[field].parent;
  }
  int backButton() const { return tree_.first(mainFrame(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Go Back")); }
  int pagePane() const;
  // The page of the pane that holds the node: the pane's child.
  int pageHolding(int node) const;
  // The page that shows a label of this text.
  int pageShowing(const std::string& text) const;
  // A cell's title: its first label (the cell's own name may be the one it
  // was made with).
  std::string cellTitle(int cell) const {
    int label = tree_.first(cell, hasRole(ATSPI_ROLE_LABEL));
    return label < 0 ? std::string() : tree_.nodes[label].name;
  }
  // A package page's title: a label of the name outside every cell.
  int bannerTitle(const std::string& name) const;
  // Where the node that `find` names in the tree just read is, in window
  // coordinates, once the page pane holds a single page and two reads of
  // the place agree: while a page slides in or out, both pages are in the
  // pane, moving under the pointer. None (with a failure naming `what`)
  // when it does not settle within `within`.
  std::optional<PixelRect> settledPlace(const std::function<int()>& find, std::chrono::milliseconds within,
                                        const std::string& what);
  // The same for the title of the page pane's cell named `name`, with no
  // package page shown (one that slides away keeps a label of that name).
  std::optional<PixelRect> settledCellTitle(const std::string& name, std::chrono::milliseconds within);
  std::vector<std::optional<PixelRect>> extentsOf(const std::vector<int>& nodes);
  std::optional<PixelRect> extentsOf(int node) { return extentsOf(std::vector<int>{node}).front(); }
  // The node's state, asked afresh.
  bool hasStateNow(int node, AtspiStateType state);

  // The object of the window (its frame in the tree just read) that has the
  // keyboard, its state asked afresh of every object that can take it; -1
  // when none has.
  int focusedIn(int frame);
  // The same in the main window, the tree read again.
  int focusedNode() {
    if (!readTree() || mainFrame() < 0) return -1;
    return focusedIn(mainFrame());
  }
  // Presses the key (each press once the focus has moved on) until an
  // object that matches has the keyboard, at most `presses` times; that
  // object, or -1. Where the focus went is added to `stops`.
  int pressUntilFocused(const std::string& key, GdkModifierType modifiers, const AccessibleTree::Predicate& matches,
                        int presses, std::vector<std::string>& stops);
  // Tab from where the keyboard is to a cell of a strip; -1, with a
  // failure listing the stops, when none takes it.
  int tabIntoStrip();
  static std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += "  " + line + "\n";
    return all;
  }

  // --- The screen

  // Where a window's coordinates start on the screen: the X window of the
  // frame's title, less the border it draws around its content (the same
  // all round: no compositor, no shadow).
  std::optional<std::pair<int, int>> windowOrigin(int frame);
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
  // The window is the active one, as the program sees it.
  bool windowActive(const std::string& title);
  bool mainWindowActive() { return windowActive("Wendaro"); }
  // Gives the window the keyboard; true once it is the active one.
  bool giveKeyboardTo(const std::string& title);
  // Saves the screen as the step's screenshot and keeps it for checks.
  ScreenImage& shoot(const std::string& step);
  // What the case's screenshots and saved output are named by: the run's
  // name, unless the case sets one of its own (a run set up otherwise, whose
  // files must not take the place of the plain run's).
  std::string filesName() const { return filesName_.empty() ? runName(run_) : filesName_; }
  // Drawn: the place holds more than one flat colour.
  bool drawn(const PixelRect& onScreenRect) const { return shot_.pixelsUnlike(onScreenRect) > 0; }
  // An area (window coordinates) that says what it holds: no place over
  // 200x100 in it that is blank, with neither ink nor an object's text a
  // screen reader reads. Waits for that, the screen shot afresh, as long as
  // a page takes to fill in; fails with the blank place and a screenshot
  // named after `what` otherwise.
  void expectNoBlankArea(const std::string& what, const PixelRect& area);

  // --- Steps

  // What a screen reader finds in the window now: every visible control,
  // text and item named as a person would name it, and nothing reported
  // visible that is not on the screen. The controls a person uses on a
  // page, by role and name, are there.
  struct Control {
    AtspiRole role;
    std::string name;
  };
  void checkReadable(const std::string& step, const std::vector<Control>& controls = {}) {
    ASSERT_TRUE(readTree());
    checkReadable(step, mainFrame(), controls);
  }
  void checkReadable(const std::string& step, int frame, const std::vector<Control>& controls);
  // Chooses the section in the sidebar and checks its page: readable, and
  // every block scrolled into view and drawn.
  void visitSection(const Section& section);
  // Waits until the section's page shows every block and cell the run
  // expects.
  void waitForPage(const Section& section);
  // Where a keyboard user starts: the first section's page ready and the
  // main window with the keyboard.
  void readyForKeys();
  // The first section's page, and a click on its first cell's title (the
  // way to its package page); the cell's name.
  void clickFirstCell(std::string& name);
  std::vector<ListBlockPlace> listBlocks(const Section& section, int page);
  ListBlockPlace placeOfList(const Block& block, int list) const;
  bool pageReady(const Section& section, int page);
  // What the blocks' check looks at: every block, with or without the
  // screenshot rows' pictures, or those rows and their pictures alone.
  enum class Blocks { noPictures, withPictures, picturesAlone };
  void checkBlocks(const Section& section, const std::string& step, Blocks which);
  // With data, snapshot cells show the catalog's pictures: not on the page
  // made at launch, whose cells asked for theirs before the catalog came.
  void checkBlock(const ListBlockPlace& place, const PixelRect& pageView, bool picturesExpected = false);
  void scrollPageBy(const PixelRect& pageView, int notches);
  // Types the text into the search field and checks the results' page.
  void search(const std::string& text);
  // The sidebar's row of the updates section as a screen reader hears it,
  // waited for: named by its section, its badge read as its description
  // (none while no package has updates), and no control of its own inside.
  // Its place on the screen (window coordinates) in `row`.
  ::testing::AssertionResult updatesRowReads(const std::string& description, std::optional<PixelRect>* row = nullptr);
  // Every text the node holds (its labels showing, in the tree just read)
  // at least 4.5:1 against its ground on the screen, shot as the step; the
  // figures printed.
  void expectTextsReadable(int holder, const std::string& step);

  // --- Menus and windows

  struct MenuItem {
    int node = -1;
    std::string name;
    bool focused = false;
    bool sensitive = false;
  };
  std::vector<MenuItem> menuItems();
  bool popUpShown();
  // A menu shows with its items.
  bool menuOpen() { return popUpShown() && !menuItems().empty(); }
  // No menu shows, and the keyboard is out of every one: GTK moves the
  // focus out of a hidden menu after the window's next frame, and a key
  // typed before that goes to the hidden menu.
  bool menuClosed();
  // Escape until the open menu is closed and the keyboard out of it; true
  // once it is.
  bool closeMenuWithEscape();
  // F10 from the main window opens the main menu.
  void openMainMenuWithF10();
  // Chooses an item of the open menu's submenu with the keyboard.
  void chooseMenuItem(const std::string& submenu, const std::string& item);
  // Chooses the item of the open main menu's "Wendaro" submenu and waits
  // for the window it opens, the menu closed; the window's frame.
  void windowFromMenu(const std::string& item, const std::string& title, int& frame);
  // Ctrl+W; true once the window has closed.
  bool closeWithCtrlW(const std::string& title);
  // Ctrl+Q from the main window, or with the main menu open (F10).
  void quit(bool withMenuOpen = false);
  void checkErrorOutput();

  // --- What the run shows

  std::vector<std::string> expectedCellNames(const Block& block) const;
  // Whether a cell at this place of the block's list may show the title:
  // the expected name, or with data the URL's title in a cell made from a
  // record the index had not named yet (a list keeps the records it was
  // made with; its cells follow changes from then on).
  bool titleFits(const Block& block, std::size_t index, const std::string& title) const;
  bool titleFitsAnywhere(const Block& block, const std::string& title) const;

  // --- The visit of a run (EndToEndVisitsUiTest.cpp)

  // Every section, a search, a package page and back, the main menu, a
  // See-all button, About and Licenses, and Ctrl+Q.
  void visit(RunKind run);
  void openPackageAndGoBack();
  void useMainMenu();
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

  // The program's output beside the screenshots, for a look after a run.
  void TearDown() override;

  RunKind run_ = RunKind::offline;
  std::string filesName_;
  std::vector<Section> sections_ = shippedSections();
  std::optional<HttpFixtureServer> server_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> program_;
  std::string busAddress_;
  std::filesystem::path programOut_, programErr_;
  // Set before the start: more changes to the program's environment.
  std::map<std::string, std::optional<std::string>> programEnvironment_;
  std::unique_ptr<AccessibilityBus> accessibility_;
  std::string application_;
  std::optional<XScreen> screen_;
  std::optional<XTestInput> input_;
  AccessibleTree tree_;
  std::pair<int, int> mainOrigin_{0, 0};
  ScreenImage shot_;
};

}  // namespace wendaro::testing
