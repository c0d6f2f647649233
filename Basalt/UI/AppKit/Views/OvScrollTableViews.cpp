/*
 * Adjusts how scroll views and tables react to clicks, size changes and wheel events. Two of the
 * classes can form a sizing chain: a table whose intrinsic size becomes invalid tells its nearest
 * enclosing scroll view, and a scroll view that reports its document's intrinsic size passes on
 * the new one. The overlay sorts wheel events by their horizontal delta, sending them to a nearby
 * scroll view or to its superview.
 */
#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvViewLookup.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace basalt {

using namespace appkit;

APPKIT_DEFINE_CLASS(OvExtendedScrollView, NSScrollView)
APPKIT_DEFINE_CLASS(OvExtendedTableView, NSTableView)
APPKIT_DEFINE_CLASS(OvContentSizedScrollView, NSScrollView)
APPKIT_DEFINE_CLASS(OvScrollViewSizingTableView, NSTableView)
APPKIT_DEFINE_CLASS(OvVerticalScrollOverlayView, NSView)

void OvExtendedScrollView::viewDidChangeEffectiveAppearance() {
  NSScrollView::viewDidChangeEffectiveAppearance();
  withEffectiveAppearance([&] { appearanceDidChange(); });
}

void OvExtendedTableView::mouseDown(const NSEvent& event) {
  // The base goes first, so its own handling of the click is over before the selection may be
  // cleared below.
  NSTableView::mouseDown(event);
  if (!deselectOnNonRowClick() || !allowsEmptySelection()) return;
  NSPoint point = convertPointFromView(event.locationInWindow, nullptr);
  // A negative row means that no row lies under the point; a click on row 0 still keeps its
  // selection.
  if (rowAtPoint(point) < 0) deselectAll(nullptr);
}

void OvExtendedTableView::viewDidChangeEffectiveAppearance() {
  NSTableView::viewDidChangeEffectiveAppearance();
  withEffectiveAppearance([&] { appearanceDidChange(); });
}

NSSize OvContentSizedScrollView::intrinsicContentSize() const {
  if (auto document = documentView()) return document->intrinsicContentSize();
  return NSScrollView::intrinsicContentSize();
}

void OvScrollViewSizingTableView::invalidateIntrinsicContentSize() {
  NSTableView::invalidateIntrinsicContentSize();
  // The search climbs through whatever views lie between and ends at the nearest scroll view, so
  // outer scroll views are not told by this loop. A table outside any scroll view only gets the
  // base's invalidation.
  for (auto up = superview(); up; up = up->superview()) {
    if (auto scroll = std::dynamic_pointer_cast<NSScrollView>(up)) {
      scroll->invalidateIntrinsicContentSize();
      return;
    }
  }
}

std::shared_ptr<NSView> OvVerticalScrollOverlayView::hitTest(NSPoint point) {
  const auto& event = NSApplication::shared()->currentEvent();
  // The answer depends on the event being handled, not on the point alone: with no current event,
  // or one of another type, the overlay is not hit.
  if (event && event->type == NSEventType::scrollWheel) return NSView::hitTest(point);
  return nullptr;
}

void OvVerticalScrollOverlayView::didMakePeer() {
  NSView::didMakePeer();
  gtk_widget_set_can_target(peer()->widget(), FALSE);
}

void OvVerticalScrollOverlayView::scrollWheel(const NSEvent& event) {
  auto up = superview();
  // One nonzero horizontal delta is enough: a turn of 1 across and 30 down still goes to the
  // strip.
  if (event.scrollingDeltaX != 0) {
    if (!up) {
      NSView::scrollWheel(event);
      return;
    }
    if (auto scroll = std::dynamic_pointer_cast<NSScrollView>(up)) {
      scroll->scrollWheel(event);
      return;
    }
    if (auto scroll = up->subviewOfClass<NSScrollView>()) {
      scroll->scrollWheel(event);
      return;
    }
    // No strip to scroll: the event goes on up, like a vertical one.
  }
  if (up) up->scrollWheel(event);
}

std::shared_ptr<NSView> OvVerticalScrollOverlayView::makeViewWithVerticalScrollOverlay(const std::shared_ptr<NSView>& content) {
  auto container = OvViewFactoryAppKitImp::shared()->makeView();
  content->setTranslatesAutoresizingMaskIntoConstraints(false);
  container->addSubview(content);
  auto overlay = make<OvVerticalScrollOverlayView>();
  overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Added after the content so that it lies above it.
  container->addSubview(overlay);
  auto constraints = NSLayoutConstraint::edgeConstraints(content, container, NSEdgeInsets{});
  auto overlayConstraints = NSLayoutConstraint::edgeConstraints(overlay, container, NSEdgeInsets{});
  constraints.insert(constraints.end(), overlayConstraints.begin(), overlayConstraints.end());
  NSLayoutConstraint::activateConstraints(constraints);
  return container;
}

}  // namespace basalt
