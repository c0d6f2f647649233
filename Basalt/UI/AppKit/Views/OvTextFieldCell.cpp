/*
 * Aligns a text cell's content vertically by shrinking and moving its drawing rectangle, and gives
 * the editor the same rectangle so that text stays put when editing starts. A flag shared by the
 * drawing and editing methods keeps the shift from being applied twice. The text field accessors
 * at the end reach the setting through the field's cell.
 */
#include "Basalt/UI/AppKit/Views/OvTextFieldCell.h"

#include <iostream>

#include "Platform/AppKit/NSTextField.h"

namespace basalt {

using appkit::NSRect;
using appkit::NSTextBlockVerticalAlignment;

APPKIT_DEFINE_CLASS(OvTextFieldCell, appkit::NSTextFieldCell)

NSRect OvTextFieldCell::drawingRectForBounds(NSRect bounds) const {
  // The field editor is being placed at a rectangle already worked out.
  if (isEditingOrSelecting) return bounds;
  NSRect rect = NSTextFieldCell::drawingRectForBounds(bounds);
  if (verticalAlignment == NSTextBlockVerticalAlignment::top) return rect;
  appkit::CGFloat spare = rect.size.height - cellSizeForBounds(bounds).height;
  // Text as tall as its rectangle, or taller, keeps the base's rectangle, so it is never moved by
  // a negative amount.
  if (!(spare > 0)) return rect;
  switch (verticalAlignment) {
    case NSTextBlockVerticalAlignment::bottom:
      rect.size.height -= spare;
      rect.origin.y += spare;
      break;
    case NSTextBlockVerticalAlignment::middle:
      rect.size.height -= spare;
      // With a height of 30 and text 18 high, 12 is spare: middle moves the origin by 6, bottom by
      // 12, and both leave a height of 18.
      rect.origin.y += spare * 0.5;
      break;
    default:
      // Kept as it always was: a plain line on standard output, whatever the log level.
      std::cout << "drawingRect(forBounds:)" << ": unsupported alignment: " << static_cast<int>(verticalAlignment) << std::endl;
      break;
  }
  return rect;
}

void OvTextFieldCell::selectWithFrame(NSRect frame, appkit::NSView* view, appkit::NSObject* editor,
                                      appkit::NSObject* delegate, std::size_t start, std::size_t length) {
  // Worked out before the flag is set, since with the flag on the call would return the frame
  // unaligned. While the base runs, the flag makes further requests return the aligned rectangle
  // as it is.
  NSRect aligned = drawingRectForBounds(frame);
  isEditingOrSelecting = true;
  NSTextFieldCell::selectWithFrame(aligned, view, editor, delegate, start, length);
  isEditingOrSelecting = false;
}

void OvTextFieldCell::editWithFrame(NSRect frame, appkit::NSView* view, appkit::NSObject* editor,
                                    appkit::NSObject* delegate, const appkit::NSEvent* event) {
  NSRect aligned = drawingRectForBounds(frame);
  isEditingOrSelecting = true;
  NSTextFieldCell::editWithFrame(aligned, view, editor, delegate, event);
  isEditingOrSelecting = false;
}

}  // namespace basalt

namespace appkit {

NSTextBlockVerticalAlignment NSTextField::verticalAlignment() const {
  // A field with another kind of cell reports top, and the setter below leaves such a field
  // unchanged.
  if (auto cell = std::dynamic_pointer_cast<basalt::OvTextFieldCell>(this->cell())) return cell->verticalAlignment;
  return NSTextBlockVerticalAlignment::top;
}

void NSTextField::setVerticalAlignment(NSTextBlockVerticalAlignment alignment) {
  if (auto cell = std::dynamic_pointer_cast<basalt::OvTextFieldCell>(this->cell())) {
    cell->verticalAlignment = alignment;
    cellDidChange();
  }
}

}  // namespace appkit
