// What an area says while it waits, is empty or failed, as a user meets it:
// a package's README box while its README takes three seconds to come,
// with no README at all, and the Package.swift panel beside them; a search
// that finds nothing; the article page offline. Each area is checked for
// blank places (over 200x100 with neither ink nor text a screen reader
// reads) and its texts are read through the accessibility bus. The
// article also goes by the keyboard alone: Tab to the text's link, Return,
// the article has the keyboard, and Escape, Alt+Left or Done close it with
// the keyboard back on the link.
// Screenshots: build/tests/artifacts/e2e-status-<light|dark>-*.png,
// e2e-offline-article-*.png.

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

const char* const statusSection = "Status samples";
const char* const slowReadme = "The slow package's README, at last.";
const char* const queryFindingNothing = "zzznothing";
// The slow README is held until the test has seen the box wait for it.
const char* const slowGate = "slow-readme";

class EndToEndStatusUiTest : public EndToEndUiTest {
 protected:
  // The catalog of the test's own: a section of two packages on the
  // fixture server, one whose README comes only when the test lets it
  // and one without any README; a search index that finds nothing.
  void launchWithPackages(bool dark);
  // The package's page, opened from the section's cell.
  void openPackage(const std::string& url);
  // The status region on the page pane that says the text, once it shows;
  // with `withTitleLabel`, once its title label is in the tree too (the
  // bus can report the region, named, a moment before its children).
  int statusSaying(const std::string& title, std::chrono::milliseconds within, bool withTitleLabel = false);
  // The status region's own texts: its title label, and its button.
  void expectStatusTexts(int status, const std::string& title, const std::string& action);
  void goBack();
  // What the nodes cover together on the window.
  std::optional<PixelRect> areaOf(const std::vector<int>& nodes);

  std::string slow_, missing_;
};

void EndToEndStatusUiTest::launchWithPackages(bool dark) {
  filesName_ = dark ? "status-dark" : "status-light";
  ASSERT_NO_FATAL_FAILURE(openDisplay());
  server_.emplace();
  slow_ = server_->url("/orvane/slow-kit");
  missing_ = server_->url("/orvane/bare-kit");
  json catalog = {{"sidebar", json::array({{{"title", "About"},
                                            {"content", json::array({{{"type", "text"}, {"value", "Samples."}}})}},
                                           {{"title", statusSection},
                                            {"content", json::array({{{"type", "list"},
                                                                      {"title", "Packages"},
                                                                      {"repositories", json::array({slow_, missing_})}}})}}})}};
  server_->route("/catalog.json", FixtureReply::json(catalog.dump()));
  // Every README name and branch of the bare package answers "not found"
  // (what the server does for a path it has no route for).
  server_->route("/orvane/slow-kit/README.md",
                 FixtureReply::text(std::string("# Slow kit\n\n") + slowReadme + "\n", 200, "text/plain")
                     .withHeader("Cache-Control", "no-store")
                     .held(slowGate));
  server_->route("/api/search", FixtureReply::json(json{{"results", json::array()}}.dump()));
  Block block;
  block.kind = Block::Kind::urls;
  block.title = "Packages";
  block.urls = {slow_, missing_};
  Section section;
  section.title = statusSection;
  section.blocks = {block};
  Section about;
  about.title = "About";
  about.blocks = {Block{}};
  sections_ = {about, section};
  std::map<std::string, std::string> settings{{"CatalogInfoURL", server_->url("/catalog.json")},
                                              {"BrixAndMottEndpointURL", server_->url("/api/search")}};
  if (dark) settings["CatalogAppearance"] = "darkAqua";
  writeSettings(settings);
  ASSERT_NO_FATAL_FAILURE(start());
}

void EndToEndStatusUiTest::openPackage(const std::string& url) {
  ASSERT_TRUE(readTree());
  const int row = tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_LABEL, statusSection));
  auto rowRect = row >= 0 ? extentsOf(row) : std::nullopt;
  ASSERT_TRUE(rowRect) << tree_.dump(sidebar());
  clickOnScreen(onScreen(*rowRect));
  const std::string name = titleOfURLOnlyRecord(url);
  const auto titleRect = settledCellTitle(name, 30s);
  ASSERT_TRUE(titleRect) << "the section's page with the cell of " << url;
  clickOnScreen(onScreen(*titleRect));
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && bannerTitle(name) >= 0 && backButton() >= 0; }, 20s))
      << "the package page of " << url << ":\n" << tree_.dump(pagePane());
}

int EndToEndStatusUiTest::statusSaying(const std::string& title, std::chrono::milliseconds within,
                                       bool withTitleLabel) {
  int status = -1;
  spinMainLoopUntil([&] {
    if (!readTree()) return false;
    status = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, title));
    if (status < 0 || !tree_.showing(status)) return false;
    return !withTitleLabel || tree_.first(status, hasRoleAndName(ATSPI_ROLE_LABEL, title)) >= 0;
  }, within);
  return status;
}

void EndToEndStatusUiTest::expectStatusTexts(int status, const std::string& title, const std::string& action) {
  ASSERT_GE(status, 0);
  EXPECT_GE(tree_.first(status, hasRoleAndName(ATSPI_ROLE_LABEL, title)), 0) << tree_.dump(status);
  const int button = tree_.first(status, hasRole(ATSPI_ROLE_PUSH_BUTTON));
  if (action.empty()) {
    EXPECT_TRUE(button < 0 || !tree_.showing(button)) << "no action:\n" << tree_.dump(status);
  } else {
    EXPECT_GE(tree_.first(status, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, action)), 0) << tree_.dump(status);
  }
}

void EndToEndStatusUiTest::goBack() {
  ASSERT_TRUE(readTree());
  auto back = extentsOf(backButton());
  ASSERT_TRUE(back);
  clickOnScreen(onScreen(*back));
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && backButton() < 0; }, 20s)) << tree_.dump(pagePane());
}

std::optional<PixelRect> EndToEndStatusUiTest::areaOf(const std::vector<int>& nodes) {
  std::optional<PixelRect> area;
  for (const auto& rect : extentsOf(nodes)) {
    if (!rect || rect->empty()) continue;
    if (!area) {
      area = rect;
      continue;
    }
    const int left = std::min(area->x, rect->x), top = std::min(area->y, rect->y);
    area = PixelRect{left, top, std::max(area->right(), rect->right()) - left, std::max(area->bottom(), rect->bottom()) - top};
  }
  return area;
}

class EndToEndStatusCases : public EndToEndStatusUiTest {
 protected:
  void run(bool dark) {
    ASSERT_NO_FATAL_FAILURE(launchWithPackages(dark));
    // The slow README: "Loading" with a spinner while it comes (from half
    // a second on), then the README; never a blank box.
    ASSERT_NO_FATAL_FAILURE(openPackage(slow_));
    int loading = statusSaying("Loading", 20s);
    ASSERT_GE(loading, 0) << "the README box says it loads:\n" << tree_.dump(pagePane());
    // GTK reports a hidden widget as one without "visible".
    int spinner = -1;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      loading = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, "Loading"));
      if (loading < 0) return false;
      spinner = tree_.first(loading, [&](const Accessible& node) { return node.name == "Loading" && &node != &tree_.nodes[loading]; });
      return spinner >= 0 && tree_.showing(spinner);
    }, 20s)) << "a spinner shows while the README comes:\n" << (loading >= 0 ? tree_.dump(loading) : tree_.dump(pagePane()));
    shoot("readme-loading");
    if (auto box = areaOf({loading})) expectNoBlankArea("the README box while it loads", *box);
    server_->release(slowGate);
    int readme = -1;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      readme = tree_.first(pagePane(), [](const Accessible& node) {
        return node.role == ATSPI_ROLE_DOCUMENT_TEXT && node.name == "README" &&
               node.description.find("at last") != std::string::npos;
      });
      const int status = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, "Loading"));
      return readme >= 0 && (status < 0 || !tree_.showing(status));
    }, 60s)) << "the README comes and the status goes:\n" << tree_.dump(pagePane());
    // The README's two short lines leave room beside them: the box gets
    // ink (the web view paints a moment after it has the text), with the
    // README's text read through its description above.
    if (auto box = areaOf({readme})) {
      EXPECT_TRUE(spinMainLoopUntil([&] {
        shot_ = screen_->capture();
        return drawn(onScreen(*box));
      }, 20s)) << "the README is drawn at " << box->description();
    }
    shoot("readme-arrived");
    ASSERT_NO_FATAL_FAILURE(goBack());

    // No README at all: said so, with nothing to try again; the
    // Package.swift panel beside it is no blank place either.
    ASSERT_NO_FATAL_FAILURE(openPackage(missing_));
    const std::string bareName = titleOfURLOnlyRecord(missing_);
    const int none = statusSaying("This package has no README.", 20s, true);
    ASSERT_GE(none, 0) << tree_.dump(pagePane());
    expectStatusTexts(none, "This package has no README.", "");
    shoot("readme-none");
    if (auto box = areaOf({none})) expectNoBlankArea("the README box without a README", *box);
    const auto toggleRect = settledPlace([&] {
      return tree_.first(pageHolding(bannerTitle(bareName)), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Package.swift"));
    }, 20s, "the Package.swift button");
    ASSERT_TRUE(toggleRect);
    clickOnScreen(onScreen(*toggleRect));
    ASSERT_TRUE(spinMainLoopUntil([&] {
      return readTree() && tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_TEXT, "Project Name")) >= 0;
    }, 20s)) << "the Package.swift panel shows:\n" << tree_.dump(pagePane());
    shoot("package-swift");
    // The panel: the nearest group round its name field that holds the
    // versions' row too (a status when they could not be loaded).
    int panel = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_TEXT, "Project Name"));
    while (panel >= 0 && tree_.first(panel, hasRole(ATSPI_ROLE_STATUS_BAR)) < 0 &&
           tree_.first(panel, hasRoleAndName(ATSPI_ROLE_COMBO_BOX, "Version")) < 0) {
      panel = tree_.nodes[panel].parent;
    }
    ASSERT_GE(panel, 0) << tree_.dump(pagePane());
    if (auto box = areaOf({panel})) expectNoBlankArea("the Package.swift panel", *box);
    ASSERT_NO_FATAL_FAILURE(goBack());

    // A search that finds nothing says so, with the query as typed.
    ASSERT_TRUE(readTree());
    auto field = extentsOf(tree_.first(sidebar(), hasRole(ATSPI_ROLE_ENTRY)));
    ASSERT_TRUE(field);
    focusMainWindow();
    clickOnScreen(onScreen(*field));
    ASSERT_TRUE(input_->type(queryFindingNothing));
    ASSERT_TRUE(input_->key("Return"));
    const std::string noResults = std::string("No packages found for \u201C") + queryFindingNothing + "\u201D";
    const int empty = statusSaying(noResults, 20s, true);
    ASSERT_GE(empty, 0) << tree_.dump(pagePane());
    expectStatusTexts(empty, noResults, "");
    shoot("search-nothing");
    auto results = extentsOf(pageHolding(empty));
    ASSERT_TRUE(results);
    expectNoBlankArea("the search without results", *results);
    quit();
  }
};

TEST_F(EndToEndStatusCases, ReadmeBoxLoadingAndMissingAndASearchWithoutResults) {
  if (rerunInOwnNetwork()) return;
  run(false);
}

TEST_F(EndToEndStatusCases, ReadmeBoxLoadingAndMissingAndASearchWithoutResultsInTheDark) {
  if (rerunInOwnNetwork()) return;
  run(true);
}

// The article of the first section's text by the keyboard alone, offline:
// it says it could not load, has the keyboard when it opens, and each way
// of closing it gives the keyboard back to the link.
class EndToEndArticleKeysUiTest : public EndToEndUiTest {
 protected:
  static bool isLink(const Accessible& node) {
    return node.role == ATSPI_ROLE_LABEL && node.description == "Link: Swift Package Manager";
  }
  // Tab until the text's link has the keyboard.
  void tabToLink() {
    std::vector<std::string> stops;
    EXPECT_GE(pressUntilFocused("Tab", GdkModifierType(0), isLink, 30, stops), 0) << "Tab reaches the link:\n"
                                                                                    << joined(stops);
  }
  // Return on the link: the article, whose web view has the keyboard (or,
  // once the page has failed to load, its Try Again).
  int openArticle(const std::string& step) {
    EXPECT_TRUE(input_->key("Return"));
    int focused = -1;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      focused = focusedNode();
      return focused >= 0 && tree_.first(mainFrame(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Done")) >= 0 &&
             (tree_.nodes[focused].name.find("swift.org") != std::string::npos ||
              hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Try Again")(tree_.nodes[focused]));
    }, 20s)) << "the article's page has the keyboard; it is at "
             << (focused >= 0 ? tree_.describe(focused) : std::string("nothing"));
    shoot("article-" + step);
    return focused;
  }
  void expectBackOnLink(const std::string& way) {
    int focused = -1;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      focused = focusedNode();
      return focused >= 0 && isLink(tree_.nodes[focused]) &&
             tree_.first(mainFrame(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Done")) < 0;
    }, 20s)) << way << " closes the article and the keyboard is back on the link; it is at "
             << (focused >= 0 ? tree_.describe(focused) : std::string("nothing"));
  }
  // The sidebar's rows as a screen reader meets them after the article:
  // each named by its section, and the row that has the keyboard the one
  // selected, before and after an arrow moves the selection.
  void expectSidebarReadable(const std::string& after) {
    SCOPED_TRACE("the sidebar after " + after);
    ASSERT_TRUE(readTree());
    const int bar = sidebar();
    ASSERT_GE(bar, 0) << tree_.dump(mainFrame());
    const auto rows = tree_.find(bar, hasRole(ATSPI_ROLE_TREE_ITEM));
    std::vector<std::string> names, titles;
    for (int row : rows) names.push_back(tree_.nodes[row].name);
    for (const auto& section : sections_) titles.push_back(section.title);
    EXPECT_EQ(names, titles) << tree_.dump(bar);
    // Shift+Tab from the link back to the sidebar: one stop, its selected row.
    std::vector<std::string> stops;
    const auto isRow = hasRole(ATSPI_ROLE_TREE_ITEM);
    ASSERT_GE(pressUntilFocused("Tab", GDK_SHIFT_MASK, isRow, 10, stops), 0) << "Shift+Tab reaches the sidebar:\n" << joined(stops);
    std::string said;
    auto focusedIsSelected = [&] {
      const int focused = focusedNode();
      said = focused >= 0 ? tree_.describe(focused) : std::string("nothing");
      return focused >= 0 && tree_.nodes[focused].role == ATSPI_ROLE_TREE_ITEM && !tree_.nodes[focused].name.empty() &&
             hasStateNow(focused, ATSPI_STATE_SELECTED);
    };
    EXPECT_TRUE(spinMainLoopUntil(focusedIsSelected, 10s)) << "the selected row has the keyboard; it is at " << said;
    const std::string first = said;
    ASSERT_TRUE(input_->key("Down"));
    EXPECT_TRUE(spinMainLoopUntil([&] { return focusedIsSelected() && said != first; }, 10s))
        << "Down moves the keyboard with the selection from " << first << "; it is at " << said;
    shoot("sidebar-after-" + slug(after));
  }
};

TEST_F(EndToEndArticleKeysUiTest, TabToTheLinkOpenTheArticleAndCloseItEachWay) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launch(RunKind::offline));
  filesName_ = "offline-article";
  ASSERT_NO_FATAL_FAILURE(readyForKeys());
  ASSERT_NO_FATAL_FAILURE(tabToLink());

  // Escape.
  ASSERT_GE(openArticle("escape"), 0);
  // Offline it says so where the page would be, with Try Again.
  int status = -1;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    status = tree_.first(mainFrame(), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, "The page could not be loaded."));
    return status >= 0 && tree_.showing(status) && tree_.first(status, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Try Again")) >= 0;
  }, 20s)) << "the article says it could not load, with Try Again:\n" << tree_.dump(mainFrame());
  ASSERT_GE(status, 0);
  shoot("article-offline");
  auto web = extentsOf(status);
  ASSERT_TRUE(web);
  expectNoBlankArea("the article's page offline", *web);
  ASSERT_TRUE(input_->key("Escape"));
  expectBackOnLink("Escape");
  shoot("article-escaped");

  // Alt+Left.
  ASSERT_GE(openArticle("alt-left"), 0);
  ASSERT_TRUE(input_->key("Left", GDK_ALT_MASK));
  expectBackOnLink("Alt+Left");

  // Done, reached with Tab from the web view.
  ASSERT_GE(openArticle("done"), 0);
  std::vector<std::string> stops;
  ASSERT_GE(pressUntilFocused("Tab", GdkModifierType(0), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Done"), 6, stops), 0)
      << "Tab reaches Done:\n" << joined(stops);
  ASSERT_TRUE(input_->key("Return"));
  expectBackOnLink("Done");
  ASSERT_NO_FATAL_FAILURE(expectSidebarReadable("the article"));
  quit();
}

}  // namespace
}  // namespace wendaro::testing
