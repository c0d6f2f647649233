// The catalog content page without a display: which blocks it makes of a
// section, where it places them (title, separators, spacings), and what a
// new, the same or no section does to them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/Containers/NSBox.h"
#include "Platform/AppKit/NSScrollView.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/SnapshotInfoContentVC.h"
#include "app/Shell/ContentPageVC.h"
#include "app/Shell/TextContentVC.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace appkit;
using wendaro::CatalogContent;
using wendaro::CatalogSection;
using wendaro::ContentPageVC;

using Source = CatalogContent::DataSource;

CatalogContent textNode(const std::string& text, std::optional<std::string> title = std::nullopt) {
  return CatalogContent::text(text, std::move(title));
}
CatalogContent listNode(const std::string& needle, std::optional<std::string> title = std::string("List")) {
  return CatalogContent::smallList(Source::search(needle), 1, std::move(title));
}

std::shared_ptr<const CatalogSection> section(const std::string& title, std::vector<CatalogContent> content) {
  return std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, title, std::nullopt, std::move(content),
                                                wendaro::CatalogSections{});
}

class ContentPage : public ::testing::Test {
 protected:
  void SetUp() override {
    page->view()->setFrameSize(NSMakeSize(900, 700));
  }
  std::shared_ptr<NSView> document() { return std::static_pointer_cast<NSScrollView>(page->view())->documentView(); }
  // The document's frames after layout, in its own (top-down) coordinates.
  // The page makes the blocks near what it shows as it is laid out.
  void show(const std::shared_ptr<const CatalogSection>& shown) {
    page->setObject(shown);
    settle();
  }
  void settle() {
    for (;;) {
      page->view()->layoutSubtreeIfNeeded();
      document()->layoutSubtreeIfNeeded();
      if (!page->makingBlocks()) return;
      ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !page->makingBlocks(); }));
    }
  }
  std::vector<std::shared_ptr<NSView>> separators() {
    std::vector<std::shared_ptr<NSView>> found;
    for (const auto& view : document()->subviews()) {
      if (view->isKindOfClass(NSBox::staticClass())) found.push_back(view);
    }
    return found;
  }
  std::shared_ptr<NSView> blockView(std::size_t index) { return page->childViewControllers().at(index)->view(); }
  CGFloat titleBottom() { return (page->titleLabel()->frame()).maxY(); }

  // Searches find nothing; every other remote host fails at once.
  wendaro::testing::HttpFixtureServer server;
  std::unique_ptr<wendaro::testing::HttpFixtureServer::HostRedirection> index = [this] {
    server.route("/api/search", wendaro::testing::FixtureReply::json(R"({"results": []})"));
    return server.redirectHost("swiftpackageindex.com");
  }();
  std::shared_ptr<ContentPageVC> page = make<ContentPageVC>();
};

TEST_F(ContentPage, ScrollsADocumentOfTheScrollViewsWidth) {
  auto scrollView = std::dynamic_pointer_cast<NSScrollView>(page->view());
  ASSERT_TRUE(scrollView);
  EXPECT_FALSE(scrollView->hasHorizontalScroller());
  EXPECT_TRUE(scrollView->hasVerticalScroller());
  EXPECT_EQ(document()->identifier(), "content-flipper");
  EXPECT_TRUE(document()->isFlipped());
  show(section("Empty", {}));
  EXPECT_EQ(document()->frame().size.width, 900);
}

TEST_F(ContentPage, PlacesTitleBlocksAndSeparators) {
  // No content: the document ends 16 below the title line.
  show(section("Nothing", {}));
  EXPECT_EQ(page->titleLabel()->title(), "Nothing");
  auto title = page->titleLabel()->frame();
  EXPECT_EQ(title.origin.y, 38);
  EXPECT_EQ(title.origin.x, 50);
  EXPECT_EQ(title.size.width, 900 - 50 - 40);
  EXPECT_EQ(document()->frame().size.height, (title).maxY() + 16);

  // One node: no separator, the block right below the title line.
  show(section("One", {textNode("Only text.")}));
  EXPECT_TRUE(separators().empty());
  EXPECT_EQ(blockView(0)->frame().origin.y, titleBottom());
  EXPECT_EQ(blockView(0)->frame().origin.x, 50);
  EXPECT_EQ(blockView(0)->frame().size.width, 810);
  EXPECT_EQ(document()->frame().size.height, (blockView(0)->frame()).maxY() + 16);

  // Text, text, list, text: no gap after a text block, 32 after a list,
  // every block 10 below its separator.
  show(section("Mixed", {textNode("First."), textNode("Second."), listNode("swift"), textNode("Last.")}));
  auto lines = separators();
  ASSERT_EQ(lines.size(), 3u);
  const CGFloat gaps[] = {0, 0, 32};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    auto line = lines[i]->frame();
    EXPECT_EQ(line.origin.y, (blockView(i)->frame()).maxY() + gaps[i]);
    EXPECT_EQ(line.origin.x, 50);
    EXPECT_EQ(line.size.width, 810);
    EXPECT_EQ(blockView(i + 1)->frame().origin.y, (line).maxY() + 10);
  }
  EXPECT_EQ(document()->frame().size.height, (blockView(3)->frame()).maxY() + 16);
}

TEST_F(ContentPage, MakesOneBlockPerNodeWithItsTitleAndObject) {
  auto urls = std::vector<foundation::URL>{*foundation::URL::withString("https://github.com/a/one.git"),
                                           *foundation::URL::withString("https://github.com/b/two.git")};
  show(section("Blocks", {textNode("Hello *there*.", std::string("Intro")),
                          CatalogContent::smallList(Source::repositoryURLs(urls), 2, std::nullopt),
                          CatalogContent::snapshotList(Source::repositoryURLs(urls), std::string("Shots")),
                          listNode("server"), listNode("server")}));
  const auto& children = page->childViewControllers();
  ASSERT_EQ(children.size(), 5u);
  auto text = std::dynamic_pointer_cast<wendaro::TextContentVC>(children[0]);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->title(), "Intro");
  // Its text converted (in the converter program).
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !text->isConverting(); }));
  EXPECT_EQ(text->label()->stringValue(), "Hello there.");
  auto list = std::dynamic_pointer_cast<wendaro::RepoInfoContentVC>(children[1]);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->rows(), 2);
  EXPECT_EQ(list->title(), std::nullopt);
  ASSERT_TRUE(list->object());
  ASSERT_EQ(wendaro::arrangedObjectsOf(list->object()).size(), 2u);
  EXPECT_EQ(wendaro::arrangedObjectsOf(list->object())[1].url.absoluteString(), "https://github.com/b/two.git");
  auto shots = std::dynamic_pointer_cast<wendaro::SnapshotInfoContentVC>(children[2]);
  ASSERT_TRUE(shots);
  EXPECT_EQ(shots->title(), "Shots");
  EXPECT_EQ(shots->arrangedObjects().size(), 2u);
  // Two nodes of one search: two data sources.
  auto first = std::dynamic_pointer_cast<wendaro::RepoInfoContentVC>(children[3]);
  auto second = std::dynamic_pointer_cast<wendaro::RepoInfoContentVC>(children[4]);
  ASSERT_TRUE(first && second && first->object() && second->object());
  EXPECT_NE(*first->object(), *second->object());
  // Every block's view is in the document.
  for (const auto& child : children) EXPECT_EQ(child->view()->superview(), document());
}

// Titles longer than a line (the longest a catalog keeps, 1,000
// characters) stay on one line within their block, beside the list's
// See-all button rather than under it; a short one keeps its own width.
TEST_F(ContentPage, LongTitlesStayOnOneLineWithinTheirBlocks) {
  std::string longTitle;
  while (longTitle.size() < 1000) longTitle += "Long title ";
  longTitle.resize(1000);
  std::vector<foundation::URL> urls;
  for (int i = 0; i < 6; ++i) urls.push_back(*foundation::URL::withString("https://github.com/o/r" + std::to_string(i) + ".git"));
  show(section("Short", {textNode("Text.", std::string("Short"))}));
  const CGFloat lineHeight = page->titleLabel()->frame().size.height;
  auto textTitle = std::dynamic_pointer_cast<wendaro::TextContentVC>(page->childViewControllers().at(0))->titleLabel();
  const CGFloat blockLineHeight = textTitle->frame().size.height;
  EXPECT_LT(textTitle->frame().size.width, 200);

  show(section(longTitle, {textNode("Text.", longTitle), CatalogContent::smallList(Source::repositoryURLs(urls), 1, longTitle)}));
  EXPECT_EQ(page->titleLabel()->frame().size.width, 810);
  EXPECT_EQ(page->titleLabel()->frame().size.height, lineHeight);
  auto text = std::dynamic_pointer_cast<wendaro::TextContentVC>(page->childViewControllers().at(0));
  auto list = std::dynamic_pointer_cast<wendaro::RepoInfoContentVC>(page->childViewControllers().at(1));
  ASSERT_TRUE(text && list);
  // In the block's own coordinates.
  for (const auto& [label, block] : {std::pair{text->titleLabel(), text->view()}, std::pair{list->titleLabel(), list->view()}}) {
    auto frame = label->convertRectToView(label->bounds(), block.get());
    EXPECT_GE(frame.origin.x, 0);
    EXPECT_LE(frame.maxX(), block->frame().size.width);
    // One line (a list's header may be as tall as its See-all button).
    EXPECT_LT(frame.size.height, 2 * blockLineHeight);
  }
  auto seeAll = list->seeAllVC()->view();
  ASSERT_FALSE(seeAll->isHiddenOrHasHiddenAncestor());
  auto button = seeAll->convertRectToView(seeAll->bounds(), list->view().get());
  EXPECT_GT(button.size.width, 0);
  EXPECT_LE(button.maxX(), list->view()->frame().size.width);
  EXPECT_LE(list->titleLabel()->convertRectToView(list->titleLabel()->bounds(), list->view().get()).maxX(), button.origin.x);
}

TEST_F(ContentPage, RebuildsOnlyForAnotherSectionAndClearsToAnEmptyTitle) {
  auto shown = section("Same", {textNode("One."), listNode("x")});
  show(shown);
  auto blocks = page->childViewControllers();
  auto views = document()->subviews();
  show(shown);
  EXPECT_EQ(page->childViewControllers(), blocks) << "the same section rebuilds nothing";
  EXPECT_EQ(document()->subviews(), views);

  show(section("Other", {textNode("Two.")}));
  for (const auto& block : blocks) {
    EXPECT_EQ(block->parentViewController(), nullptr);
    EXPECT_EQ(block->view()->superview(), nullptr);
  }
  ASSERT_EQ(page->childViewControllers().size(), 1u);
  EXPECT_EQ(page->titleLabel()->title(), "Other");

  page->setObject(std::nullopt);
  EXPECT_TRUE(page->childViewControllers().empty());
  EXPECT_TRUE(document()->subviews().empty());
  EXPECT_EQ(page->titleLabel()->title(), "");
}

// A newer version of the section (a catalog that arrived) in place of the
// shown one: unchanged blocks stay as they are, a list whose addresses
// changed shows its new list with its selected package still selected,
// a block of another kind is made anew, and the page stays scrolled where
// it was.
TEST_F(ContentPage, ReplacesANewerVersionOfItsSectionInPlace) {
  auto urls = [](std::vector<std::string> names) {
    std::vector<foundation::URL> list;
    for (const auto& name : names) list.push_back(*foundation::URL::withString("https://github.com/o/" + name));
    return list;
  };
  auto list = [&](std::vector<std::string> names, const std::string& title) {
    return CatalogContent::smallList(Source::repositoryURLs(urls(std::move(names))), 1, title);
  };
  std::vector<CatalogContent> nodes{textNode("Intro."), list({"a", "b", "c", "d"}, "Picks"), listNode("x", "Found")};
  for (int i = 0; i < 4; ++i) nodes.push_back(textNode("Filler " + std::to_string(i) + ".\n\n" + std::string(400, 'w')));
  auto old = section("Discover", nodes);
  show(old);
  const auto blocks = page->childViewControllers();
  ASSERT_EQ(blocks.size(), nodes.size());
  auto picks = std::dynamic_pointer_cast<wendaro::RepoInfoContentVC>(blocks[1]);
  ASSERT_TRUE(picks);
  auto strip = picks->collectionView()->collectionView();
  strip->setSelectionIndexPaths({NSIndexPath{0, 2}});  // c
  auto clip = std::static_pointer_cast<NSScrollView>(page->view())->contentView();
  ASSERT_GT(document()->frame().size.height, 700 + 100);
  clip->scrollToPoint(NSPoint{0, 100});
  const NSPoint scrolled = clip->bounds().origin;

  // A package before the selected one, the search's block now a text.
  nodes[1] = list({"new", "a", "b", "c", "d"}, "Picks");
  nodes[2] = textNode("No more search.");
  page->replaceSection(section("Discover", nodes));
  page->view()->layoutSubtreeIfNeeded();
  const auto& now = page->childViewControllers();
  ASSERT_EQ(now.size(), nodes.size());
  EXPECT_EQ(now[0], blocks[0]) << "an unchanged block stays";
  EXPECT_EQ(now[1], blocks[1]) << "a list takes its new list";
  EXPECT_NE(now[2], blocks[2]) << "a block of another kind is made anew";
  EXPECT_EQ(blocks[2]->parentViewController(), nullptr);
  EXPECT_EQ(blocks[2]->view()->superview(), nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<wendaro::TextContentVC>(now[2]));
  for (std::size_t i = 3; i < nodes.size(); ++i) EXPECT_EQ(now[i], blocks[i]);
  ASSERT_EQ(wendaro::arrangedObjectsOf(picks->object()).size(), 5u);
  EXPECT_EQ(picks->collectionView()->arrangedObjects().at(0).url.absoluteString(), "https://github.com/o/new");
  EXPECT_EQ(strip->selectionIndexPaths(), (NSIndexPathSet{NSIndexPath{0, 3}})) << "c is still selected";
  EXPECT_EQ(clip->bounds().origin, scrolled);
  // Laid out as a page made for it would be.
  auto lines = separators();
  ASSERT_EQ(lines.size(), nodes.size() - 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(blockView(i + 1)->frame().origin.y, lines[i]->frame().maxY() + 10) << i;
  }
  EXPECT_EQ(page->object()->get()->content().size(), nodes.size());
}

// A long section: the page makes the blocks near its visible area, in
// order, and holds the place of the others below them; scrolling makes
// those it comes near.
TEST_F(ContentPage, MakesTheBlocksNearWhatItShows) {
  std::vector<CatalogContent> nodes;
  for (int block = 0; block < 40; ++block) {
    std::vector<foundation::URL> urls;
    for (int i = 0; i < 6; ++i) {
      urls.push_back(*foundation::URL::withString("https://github.com/o/b" + std::to_string(block) + "-" + std::to_string(i)));
    }
    nodes.push_back(CatalogContent::smallList(Source::repositoryURLs(urls), 1, "List " + std::to_string(block)));
  }
  show(section("Long", nodes));
  const std::size_t made = page->madeBlockCount();
  ASSERT_GT(made, 2u);
  ASSERT_LT(made, nodes.size());
  // The made blocks reach past what shows, by up to one more screen.
  const CGFloat lastBottom = blockView(made - 1)->frame().maxY();
  EXPECT_GE(lastBottom, 700);
  EXPECT_LT(blockView(made - 1)->frame().minY(), 2 * 700);
  // The rest holds its place: the document is far longer than the blocks made.
  EXPECT_GT(document()->frame().size.height, lastBottom + 30 * 100);
  for (std::size_t i = 0; i < made; ++i) {
    EXPECT_EQ(std::dynamic_pointer_cast<wendaro::RepoInfoContentVC>(page->childViewControllers()[i])->title(),
              "List " + std::to_string(i));
  }

  auto clip = std::static_pointer_cast<NSScrollView>(page->view())->contentView();
  auto strip = [&](std::size_t i) {
    return std::dynamic_pointer_cast<wendaro::RepoInfoContentVC>(page->childViewControllers().at(i))->collectionView()->collectionView();
  };
  auto scrollToEnd = [&] {
    clip->scrollToPoint(NSPoint{0, document()->frame().size.height});
    settle();
  };
  for (int turn = 0; turn < 100 && page->madeBlockCount() < nodes.size(); ++turn) scrollToEnd();
  ASSERT_EQ(page->madeBlockCount(), nodes.size());
  // Its last blocks made, the page ends where they do.
  scrollToEnd();
  EXPECT_FALSE(strip(nodes.size() - 1)->visibleItems().empty()) << "the last strip, on screen";
}

}  // namespace
