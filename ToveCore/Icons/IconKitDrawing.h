#pragma once
// What the kit's drawings share: the frame that maps a canvas onto the
// drawing rectangle inside a saved graphics state, paths built from
// operation tables, and images whose handler draws a drawing.

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "Platform/AppKit/Graphics/CGContext.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "ToveCore/Icons/IconMonstrStyleKit.h"
#include "ToveCore/Icons/IconPathOps.h"

namespace tove::icons {

using appkit::CGFloat;
using appkit::NSBezierPath;
using appkit::NSColor;
using appkit::NSGraphicsContext;
using appkit::NSImage;
using appkit::NSRect;
using appkit::NSSize;
using ResizingBehavior = IconMonstrStyleKit::ResizingBehavior;

inline constexpr NSSize kCanvas24{24, 24};
inline constexpr auto fitProportionally = ResizingBehavior::fitProportionally;
inline constexpr auto stretchToTarget = ResizingBehavior::stretchToTarget;

// Runs body(context) with the canvas (0, 0, W, H) mapped onto the drawing
// rectangle of the frame, between a save and a restore of the graphics
// state. Nothing without a current context, nor when the rectangle has no
// area or is not finite: a scale by 0 or NaN would break the context.
template <class Body>
void inFrame(NSSize canvas, NSRect frame, ResizingBehavior resizing, Body body) {
  auto context = NSGraphicsContext::currentContext();
  if (!context || !context->cgContext()) return;
  NSRect r = resizing.apply(NSRect{{0, 0}, canvas}, frame);
  CGFloat sx = r.width() / canvas.width, sy = r.height() / canvas.height;
  if (!(std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(sx) && std::isfinite(sy)) || sx == 0 || sy == 0)
    return;
  NSGraphicsContext::saveGraphicsState();
  appkit::CGContextTranslateCTM(*context, r.minX(), r.minY());
  appkit::CGContextScaleCTM(*context, sx, sy);
  body(*context, r);
  NSGraphicsContext::restoreGraphicsState();
}

// Applies the operations to the path; `mirrored` replaces every x by
// 24 - x.
void appendOps(NSBezierPath& path, PathOps ops, bool mirrored = false);
std::shared_ptr<NSBezierPath> pathOf(PathOps ops, bool mirrored = false);

// The colour with another alpha.
std::shared_ptr<NSColor> withAlpha(const NSColor& color, CGFloat alpha);
std::shared_ptr<NSColor> blackColor();
std::shared_ptr<NSColor> whiteColor();
std::shared_ptr<NSColor> darkGrayColor();

// An image of the size, not flipped, not a template, whose handler runs
// `draw` whatever rectangle it is handed.
std::shared_ptr<NSImage> kitImage(NSSize size, std::function<void()> draw);

}  // namespace tove::icons

namespace tove::icons {

// The fonts of the kit's texts.
enum class KitFont { systemMedium22, futuraBold100, emojiSystemSize };

// Sets the string centred in the text rectangle: laid out within its width
// (several lines where needed), centred vertically, moved up by `lift`, and
// clipped to the rectangle. Defined in IconKitText.cpp.
void drawCentredText(const std::string& text, KitFont font, const NSColor& color, NSRect textRect, CGFloat lift);

}  // namespace tove::icons
