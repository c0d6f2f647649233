#pragma once
// Drag and drop as AppKit sees it: the operations a drag offers and a
// destination answers, and what a destination is told about a drag
// (NSDraggingInfo). Views take drops after registerForDraggedTypes: and
// answer the NSView dragging messages; their peers speak GTK's drag and
// drop (Peers/DragPeer.h).
//
// The source of a drag is known only when this process started it: a drag
// from another application has none. Another application's data reaches
// the dragging pasteboard as soon as it can be read: file lists and texts
// while the drag enters (the view hears of the drag once they are there),
// other types when it is dropped; until then only the types it offers are
// known (offeredTypes). A drag whose source allows no operation for the
// destination (draggingSourceOperationMask none) never reaches the view.

#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSPasteboard.h"

namespace appkit {

class NSWindow;

using NSDragOperation = unsigned;
inline constexpr NSDragOperation NSDragOperationNone = 0;
inline constexpr NSDragOperation NSDragOperationCopy = 1;
inline constexpr NSDragOperation NSDragOperationLink = 2;
inline constexpr NSDragOperation NSDragOperationGeneric = 4;
inline constexpr NSDragOperation NSDragOperationPrivate = 8;
inline constexpr NSDragOperation NSDragOperationMove = 16;
inline constexpr NSDragOperation NSDragOperationDelete = 32;
inline constexpr NSDragOperation NSDragOperationEvery = ~0u;

class NSDraggingInfo {
 public:
  NSDraggingInfo(std::shared_ptr<NSPasteboard> pasteboard, const std::shared_ptr<NSObject>& source,
                 NSPoint locationInWindow, NSDragOperation sourceMask = NSDragOperationEvery)
      : pasteboard_(std::move(pasteboard)), source_(source), location_(locationInWindow), mask_(sourceMask) {}
  virtual ~NSDraggingInfo() = default;

  // The object that started the drag in this process; null for a drag from
  // another application.
  std::shared_ptr<NSObject> draggingSource() const { return source_.lock(); }
  std::shared_ptr<NSPasteboard> draggingPasteboard() const { return pasteboard_; }
  // In the destination window's coordinates.
  NSPoint draggingLocation() const { return location_; }
  void setDraggingLocation(NSPoint location) { location_ = location; }
  NSDragOperation draggingSourceOperationMask() const { return mask_; }
  std::shared_ptr<NSWindow> draggingDestinationWindow() const { return window_.lock(); }
  void setDraggingDestinationWindow(const std::shared_ptr<NSWindow>& window) { window_ = window; }

  // The types the drag offers: the pasteboard's, or, for another
  // application's drag before it is dropped, the ones it announced.
  std::vector<NSPasteboardType> offeredTypes() const { return offered_.empty() ? pasteboard_->types() : offered_; }
  void setOfferedTypes(std::vector<NSPasteboardType> types) { offered_ = std::move(types); }

 private:
  std::shared_ptr<NSPasteboard> pasteboard_;
  std::weak_ptr<NSObject> source_;
  NSPoint location_;
  NSDragOperation mask_;
  std::weak_ptr<NSWindow> window_;
  std::vector<NSPasteboardType> offered_;
};

}  // namespace appkit
