/*
 * Builds a scrolling page from a section's content nodes, making the block of a node only when the
 * visible area gets near it. Child view controller i stands for node i, so the number of children
 * is also the index of the next node to make. setObject leads to a full rebuild in
 * objectDidChange, replaceSection to a reuse of blocks in handleObjectChange. Both end in
 * visibleAreaChanged, which queues makeBlocksNear on the main queue; chainNewBlocks then ties the
 * new blocks below the earlier ones. When layout changes the document's size, visibleAreaChanged
 * runs again, until enough blocks are made.
 */
#include "app/Shell/ContentPageVC.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <string>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Views/OvTopLeftView.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/DataSourceStatus.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/SnapshotInfoContentVC.h"
#include "app/Shell/TextContentVC.h"

namespace wendaro {

using appkit::CGFloat;
using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSView;

// The page's document: it hears when the part of it on screen changes or
// it changes size.
class ContentPageDocumentView : public basalt::OvTopLeftView {
  APPKIT_CLASS(ContentPageDocumentView, basalt::OvTopLeftView)

  ContentPageDocumentView() = default;

  void prepareContentInRect(appkit::NSRect rect) override {
    if (visibleAreaChanged) visibleAreaChanged(rect);
  }
  // Laid out anew (blocks made, or grown as their content came), the part
  // on screen may come near other blocks.
  void setFrameSize(appkit::NSSize size) override {
    // Compared before the base call, which gives the frame its new size; afterwards the two would
    // be equal and no change would be seen.
    const bool changed = size != frame().size;
    basalt::OvTopLeftView::setFrameSize(size);
    if (changed && visibleAreaChanged) visibleAreaChanged({});
  }

  // Set by makeView. The rectangle is only a hint and may be empty, as from setFrameSize: the page
  // reads its visible area itself when the queued work runs.
  std::function<void(appkit::NSRect)> visibleAreaChanged;
};

APPKIT_DEFINE_CLASS(ContentPageDocumentView, basalt::OvTopLeftView)
APPKIT_DEFINE_CLASS(ContentPageVC, basalt::OvViewControllerBase)

namespace {

// The item's edge is placed at the second view's edge plus the constant. Trailing and bottom
// insets are therefore passed as negative numbers, to pull the edge inwards.
std::shared_ptr<NSLayoutConstraint> pin(const std::shared_ptr<NSView>& item, NSLayoutAttribute attribute,
                                        const std::shared_ptr<NSView>& second, NSLayoutAttribute secondAttribute,
                                        CGFloat constant) {
  return NSLayoutConstraint::make(
      {.item = item, .attribute = attribute, .secondItem = second, .secondAttribute = secondAttribute, .constant = constant});
}

// What a block fed by a search says when the search found nothing.
std::string emptyTextOf(const CatalogContent::DataSource& source) {
  return source.kind() == CatalogContent::DataSource::Case::search ? noResultsText(source.needle()) : std::string();
}

// About how tall a block of the node is, with the line above it: only the
// space of the blocks not made yet is measured by it.
CGFloat estimatedHeight(const CatalogContent& node) {
  // A list of 3 rows counts as the line's two insets + 30 + 3 × (item height + 10). Rows are held
  // to 1 to 10, so a list of 500 counts as 10 rows and one of 0 as a single row.
  const auto& content = tove::ToveStyle::Catalog::shared().content;
  const CGFloat line = content.separatorInset.top + content.separatorInset.bottom;
  switch (node.kind()) {
    case CatalogContent::Case::smallList: {
      const CGFloat rows = static_cast<CGFloat>(std::clamp<std::int64_t>(node.rows(), 1, 10));
      return line + 30 + rows * (content.smallItem.collectionViewSize.height + 10);
    }
    case CatalogContent::Case::snapshotList:
      return line + 30 + 260;
    case CatalogContent::Case::text:
      break;
  }
  return line + 120;
}

}  // namespace

std::shared_ptr<RepositoryInfoDataSource> dataSourceOfNode(const CatalogContent::DataSource& source) {
  const auto& service = RepositoryInfoService::shared();
  if (source.kind() == CatalogContent::DataSource::Case::search) return service->dataSourceForQuery(source.needle());
  return service->dataSourceForURLs(source.urls());
}

std::shared_ptr<appkit::NSView> ContentPageVC::makeView() {
  auto document = appkit::make<ContentPageDocumentView>();
  document->setTranslatesAutoresizingMaskIntoConstraints(false);
  document->setIdentifier("content-flipper");
  // The document keeps this callback and the page keeps the document through its view, so a strong
  // pointer here would be a cycle that never frees the page.
  std::weak_ptr<ContentPageVC> weakSelf = sharedAs<ContentPageVC>();
  document->visibleAreaChanged = [weakSelf](appkit::NSRect rect) {
    if (auto self = weakSelf.lock()) self->visibleAreaChanged(rect);
  };
  auto scrollView = viewFactory()->makeScrollView(document);
  scrollView->setHasHorizontalScroller(false);
  // The blocks give the document its height; without a section it has none.
  auto empty = NSLayoutConstraint::make({.item = document, .attribute = NSLayoutAttribute::height, .constant = 0});
  // The weakest priority, so the required chain from the title to the document's bottom wins as
  // soon as there is one.
  empty->setPriority(1);
  // The width follows the scroll view, so the page scrolls only up and down. The bottom is not
  // tied to it, or the document could not grow past the screen.
  NSLayoutConstraint::activateConstraints({
      pin(document, NSLayoutAttribute::width, scrollView, NSLayoutAttribute::width, 0),
      pin(document, NSLayoutAttribute::left, scrollView, NSLayoutAttribute::left, 0),
      pin(document, NSLayoutAttribute::top, scrollView, NSLayoutAttribute::top, 0),
      empty,
  });
  return scrollView;
}

// The view is the scroll view itself when it comes from this makeView; the search below it serves
// a subclass whose makeView wraps it in another view.
std::shared_ptr<appkit::NSScrollView> ContentPageVC::scrollView() {
  auto view = this->view();
  auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(view);
  if (!scrollView) scrollView = view->subviewOfClass<appkit::NSScrollView>();
  return scrollView;
}

std::shared_ptr<appkit::NSView> ContentPageVC::documentView() {
  auto scrollView = this->scrollView();
  auto document = scrollView ? scrollView->documentView() : nullptr;
  // The page's own makeView always makes one.
  assert(document);
  return document;
}

// Returns a reference into the section held as the object, so it must not be kept past a change of
// the object. Without a section it refers to a static empty list, which callers can loop over as
// usual.
const std::vector<CatalogContent>& ContentPageVC::nodes() const {
  static const std::vector<CatalogContent> none;
  const auto& section = object();
  return section && *section ? (*section)->content() : none;
}

// Made at the first call. chainNewBlocks tests the member instead of calling this when no list is
// left out, so that a page without the text never makes it.
const std::shared_ptr<appkit::NSTextField>& ContentPageVC::leftOutLabel() {
  if (!leftOutLabel_) {
    basalt::OvStyledLabelArguments arguments;
    arguments.identifier = "lists-left-out";
    arguments.textColor = appkit::NSColor::secondaryLabelColor();
    leftOutLabel_ = viewFactory()->makeStyledLabel(arguments);
    leftOutLabel_->setWraps(true);
    leftOutLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return leftOutLabel_;
}

void ContentPageVC::clearContent() {
  // Constraints go before the views they tie together. The title, the rest space and the end text
  // leave the document below too, but stay alive as members for placeBlocks and chainNewBlocks to
  // add again.
  NSLayoutConstraint::deactivateConstraints(constraints_);
  NSLayoutConstraint::deactivateConstraints(tail_);
  constraints_.clear();
  tail_.clear();
  separators_.clear();
  chainEnd_.reset();
  chained_ = 0;
  auto document = documentView();
  // A copy of the list, since each removal changes the document's own; the children below are
  // copied for the same reason.
  auto subviews = document->subviews();
  for (const auto& subview : subviews) subview->removeFromSuperview();
  auto children = childViewControllers();
  for (const auto& child : children) child->uxRemoveFromParent();
}

void ContentPageVC::replaceSection(const std::shared_ptr<const CatalogSection>& section) {
  // handleObjectChange reads this flag to tell a newer version from another section. The guard
  // resets it on every way out, an exception included, so that a later plain setObject rebuilds
  // the page.
  replacing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{replacing_};
  setObject(section);
}

void ContentPageVC::handleObjectChange(const std::shared_ptr<const CatalogSection>& section,
                                       const std::optional<std::shared_ptr<const CatalogSection>>& previous) {
  if (!replacing_ || !previous || !*previous || !section) {
    objectDidChange(section);
    return;
  }
  const CatalogSection& old = **previous;
  auto clip = scrollView()->contentView();
  // Read before anything moves: the layout below may change the document's height and with it the
  // scroll position.
  const appkit::NSPoint origin = clip->bounds().origin;
  titleLabel_->setTitle(section->title());

  // The blocks made stand for the first nodes: those nodes get theirs (the
  // same where it can be), the rest wait to come near the screen.
  const auto oldBlocks = childViewControllers();
  const auto& nodes = section->content();
  std::vector<std::shared_ptr<appkit::NSViewController>> blocks;
  // As many blocks as were made before, or fewer if the section shrank. With 5 blocks made and 8
  // new nodes, 5 get a block here and 3 wait; with 2 new nodes, 3 old blocks go.
  for (std::size_t i = 0; i < nodes.size() && i < oldBlocks.size(); ++i) {
    std::shared_ptr<appkit::NSViewController> block;
    if (i < old.content().size()) block = reuseBlock(oldBlocks[i], old.content()[i], nodes[i]);
    blocks.push_back(block ? block : makeContentBlock(nodes[i]));
  }
  // Blocks that were not taken over leave before the new ones enter. The children are then the
  // reused blocks in order, and inserting at i, counting upwards, puts each new block at the index
  // of its node.
  for (const auto& block : oldBlocks) {
    if (std::find(blocks.begin(), blocks.end(), block) != blocks.end()) continue;
    block->view()->removeFromSuperview();
    block->uxRemoveFromParent();
  }
  auto document = documentView();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& block = blocks[i];
    // A reused block is still a child with its view in the document.
    if (block->parentViewController().get() == this) continue;
    insertChildViewController(block, i);
    auto view = block->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    document->addSubview(view);
  }
  // Chains everything anew, since a reused block may now have another neighbour above it.
  placeBlocks();
  // Where the page was scrolled to, as far as the new content reaches.
  view()->layoutSubtreeIfNeeded();
  // The furthest the page can scroll. A document 1000 high in a clip of 800 gives 200, so an old
  // position of 500 becomes 200; a document shorter than the clip gives 0.
  const CGFloat lowest = std::max<CGFloat>(0, document->frame().size.height - clip->bounds().size.height);
  const appkit::NSPoint kept{origin.x, std::min(origin.y, lowest)};
  if (clip->bounds().origin != kept) {
    clip->scrollToPoint(kept);
    scrollView()->reflectScrolledClipView(*clip);
  }
  // Fills the screen at once if the new content is shorter than the old, then queues the blocks
  // one screen below.
  makeBlocksNear(visibleArea(), false);
  visibleAreaChanged({});
}

// An equal node keeps its block untouched and a node of another kind gets none. Otherwise the
// block is updated in place, texts included. The casts guard against a subclass whose
// makeContentBlock makes another class for the kind; the caller then makes a new block.
std::shared_ptr<appkit::NSViewController> ContentPageVC::reuseBlock(const std::shared_ptr<appkit::NSViewController>& block,
                                                                    const CatalogContent& old, const CatalogContent& node) {
  if (old == node) return block;
  if (old.kind() != node.kind()) return nullptr;
  switch (node.kind()) {
    case CatalogContent::Case::smallList: {
      auto list = std::dynamic_pointer_cast<RepoInfoContentVC>(block);
      if (!list) return nullptr;
      list->setRows(node.rows());
      list->setTitle(node.title());
      list->setEmptyText(emptyTextOf(node.dataSource()));
      // The list is replaced only when its source differs, so a new title or row count alone
      // leaves the records shown as they are.
      if (!(old.dataSource() == node.dataSource())) list->setObject(dataSourceOfNode(node.dataSource()));
      return list;
    }
    case CatalogContent::Case::snapshotList: {
      auto shots = std::dynamic_pointer_cast<SnapshotInfoContentVC>(block);
      if (!shots) return nullptr;
      shots->setTitle(node.title());
      shots->setEmptyText(emptyTextOf(node.dataSource()));
      if (!(old.dataSource() == node.dataSource())) shots->setObject(dataSourceOfNode(node.dataSource()));
      return shots;
    }
    case CatalogContent::Case::text: {
      auto text = std::dynamic_pointer_cast<TextContentVC>(block);
      if (!text) return nullptr;
      text->setTitle(node.title());
      text->setObject(node.text());
      return text;
    }
  }
  return nullptr;
}

void ContentPageVC::objectDidChange(const std::shared_ptr<const CatalogSection>& section) {
  clearContent();
  titleLabel_->setTitle(section->title());
  layoutBlocks(*section);
}

void ContentPageVC::objectDidClear() {
  clearContent();
  titleLabel_->titleLabel()->setStringValue("");
}

// The nodes are read from object(), not from the parameter, so the section must already be the
// page's object. placeBlocks comes first because it sets the title as the chain's end, below which
// makeBlocksNear hangs the first block.
void ContentPageVC::layoutBlocks(const CatalogSection&) {
  placeBlocks();
  // Nothing is laid out here: a page given its section before it is placed
  // makes about what a window shows at first, by the blocks' usual
  // heights, and the rest follows once it is laid out.
  const appkit::NSRect area = visibleArea();
  // What shows first; the blocks below it once the page is on screen.
  makeBlocksNear(area, false);
  visibleAreaChanged({});
}

appkit::NSRect ContentPageVC::visibleArea() {
  // The clip's bounds: the document may end above its bottom. A page not
  // placed yet has the size it was made with, or none: it will show about
  // what a window shows.
  constexpr CGFloat least = 100, usual = 800;
  appkit::NSRect area = scrollView()->contentView()->bounds();
  // A clip under 100 high counts as not placed. The page's own height is used if it is at least
  // 100, else 800: a page made 600 × 50 is taken as 600 × 800.
  if (area.size.height < least) {
    const appkit::NSSize size = view()->frame().size;
    area = appkit::NSMakeRect(0, 0, size.width, size.height >= least ? size.height : usual);
  }
  return area;
}

// Only adds the child and its view. The caller must run chainNewBlocks afterwards, or the view has
// no constraints to place it.
void ContentPageVC::appendBlock(const CatalogContent& node) {
  auto block = makeContentBlock(node);
  uxAddChild(block);
  auto view = block->view();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  documentView()->addSubview(view);
}

CGFloat ContentPageVC::madeBlocksBottom() const {
  const auto& content = tove::ToveStyle::Catalog::shared().content;
  const auto& nodes = this->nodes();
  const auto& children = childViewControllers();
  // Where the last laid out block ends, and below it the blocks made since
  // at their usual heights.
  CGFloat bottom = content.inset.top + (titleLabel_ ? titleLabel_->frame().size.height : 0);
  for (std::size_t i = 0; i < children.size() && i < nodes.size(); ++i) {
    const appkit::NSRect frame = children[i]->view()->frame();
    // A frame without height, or at the very top, counts as not laid out. A block that is laid out
    // sets the bottom to its real end, which drops the error of the estimates above it.
    bottom = frame.size.height > 0 && frame.minY() > 0 ? frame.maxY() : bottom + estimatedHeight(nodes[i]);
  }
  return bottom;
}

void ContentPageVC::makeBlocksNear(appkit::NSRect rect, bool screenBelow) {
  const auto& nodes = this->nodes();
  if (madeBlockCount() >= nodes.size()) return;
  // Above the rectangle's bottom, with one more of its height below. The
  // frames are those of the last layout: once the new blocks are laid
  // out, the document's new size asks again.
  const CGFloat reach = rect.maxY() + (screenBelow ? std::max<CGFloat>(rect.size.height, 200) : 0);
  CGFloat bottom = madeBlocksBottom();
  const std::size_t before = madeBlockCount();
  while (madeBlockCount() < nodes.size() && bottom < reach) {
    // Added before the block is made: appendBlock raises madeBlockCount(), and the index would
    // then name the next node.
    bottom += estimatedHeight(nodes[madeBlockCount()]);
    appendBlock(nodes[madeBlockCount()]);
  }
  // No new block means no new layout. This ends the round of layout, size change and
  // visibleAreaChanged.
  if (madeBlockCount() == before) return;
  chainNewBlocks();
  // Laid out with the page's next layout pass, not here.
  documentView()->setNeedsLayout(true);
}

void ContentPageVC::visibleAreaChanged(appkit::NSRect) {
  // Once every node has its block, scrolling and resizing queue nothing more.
  if (madeBlockCount() >= nodes().size()) return;
  std::weak_ptr<ContentPageVC> weakSelf = sharedAs<ContentPageVC>();
  // Blocks are made outside the layout that moved the page: those that
  // show before the next frame, those one more screen below after it.
  if (!showingQueued_) {
    showingQueued_ = true;
    dispatch::DispatchQueue::main()->async([weakSelf] {
      auto self = weakSelf.lock();
      if (!self) return;
      // Cleared before the blocks are made, so that a change they cause can queue the next round.
      self->showingQueued_ = false;
      if (self->isViewLoaded()) self->makeBlocksNear(self->visibleArea(), false);
    });
  }
  if (!nearQueued_) {
    nearQueued_ = true;
    auto makeNear = [weakSelf] {
      // Queued once more after the frame, so the blocks are not made inside the window's own
      // callback.
      dispatch::DispatchQueue::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->nearQueued_ = false;
        if (self->isViewLoaded()) self->makeBlocksNear(self->visibleArea(), true);
      });
    };
    if (auto window = view()->window()) {
      window->afterNextFrame(std::move(makeNear));
    } else {
      makeNear();
    }
  }
}

CGFloat ContentPageVC::restHeight() const {
  const auto& nodes = this->nodes();
  CGFloat height = 0;
  // Capped: a rough figure suffices for the scroller, and the sum need
  // not run over a million blocks.
  for (std::size_t i = madeBlockCount(), counted = 0; i < nodes.size() && counted < 20000; ++i, ++counted) {
    height += estimatedHeight(nodes[i]);
  }
  return height;
}

// Starts the chain over from the title: chained_ goes back to 0, and chainNewBlocks then ties all
// children again with new separators. The views of the blocks stay in the document.
void ContentPageVC::placeBlocks() {
  const auto& inset = tove::ToveStyle::Catalog::shared().content.inset;
  auto document = documentView();
  NSLayoutConstraint::deactivateConstraints(constraints_);
  NSLayoutConstraint::deactivateConstraints(tail_);
  constraints_.clear();
  tail_.clear();
  for (const auto& separator : separators_) separator->removeFromSuperview();
  separators_.clear();

  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (titleLabel_->superview() != document) document->addSubview(titleLabel_);
  std::vector<std::shared_ptr<NSLayoutConstraint>> title{
      pin(titleLabel_, NSLayoutAttribute::top, document, NSLayoutAttribute::top, inset.top),
      pin(titleLabel_, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left),
      pin(titleLabel_, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right),
  };
  NSLayoutConstraint::activateConstraints(title);
  constraints_ = std::move(title);
  chainEnd_ = titleLabel_;
  chainEndIsText_ = false;
  chained_ = 0;
  chainNewBlocks();
}

void ContentPageVC::chainNewBlocks() {
  const auto& content = tove::ToveStyle::Catalog::shared().content;
  const auto& inset = content.inset;
  const auto& separatorInset = content.separatorInset;
  auto document = documentView();
  // The tail hangs from the block that was last until now. Left active, it would hold the
  // document's bottom to that block while new ones are chained below it.
  NSLayoutConstraint::deactivateConstraints(tail_);
  tail_.clear();
  std::vector<std::shared_ptr<NSLayoutConstraint>> added;

  const auto& children = childViewControllers();
  // With 3 blocks chained and 5 children, only the fourth and fifth are tied here; the constraints
  // of the first three stay active.
  for (std::size_t i = chained_; i < children.size(); ++i) {
    const auto& block = children[i];
    auto view = block->view();
    // The first block follows the title directly; each later one gets a separator above it.
    if (i == 0) {
      added.push_back(pin(view, NSLayoutAttribute::top, chainEnd_, NSLayoutAttribute::bottom, 0));
    } else {
      auto separator = viewFactory()->makeHorizontalSeparator();
      document->addSubview(separator);
      separators_.push_back(separator);
      added.push_back(pin(separator, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
      added.push_back(pin(separator, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));
      added.push_back(
          pin(separator, NSLayoutAttribute::top, chainEnd_, NSLayoutAttribute::bottom, chainEndIsText_ ? 0 : separatorInset.top));
      added.push_back(pin(view, NSLayoutAttribute::top, separator, NSLayoutAttribute::bottom, separatorInset.bottom));
    }
    added.push_back(pin(view, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
    added.push_back(pin(view, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));
    chainEnd_ = view;
    // Kept for the next separator, which sits right under a text block but separatorInset.top
    // below any other, also when it is made in a later call.
    chainEndIsText_ = block->isKindOfClass(TextContentVC::staticClass());
  }
  chained_ = children.size();

  // The blocks not made yet, as one space.
  std::shared_ptr<NSView> last = chainEnd_;
  if (chained_ < nodes().size()) {
    if (!rest_) {
      rest_ = appkit::make<NSView>(appkit::NSRect{});
      rest_->setTranslatesAutoresizingMaskIntoConstraints(false);
      rest_->setIdentifier("blocks-not-made");
      restHeight_ = NSLayoutConstraint::make({.item = rest_, .attribute = NSLayoutAttribute::height, .constant = 0});
    }
    if (rest_->superview() != document) document->addSubview(rest_);
    // The same constraint is used again with a smaller constant as blocks get made. The space goes
    // away once none are left to make.
    restHeight_->setConstant(restHeight());
    tail_.push_back(restHeight_);
    tail_.push_back(pin(rest_, NSLayoutAttribute::top, last, NSLayoutAttribute::bottom, 0));
    tail_.push_back(pin(rest_, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
    tail_.push_back(pin(rest_, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));
    last = rest_;
  } else if (rest_) {
    rest_->removeFromSuperview();
  }
  // The lists the catalog reader left out of the section.
  const auto& section = object();
  const std::size_t leftOut = section && *section ? (*section)->listsLeftOut() : 0;
  if (leftOut > 0) {
    const auto& label = leftOutLabel();
    label->setStringValue(leftOut == 1 ? std::string("1 more list of this section is not shown: a section shows at most 10,000 packages.")
                                       : std::to_string(leftOut) +
                                             " more lists of this section are not shown: a section shows at most 10,000 packages.");
    if (label->superview() != document) document->addSubview(label);
    tail_.push_back(pin(label, NSLayoutAttribute::top, last, NSLayoutAttribute::bottom, separatorInset.top));
    tail_.push_back(pin(label, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
    tail_.push_back(pin(label, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));
    last = label;
  } else if (leftOutLabel_) {
    leftOutLabel_->removeFromSuperview();
  }
  // Closes the chain from the document's top to its bottom, which gives the document its height,
  // with 16 left free at the end.
  tail_.push_back(pin(last, NSLayoutAttribute::bottom, document, NSLayoutAttribute::bottom, -16));
  added.insert(added.end(), tail_.begin(), tail_.end());
  NSLayoutConstraint::activateConstraints(added);
  // Only the part before the tail is kept as lasting. Of 12 constraints with a tail of 5, the
  // first 7 go to constraints_; the other 5 stay in tail_ alone, to be dropped at the next
  // chaining.
  constraints_.insert(constraints_.end(), added.begin(), added.end() - static_cast<std::ptrdiff_t>(tail_.size()));
}

// Used both for blocks appended near the screen and for nodes whose old block could not be reused.
// A setting added for a kind here belongs in reuseBlock too, or a reused block keeps its old
// value.
std::shared_ptr<appkit::NSViewController> ContentPageVC::makeContentBlock(const CatalogContent& node) {
  switch (node.kind()) {
    case CatalogContent::Case::smallList: {
      auto block = appkit::make<RepoInfoContentVC>();
      block->setRows(node.rows());
      block->setTitle(node.title());
      block->setEmptyText(emptyTextOf(node.dataSource()));
      block->setObject(dataSourceOfNode(node.dataSource()));
      return block;
    }
    case CatalogContent::Case::snapshotList: {
      auto block = appkit::make<SnapshotInfoContentVC>();
      block->setTitle(node.title());
      block->setEmptyText(emptyTextOf(node.dataSource()));
      block->setObject(dataSourceOfNode(node.dataSource()));
      return block;
    }
    case CatalogContent::Case::text:
      break;
  }
  auto block = appkit::make<TextContentVC>();
  block->setTitle(node.title());
  block->setObject(node.text());
  return block;
}

}  // namespace wendaro
