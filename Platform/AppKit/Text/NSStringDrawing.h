#pragma once
// Drawing and measuring strings without a view (NSStringDrawing): the text
// is laid out by Pango in the rectangle's width (wrapping at words, then
// characters), aligned by its paragraph style and measured by its logical
// extents. Hinting and rounded glyph positions are off, so the text keeps
// its shape at any scale of the drawing; it stays upright whichever way the
// current coordinates run. Main thread.

#include <cstdint>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/Text/NSAttributedString.h"

namespace appkit {

using NSStringDrawingOptions = std::uint32_t;
inline constexpr NSStringDrawingOptions NSStringDrawingUsesLineFragmentOrigin = 1u << 0;
inline constexpr NSStringDrawingOptions NSStringDrawingUsesFontLeading = 1u << 1;

// boundingRectWithSize:options: — the size the text takes when laid out in
// `size.width` (0: unlimited), at the origin.
NSRect boundingRectWithSize(const NSAttributedString& text, NSSize size, NSStringDrawingOptions options);
NSRect boundingRectWithSize(const std::string& text, NSSize size, NSStringDrawingOptions options,
                            const NSAttributes& attributes);

// drawInRect: — the text laid out in the rectangle's width from its top,
// clipped to the rectangle, in the current context; nothing without one.
void drawInRect(const NSAttributedString& text, NSRect rect);
void drawInRect(const std::string& text, NSRect rect, const NSAttributes& attributes);

}  // namespace appkit
