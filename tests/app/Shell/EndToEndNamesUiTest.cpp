// What a screen reader meets on every page and window a user reaches,
// named.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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
  std::string name;
  ASSERT_NO_FATAL_FAILURE(clickFirstCell(name));
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && bannerTitle(name) >= 0 && backButton() >= 0; }, 20s))
      << "the package page of " << name << ":\n" << tree_.dump(pagePane());
  // Every panel the page has shown: the Package.swift panel, and with data
  // the lists of dependencies.
  auto clickButton = [&](const AccessibleTree::Predicate& matches) {
    auto rect = settledPlace([&] { return tree_.first(pageHolding(bannerTitle(name)), matches); }, 20s, "the button");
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
  // The project's type: a combo box named for what it chooses, whose text
  // is its value, and follows the choice.
  auto typeValue = [&](const std::string& value) {
    return readTree() && [&] {
      const int type = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_COMBO_BOX, "Project Type"));
      return type >= 0 && tree_.first(type, hasRoleAndName(ATSPI_ROLE_LABEL, value)) >= 0;
    }();
  };
  EXPECT_TRUE(typeValue("library")) << tree_.dump(pagePane());
  walkPopUpOf(tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_COMBO_BOX, "Project Type")), "library-pop-up");
  {
    ASSERT_TRUE(readTree());
    auto type = extentsOf(tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_COMBO_BOX, "Project Type")));
    ASSERT_TRUE(type);
    clickOnScreen(onScreen(*type));
    ASSERT_TRUE(spinMainLoopUntil([&] { return menuOpen(); }, 10s)) << "the pop-up opens";
    std::vector<std::string> stops;
    ASSERT_GE(pressUntilFocused("Down", GdkModifierType(0), hasRoleAndName(ATSPI_ROLE_MENU_ITEM, "executable"), 6, stops), 0)
        << joined(stops);
    ASSERT_TRUE(input_->key("Return"));
    EXPECT_TRUE(spinMainLoopUntil([&] { return menuClosed() && typeValue("executable"); }, 10s))
        << "the combo box's text is the value chosen:\n" << tree_.dump(pagePane());
  }
  if (run_ == RunKind::withData) {
    ASSERT_TRUE(readTree());
    walkPopUpOf(tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_COMBO_BOX, "Version")), "version-pop-up");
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
  ASSERT_NO_FATAL_FAILURE(openMainMenuWithF10());
  int frame = -1;
  ASSERT_NO_FATAL_FAILURE(windowFromMenu(item, title, frame));
  shoot("names-" + step);
  walkNamed(step, frame);
  ASSERT_TRUE(screen_->windowTitled(title));
  giveKeyboardTo(title);
  ASSERT_TRUE(closeWithCtrlW(title)) << "Ctrl+W closes the window";
}

void EndToEndNamesUiTest::walkMainMenu() {
  SCOPED_TRACE("main menu");
  ASSERT_NO_FATAL_FAILURE(openMainMenuWithF10());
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

}  // namespace
}  // namespace wendaro::testing
