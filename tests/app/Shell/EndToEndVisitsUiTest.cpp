// The three runs of the program, each a whole visit: offline (no host
// answers), offline in the dark appearance, and with data (the settings
// file points the endpoints and the catalog's documents at the test's
// fixture server). Each chooses every sidebar section, searches, opens a
// package page and goes back, opens the main menu by click and by F10 with
// About and Licenses, and quits with Ctrl+Q while the menu is open. Each
// also clicks all over a See-all button, and closes About (its close
// control seen against its white) and Licenses with Ctrl+W; with data, the
// rows of snapshots over a search show its results.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <set>
#include <sstream>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;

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

}  // namespace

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
  if (run == RunKind::offline) {
    // Offline no page has needed the web engine yet (a row of snapshots
    // shows placeholders): its library is not loaded, no process of it runs.
    EXPECT_FALSE(programMapsWebEngine());
    EXPECT_EQ(webEngineHelpers(), std::vector<std::string>{});
  }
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
    // fails, and the README area under the page's buttons says so.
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
    int failure = -1;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      failure = tree_.first(pageHolding(bannerTitle(name)), hasRoleAndName(ATSPI_ROLE_LABEL, "The README could not be loaded."));
      return failure >= 0;
    }, 20s)) << "the README area tells of the failure:\n" << tree_.dump(pagePane());
    const int packageRoot = pageHolding(bannerTitle(name));
    const int readmeButton = tree_.first(packageRoot, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "README"));
    ASSERT_GE(readmeButton, 0) << tree_.dump(packageRoot);
    auto rects = extentsOf({packageRoot, readmeButton});
    ASSERT_TRUE(rects[0] && rects[1]);
    const PixelRect readmeArea{rects[0]->x + 40, rects[1]->bottom() + 16, rects[0]->width - 80,
                               rects[0]->bottom() - rects[1]->bottom() - 16};
    // The failure in words, with its reason and Try Again, in that area.
    if (failure >= 0) {
      const int holder = tree_.nodes[failure].parent;
      const int again = tree_.first(holder, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Try Again"));
      EXPECT_GE(again, 0) << tree_.dump(holder);
      auto failureRect = extentsOf(failure);
      ASSERT_TRUE(failureRect);
      EXPECT_TRUE(readmeArea.contains(*failureRect)) << failureRect->description() << " in " << readmeArea.description();
    }
    shoot(std::string("package-") + (way.byButton ? "1" : "2"));
    EXPECT_GT(shot_.colours(onScreen(readmeArea)), 2) << "the README area shows its text " << readmeArea.description();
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

void EndToEndUiTest::useMainMenu() {
  SCOPED_TRACE("main menu");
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
  if (spinMainLoopUntil([&] { return menuOpen(); }, 10s)) {
    shoot("menu-click");
    openAndCloseWindow("About Wendaro", "About Wendaro", "about");
  } else {
    ADD_FAILURE() << "a click opens the main menu";
  }
  // A menu left open by a step that failed closes, so the next ones run.
  closeMenuWithEscape();

  focusMainWindow();
  ASSERT_TRUE(input_->key("F10"));
  if (!spinMainLoopUntil([&] { return menuOpen(); }, 10s)) {
    ADD_FAILURE() << "F10 opens the main menu";
    return;
  }
  shoot("menu-f10");
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return menuClosed(); }, 10s)) << "Escape closes the main menu";
  ASSERT_TRUE(input_->key("F10"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return menuOpen(); }, 10s)) << "F10 opens the main menu again";
  ASSERT_NO_FATAL_FAILURE(openAndCloseWindow("Licenses", "About Wendaro License Usage", "licenses"));
}

void EndToEndUiTest::openAndCloseWindow(const std::string& item, const std::string& title, const std::string& step) {
  SCOPED_TRACE(title);
  int frame = -1;
  ASSERT_NO_FATAL_FAILURE(windowFromMenu(item, title, frame));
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

namespace {

// The GTK warnings the program has written so far.
std::size_t gtkWarningsIn(const std::string& errors) {
  std::size_t count = 0;
  for (std::size_t at = errors.find("Gtk-WARNING"); at != std::string::npos; at = errors.find("Gtk-WARNING", at + 1)) ++count;
  return count;
}

}  // namespace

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
    ASSERT_NO_FATAL_FAILURE(openMainMenuWithF10());
    int frame = -1;
    ASSERT_NO_FATAL_FAILURE(windowFromMenu(shown.item, shown.title, frame));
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
    ASSERT_TRUE(giveKeyboardTo(shown.title)) << "the window has the keyboard";
    EXPECT_TRUE(closeWithCtrlW(shown.title)) << "Ctrl+W closes the window";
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

}  // namespace wendaro::testing
