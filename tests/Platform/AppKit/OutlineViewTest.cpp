// The outline's rows are the expanded part of its data source's tree, and
// the items it hands back are the ones the data source answered.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTextField.h"

using namespace appkit;
using foundation::AnyValue;

namespace {

// A tree of text items: "" is the root.
class TextTreeSource : public NSOutlineViewDataSource {
 public:
  std::map<std::string, std::vector<std::string>> children;
  int childQuestions = 0;

  NSInteger outlineView_numberOfChildrenOfItem(NSOutlineView&, const AnyValue& item) override {
    return static_cast<NSInteger>(childrenOf(item).size());
  }
  AnyValue outlineView_child_ofItem(NSOutlineView&, NSInteger index, const AnyValue& item) override {
    ++childQuestions;
    return AnyValue(childrenOf(item).at(static_cast<std::size_t>(index)));
  }
  bool outlineView_isItemExpandable(NSOutlineView&, const AnyValue& item) override { return !childrenOf(item).empty(); }

 private:
  const std::vector<std::string>& childrenOf(const AnyValue& item) {
    return children[item.isNil() ? std::string() : item.description()];
  }
};

std::vector<std::string> shownRows(const NSOutlineView& outline) {
  std::vector<std::string> rows;
  for (std::size_t row = 0; row < outline.numberOfRows(); ++row) {
    const NSInteger level = outline.levelForRow(static_cast<NSInteger>(row));
    rows.push_back(std::string(static_cast<std::size_t>(level) * 2, ' ') + outline.itemAtRow(static_cast<NSInteger>(row)).description());
  }
  return rows;
}

struct OutlineFixture : testing::Test {
  std::shared_ptr<TextTreeSource> source = std::make_shared<TextTreeSource>();
  std::shared_ptr<NSOutlineView> outline = make<NSOutlineView>();
  OutlineFixture() {
    // Three levels: sections, groups, leaves; "Empty" has no children.
    source->children[""] = {"Catalog", "Updates", "Empty"};
    source->children["Catalog"] = {"Swift", "Server"};
    source->children["Swift"] = {"Parsers", "Networking"};
    source->children["Server"] = {"Vapor"};
    source->children["Updates"] = {"Local"};
    outline->setOutlineDataSource(source);
    outline->reloadData();
  }
};

TEST_F(OutlineFixture, RowsFollowExpansionAndRelationsHoldForShownAndHiddenItems) {
  EXPECT_EQ(shownRows(*outline), (std::vector<std::string>{"Catalog", "Updates", "Empty"}));
  // Nothing below the top level is asked for before it is opened.
  EXPECT_EQ(source->childQuestions, 3);

  outline->expandItem(AnyValue("Catalog"));
  EXPECT_EQ(shownRows(*outline), (std::vector<std::string>{"Catalog", "  Swift", "  Server", "Updates", "Empty"}));
  outline->expandItem(AnyValue("Swift"));
  EXPECT_EQ(outline->rowForItem(AnyValue("Networking")), 3);
  EXPECT_EQ(outline->parentForItem(AnyValue("Networking")), AnyValue("Swift"));
  EXPECT_EQ(outline->parentForItem(AnyValue("Catalog")), AnyValue());
  EXPECT_EQ(outline->levelForItem(AnyValue("Networking")), 2);
  EXPECT_EQ(outline->indentationOfRow(3), 32);

  // Collapsing the section hides the group but remembers it was open.
  outline->collapseItem(AnyValue("Catalog"));
  EXPECT_EQ(outline->rowForItem(AnyValue("Networking")), -1);
  EXPECT_TRUE(outline->isItemExpanded(AnyValue("Swift")));
  outline->expandItem(AnyValue("Catalog"));
  EXPECT_EQ(outline->rowForItem(AnyValue("Networking")), 3);

  // An item without children does not open; unknown items and rows answer
  // nothing.
  outline->expandItem(AnyValue("Empty"));
  EXPECT_FALSE(outline->isItemExpanded(AnyValue("Empty")));
  EXPECT_EQ(outline->rowForItem(AnyValue("Nowhere")), -1);
  EXPECT_EQ(outline->levelForItem(AnyValue("Nowhere")), -1);
  EXPECT_TRUE(outline->itemAtRow(99).isNil());
  EXPECT_TRUE(outline->itemAtRow(-1).isNil());
}

TEST_F(OutlineFixture, NilActsOnEveryTopLevelItem) {
  struct Case {
    const char* name;
    bool expandChildren;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      // Collapsing the whole tree, then opening the top level alone: the
      // sections show their children, deeper levels stay closed.
      {"top level only", false, {"Catalog", "  Swift", "  Server", "Updates", "  Local", "Empty"}},
      {"every level",
       true,
       {"Catalog", "  Swift", "    Parsers", "    Networking", "  Server", "    Vapor", "Updates", "  Local", "Empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    outline->expandItem(AnyValue(), true);
    outline->collapseItem(AnyValue(), true);
    EXPECT_EQ(shownRows(*outline), (std::vector<std::string>{"Catalog", "Updates", "Empty"}));
    outline->expandItem(AnyValue(), c.expandChildren);
    EXPECT_EQ(shownRows(*outline), c.rows);
    EXPECT_EQ(outline->isItemExpanded(AnyValue("Swift")), c.expandChildren);
  }
}

TEST_F(OutlineFixture, ReloadKeepsOpenItemsThatAreStillThere) {
  outline->expandItem(AnyValue(), true);
  source->children["Catalog"] = {"Server", "Kits"};
  source->children["Kits"] = {"UI"};
  outline->reloadData();
  // Server stays open, the new Kits is closed, Swift is gone.
  EXPECT_EQ(shownRows(*outline), (std::vector<std::string>{"Catalog", "  Server", "    Vapor", "  Kits", "Updates", "  Local", "Empty"}));
  EXPECT_EQ(outline->rowForItem(AnyValue("Swift")), -1);
}

TEST_F(OutlineFixture, ASourceThatAnswersFewerChildrenThanItCountedStopsTheProgram) {
  // "Swift" counts three children and has an item for two.
  struct ShortSource : TextTreeSource {
    NSInteger outlineView_numberOfChildrenOfItem(NSOutlineView& outline, const AnyValue& item) override {
      NSInteger count = TextTreeSource::outlineView_numberOfChildrenOfItem(outline, item);
      return item == AnyValue("Swift") ? count + 1 : count;
    }
    AnyValue outlineView_child_ofItem(NSOutlineView& outline, NSInteger index, const AnyValue& item) override {
      if (item == AnyValue("Swift") && index == 2) return AnyValue();
      return TextTreeSource::outlineView_child_ofItem(outline, index, item);
    }
  };
  auto shortSource = std::make_shared<ShortSource>();
  shortSource->children = source->children;
  outline->setOutlineDataSource(shortSource);
  outline->reloadData();
  outline->expandItem(AnyValue("Catalog"));
  EXPECT_DEATH(outline->expandItem(AnyValue("Swift")), "counted 3 children but answered none at index 2");
}

// Cells for every row, and the buttons of expandable rows.
class CellDelegate : public NSOutlineViewDelegate {
 public:
  std::shared_ptr<NSView> outlineView_viewForTableColumn_item(NSOutlineView&, const std::shared_ptr<NSTableColumn>&,
                                                              const AnyValue&) override {
    return make<NSTableCellView>();
  }
};

std::shared_ptr<NSButton> buttonOfRow(NSOutlineView& outline, NSInteger row) {
  auto rowView = outline.rowViewAtRow(row, false);
  if (!rowView) return nullptr;
  for (const auto& subview : rowView->subviews()) {
    if (auto button = std::dynamic_pointer_cast<NSButton>(subview)) return button;
  }
  return nullptr;
}

// The outline loaded with one column of cells, 300 points wide; the
// delegate it returns must stay alive while the outline is used.
std::shared_ptr<CellDelegate> loadWithCells(NSOutlineView& outline) {
  auto delegate = std::make_shared<CellDelegate>();
  outline.setOutlineDelegate(delegate);
  outline.setFrame(NSMakeRect(0, 0, 300, 400));
  outline.addTableColumn(make<NSTableColumn>("title"));
  outline.sizeLastColumnToFit();
  outline.reloadData();
  return delegate;
}

TEST_F(OutlineFixture, ExpandableRowsGetAButtonThatOpensThemAndCellsAreIndented) {
  auto delegate = loadWithCells(*outline);

  auto catalog = buttonOfRow(*outline, 0);
  ASSERT_NE(catalog, nullptr);
  EXPECT_EQ(catalog->identifier(), NSOutlineViewDisclosureButtonKey);
  EXPECT_EQ(catalog->state(), NSControlStateValueOff);
  EXPECT_EQ(buttonOfRow(*outline, 2), nullptr);  // "Empty" has no children

  catalog->performClick(nullptr);
  EXPECT_TRUE(outline->isItemExpanded(AnyValue("Catalog")));
  EXPECT_EQ(buttonOfRow(*outline, 0)->state(), NSControlStateValueOn);
  // A level-1 cell starts one indentation further than a top-level one.
  EXPECT_EQ(outline->frameOfCellAtColumn(0, 1).origin.x - outline->frameOfCellAtColumn(0, 0).origin.x,
            outline->indentationPerLevel());
  EXPECT_EQ(outline->rowViewAtRow(1, false)->subviews().size(), 2u);  // its cell and its button
}

TEST_F(OutlineFixture, OpeningAndClosingKeepTheRowsThatStayAndTheSelectionOnItsItem) {
  auto delegate = loadWithCells(*outline);
  outline->selectRowIndexes({1}, false);
  auto updatesRow = outline->rowViewAtRow(1, false);
  auto updatesCell = outline->viewAtColumn(0, 1, false);
  ASSERT_NE(updatesRow, nullptr);

  // The rows' views in row order among the table's subviews.
  auto rowViewsInOrder = [&] {
    std::vector<NSView*> shown, inTable;
    for (NSInteger row = 0; row < static_cast<NSInteger>(outline->numberOfRows()); ++row) {
      shown.push_back(outline->rowViewAtRow(row, false).get());
    }
    for (const auto& subview : outline->subviews()) {
      if (std::find(shown.begin(), shown.end(), subview.get()) != shown.end()) inTable.push_back(subview.get());
    }
    return shown == inTable;
  };

  outline->expandItem(AnyValue("Catalog"));
  ASSERT_EQ(outline->itemAtRow(3), AnyValue("Updates"));
  EXPECT_EQ(outline->rowViewAtRow(3, false).get(), updatesRow.get());
  EXPECT_EQ(outline->viewAtColumn(0, 3, false).get(), updatesCell.get());
  EXPECT_EQ(outline->selectedRowIndexes(), (NSIndexSet{3}));
  // The opened row shows it is open; the rows that came sit where they show.
  EXPECT_EQ(buttonOfRow(*outline, 0)->state(), NSControlStateValueOn);
  EXPECT_TRUE(rowViewsInOrder());

  outline->collapseItem(AnyValue("Catalog"));
  EXPECT_EQ(outline->rowViewAtRow(1, false).get(), updatesRow.get());
  EXPECT_EQ(outline->selectedRowIndexes(), (NSIndexSet{1}));
  EXPECT_EQ(buttonOfRow(*outline, 0)->state(), NSControlStateValueOff);
  EXPECT_EQ(outline->subviews().size(), 3u);

  // A selected row that closes away is no longer selected.
  outline->expandItem(AnyValue("Catalog"));
  outline->selectRowIndexes({2}, false);  // Server
  outline->collapseItem(AnyValue("Catalog"));
  EXPECT_TRUE(outline->selectedRowIndexes().empty());
}

// Labels made for constraints (as a sidebar's), in a scroll view whose
// width starts below the column's minimum and then grows.
class LabelDelegate : public NSOutlineViewDelegate {
 public:
  std::shared_ptr<NSView> outlineView_viewForTableColumn_item(NSOutlineView&, const std::shared_ptr<NSTableColumn>&,
                                                              const AnyValue& item) override {
    auto label = NSTextField::labelWithString(item.description());
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    return label;
  }
};

TEST_F(OutlineFixture, CellsSitIndentedWhereTheOutlinePutsThemAndTheColumnFillsTheWidth) {
  auto delegate = std::make_shared<LabelDelegate>();
  outline->setOutlineDelegate(delegate);
  auto scroll = make<NSScrollView>(NSMakeRect(0, 0, 128, 300));
  scroll->setDocumentView(outline);
  auto column = make<NSTableColumn>("title");
  column->setMinWidth(180);
  outline->addTableColumn(column);
  outline->sizeLastColumnToFit();
  outline->expandItem(AnyValue(), true);
  // The minimum held the column wider than the first frame; growing the
  // view past it makes the column fill it, not overshoot by the difference.
  scroll->setFrameSize(NSSize{300, 300});
  EXPECT_EQ(column->width() + outline->intercellSpacing().width, outline->frame().size.width);
  scroll->setFrameSize(NSSize{150, 300});
  EXPECT_EQ(column->width(), 180);
  scroll->setFrameSize(NSSize{260, 300});
  EXPECT_EQ(column->width() + outline->intercellSpacing().width, 260);

  scroll->layoutSubtreeIfNeeded();
  for (NSInteger row : {0, 1, 2}) {
    SCOPED_TRACE(row);
    auto rowView = outline->rowViewAtRow(row, false);
    ASSERT_NE(rowView, nullptr);
    rowView->layoutSubtreeIfNeeded();
    // Solved frames are whole points.
    NSRect expected = outline->frameOfCellAtColumn(0, row);
    NSRect frame = outline->viewAtColumn(0, row, false)->frame();
    EXPECT_NEAR(frame.origin.x, expected.origin.x, 0.5);
    EXPECT_NEAR(frame.origin.y, expected.origin.y - outline->rectOfRow(row).origin.y, 0.5);
    EXPECT_NEAR(frame.size.width, expected.size.width, 1);
  }
  // "Parsers" (level 2) starts two indentations right of "Catalog".
  EXPECT_EQ(outline->viewAtColumn(0, 2, false)->frame().origin.x - outline->viewAtColumn(0, 0, false)->frame().origin.x,
            2 * outline->indentationPerLevel());
}

TEST(OutlineItems, ObjectItemsComeBackAsTheSameObjects) {
  struct Node : NSObject {
    std::vector<std::shared_ptr<Node>> children;
  };
  struct NodeSource : NSOutlineViewDataSource {
    std::shared_ptr<Node> root = std::make_shared<Node>();
    const Node& nodeOf(const AnyValue& item) { return item.isNil() ? *root : *item.object<Node>(); }
    NSInteger outlineView_numberOfChildrenOfItem(NSOutlineView&, const AnyValue& item) override {
      return static_cast<NSInteger>(nodeOf(item).children.size());
    }
    AnyValue outlineView_child_ofItem(NSOutlineView&, NSInteger index, const AnyValue& item) override {
      return AnyValue(nodeOf(item).children.at(static_cast<std::size_t>(index)));
    }
    bool outlineView_isItemExpandable(NSOutlineView&, const AnyValue& item) override { return !nodeOf(item).children.empty(); }
  };
  auto source = std::make_shared<NodeSource>();
  auto parent = std::make_shared<Node>();
  auto child = std::make_shared<Node>();
  // Two distinct objects that are alike: each keeps its own row.
  parent->children = {child, std::make_shared<Node>()};
  source->root->children = {parent};
  auto outline = make<NSOutlineView>();
  outline->setOutlineDataSource(source);
  outline->reloadData();
  outline->expandItem(AnyValue(parent));

  ASSERT_EQ(outline->numberOfRows(), 3u);
  EXPECT_EQ(outline->itemAtRow(1).object<Node>(), child);
  EXPECT_EQ(outline->parentForItem(outline->itemAtRow(2)).object<Node>(), parent);
  EXPECT_EQ(outline->rowForItem(AnyValue(child)), 1);
  EXPECT_EQ(outline->rowForItem(AnyValue(std::make_shared<Node>())), -1);
}

}  // namespace
