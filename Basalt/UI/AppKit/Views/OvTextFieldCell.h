#pragma once
// A text-field cell that draws its text at the top, in the middle or at
// the bottom of the field's bounds. While the field editor is being set up
// (select or edit with frame) it answers the rectangle it is given, so the
// editor is placed at the aligned one and not inset or aligned twice.

#include "Platform/AppKit/Text/NSCell.h"

namespace basalt {

class OvTextFieldCell : public appkit::NSTextFieldCell {
  APPKIT_CLASS(OvTextFieldCell, appkit::NSTextFieldCell)

  OvTextFieldCell() = default;
  // initTextCell: and initWithCoder: (the alignment is not archived).
  explicit OvTextFieldCell(std::string text) : NSTextFieldCell(std::move(text)) {}
  explicit OvTextFieldCell(const appkit::NSCoder& coder) : NSTextFieldCell(coder) {}

  appkit::NSTextBlockVerticalAlignment verticalAlignment = appkit::NSTextBlockVerticalAlignment::top;
  bool isEditingOrSelecting = false;

  appkit::NSRect drawingRectForBounds(appkit::NSRect bounds) const override;
  void selectWithFrame(appkit::NSRect frame, appkit::NSView* view, appkit::NSObject* editor, appkit::NSObject* delegate,
                       std::size_t start, std::size_t length) override;
  void editWithFrame(appkit::NSRect frame, appkit::NSView* view, appkit::NSObject* editor, appkit::NSObject* delegate,
                     const appkit::NSEvent* event) override;
};

}  // namespace basalt
