/*
 * Keeps the folders of the drag now over the view in draggedURLs_ and derives the rest from that
 * list: the border, the operation offered to the drag, and what a drop hands to the callback.
 * Entering fills the list, leaving or dropping empties it, and these steps call updateHighlight
 * afterwards so that the border follows.
 */
#include "app/Pages/FileFolderDropView.h"

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSColor.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(FileFolderDropView, basalt::OvViewBase)

void FileFolderDropView::setup() {
  OvViewBase::setup();
  setWantsLayer(true);
  // The window's background, as every other page has.
  layer()->backgroundColor = appkit::NSColor::windowBackgroundColor();
  setTranslatesAutoresizingMaskIntoConstraints(false);
  registerForDraggedTypes({appkit::NSPasteboardTypeFileURL});
}

std::vector<foundation::URL> FileFolderDropView::readFolderURLs(const appkit::NSPasteboard& pasteboard) {
  return pasteboard.readURLsWithOptions({.fileURLsOnly = true, .contentsConformToTypes = {appkit::UTTypeFolder}});
}

void FileFolderDropView::updateHighlight() {
  auto layer = this->layer();
  if (!layer) return;
  const bool hovering = !draggedURLs_.empty();
  layer->borderColor = hovering ? appkit::NSColor::selectedControlColor() : appkit::NSColor::clearColor();
  layer->borderWidth = hovering ? 3.0 : 0.0;
}

appkit::NSDragOperation FileFolderDropView::draggingEntered(appkit::NSDraggingInfo& info) {
  // Without a callback the list stays as it was, so no border appears for a drop nobody would
  // take.
  if (!cb_) return appkit::NSDragOperationNone;
  draggedURLs_ = readFolderURLs(*info.draggingPasteboard());
  updateHighlight();
  return draggedURLs_.empty() ? appkit::NSDragOperationNone : appkit::NSDragOperationCopy;
}

void FileFolderDropView::draggingExited(appkit::NSDraggingInfo*) {
  draggedURLs_.clear();
  updateHighlight();
}

bool FileFolderDropView::performDragOperation(appkit::NSDraggingInfo&) {
  if (draggedURLs_.empty()) return false;
  // The list is emptied before the callback runs, so draggedURLs() already answers empty inside
  // it; the border goes once it returns, whatever it answered.
  const auto urls = std::move(draggedURLs_);
  draggedURLs_.clear();
  const bool taken = cb_ ? cb_(urls) : false;
  updateHighlight();
  return taken;
}

}  // namespace wendaro
