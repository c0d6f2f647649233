#pragma once
// Split views of the kit.
//
// OvDraggableSplitView: in a window that is movable by its background, a
// click on the split view away from its dividers drags the window (and the
// drags that follow are not passed on); a click on a divider, or within
// dividerClickMargin of it, still moves the divider.
// OvSplitViewWithColoredDivider: the draggable split view whose dividers are
// light grey in a light appearance (the platform's colour in a dark one),
// decided each time a divider is drawn.

#include "Platform/AppKit/Containers/NSSplitView.h"

namespace basalt {

class OvDraggableSplitView : public appkit::NSSplitView {
  APPKIT_CLASS(OvDraggableSplitView, appkit::NSSplitView)

  OvDraggableSplitView() : OvDraggableSplitView(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvDraggableSplitView(appkit::NSRect frame) : NSSplitView(frame) {}

  // A click on the background may drag the window (true until set).
  virtual bool ovMouseDownCanMoveWindow() const { return ovMouseDownCanMoveWindow_; }
  virtual void setOvMouseDownCanMoveWindow(bool flag) { ovMouseDownCanMoveWindow_ = flag; }
  // How far on each side of a divider a click still belongs to it (4).
  virtual appkit::CGFloat dividerClickMargin() const { return dividerClickMargin_; }
  virtual void setDividerClickMargin(appkit::CGFloat margin) { dividerClickMargin_ = margin; }
  // The point (in the view's coordinates) is on no divider, margins included.
  virtual bool isPointOutsideDividers(appkit::NSPoint point) const;
  // The current mouse-down started a window drag; only the next one resets it.
  virtual bool isMovingWindow() const { return isMovingWindow_; }
  virtual void setIsMovingWindow(bool flag) { isMovingWindow_ = flag; }

  // The platform never moves the window for clicks here on its own.
  bool mouseDownCanMoveWindow() const override { return false; }
  void mouseDown(const appkit::NSEvent& event) override;
  void mouseDragged(const appkit::NSEvent& event) override;

 private:
  bool ovMouseDownCanMoveWindow_ = true;
  appkit::CGFloat dividerClickMargin_ = 4;
  bool isMovingWindow_ = false;
};

class OvSplitViewWithColoredDivider : public OvDraggableSplitView {
  APPKIT_CLASS(OvSplitViewWithColoredDivider, OvDraggableSplitView)

  OvSplitViewWithColoredDivider() : OvSplitViewWithColoredDivider(appkit::NSZeroRect) {}
  explicit OvSplitViewWithColoredDivider(appkit::NSRect frame) : OvDraggableSplitView(frame) {}

  std::shared_ptr<appkit::NSColor> dividerColor() const override;
};

}  // namespace basalt
