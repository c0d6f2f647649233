#pragma once
// Cells: the text-drawing half of a control. A text-field cell owns how the
// text is laid out (line breaking, wrapping, single-line mode) and where it
// sits in the control (drawingRectForBounds:), and measures it
// (cellSizeForBounds:). A cell inside a control shows the control's value,
// font and alignment; a cell on its own keeps its own.
//
// Editing: selectWithFrame/editWithFrame take the cell's frame; the field
// editor goes to the text's rectangle in it (drawingRectForBounds), which
// the cell remembers (fieldEditorFrame) until endEditing, so whoever places
// the editing widget puts it exactly where the text is drawn.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSFormatter.h"
#include "Platform/AppKit/Text/TextTypes.h"

namespace appkit {

class NSView;
class NSControl;
class NSTextView;
struct NSEvent;

// A minimal keyed coder: the values an archive holds for an object being
// decoded. No archiver writes one; decoding initialisers take it.
class NSCoder {
 public:
  NSCoder() = default;
  explicit NSCoder(foundation::AnyDictionary values) : values_(std::move(values)) {}
  bool containsValueForKey(const std::string& key) const { return values_.count(key) > 0; }
  foundation::AnyValue decodeObjectForKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? foundation::AnyValue() : it->second;
  }
  bool allowsKeyedCoding() const { return true; }

 private:
  foundation::AnyDictionary values_;
};

class NSCell : public NSObject {
  APPKIT_CLASS(NSCell, NSObject)

  NSCell();
  // initTextCell:
  explicit NSCell(std::string text);
  // initWithCoder: reads the text ("NSContents") when the archive has one.
  explicit NSCell(const NSCoder& coder);
  ~NSCell() override;

  // The control the cell draws for (set by the control).
  std::shared_ptr<NSControl> controlView() const { return control_.lock(); }
  void setControlView(const std::shared_ptr<NSControl>& control) { control_ = control; }

  // Value, font and alignment: the control's when the cell has one.
  foundation::AnyValue objectValue() const;
  void setObjectValue(const foundation::AnyValue& value);
  std::string stringValue() const;
  void setStringValue(const std::string& text);
  std::shared_ptr<NSAttributedString> attributedStringValue() const;
  void setAttributedStringValue(const std::shared_ptr<NSAttributedString>& text);
  std::shared_ptr<NSFont> font() const;
  void setFont(const std::shared_ptr<NSFont>& font);
  NSTextAlignment alignment() const;
  void setAlignment(NSTextAlignment alignment);
  std::shared_ptr<NSFormatter> formatter() const;
  void setFormatter(const std::shared_ptr<NSFormatter>& formatter);

  // Layout of the text (the cell's own in any case).
  NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(NSLineBreakMode mode);
  // A cell that wraps is not scrollable, and one made scrollable no longer
  // wraps. Scrolling (the text moving past the cell's bounds while it is
  // edited) is the editing control's own here; the flag changes no drawing.
  bool wraps() const { return wraps_; }
  void setWraps(bool flag);
  bool isScrollable() const { return scrollable_; }
  void setScrollable(bool flag);
  bool usesSingleLineMode() const { return singleLine_; }
  void setUsesSingleLineMode(bool flag);
  bool truncatesLastVisibleLine() const { return truncatesLastVisibleLine_; }
  void setTruncatesLastVisibleLine(bool flag);
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool flag);

  // Where the text is drawn inside the bounds.
  virtual NSRect drawingRectForBounds(NSRect bounds) const;
  NSRect titleRectForBounds(NSRect bounds) const { return drawingRectForBounds(bounds); }
  // The size the cell needs for its text within the bounds (a wrapping
  // cell wraps at their width).
  virtual NSSize cellSizeForBounds(NSRect bounds) const;
  // The size without limits.
  NSSize cellSize() const;

  // Draws the text at drawingRectForBounds of the frame into the current
  // graphics context (flipped coordinates).
  virtual void drawWithFrame(NSRect frame, NSView* view) const;
  virtual void drawInteriorWithFrame(NSRect frame, NSView* view) const;

  // The field editor goes to drawingRectForBounds of the frame; the editing
  // widget reads it from fieldEditorFrame until endEditing.
  virtual void selectWithFrame(NSRect frame, NSView* view, NSObject* editor, NSObject* delegate, std::size_t start,
                               std::size_t length);
  virtual void editWithFrame(NSRect frame, NSView* view, NSObject* editor, NSObject* delegate, const NSEvent* event);
  virtual void endEditing(NSObject* editor);
  // A field editor of the cell's own for the view; none (the window's) here.
  virtual std::shared_ptr<NSTextView> fieldEditorForView(NSView* view);
  const std::optional<NSRect>& fieldEditorFrame() const { return fieldEditorFrame_; }

 protected:
  // The text and space around it that a text cell keeps per side.
  virtual NSSize textInset() const { return NSSize{0, 0}; }
  void layoutChanged();

 private:
  std::weak_ptr<NSControl> control_;
  foundation::AnyValue objectValue_;
  std::shared_ptr<NSAttributedString> attributedValue_;
  std::shared_ptr<NSFont> font_;
  NSTextAlignment alignment_ = NSTextAlignment::natural;
  std::shared_ptr<NSFormatter> formatter_;
  NSLineBreakMode lineBreakMode_ = NSLineBreakMode::byClipping;
  bool wraps_ = false;
  bool scrollable_ = false;
  bool singleLine_ = false;
  bool truncatesLastVisibleLine_ = false;
  bool bezeled_ = false;
  std::optional<NSRect> fieldEditorFrame_;
  // The layout of the last text measured: measuring the same text at
  // another width only lays its lines out again.
  struct MeasuringLayout;
  mutable std::unique_ptr<MeasuringLayout> measuring_;
};

class NSTextFieldCell : public NSCell {
  APPKIT_CLASS(NSTextFieldCell, NSCell)

  NSTextFieldCell() = default;
  explicit NSTextFieldCell(std::string text) : NSCell(std::move(text)) {}
  explicit NSTextFieldCell(const NSCoder& coder) : NSCell(coder) {}

  std::shared_ptr<NSColor> textColor() const;
  void setTextColor(const std::shared_ptr<NSColor>& color);

  // Space between the bounds and the text, per side: 2 across, and 3 more
  // each way for a bezel.
  static constexpr CGFloat horizontalInset = 2;
  static constexpr CGFloat bezelInset = 3;

 protected:
  NSSize textInset() const override;

 private:
  std::shared_ptr<NSColor> textColor_;
};

}  // namespace appkit
