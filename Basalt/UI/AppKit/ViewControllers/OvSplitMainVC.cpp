/*
 * Builds a split view with vertical dividers, fills it with the child controllers' panes and holds
 * the outer panes to minimum widths. The pane at index 1 is the flexible one and takes up changes
 * in width. The minimums are applied from two sides: relayout widens narrow panes before the view
 * appears, and the divider callbacks limit how far a drag can go.
 */
#include "Basalt/UI/AppKit/ViewControllers/OvSplitMainVC.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvDraggableSplitView.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"

namespace basalt {

using appkit::CGFloat;
using appkit::NSSplitView;

APPKIT_DEFINE_CLASS(OvSplitMainVC, OvViewControllerBase)

void OvSplitMainVC::addChildControllers() {
  const auto& classes = childClasses();
  if (!classes) return;
  for (const auto& name : *classes) embedChild(name);
}

std::shared_ptr<NSSplitView> OvSplitMainVC::makeSplitView() { return appkit::make<OvSplitViewWithColoredDivider>(defaultViewFrame()); }

std::shared_ptr<appkit::NSView> OvSplitMainVC::makeView() {
  auto split = makeSplitView();
  split->setDelegate(std::dynamic_pointer_cast<appkit::NSSplitViewDelegate>(shared_from_this()));
  split->setVertical(true);
  split->setDividerStyle(appkit::NSSplitViewDividerStyle::thin);
  // Set before the children are embedded, so that their views have the split to go into; the panes
  // counted below exist only after that.
  setView(split);
  addChildControllers();
  const auto& panes = split->subviews();
  if (panes.size() >= 2) {
    // A split view resizes the pane with the lowest holding priority first, so index 1 gives way
    // before the panes at 500.
    for (std::size_t i = 0; i < panes.size(); ++i) split->setHoldingPriority_forSubviewAtIndex(i == 1 ? 1 : 500, static_cast<long>(i));
    panes[1]->setContentHuggingPriority(800, appkit::NSLayoutConstraintOrientation::horizontal);
  }
  return view();
}

void OvSplitMainVC::willAppear() { relayout(); }

void OvSplitMainVC::relayout() {
  auto split = viewIfLoaded();
  if (!split) return;
  const auto panes = split->subviews();
  if (panes.size() < 2) return;
  auto widen = [&](const std::shared_ptr<appkit::NSView>& pane, CGFloat minimum) {
    appkit::NSRect f = pane->frame();
    // Panes are only widened: with a minimum of 200, a width of 150 becomes 200 and 250 stays.
    if (minimum <= f.size.width) return;
    pane->setFrame(appkit::NSMakeRect(f.origin.x, f.origin.y, minimum, f.size.height));
    split->setNeedsLayout(true);
  };
  widen(panes.front(), sourceListMinimumWidth());
  // With two panes the last one is the flexible pane, so this minimum applies only from three on.
  if (panes.size() > 2) widen(panes.back(), propertyListMinimumWidth());
}

bool OvSplitMainVC::splitView_canCollapseSubview(const std::shared_ptr<NSSplitView>&, const std::shared_ptr<appkit::NSView>&) {
  return false;
}

CGFloat OvSplitMainVC::splitView_constrainMinCoordinate_ofSubviewAt(const std::shared_ptr<NSSplitView>&, CGFloat proposedMinimum,
                                                                   long dividerIndex) {
  return dividerIndex == 0 ? std::max(proposedMinimum, sourceListMinimumWidth()) : proposedMinimum;
}

CGFloat OvSplitMainVC::splitView_constrainMaxCoordinate_ofSubviewAt(const std::shared_ptr<NSSplitView>& splitView,
                                                                   CGFloat proposedMaximum, long dividerIndex) {
  if (dividerIndex != 1) return proposedMaximum;
  // In a split 1000 wide with a minimum of 250, the second divider stops at 750, or earlier if the
  // proposed maximum is smaller.
  return std::min(proposedMaximum, splitView->frame().size.width - propertyListMinimumWidth());
}

void OvSplitMainVC::splitView_resizeSubviewsWithOldSize(const std::shared_ptr<NSSplitView>& splitView, appkit::NSSize) {
  splitView->ovflex(1, false, splitView->dividerThickness(), flexiblePaneMinimumWidth);
}

}  // namespace basalt
