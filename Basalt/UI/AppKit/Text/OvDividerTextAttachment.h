#pragma once
// A horizontal rule inside rich text: an attachment whose cell draws one
// thin line across the text container. It copies as the divider pasteboard
// type and as plain text (see OvTextDividerPBItem).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/Text/NSTextAttachment.h"

namespace basalt {

class OvDividerTextAttachmentCell : public appkit::NSTextAttachmentCell {
  APPKIT_CLASS(OvDividerTextAttachmentCell, appkit::NSTextAttachmentCell)

  OvDividerTextAttachmentCell() = default;
  // initWithCoder: reads nothing; every decoded cell is a plain new one.
  explicit OvDividerTextAttachmentCell(const appkit::NSCoder& coder) { (void)coder; }
  static bool supportsSecureCoding() { return true; }

  appkit::NSPoint cellBaselineOffset() const override { return appkit::NSPoint{0, 0}; }
  // The fragment's x, y 0, the fragment's width less the container's
  // padding on both sides, 11 high.
  appkit::NSRect cellFrameForTextContainer(const appkit::NSTextContainer* container, appkit::NSRect lineFragment,
                                           appkit::NSPoint glyphPosition, std::size_t characterIndex) const override;
  // The line in the grid colour; the same with or without the layout
  // manager's arguments.
  void drawAttachmentWithFrame(appkit::NSRect frame, appkit::NSView* view) const override;
  using appkit::NSTextAttachmentCell::drawAttachmentWithFrame;
};

class OvDividerTextAttachment : public appkit::NSTextAttachment, public appkit::NSPasteboardWriting {
  APPKIT_CLASS(OvDividerTextAttachment, appkit::NSTextAttachment)

  using Cell = OvDividerTextAttachmentCell;

  // No data, no type and a new divider cell.
  OvDividerTextAttachment() : giveOwnCell_(true) {}
  // initWithCoder: reads nothing and does what the plain initialiser does.
  explicit OvDividerTextAttachment(const appkit::NSCoder& coder) : giveOwnCell_(true) { (void)coder; }
  // initWithData:ofType: sets no cell.
  OvDividerTextAttachment(std::optional<foundation::Data> contents, std::optional<std::string> fileType)
      : NSTextAttachment(std::move(contents), std::move(fileType)) {}
  void awakeFromInit() override;

  static bool supportsSecureCoding() { return true; }
  // Whether the object is a divider attachment (the class's own equality).
  static bool isEqual(const appkit::NSObject* other);

  // The divider every caller may share; made on first use, replaceable.
  static std::shared_ptr<OvDividerTextAttachment> shared();
  static void setShared(std::shared_ptr<OvDividerTextAttachment> attachment);

  // The divider in plain text: the user default
  // "OvDividerPlainStringRepresentation" as read at the first request in
  // the process, else 19 × U+23AF. Pasteboards get the fixed divider text.
  static const std::string& plainStringRepresentation();

  // The divider type, then plain text.
  std::vector<appkit::NSPasteboardType> writableTypesForPasteboard(const appkit::NSPasteboard& pasteboard) const override;
  // The pasteboard item's answer while the cell is an NSCell, else nil.
  foundation::AnyValue pasteboardPropertyListForType(const appkit::NSPasteboardType& type) const override;

 private:
  bool giveOwnCell_ = false;
};

}  // namespace basalt
