#pragma once
// Views that let the user drag a window from an otherwise passive area.
//
// OvWindowDraggingView: in a window that is movable by its background, a
// click keeps its mouse-down and every drag moves the window from it.
// OvWinDragImageView: an image view through which the window can be dragged.
// OvSidelineDragView: passes its mouse-downs and drags on to its superview.

#include <memory>
#include <optional>

#include "Basalt/UI/Common/Extensions/OvAnimations.h"
#include "Platform/AppKit/NSView.h"

namespace basalt {

class OvWindowDraggingView : public appkit::NSView {
  APPKIT_CLASS(OvWindowDraggingView, appkit::NSView)

  OvWindowDraggingView() : OvWindowDraggingView(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvWindowDraggingView(appkit::NSRect frame) : NSView(frame) {}

  // A window drag was started by the current click.
  bool draggingWindow = false;
  // The last mouse-down received while the window was movable by its background.
  std::optional<appkit::NSEvent> mouseDownEvent;

  bool acceptsFirstMouse(const appkit::NSEvent*) const override { return true; }
  bool mouseDownCanMoveWindow() const override { return true; }
  void mouseDown(const appkit::NSEvent& event) override;
  void mouseDragged(const appkit::NSEvent& event) override;
  void mouseUp(const appkit::NSEvent& event) override;

 private:
  bool windowMovesByBackground() const;
};

// The image view the kit has is the layer-backed one; its image turns with
// the view when rotated.
class OvWinDragImageView : public UXLayerBackedImageView {
  APPKIT_CLASS(OvWinDragImageView, UXLayerBackedImageView)

  OvWinDragImageView() : OvWinDragImageView(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvWinDragImageView(appkit::NSRect frame) : UXLayerBackedImageView(frame) {}

  bool mouseDownCanMoveWindow() const override { return true; }
};

class OvSidelineDragView : public appkit::NSView {
  APPKIT_CLASS(OvSidelineDragView, appkit::NSView)

  OvSidelineDragView() : OvSidelineDragView(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvSidelineDragView(appkit::NSRect frame) : NSView(frame) {}

  // Sent to the superview; dropped without one.
  void mouseDown(const appkit::NSEvent& event) override;
  void mouseDragged(const appkit::NSEvent& event) override;
};

}  // namespace basalt
