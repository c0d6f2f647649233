/*
 * Drives an outline view from one overridable list of children per item. Making the view builds
 * the scroll view, installs this controller as data source and delegate, and reloads; from then on
 * the outline calls back for counts, children and selection. Counting and fetching share one
 * cached list: a count fills it, and fetching its last child clears it. The source list adds its
 * own cells and, once loaded, collapses the tree and queues an expansion on the main queue.
 */
#include "Basalt/UI/AppKit/ViewControllers/OvOutlineVC.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvViewLookup.h"
#include "Basalt/console/Logger.h"
#include "Duokit/AppKit/NSTableViewCell.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

using appkit::NSOutlineView;
using foundation::AnyValue;

APPKIT_DEFINE_CLASS(OvOutlineVC, OvViewControllerBase)
APPKIT_DEFINE_CLASS(OvSourceListVC, OvOutlineVC)

namespace {

// The scroll view starts as large as its outline, but no taller than this:
// the outline makes views for the rows its scroll view shows, and a tree of
// thousands of rows would get them all (the layout that places the scroll
// view sizes it anyway).
constexpr appkit::CGFloat largestInitialHeight = 2048;

appkit::NSSize initialScrollViewSize(const NSOutlineView& outline) {
  // An outline 300 wide and 50000 tall gives a scroll view of 300 by 2048, while one 400 tall
  // keeps its 400.
  appkit::NSSize size = outline.frame().size;
  size.height = std::min(size.height, largestInitialHeight);
  return size;
}

}  // namespace

std::shared_ptr<appkit::NSView> OvOutlineVC::makeView() { return makeOutlineScrollView(); }

void OvOutlineVC::outlineViewCreated(const std::shared_ptr<NSOutlineView>&) {}

// Runs before makeView has returned, so an override of outlineViewCreated has to work on the
// outline passed to it and not go through outlineView(), which searches the controller's view.
void OvOutlineVC::adoptOutline(const std::shared_ptr<NSOutlineView>& outlineView, bool announce) {
  auto self = sharedAs<OvOutlineVC>();
  // Data source and delegate go in before reloadData, which sends the outline's questions to them;
  // the hook in between lets a subclass set the outline up before its rows are loaded.
  outlineView->setOutlineDataSource(std::static_pointer_cast<appkit::NSOutlineViewDataSource>(self));
  outlineView->setOutlineDelegate(std::static_pointer_cast<appkit::NSOutlineViewDelegate>(self));
  if (announce) outlineViewCreated(outlineView);
  outlineView->reloadData();
}

std::shared_ptr<appkit::NSView> OvOutlineVC::makeOutlineScrollView() {
  std::shared_ptr<NSOutlineView> outline;
  auto scrollView = OvViewFactoryAppKitImp::shared()->makeOutlineScrollView([&](const std::shared_ptr<NSOutlineView>& made) {
    outline = made;
    adoptOutline(made, true);
  });
  // The factory has to run the callback before it returns, because the captured outline is
  // dereferenced here. The reload has also run by now, so the frame is read after the rows were
  // counted.
  scrollView->setFrameSize(initialScrollViewSize(*outline));
  return scrollView;
}

void OvOutlineVC::selectionDidChange(const Item&) {}

std::optional<std::vector<OvOutlineVC::Item>> OvOutlineVC::children(const Item&) { return std::nullopt; }

std::shared_ptr<appkit::NSView> OvOutlineVC::makeCell(const std::string& identifier, NSOutlineView&) {
  return appkit::make<appkit::NSTableViewCell>(duokit::UXTableViewCellStyle::subtitle, identifier);
}

void OvOutlineVC::configure(const std::shared_ptr<NSView>& cell, const Item& item) {
  // A reused cell arrives with the content of an earlier row, so one that is not a control keeps
  // showing it unless a subclass overrides this method.
  if (auto* control = dynamic_cast<duokit::UXObjectControl*>(cell.get())) {
    control->setObjectValue(item);
    return;
  }
  globalLogger()->error("subclass needs to override:", std::string("configure(cell:with:)"));
}

std::shared_ptr<appkit::NSView> OvOutlineVC::viewForIdentifier(const std::string& identifier, NSOutlineView& outlineView) {
  if (auto reused = outlineView.makeViewWithIdentifier(identifier, sharedAs<appkit::NSObject>())) return reused;
  return makeCell(identifier, outlineView);
}

void OvOutlineVC::relayout() {
  auto root = view();
  root->setNeedsLayout(true);
  root->setNeedsDisplay(true);
  // The root is laid out at once, but the subviews are marked only afterwards, so they are laid
  // out and drawn again in a later pass, starting from the frames this layout gave them.
  root->layoutSubtreeIfNeeded();
  root->visitSubviews([](const std::shared_ptr<NSView>& subview) {
    subview->setNeedsLayout(true);
    subview->setNeedsDisplay(true);
    return true;
  });
}

std::shared_ptr<NSOutlineView> OvOutlineVC::outlineView() const {
  auto outline = const_cast<OvOutlineVC*>(this)->view()->subviewOfClass<NSOutlineView>();
  if (!outline) foundation::fatalError("OvOutlineVC: the view holds no outline view");
  return outline;
}

appkit::CGFloat OvOutlineVC::outlineView_heightOfRowByItem(NSOutlineView& outlineView, const Item&) {
  return outlineView.rowHeight();
}

bool OvOutlineVC::outlineView_shouldSelectItem(NSOutlineView&, const Item&) { return true; }

void OvOutlineVC::outlineViewSelectionDidChange(const appkit::NSNotification& notification) {
  auto outline = std::dynamic_pointer_cast<NSOutlineView>(notification.object);
  if (!outline) foundation::fatalError("OvOutlineVC: a selection notice about something other than an outline view");
  // An override has to tell three shapes apart: rows {} give nil, {2} gives the bare item, and {2,
  // 5} give an array of two items. An item that is itself an array looks like a multiple
  // selection.
  const auto& rows = outline->selectedRowIndexes();
  if (rows.empty()) {
    selectionDidChange(AnyValue());
  } else if (rows.size() == 1) {
    selectionDidChange(outline->itemAtRow(static_cast<appkit::NSInteger>(*rows.begin())));
  } else {
    foundation::AnyArray items;
    for (std::size_t row : rows) items.push_back(outline->itemAtRow(static_cast<appkit::NSInteger>(row)));
    selectionDidChange(AnyValue(std::move(items)));
  }
}

std::shared_ptr<appkit::NSTableRowView> OvOutlineVC::outlineView_rowViewForItem(NSOutlineView&, const Item&) {
  return nullptr;
}

bool OvOutlineVC::outlineView_isItemExpandable(NSOutlineView& outlineView, const Item& item) {
  // This goes through the count and so replaces the cached list too. Asking about B between A's
  // count and A's fetches makes the next fetch for A call children again.
  return outlineView_numberOfChildrenOfItem(outlineView, item) > 0;
}

appkit::NSInteger OvOutlineVC::outlineView_numberOfChildrenOfItem(NSOutlineView&, const Item& item) {
  auto list = children(item);
  if (!list) {
    counted_.reset();
    return 0;
  }
  // Read before the move below, after which the list's size can no longer be relied on.
  const auto count = static_cast<appkit::NSInteger>(list->size());
  counted_ = CountedChildren{item, std::move(*list)};
  return count;
}

OvOutlineVC::Item OvOutlineVC::outlineView_child_ofItem(NSOutlineView&, appkit::NSInteger index, const Item& item) {
  // Asking `children` for every index would copy the whole list each time.
  if (!counted_ || !(counted_->item == item)) {
    // Reached when another item was counted in between, or when a child is asked for again after
    // the last one cleared the cache. With three children, indexes 0 and 1 leave the list cached
    // and 2 clears it; asking for 1 again then builds it once more.
    auto list = children(item);
    if (list) {
      counted_ = CountedChildren{item, std::move(*list)};
    } else {
      counted_.reset();
    }
  }
  // The list may have been rebuilt since the count and come back shorter, which leaves no item to
  // return. The negative test comes before the cast, which would turn -1 into a huge index.
  if (!counted_ || index < 0 || static_cast<std::size_t>(index) >= counted_->list.size()) {
    foundation::fatalError("OvOutlineVC: children answered fewer items than it counted");
  }
  // Copied out first, since the reset below destroys the list.
  Item child = counted_->list[static_cast<std::size_t>(index)];
  // The outline asks for the children in order: after the last one the
  // list is no longer needed.
  if (static_cast<std::size_t>(index) + 1 == counted_->list.size()) counted_.reset();
  return child;
}

bool OvOutlineVC::outlineView_isGroupItem(NSOutlineView& outlineView, const Item& item) {
  return outlineView.parentForItem(item).isNil();
}

// --- OvSourceListVC

std::shared_ptr<appkit::NSView> OvSourceListVC::makeView() {
  std::shared_ptr<NSOutlineView> outline;
  auto scrollView =
      OvViewFactoryAppKitImp::shared()->makeSourceListScrollView([&](const std::shared_ptr<NSOutlineView>& made) {
        outline = made;
        adoptOutline(made, false);
      });
  scrollView->setFrameSize(initialScrollViewSize(*outline));
  return scrollView;
}

std::shared_ptr<appkit::NSView> OvSourceListVC::makeCell(const std::string& identifier, NSOutlineView& outlineView) {
  if (identifier == "Header") return OvViewFactoryAppKitImp::shared()->makeHeaderLabel(std::nullopt);
  if (identifier == "Content") return OvViewFactoryAppKitImp::shared()->makeSingleLineLabel();
  return OvOutlineVC::makeCell(identifier, outlineView);
}

void OvSourceListVC::viewDidLoad() {
  OvOutlineVC::viewDidLoad();
  // Asked once at load and captured by value, so a later change of the answer does not affect the
  // queued expansion.
  const bool expandChildren = expandsChildren();
  auto outline = outlineView();
  outline->sizeLastColumnToFit();
  // Nil stands for the root, and true closes the descendants as well, so the queued expansion
  // starts from a fully closed tree.
  outline->collapseItem(AnyValue(), true);
  // On a later turn of the main loop; the block keeps outline and
  // controller alive until it has run.
  auto self = sharedAs<OvSourceListVC>();
  dispatch::DispatchQueue::main()->async([self, outline, expandChildren] {
    outline->expandItem(AnyValue(), expandChildren);
    self->didExpandItems();
  });
  // Runs before the queued block, so this layout sees the collapsed tree; work that needs the
  // opened rows belongs in didExpandItems.
  relayout();
}

void OvSourceListVC::viewDidAppear() {
  OvOutlineVC::viewDidAppear();
  relayout();
}

void OvSourceListVC::didExpandItems() {}

bool OvSourceListVC::expandsChildren() { return true; }

std::shared_ptr<appkit::NSView> OvSourceListVC::outlineView_viewForTableColumn_item(
    NSOutlineView& outlineView, const std::shared_ptr<appkit::NSTableColumn>&, const Item& item) {
  // The same test as in outlineView_isGroupItem, so header cells and group rows have to change
  // together. The identifier also keys reuse, which keeps header and content cells apart.
  const std::string identifier = outlineView.parentForItem(item).isNil() ? "Header" : "Content";
  auto cell = viewForIdentifier(identifier, outlineView);
  configure(cell, item);
  cell->layoutSubtreeIfNeeded();
  return cell;
}

}  // namespace basalt
