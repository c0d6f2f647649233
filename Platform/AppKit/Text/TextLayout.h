#pragma once
// Attributed text as Pango lays it out. newPangoAttrList is the one place
// where the UTF-16 ranges of attributed text become byte offsets into its
// UTF-8 text; every label, cell, layout manager and tool goes through it.
// (Internal to the AppKit stand-in: models include it from source files.)

#include <pango/pangocairo.h>

#include <cstddef>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"

namespace appkit {

class NSTextAttachment;
class NSTextContainer;

struct TextLayoutOptions {
  // Width of the text's box: wrapping or truncating happen at it; 0 or less
  // means unlimited.
  CGFloat width = 0;
  bool wraps = false;
  NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping;
  bool singleLine = false;
  NSTextAlignment alignment = NSTextAlignment::natural;
  // An attachment's cell is asked for its frame in a line of this width.
  const NSTextContainer* container = nullptr;
  // newPangoAttrList: a font for the whole text under the text's own fonts
  // (for widgets that take a list of attributes and no layout).
  const NSFont* baseFont = nullptr;
};

// Pango's truncation for a line break mode (none for the wrapping and
// clipping modes).
PangoEllipsizeMode pangoEllipsizeMode(NSLineBreakMode mode);

// The Pango context for text measured without a display (main thread).
PangoContext* sharedMeasuringContext();

// The UTF-8 byte offset of a UTF-16 index; an index inside a surrogate
// pair rounds up to the pair's end, one beyond the text to the text's end.
std::size_t byteOffsetOfIndex(const foundation::NSString& text, std::size_t index);

// The frame an attachment's cell takes in a line of the options' width (the
// container's, when it has one): x and width from the cell, y the baseline's
// offset from the frame's bottom, upwards.
NSRect attachmentCellFrame(const NSTextAttachment& attachment, const TextLayoutOptions& options, std::size_t index);

// The attributes of the text with byte offsets; the caller unrefs the list.
// `lineWidth` is the width attachments are laid out in.
PangoAttrList* newPangoAttrList(const NSAttributedString& text, const TextLayoutOptions& options = {});

// Sets the layout up for the text: base font, attributes, wrapping,
// truncation and alignment (the options' or the first paragraph style's).
void configureTextLayout(PangoLayout* layout, const NSAttributedString& text, const NSFont& baseFont,
                         const TextLayoutOptions& options);

// Only what depends on the options' width (wrapping and truncating at it):
// a layout measured at another width keeps its text and attributes.
void applyTextLayoutWidth(PangoLayout* layout, const TextLayoutOptions& options);

// The size of the laid-out text in points (the logical extents, rounded up).
NSSize textLayoutSize(PangoLayout* layout);

// Draws the layout with its top left at (x, y) of a top-down Cairo context;
// attachments are drawn by their cells.
void drawTextLayout(cairo_t* cr, PangoLayout* layout, double x, double y);

// The attribute list in text form, one attribute a line: "START END name
// value" with byte offsets (for tools and tests).
std::string describePangoAttributes(PangoAttrList* attributes);

}  // namespace appkit
