// The program from the keyboard alone, as a user with no pointer meets it:
// through the main window to a package page, round that page and the
// window, and back.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;

// The sidebar is one stop, held by its selected row (by the tree itself
// while no row is selected).
bool isSidebarStop(const Accessible& node) {
  return node.role == ATSPI_ROLE_TREE || (node.role == ATSPI_ROLE_TREE_ITEM && node.has(ATSPI_STATE_SELECTED));
}

// The program from the keyboard alone: Tab walks the main window in
// reading order through the search field, the sidebar (one stop), and the
// page's strips (one stop each); the arrow keys move within a strip and
// Return opens the package page of its current cell, whose toggles and
// Package.swift fields Tab reaches too; Alt+Left goes back.
TEST_F(EndToEndUiTest, KeyboardOnly) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  ASSERT_NO_FATAL_FAILURE(readyForKeys());
  const Section& first = sections_.front();
  std::vector<std::string> stops;
  auto tab = [&](const AccessibleTree::Predicate& matches, int presses) {
    return pressUntilFocused("Tab", GdkModifierType(0), matches, presses, stops);
  };
  ASSERT_GE(tab(hasRoleAndName(ATSPI_ROLE_ENTRY, "Search"), 12), 0) << "Tab reaches the search field:\n" << joined(stops);
  const int sidebarStop = tab(isSidebarStop, 4);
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

  // See All by Return: the list's page gives its first cell the keyboard,
  // ringed once a key is pressed; Alt+Left gives it back to See All.
  stops.clear();
  const auto isSeeAll = hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "See All");
  ASSERT_GE(tab(isSeeAll, 30), 0) << "Tab reaches a See All button:\n" << joined(stops);
  // Where it is: the page's widgets may be made anew when it comes back.
  const auto seeAllRect = extentsOf(focusedNode());
  ASSERT_TRUE(seeAllRect);
  ASSERT_TRUE(input_->key("Return"));
  int listCell = -1;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    listCell = focusedNode();
    return listCell >= 0 && tree_.nodes[listCell].role == ATSPI_ROLE_LIST_ITEM && pageShowing(first.title) < 0;
  }, 20s)) << "See All's page gives a cell the keyboard; it is at "
           << (listCell >= 0 ? tree_.describe(listCell) : std::string("nothing")) << "\n" << tree_.dump(pagePane());
  ASSERT_GE(listCell, 0);
  // Its first cell: the one at the top left of the grid.
  const int grid = tree_.ancestor(listCell, hasRole(ATSPI_ROLE_LIST));
  ASSERT_GE(grid, 0);
  std::vector<int> gridCells;
  for (int cell : tree_.nodes[grid].children) {
    if (tree_.nodes[cell].role == ATSPI_ROLE_LIST_ITEM) gridCells.push_back(cell);
  }
  auto gridRects = extentsOf(gridCells);
  auto focusedRect = extentsOf(listCell);
  ASSERT_TRUE(focusedRect);
  for (const auto& rect : gridRects) {
    if (!rect) continue;
    EXPECT_TRUE(rect->y > focusedRect->y || (rect->y == focusedRect->y && rect->x >= focusedRect->x))
        << tree_.describe(listCell) << " at " << focusedRect->description() << " is the first cell; one lies at " << rect->description();
  }
  // The ring shows once a key moves the keyboard, as on the other pages.
  // The first cell is known by its object: each read of the tree numbers
  // its nodes anew.
  const std::string firstCell = tree_.nodes[listCell].path;
  const std::string firstTitle = cellTitle(listCell);
  ASSERT_TRUE(input_->key("Right"));
  int moved = -1;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    moved = focusedNode();
    return moved >= 0 && tree_.nodes[moved].role == ATSPI_ROLE_LIST_ITEM && tree_.nodes[moved].path != firstCell;
  }, 10s)) << "Right moves from " << firstTitle << " to the next cell of the list; the keyboard is at "
           << (moved >= 0 ? tree_.describe(moved) : std::string("nothing"));
  shoot("keyboard-see-all");
  ASSERT_TRUE(input_->key("Left", GDK_ALT_MASK));
  int back = -1;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    back = focusedNode();
    return back >= 0 && isSeeAll(tree_.nodes[back]) && extentsOf(back) == seeAllRect && pageShowing(first.title) >= 0;
  }, 20s)) << "Alt+Left gives the keyboard back to the See All at " << seeAllRect->description() << "; it is at "
           << (back >= 0 ? tree_.describe(back) : std::string("nothing"));
  quit();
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
  // The README box's stop: the README view, or, where the README could not
  // be loaded (the raw files' host is not the fixture's), its Try Again.
  static bool isReadmeView(const Accessible& node) {
    return (node.name == "README" && !isButton(node)) || (node.name == "Try Again" && isButton(node));
  }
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
  ASSERT_NO_FATAL_FAILURE(readyForKeys());
  const Section& first = sections_.front();
  const int cell = tabIntoStrip();
  ASSERT_GE(cell, 0);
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
                                  {"the sidebar", isSidebarStop},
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
  std::vector<std::string> stops;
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

}  // namespace
}  // namespace wendaro::testing
