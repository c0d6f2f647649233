#pragma once
// The kit's scroll and table view classes: the scroll view every factory
// scroll view is, the table view every factory table is (a click below the
// rows clears the selection), a scroll view sized by its document, a table
// that passes its size changes on to its scroll view, and the overlay that
// sends vertical wheel events up to the page while horizontal ones scroll
// the strip beneath it.

#include <memory>

#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTableView.h"

namespace basalt {

class OvExtendedScrollView : public appkit::NSScrollView {
  APPKIT_CLASS(OvExtendedScrollView, appkit::NSScrollView)
  using NSScrollView::NSScrollView;
  // Runs with the view's effective appearance current; empty here.
  virtual void appearanceDidChange() {}
  void viewDidChangeEffectiveAppearance() override;
};

class OvExtendedTableView : public appkit::NSTableView {
  APPKIT_CLASS(OvExtendedTableView, appkit::NSTableView)
  using NSTableView::NSTableView;
  virtual bool deselectOnNonRowClick() const { return deselectOnNonRowClick_; }
  virtual void setDeselectOnNonRowClick(bool flag) { deselectOnNonRowClick_ = flag; }
  virtual void appearanceDidChange() {}
  void mouseDown(const appkit::NSEvent& event) override;
  void viewDidChangeEffectiveAppearance() override;

 private:
  bool deselectOnNonRowClick_ = true;
};

class OvContentSizedScrollView : public appkit::NSScrollView {
  APPKIT_CLASS(OvContentSizedScrollView, appkit::NSScrollView)
  using NSScrollView::NSScrollView;
  // The document's, when there is one.
  appkit::NSSize intrinsicContentSize() const override;
};

class OvScrollViewSizingTableView : public appkit::NSTableView {
  APPKIT_CLASS(OvScrollViewSizingTableView, appkit::NSTableView)
  using NSTableView::NSTableView;
  void invalidateIntrinsicContentSize() override;
};

// Lies over a horizontally scrolling strip. It takes wheel events only:
// clicks and motion reach what lies below.
class OvVerticalScrollOverlayView : public appkit::NSView {
  APPKIT_CLASS(OvVerticalScrollOverlayView, appkit::NSView)
  using NSView::NSView;
  void scrollWheel(const appkit::NSEvent& event) override;
  // Transparent to clicks: the view below is hit instead.
  std::shared_ptr<appkit::NSView> hitTest(appkit::NSPoint point) override;
  // GTK picks the widgets below too (a drag starts on the content's own
  // widget); wheel turns reach the overlay through the window's routing.
  void didMakePeer() override;
  // A plain container with the content and, on top, an overlay, both
  // pinned to its edges.
  static std::shared_ptr<appkit::NSView> makeViewWithVerticalScrollOverlay(const std::shared_ptr<appkit::NSView>& content);
};

}  // namespace basalt
