#pragma once
// Attachments: an object standing on one U+FFFC character of attributed
// text, drawn by its cell. The text system reserves the cell's frame in the
// line (a Pango shape) and has the cell draw into our own Cairo text.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/Text/NSCell.h"
#include "Platform/Foundation/Data.h"

namespace appkit {

class NSTextContainer;
class NSLayoutManager;
class NSTextAttachment;

// What the text system asks of an attachment's cell.
class NSTextAttachmentCellProtocol {
 public:
  virtual ~NSTextAttachmentCellProtocol() = default;
  virtual NSSize cellSize() const = 0;
  // The baseline's offset inside the cell's frame.
  virtual NSPoint cellBaselineOffset() const { return NSPoint{0, 0}; }
  // The cell's frame for a line fragment (glyph position and character
  // index in the text); by default its size at the glyph position.
  virtual NSRect cellFrameForTextContainer(const NSTextContainer* container, NSRect lineFragment, NSPoint glyphPosition,
                                           std::size_t characterIndex) const;
  virtual void drawAttachmentWithFrame(NSRect frame, NSView* view) const = 0;
  virtual void drawAttachmentWithFrame(NSRect frame, NSView* view, std::size_t characterIndex,
                                       const NSLayoutManager* layoutManager) const {
    (void)characterIndex;
    (void)layoutManager;
    drawAttachmentWithFrame(frame, view);
  }
  std::shared_ptr<NSTextAttachment> attachment() const { return attachment_.lock(); }
  void setAttachment(const std::shared_ptr<NSTextAttachment>& attachment) { attachment_ = attachment; }

 private:
  std::weak_ptr<NSTextAttachment> attachment_;
};

// The platform's attachment cell: an NSCell with the protocol; it draws
// nothing and takes the attachment's bounds as its size.
class NSTextAttachmentCell : public NSCell, public NSTextAttachmentCellProtocol {
  APPKIT_CLASS(NSTextAttachmentCell, NSCell)

  NSTextAttachmentCell() = default;
  explicit NSTextAttachmentCell(const NSCoder& coder) : NSCell(coder) {}

  NSSize cellSize() const override;
  void drawAttachmentWithFrame(NSRect frame, NSView* view) const override {
    (void)frame;
    (void)view;
  }
  using NSTextAttachmentCellProtocol::drawAttachmentWithFrame;
  void drawWithFrame(NSRect frame, NSView* view) const override { drawAttachmentWithFrame(frame, view); }
};

class NSTextAttachment : public NSObject {
  APPKIT_CLASS(NSTextAttachment, NSObject)

  NSTextAttachment() = default;
  // initWithData:ofType:
  NSTextAttachment(std::optional<foundation::Data> contents, std::optional<std::string> fileType)
      : contents_(std::move(contents)), fileType_(std::move(fileType)) {}

  const std::optional<foundation::Data>& contents() const { return contents_; }
  const std::optional<std::string>& fileType() const { return fileType_; }
  NSRect bounds() const { return bounds_; }
  void setBounds(NSRect bounds) { bounds_ = bounds; }
  // Any object; the text system draws it when it is an
  // NSTextAttachmentCellProtocol.
  std::shared_ptr<NSObject> attachmentCell() const { return cell_; }
  void setAttachmentCell(const std::shared_ptr<NSObject>& cell);
  // The cell as the text system uses it, or null.
  NSTextAttachmentCellProtocol* drawingCell() const { return dynamic_cast<NSTextAttachmentCellProtocol*>(cell_.get()); }

 private:
  std::optional<foundation::Data> contents_;
  std::optional<std::string> fileType_;
  NSRect bounds_{};
  std::shared_ptr<NSObject> cell_;
};

}  // namespace appkit
