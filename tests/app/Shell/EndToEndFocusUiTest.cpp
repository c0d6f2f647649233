// Scrolling and the keyboard's focus as a user meets them: how far a wheel
// notch moves a page, where the focus ring is drawn and how it stands out,
// the arrows in a strip, and the About window by the keys.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <set>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;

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
  ASSERT_NO_FATAL_FAILURE(waitForPage(first));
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
  ASSERT_NO_FATAL_FAILURE(readyForKeys());
  // The window as it looks before the keyboard comes to the strip.
  const ScreenImage unfocused = shoot("focus-unfocused");
  const int cell = tabIntoStrip();
  ASSERT_GE(cell, 0);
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
  // to "Go Back" first. The ring it leaves there fades out: the picture
  // before Tab is the one where it has gone, alike on two captures in a
  // row around that control.
  const int firstControl = focusedNode();
  ASSERT_GE(firstControl, 0) << "no object of the page has the keyboard";
  const auto firstControlRect = extentsOf(firstControl);
  ASSERT_TRUE(firstControlRect) << tree_.describe(firstControl);
  std::vector<std::string> pageStops;
  ASSERT_GE(pressUntilFocused("Tab", GDK_SHIFT_MASK, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Go Back"), 1, pageStops), 0)
      << "Shift+Tab from the page's first control:\n" << joined(pageStops);
  const PixelRect left = onScreen(*firstControlRect).offsetBy(-6, -6);
  const PixelRect leftArea{left.x, left.y, firstControlRect->width + 12, firstControlRect->height + 12};
  ScreenImage beforeTab, lastAround;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    beforeTab = shoot("focus-page-before");
    ScreenImage around = beforeTab.cropped(leftArea);
    const bool still = !lastAround.empty() && around == lastAround;
    lastAround = std::move(around);
    return still;
  }, 5s)) << "the ring left at " << leftArea.description() << " fades out";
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

TEST_F(EndToEndFocusUiTest, TheFocusRingFollowsTheKeysInAStrip) {
  if (rerunInOwnNetwork()) return;
  checkStripFocus(RunKind::offline);
}

TEST_F(EndToEndFocusUiTest, TheFocusRingFollowsTheKeysInAStripInTheDark) {
  if (rerunInOwnNetwork()) return;
  checkStripFocus(RunKind::dark);
}

// ---- Arrow keys in a strip, and the About and licences windows, from the keyboard

class EndToEndArrowsUiTest : public EndToEndUiTest {
 protected:
  // The focused object of the window with this title, its state asked
  // afresh; -1 when none has the keyboard.
  int focusedInWindow(const std::string& title) {
    if (!readTree()) return -1;
    const int frame = frameTitled(title);
    return frame < 0 ? -1 : focusedIn(frame);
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
  // waits until it has the keyboard; its frame in the tree.
  void openWindowByKeys(const std::string& item, const std::string& title, const std::string& step, int& frame);
  // The window closed, the main window has the keyboard again (there is
  // no window manager to give it back) at the object (by path) that had it
  // before the main menu opened.
  void expectKeyboardBackAt(const std::string& path, const std::string& how) {
    int focused = -1;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      focused = focusedNode();
      return focused >= 0 && tree_.nodes[focused].path == path;
    }, 10s)) << how << ": the keyboard is back where it was before the main menu; it is at "
             << (focused >= 0 ? tree_.describe(focused) : std::string("nothing"));
  }
};

void EndToEndArrowsUiTest::arrowsMoveAsOnScreen() {
  SCOPED_TRACE("arrows in a strip");
  ASSERT_NO_FATAL_FAILURE(readyForKeys());
  const int cell = tabIntoStrip();
  ASSERT_GE(cell, 0);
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

void EndToEndArrowsUiTest::openWindowByKeys(const std::string& item, const std::string& title, const std::string& step,
                                            int& frame) {
  focusMainWindow();
  ASSERT_TRUE(mainWindowActive());
  ASSERT_NO_FATAL_FAILURE(openMainMenuWithF10());
  ASSERT_NO_FATAL_FAILURE(windowFromMenu(item, title, frame));
  ASSERT_TRUE(windowActive(title)) << title << " opened with the keyboard has it";
  shoot(step);
}

void EndToEndArrowsUiTest::aboutAndLicensesFromTheKeyboard() {
  SCOPED_TRACE("About and Licenses by the keyboard");
  const std::string about = "About Wendaro", licenses = "About Wendaro License Usage";
  // Where the keyboard is in the main window before the menu opens: a
  // strip's cell.
  const int keyHolder = focusedNode();
  ASSERT_GE(keyHolder, 0) << "an object of the main window has the keyboard";
  const std::string keyPath = tree_.nodes[keyHolder].path;
  int frame = -1;
  ASSERT_NO_FATAL_FAILURE(openWindowByKeys("About Wendaro", about, "about-keys-open", frame));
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
  expectKeyboardBackAt(keyPath, "About closed by Escape");
  // Opened again, it is a window to a screen reader as before, with the
  // keyboard at its first link again.
  ASSERT_NO_FATAL_FAILURE(openWindowByKeys("About Wendaro", about, "about-keys-again", frame));
  int again = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] { return (again = focusedInWindow(about)) >= 0; }, 5s))
      << "an object of About has the keyboard again:\n" << tree_.dump(frame);
  EXPECT_EQ(tree_.describe(again), firstLink);
  // Closed by Ctrl+W this time.
  EXPECT_TRUE(closeWithCtrlW(about)) << "Ctrl+W closes About";
  expectKeyboardBackAt(keyPath, "About closed by Ctrl+W");

  ASSERT_NO_FATAL_FAILURE(openWindowByKeys("Licenses", licenses, "licenses-keys-open", frame));
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(licenses); }, 10s)) << "Escape closes Licenses";
  expectKeyboardBackAt(keyPath, "Licenses closed by Escape");
  // Again, closed by its close button.
  ASSERT_NO_FATAL_FAILURE(openWindowByKeys("Licenses", licenses, "licenses-keys-again", frame));
  const int close = tree_.first(frame, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Close"));
  ASSERT_GE(close, 0) << tree_.dump(frame);
  auto licensesOrigin = windowOrigin(frame);
  auto closeRect = extentsOf(close);
  ASSERT_TRUE(licensesOrigin && closeRect);
  clickAt(licensesOrigin->first + closeRect->centreX(), licensesOrigin->second + closeRect->centreY());
  EXPECT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(licenses); }, 10s)) << "the close button closes Licenses";
  expectKeyboardBackAt(keyPath, "Licenses closed by its close button");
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

// Two controls a user must see, in either appearance, measured on the
// screen: the sidebar's "Hide" (shown while the pointer is over an expanded
// section's row) against its row, at least 4.5:1 as text; About's focus
// ring against About's white, at least 3:1, drawn as soon as About opens
// from the keyboard, before any key is pressed in it.
class EndToEndContrastUiTest : public EndToEndArrowsUiTest {
 protected:
  void hideReadsOnItsRow();
  void aboutRingOnOpening();
  void run(RunKind run) {
    ASSERT_NO_FATAL_FAILURE(launch(run));
    ASSERT_NO_FATAL_FAILURE(readyForKeys());
    hideReadsOnItsRow();
    ASSERT_FALSE(program_->exited()) << readFile(programErr_);
    aboutRingOnOpening();
    ASSERT_FALSE(program_->exited()) << readFile(programErr_);
    quit();
  }
};

void EndToEndContrastUiTest::hideReadsOnItsRow() {
  SCOPED_TRACE("Hide on its row");
  ASSERT_TRUE(readTree());
  // Server: a section with subsections, shown expanded.
  const int row = tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_LABEL, "Server"));
  auto rowRect = extentsOf(row);
  ASSERT_TRUE(rowRect) << tree_.dump(sidebar());
  input_->moveToScreenPoint(onScreen(*rowRect).centreX(), onScreen(*rowRect).centreY());
  auto isHide = [](const Accessible& node) {
    return node.name == "Hide" && (node.role == ATSPI_ROLE_PUSH_BUTTON || node.role == ATSPI_ROLE_TOGGLE_BUTTON);
  };
  std::optional<PixelRect> hide;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    const int button = tree_.first(sidebar(), isHide);
    if (button < 0 || !tree_.showing(button)) return false;
    hide = extentsOf(button);
    return hide.has_value() && !hide->empty();
  }, 10s)) << "the pointer over the row shows Hide:\n" << tree_.dump(sidebar());
  // Its text once drawn: the same on two screenshots in a row.
  const PixelRect onTheScreen = onScreen(*hide);
  ScreenImage last;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot("hide");
    bool unchanged = !last.empty();
    for (int y = onTheScreen.y; unchanged && y < onTheScreen.bottom(); ++y) {
      for (int x = onTheScreen.x; unchanged && x < onTheScreen.right(); ++x) unchanged = last.at(x, y) == shot_.at(x, y);
    }
    last = shot_;
    return unchanged;
  }, 5s));
  const TextContrast contrast = textContrast(shot_, onTheScreen);
  std::cout << "Hide on its row (" << runName(run_) << "): " << contrast.description() << "\n";
  EXPECT_GE(contrast.ratio, 4.5) << contrast.description() << " at " << onTheScreen.description();
}

void EndToEndContrastUiTest::aboutRingOnOpening() {
  SCOPED_TRACE("About's ring as it opens");
  const std::string about = "About Wendaro";
  int frame = -1;
  ASSERT_NO_FATAL_FAILURE(openWindowByKeys("About Wendaro", about, "contrast-about-open", frame));
  int link = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] { return (link = focusedInWindow(about)) >= 0; }, 5s))
      << "an object of About has the keyboard:\n" << tree_.dump(frame);
  auto origin = windowOrigin(frame);
  auto rect = extentsOf(link);
  ASSERT_TRUE(origin && rect);
  const PixelRect line = rect->offsetBy(origin->first, origin->second);
  // The ring round the first link's text, just outside it, on the white;
  // no key has been pressed in About.
  const PixelRect around{line.x - 3, line.y - 3, line.width + 6, line.height + 6};
  double contrast = 0;
  std::uint32_t ring = 0xffffff;
  const bool drawn = spinMainLoopUntil([&] {
    shoot("contrast-about-ring");
    ring = commonColour(shot_, PixelRect{around.x + 8, around.y, around.width - 16, 2});
    contrast = contrastRatio(ring, 0xffffff);
    return contrast >= 3.0;
  }, 5s);
  std::cout << "About's focus ring on opening (" << runName(run_) << "): " << hexColour(ring) << ", " << contrast
            << ":1 against the white\n";
  EXPECT_TRUE(drawn) << "a ring of 3:1 round " << tree_.describe(link) << " at " << around.description() << ": "
                     << hexColour(ring) << ", " << contrast << ":1";
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !screen_->windowTitled(about); }, 10s)) << "Escape closes About";
}

TEST_F(EndToEndContrastUiTest, HideAndAboutsRing) {
  if (rerunInOwnNetwork()) return;
  run(RunKind::offline);
}

TEST_F(EndToEndContrastUiTest, HideAndAboutsRingInTheDark) {
  if (rerunInOwnNetwork()) return;
  run(RunKind::dark);
}


}  // namespace
}  // namespace wendaro::testing
