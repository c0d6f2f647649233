/*
 * Turns clicks into window drags when the window is movable by its background, and otherwise
 * leaves them to NSView. The mouse-down is stored, each drag hands that stored event to the
 * window, and the mouse-up that ends a drag is swallowed, while a plain click's mouse-up still
 * reaches NSView.
 */
#include "Basalt/UI/AppKit/Views/OvWindowDraggingView.h"

#include "Platform/AppKit/NSWindow.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvWindowDraggingView, appkit::NSView)
APPKIT_DEFINE_CLASS(OvWinDragImageView, UXLayerBackedImageView)
APPKIT_DEFINE_CLASS(OvSidelineDragView, appkit::NSView)

bool OvWindowDraggingView::windowMovesByBackground() const {
  auto w = window();
  return w && w->isMovableByWindowBackground();
}

void OvWindowDraggingView::mouseDown(const appkit::NSEvent& event) {
  if (!windowMovesByBackground()) {
    NSView::mouseDown(event);
    return;
  }
  draggingWindow = false;
  mouseDownEvent = event;
}

void OvWindowDraggingView::mouseDragged(const appkit::NSEvent& event) {
  if (!windowMovesByBackground() || !mouseDownEvent) {
    NSView::mouseDragged(event);
    return;
  }
  draggingWindow = true;
  // The window is not null here, since windowMovesByBackground has just checked it.
  window()->performWindowDragWithEvent(*mouseDownEvent);
}

void OvWindowDraggingView::mouseUp(const appkit::NSEvent& event) {
  if (windowMovesByBackground() && draggingWindow) {
    draggingWindow = false;
    return;
  }
  NSView::mouseUp(event);
}

void OvSidelineDragView::mouseDown(const appkit::NSEvent& event) {
  if (auto up = superview()) up->mouseDown(event);
}

void OvSidelineDragView::mouseDragged(const appkit::NSEvent& event) {
  if (auto up = superview()) up->mouseDragged(event);
}

}  // namespace basalt
