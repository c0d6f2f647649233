/*
 * Measures and draws a piece of text, either alone with values of its own or as the front of a
 * control that holds them. Value, font, alignment and formatter accessors ask the control first
 * and touch the cell's fields only when there is none, while wrapping, line-break mode and bezel
 * stay in the cell and their setters notify the control. Measuring and drawing both go through
 * shownText and layoutOptions, so they agree on text and settings. Measuring keeps one Pango
 * layout between calls; drawing makes a fresh one for the current cairo context.
 */
#include "Platform/AppKit/Text/NSCell.h"

#include <algorithm>

#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/TextLayout.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSCell, NSObject)
APPKIT_DEFINE_CLASS(NSTextFieldCell, NSCell)
APPKIT_DEFINE_CLASS(NSFormatter, NSObject)

struct NSCell::MeasuringLayout {
  // The struct owns this one reference and its destructor drops it, so a copied struct would
  // release the layout twice. The cell holds it through a unique_ptr.
  PangoLayout* layout = pango_layout_new(sharedMeasuringContext());
  // Null until the first measurement, which makes holds() answer false and forces a full setup.
  std::shared_ptr<NSAttributedString> text;
  std::shared_ptr<NSFont> font;
  // The settings last applied to the layout, width included. They must change together with the
  // layout, because the width comparison in cellSizeForBounds relies on them.
  TextLayoutOptions options;
  // The text size measured at width 0, without the inset, so a bezel switched on later does not
  // make it stale.
  std::optional<NSSize> unlimited;
  ~MeasuringLayout() { g_object_unref(layout); }

  // Whether the layout holds this text with these settings (any width).
  bool holds(const NSAttributedString& t, const NSFont& f, const TextLayoutOptions& o) const {
    // The text is compared last because it can be long; the cheap checks settle most changes
    // first. A setting added to TextLayoutOptions must be compared here too, or a stale layout is
    // reused.
    return text && font && font->isEqualToFont(f) && options.wraps == o.wraps && options.lineBreakMode == o.lineBreakMode &&
           options.singleLine == o.singleLine && options.maximumNumberOfLines == o.maximumNumberOfLines &&
           options.alignment == o.alignment &&
           text->isEqualToAttributedString(t);
  }
};

NSCell::NSCell() = default;
// Defined here, where MeasuringLayout is complete: the unique_ptr in the header cannot destroy a
// type it only knows by declaration.
NSCell::~NSCell() = default;

NSCell::NSCell(std::string text) : objectValue_(std::move(text)) {}

NSCell::NSCell(const NSCoder& coder) {
  // A value that is not a string is ignored and leaves the object value nil.
  if (const std::string* text = coder.decodeObjectForKey("NSContents").asString()) objectValue_ = *text;
}

void NSCell::layoutChanged() {
  // The measuring layout needs no reset here, since the next measurement compares the settings
  // itself.
  if (auto control = controlView()) control->cellDidChange();
}

foundation::AnyValue NSCell::objectValue() const {
  if (auto control = controlView()) return control->objectValue();
  return objectValue_;
}

void NSCell::setObjectValue(const foundation::AnyValue& value) {
  if (auto control = controlView()) return control->setObjectValue(value);
  objectValue_ = value;
  attributedValue_.reset();
}

std::string NSCell::stringValue() const {
  if (auto control = controlView()) return control->stringValue();
  // A formatter wins over the value's own type, and a value it cannot format reads as empty text.
  if (formatter_) return formatter_->stringForObjectValue(objectValue_).value_or("");
  if (auto text = objectValue_.object<NSAttributedString>()) return text->string();
  if (const std::string* text = objectValue_.asString()) return *text;
  return objectValue_.isNil() ? std::string() : objectValue_.description();
}

void NSCell::setStringValue(const std::string& text) { setObjectValue(foundation::AnyValue(text)); }

std::shared_ptr<NSAttributedString> NSCell::attributedStringValue() const {
  if (auto control = controlView()) return control->attributedStringValue();
  NSAttributes defaults;
  if (auto f = font()) defaults[NSFontAttributeName] = f;
  if (formatter_) {
    // When the formatter gives no attributed text, control falls through to its plain string with
    // the default attributes.
    if (auto text = formatter_->attributedStringForObjectValue(objectValue_, &defaults)) return text;
  } else if (auto text = objectValue_.object<NSAttributedString>()) {
    // The value's own attributes stand; the cell's font is not added to them.
    return text;
  }
  return NSAttributedString::withString(stringValue(), defaults);
}

void NSCell::setAttributedStringValue(const std::shared_ptr<NSAttributedString>& text) {
  // Null becomes a nil value, not a value that wraps a null pointer.
  setObjectValue(text ? foundation::AnyValue(text) : foundation::AnyValue());
}

std::shared_ptr<NSFont> NSCell::font() const {
  if (auto control = controlView()) return control->font();
  // The fallback matters: measuring and drawing dereference the font without a check. Setting a
  // null font thus returns the cell to the system font.
  return font_ ? font_ : NSFont::systemFontOfSize(NSFont::systemFontSize());
}

void NSCell::setFont(const std::shared_ptr<NSFont>& font) {
  if (auto control = controlView()) return control->setFont(font);
  font_ = font;
}

NSTextAlignment NSCell::alignment() const {
  if (auto control = controlView()) return control->alignment();
  return alignment_;
}

void NSCell::setAlignment(NSTextAlignment alignment) {
  if (auto control = controlView()) return control->setAlignment(alignment);
  // No layoutChanged here, because this line is reached only when there is no control to notify.
  alignment_ = alignment;
}

std::shared_ptr<NSFormatter> NSCell::formatter() const {
  if (auto control = controlView()) return control->formatter();
  return formatter_;
}

void NSCell::setFormatter(const std::shared_ptr<NSFormatter>& formatter) {
  if (auto control = controlView()) return control->setFormatter(formatter);
  formatter_ = formatter;
}

void NSCell::setLineBreakMode(NSLineBreakMode mode) {
  lineBreakMode_ = mode;
  layoutChanged();
}
void NSCell::setWraps(bool flag) {
  wraps_ = flag;
  // Only switching wrapping on clears scrolling; switching it off leaves the scrollable flag
  // alone.
  if (flag) scrollable_ = false;
  layoutChanged();
}
void NSCell::setScrollable(bool flag) {
  scrollable_ = flag;
  // The flag alone is not part of the text layout, so the control hears of it only when wrapping
  // is lost with it.
  if (flag && wraps_) {
    wraps_ = false;
    layoutChanged();
  }
}
void NSCell::setUsesSingleLineMode(bool flag) {
  // Single-line mode overrides wrapping without clearing wraps_, so the cell wraps again once the
  // mode is off.
  singleLine_ = flag;
  layoutChanged();
}
void NSCell::setTruncatesLastVisibleLine(bool flag) {
  truncatesLastVisibleLine_ = flag;
  layoutChanged();
}
void NSCell::setBezeled(bool flag) {
  bezeled_ = flag;
  layoutChanged();
}

// Takes the inset off both sides and stops at zero. A bezeled text field cell has an inset of 5 by
// 3, so bounds of 100 by 22 at the origin give a 90 by 16 rectangle at (5, 3), and bounds 8 wide
// give width 0 instead of -2.
NSRect NSCell::drawingRectForBounds(NSRect bounds) const {
  NSSize inset = textInset();
  return NSMakeRect(bounds.origin.x + inset.width, bounds.origin.y + inset.height,
                    std::max<CGFloat>(0, bounds.size.width - 2 * inset.width),
                    std::max<CGFloat>(0, bounds.size.height - 2 * inset.height));
}

namespace {
// What a cell in a control measures and draws: what the control shows.
std::shared_ptr<NSAttributedString> shownText(const NSCell& cell) {
  if (auto control = cell.controlView()) return control->displayedAttributedString();
  return cell.attributedStringValue();
}

TextLayoutOptions layoutOptions(const NSCell& cell, CGFloat width) {
  TextLayoutOptions options;
  options.wraps = cell.wraps() && !cell.usesSingleLineMode();
  options.width = width;
  options.lineBreakMode = cell.lineBreakMode();
  options.singleLine = cell.usesSingleLineMode();
  // A label's line limit counts the lines its text wraps into.
  auto control = cell.controlView();
  // The cast of a null control gives null, so a cell on its own keeps the default line limit.
  if (auto* field = dynamic_cast<const NSTextField*>(control.get())) {
    options.maximumNumberOfLines = field->maximumNumberOfLines();
  }
  options.alignment = cell.alignment();
  return options;
}
}  // namespace

NSSize NSCell::cellSizeForBounds(NSRect bounds) const {
  NSSize inset = textInset();
  bool wrapping = wraps() && !usesSingleLineMode();
  // Bounds wider than any screen measure the text unwrapped.
  bool unlimited = !wrapping || bounds.size.width >= 1e5;
  // Width 0 stands for unlimited, so narrow wrapping bounds are held at 1 or more. With an inset
  // of 2, bounds 104 wide wrap the text at 100.
  CGFloat width = unlimited ? 0 : std::max<CGFloat>(1, bounds.size.width - 2 * inset.width);
  auto text = shownText(*this);
  auto textFont = font();
  TextLayoutOptions options = layoutOptions(*this, width);
  if (!measuring_) measuring_ = std::make_unique<MeasuringLayout>();
  MeasuringLayout& m = *measuring_;
  if (!m.holds(*text, *textFont, options)) {
    // New text, font or settings need a full setup; the remembered unlimited size belonged to the
    // old ones and is dropped below.
    configureTextLayout(m.layout, *text, *textFont, options);
    // A copy: a mutable value may change after it was measured.
    m.text = text->copy();
    m.font = textFont;
    m.options = options;
    m.unlimited.reset();
  } else if (width <= 0 && m.unlimited) {
    // Answers without touching the layout, which may still be set to a wrapping width;
    // m.options.width goes on describing that width.
    return NSSize{m.unlimited->width + 2 * inset.width, m.unlimited->height + 2 * inset.height};
  } else if (m.options.width != width) {
    m.options.width = width;
    // Same text at another width: only the lines are broken again.
    applyTextLayoutWidth(m.layout, options);
  }
  NSSize size = textLayoutSize(m.layout, options.maximumNumberOfLines);
  if (width <= 0) m.unlimited = size;
  return NSSize{size.width + 2 * inset.width, size.height + 2 * inset.height};
}

// A width of 1e6 is past the 1e5 limit in cellSizeForBounds, so even a wrapping cell is measured
// unwrapped.
NSSize NSCell::cellSize() const { return cellSizeForBounds(NSRect{NSPoint{0, 0}, NSSize{1e6, 1e6}}); }

void NSCell::drawWithFrame(NSRect frame, NSView* view) const { drawInteriorWithFrame(frame, view); }

void NSCell::drawInteriorWithFrame(NSRect frame, NSView*) const {
  auto context = NSGraphicsContext::currentContext();
  if (!context || !context->cgContext()) return;
  cairo_t* cr = context->cgContext();
  NSRect rect = drawingRectForBounds(frame);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  const TextLayoutOptions options = layoutOptions(*this, rect.size.width);
  configureTextLayout(layout, *shownText(*this), *font(), options);
  // Saves the state so that the flip, clip and colour set below do not leak into later drawing.
  cairo_save(cr);
  if (!context->isFlipped()) {
    // Text runs top-down: the rectangle is turned upside down onto itself.
    cairo_translate(cr, 0, rect.origin.y + rect.maxY());
    // Maps y to origin.y + maxY - y. For a rectangle from 10 to 30, 10 becomes 30 and 30 becomes
    // 10, so the same area is covered.
    cairo_scale(cr, 1, -1);
  }
  // Lines past a line limit are not drawn.
  CGFloat shownHeight = rect.size.height;
  if (options.wraps && options.maximumNumberOfLines > 0) {
    shownHeight = std::min(shownHeight, textLayoutSize(layout, options.maximumNumberOfLines).height);
  }
  cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, shownHeight);
  cairo_clip(cr);
  auto color = NSColor::controlTextColor();
  // A text field cell without a colour of its own keeps the control text colour.
  if (auto* textCell = dynamic_cast<const NSTextFieldCell*>(this); textCell && textCell->textColor()) color = textCell->textColor();
  NSColorComponents c = color->components();
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  drawTextLayout(cr, layout, rect.origin.x, rect.origin.y, options.wraps ? options.maximumNumberOfLines : 0);
  cairo_restore(cr);
  g_object_unref(layout);
}

void NSCell::selectWithFrame(NSRect frame, NSView*, NSObject*, NSObject*, std::size_t, std::size_t) {
  // Records the rectangle only; the editor, the delegate and the selection range are left to the
  // caller.
  fieldEditorFrame_ = drawingRectForBounds(frame);
}

void NSCell::editWithFrame(NSRect frame, NSView*, NSObject*, NSObject*, const NSEvent*) {
  fieldEditorFrame_ = drawingRectForBounds(frame);
}

void NSCell::endEditing(NSObject*) { fieldEditorFrame_.reset(); }

std::shared_ptr<NSTextView> NSCell::fieldEditorForView(NSView*) { return nullptr; }

// --- NSTextFieldCell

std::shared_ptr<NSColor> NSTextFieldCell::textColor() const { return textColor_; }

void NSTextFieldCell::setTextColor(const std::shared_ptr<NSColor>& color) {
  textColor_ = color;
  layoutChanged();
}

NSSize NSTextFieldCell::textInset() const {
  CGFloat bezel = isBezeled() ? bezelInset : 0;
  // Across, the bezel adds to the 2 points that are kept anyway; up and down, only the bezel takes
  // space.
  return NSSize{horizontalInset + bezel, bezel};
}

}  // namespace appkit
