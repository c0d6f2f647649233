/*
 * Supplies the divider attachment, its drawing cell and its pasteboard answers. The cell leaves
 * geometry and stroking to OvDividerLine, and the attachment leaves pasteboard content to
 * OvTextDividerPBItem. Two values live for the whole process: the shared divider, which setShared
 * can replace, and the plain text, which is fixed once read.
 */
#include "Basalt/UI/AppKit/Text/OvDividerTextAttachment.h"

#include <algorithm>
#include <mutex>

#include "Basalt/UI/AppKit/Text/OvDividerLine.h"
#include "Basalt/UI/AppKit/Text/OvTextDividerPBItem.h"
#include "Platform/AppKit/Text/NSLayoutManager.h"
#include "Platform/Foundation/UserDefaults.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvDividerTextAttachmentCell, appkit::NSTextAttachmentCell)
APPKIT_DEFINE_CLASS(OvDividerTextAttachment, appkit::NSTextAttachment)

appkit::NSRect OvDividerTextAttachmentCell::cellFrameForTextContainer(const appkit::NSTextContainer* container,
                                                                      appkit::NSRect lineFragment, appkit::NSPoint,
                                                                      std::size_t) const {
  // A missing container counts as zero padding, so the line then takes the fragment's full width.
  appkit::NSRect frame = OvDividerLine::cellFrame(lineFragment, container ? container->lineFragmentPadding() : 0);
  // A container without a width (unlimited) leaves no room for the line.
  frame.size.width = std::max<appkit::CGFloat>(0, frame.size.width);
  return frame;
}

void OvDividerTextAttachmentCell::drawAttachmentWithFrame(appkit::NSRect frame, appkit::NSView*) const {
  OvDividerLine::draw(frame, *appkit::NSColor::gridColor());
}

void OvDividerTextAttachment::awakeFromInit() {
  NSTextAttachment::awakeFromInit();
  // The flag is set by the plain and coder constructors but not by the one taking data and type,
  // which is how that form stays without a cell.
  if (giveOwnCell_) setAttachmentCell(appkit::make<Cell>());
}

bool OvDividerTextAttachment::isEqual(const appkit::NSObject* other) {
  // Equality is by class alone: two dividers with different cells or contents are equal,
  // subclasses count as well, and null is not equal.
  return other && other->isKindOfClass(appkit::classOf<OvDividerTextAttachment>());
}

namespace {
// Keeps the one strong reference behind shared() and setShared(), returned by reference so that
// both work on the same slot.
std::shared_ptr<OvDividerTextAttachment>& sharedDivider() {
  static std::shared_ptr<OvDividerTextAttachment> divider;
  return divider;
}
}  // namespace

std::shared_ptr<OvDividerTextAttachment> OvDividerTextAttachment::shared() {
  auto& divider = sharedDivider();
  // An empty slot means first use or an earlier setShared with null; either way a new divider is
  // made and kept for later callers.
  if (!divider) {
    divider = appkit::make<OvDividerTextAttachment>();
    divider->setAttachmentCell(appkit::make<Cell>());
  }
  return divider;
}

void OvDividerTextAttachment::setShared(std::shared_ptr<OvDividerTextAttachment> attachment) {
  sharedDivider() = std::move(attachment);
}

const std::string& OvDividerTextAttachment::plainStringRepresentation() {
  // The initialiser runs once, even if several threads arrive together, and the returned reference
  // stays valid for later callers.
  static const std::string text = [] {
    if (auto stored = foundation::UserDefaults::standard()->string("OvDividerPlainStringRepresentation")) return *stored;
    std::string line;
    for (int i = 0; i < 19; ++i) line += "\u23AF";
    return line;
  }();
  return text;
}

std::vector<appkit::NSPasteboardType> OvDividerTextAttachment::writableTypesForPasteboard(
    const appkit::NSPasteboard&) const {
  // Pasteboard types are listed in order of preference, so a reader that knows the divider type
  // meets it before the plain text.
  return {textDividerPasteboardType(), appkit::NSPasteboardTypeString};
}

foundation::AnyValue OvDividerTextAttachment::pasteboardPropertyListForType(const appkit::NSPasteboardType& type) const {
  auto cell = attachmentCell();
  // Without a cell, or with one that isn't an NSCell, the attachment offers no data even for the
  // types it lists as writable.
  if (!cell || !cell->isKindOfClass(appkit::classOf<appkit::NSCell>())) return foundation::AnyValue();
  return OvTextDividerPBItem().pasteboardPropertyListForType(type);
}

}  // namespace basalt
