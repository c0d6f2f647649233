/*
 * Links an attachment with the cell that draws it: the attachment owns the cell, which points back
 * weakly and by default takes its size from the attachment's bounds.
 */
#include "Platform/AppKit/Text/NSTextAttachment.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTextAttachmentCell, NSCell)
APPKIT_DEFINE_CLASS(NSTextAttachment, NSObject)

NSRect NSTextAttachmentCellProtocol::cellFrameForTextContainer(const NSTextContainer*, NSRect, NSPoint glyphPosition,
                                                               std::size_t) const {
  return NSRect{glyphPosition, cellSize()};
}

NSSize NSTextAttachmentCell::cellSize() const {
  auto owner = attachment();
  return owner ? owner->bounds().size : NSSize{0, 0};
}

void NSTextAttachment::setAttachmentCell(const std::shared_ptr<NSObject>& cell) {
  cell_ = cell;
  // A cell that cannot draw is kept, but gets no link back.
  if (auto* drawing = drawingCell()) drawing->setAttachment(sharedAs<NSTextAttachment>());
}

}  // namespace appkit
