// The dark appearance as a user sees it, with data: menus, button
// pictures and row texts that read against it.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The program with data in the dark appearance, tracking a package folder
// whose name is longer than its row, and one with an update (the fake
// `swift` first on the program's search path, the folders checked at start).
class EndToEndDarkVisualsUiTest : public EndToEndUiTest {
 protected:
  void launchDarkWithData();
  // The share menu opened by a click on its button: below the button,
  // inside the window; its pictures 3:1 against it, in one tint, its text's;
  // it stays open while Ctrl+R reloads the page.
  void checkDarkShareMenu();
  // The copy button of the Package.swift panel: its picture 3:1 against it.
  void checkDarkCopyButton();
  // The updates page: the long name's row text ends before the row's
  // button; the rows' texts read against them, and the sidebar's badge
  // counts the package with an update.
  void checkLongFolderRow();

  const std::string longFolderName_ =
      "a-package-folder-whose-name-runs-on-far-past-what-one-row-of-the-updates-page-has-room-for-in-a-usual-window";
};

void EndToEndDarkVisualsUiTest::launchDarkWithData() {
  // The fixture's data, its names and pictures; screenshots e2e-data-dark-*,
  // apart from the light run's with data.
  run_ = RunKind::withData;
  filesName_ = "data-dark";
  ASSERT_NO_FATAL_FAILURE(openDisplay());
  serveData();
  const fs::path folder = testHome() / "packages" / longFolderName_;
  fs::create_directories(folder);
  std::ofstream(folder / "Package.swift") << "// swift-tools-version:5.9\n";
  // A package whose check finds three changes: swift-nio 2.41.0 for its
  // 2.40.0, swift-log added, swift-atomics removed.
  const fs::path updated = testHome() / "packages" / "Tool";
  fs::create_directories(updated);
  std::ofstream(updated / "Package.swift") << "// swift-tools-version:5.9\n";
  auto pin = [](const std::string& name, const std::string& version) {
    return R"({"package":")" + name + R"(","repositoryURL":"https://github.com/apple/)" + name + R"(.git",)"
           R"("state":{"branch":null,"revision":"r)" + version + R"(","version":")" + version + R"("}})";
  };
  auto pins = [](const std::string& list) { return R"({"object":{"pins":[)" + list + R"(]},"version":1})"; };
  std::ofstream(updated / "Package.resolved") << pins(pin("swift-atomics", "1.2.0") + "," + pin("swift-nio", "2.40.0"));
  std::ofstream(updated / "fake-swift.json") << R"({"resolved":)" + pins(pin("swift-log", "1.5.0") + "," + pin("swift-nio", "2.41.0")) + "}";
  const fs::path bin = testHome() / "bin";
  fs::create_directories(bin);
  fs::create_symlink(FAKE_SWIFT, bin / "swift");
  const char* path = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  std::string plist = readFile(settingsFile());
  const auto end = plist.rfind("</dict>");
  ASSERT_NE(end, std::string::npos) << plist;
  plist.insert(end, "  <key>CatalogAppearance</key>\n  <string>darkAqua</string>\n  <key>FetchUpdatesOnStart</key>\n  <true/>\n"
                    "  <key>TrackedDirectories</key>\n  <array>\n    <string>" + folder.string() + "</string>\n    <string>" +
                    updated.string() + "</string>\n  </array>\n");
  std::ofstream(settingsFile()) << plist;
  ASSERT_NO_FATAL_FAILURE(start());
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
  shoot("long-folder-row");
  // Where the button is drawn: left from its extents while its colour
  // lasts, then its border, where that stands out from the row's
  // background (the page's, which may be as dark as the face).
  const std::uint32_t face = commonColour(shot_, fetch);
  int edge = fetch.x;
  while (edge > label.x && contrastRatio(shot_.at(edge - 1, fetch.centreY()) & 0xffffff, face) < 1.2) --edge;
  const std::uint32_t background = commonColour(shot_, PixelRect{label.right(), label.y, std::max(1, edge - label.right()), label.height});
  while (edge > label.x && contrastRatio(shot_.at(edge - 1, fetch.centreY()) & 0xffffff, face) >= 1.2 &&
         contrastRatio(shot_.at(edge - 1, fetch.centreY()) & 0xffffff, background) >= 1.2) {
    --edge;
  }
  std::cout << "the long name " << label.description() << ", its button " << fetch.description() << " drawn from x " << edge
            << "\n";
  EXPECT_LE(label.right(), edge - 8) << "the name ends before the button";
  // Nothing drawn between the text and the button: the text ends, with
  // its ellipsis, before it.
  const PixelRect gap{label.right(), label.y, edge - label.right(), label.height};
  EXPECT_EQ(shot_.pixelsUnlike(gap), 0) << "text drawn in " << gap.description() << " before the button";
  // Each row's texts read against it; the badge counts the update.
  for (const std::string& folder : {longFolderName_, std::string("Tool")}) {
    SCOPED_TRACE(folder);
    int row = -1;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      row = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_TABLE_ROW, folder));
      return row >= 0 && (folder != "Tool" || tree_.nodes[row].description.find("changes are available") != std::string::npos);
    }, 30s)) << tree_.dump(pagePane());
    ASSERT_NO_FATAL_FAILURE(expectTextsReadable(row, "row-texts-" + slug(folder.substr(0, 12))));
  }
  // The three changes, counted in the row and each named to a reader, a
  // line each, and where the pointer rests on the row.
  const std::string changes = "Package \xE2\x80\x9Cswift-log\xE2\x80\x9D was added.\n"
                              "Package \xE2\x80\x9Cswift-atomics\xE2\x80\x9D was removed.\n"
                              "Package \xE2\x80\x9Cswift-nio\xE2\x80\x9D version 2.41.0 is now available (@2.40.0).";
  const int tool = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_TABLE_ROW, "Tool"));
  ASSERT_GE(tool, 0);
  EXPECT_EQ(tree_.nodes[tool].description, "3 changes are available!\n" + changes + "\nIn ~/packages.");
  auto stateRect = extentsOf(tree_.first(tool, hasRoleAndName(ATSPI_ROLE_LABEL, "3 changes are available!")));
  ASSERT_TRUE(stateRect) << tree_.dump(tool);
  input_->moveToScreenPoint(onScreen(*stateRect).centreX(), onScreen(*stateRect).centreY());
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return readTree() && tree_.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_LABEL, changes)) >= 0;
  }, 10s)) << "the row's tool tip lists the changes";
  shoot("changes-tool-tip");
  EXPECT_TRUE(updatesRowReads("1 package has updates"));
  shoot("badge");
}

void EndToEndDarkVisualsUiTest::checkDarkShareMenu() {
  SCOPED_TRACE("the share menu in the dark");
  std::string name;
  ASSERT_NO_FATAL_FAILURE(clickFirstCell(name));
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
  shoot("share-menu");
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
  // Ctrl+R reloads the page under the open menu (its record is asked for
  // anew and its title comes back), and the menu stays open.
  server_->clearRecords();
  ASSERT_TRUE(input_->key("r", GDK_CONTROL_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] {
    const auto requests = server_->requests();
    const bool asked = std::any_of(requests.begin(), requests.end(), [](const RecordedRequest& request) {
      return request.path.starts_with("/repos/");
    });
    return asked && readTree() && bannerTitle(name) >= 0;
  }, 20s)) << "Ctrl+R reloads the page";
  EXPECT_TRUE(popUpShown()) << "the share menu stays open through the reload";
  ASSERT_TRUE(input_->key("Escape"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !popUpShown(); }, 5s)) << "Escape closes the menu";
}

void EndToEndDarkVisualsUiTest::checkDarkCopyButton() {
  SCOPED_TRACE("the copy button in the dark");
  const int toggle = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Package.swift"));
  ASSERT_GE(toggle, 0) << tree_.dump(pagePane());
  auto toggleRect = extentsOf(toggle);
  ASSERT_TRUE(toggleRect);
  // With data the panel has a manifest to copy: the button is enabled.
  int copy = -1;
  const auto copyEnabled = [&] {
    if (!readTree()) return false;
    copy = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Copy Package.swift"));
    return copy >= 0 && ((tree_.nodes[copy].states >> ATSPI_STATE_SENSITIVE) & 1);
  };
  // The share menu closed just before: on a loaded machine the first click
  // after a pop-up's end can go to its closing grab. A click that showed no
  // panel is given again; once the panel is there, never (a second press
  // would turn the toggle off).
  const auto panelShown = [&] {
    return readTree() && tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Copy Package.swift")) >= 0;
  };
  for (int clicks = 0; clicks < 3 && !panelShown(); ++clicks) {
    clickOnScreen(onScreen(*toggleRect));
    spinMainLoopUntil(panelShown, 20s);
  }
  ASSERT_TRUE(spinMainLoopUntil(copyEnabled, 20s)) << "the Package.swift panel's enabled copy button:\n"
                                                   << tree_.dump(pagePane());
  auto copyRect = extentsOf(copy);
  ASSERT_TRUE(copyRect);
  // The extents hold the picture; the button's face lies around it.
  const PixelRect picture = onScreen(*copyRect);
  const PixelRect around{picture.x - 8, picture.y - 8, picture.width + 16, picture.height + 16};
  std::uint32_t face = 0, farthest = 0;
  int lighter = 0, darker = 0;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot("copy-button");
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

}  // namespace
}  // namespace wendaro::testing
