/*
 * Maps a small set of Core Graphics calls onto NSGraphicsContext. Transformations and clipping go
 * straight to its Cairo context and do nothing when there is none; shadow, alpha, blend mode and
 * layers are handed to the context's own methods.
 */
#include "Platform/AppKit/Graphics/CGContext.h"

#include <cmath>

namespace appkit {

RGBAColor drawingComponents(const NSColor& color) {
  NSColorComponents c = color.components();
  return {c.red, c.green, c.blue, c.alpha};
}

NSCompositingOperation compositingOperationOfBlendMode(CGBlendMode mode) {
  switch (mode) {
    case CGBlendMode::normal: return NSCompositingOperation::sourceOver;
    case CGBlendMode::multiply: return NSCompositingOperation::multiply;
    case CGBlendMode::clear: return NSCompositingOperation::clear;
    case CGBlendMode::copy: return NSCompositingOperation::copy;
    case CGBlendMode::sourceIn: return NSCompositingOperation::sourceIn;
    case CGBlendMode::sourceOut: return NSCompositingOperation::sourceOut;
    case CGBlendMode::sourceAtop: return NSCompositingOperation::sourceAtop;
    case CGBlendMode::destinationOver: return NSCompositingOperation::destinationOver;
    case CGBlendMode::destinationIn: return NSCompositingOperation::destinationIn;
    case CGBlendMode::destinationOut: return NSCompositingOperation::destinationOut;
    case CGBlendMode::destinationAtop: return NSCompositingOperation::destinationAtop;
    case CGBlendMode::XOR: return NSCompositingOperation::XOR;
    case CGBlendMode::plusLighter: return NSCompositingOperation::plusLighter;
  }
  // Reached only by a number cast to the enum that matches none of its values; it then draws as
  // normal does. The switch has no default, so a compiler can warn when a new mode lacks its case.
  return NSCompositingOperation::sourceOver;
}

void CGContextTranslateCTM(NSGraphicsContext& context, CGFloat tx, CGFloat ty) {
  // The offset counts in the units of the current transformation: after a scale by 2, a
  // translation by 10 moves the drawing 20 units of the outer space. Swapping translate and scale
  // calls therefore changes the result.
  if (context.cgContext()) cairo_translate(context.cgContext(), tx, ty);
}

void CGContextScaleCTM(NSGraphicsContext& context, CGFloat sx, CGFloat sy) {
  // A scale by 0 or by a value that is not finite would make the matrix
  // singular and put Cairo in an error state for good.
  if (!context.cgContext() || !std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) return;
  // Negative factors pass, so a scale of 1 and -1 flips the drawing vertically.
  cairo_scale(context.cgContext(), sx, sy);
}

void CGContextClipToRect(NSGraphicsContext& context, NSRect rect) {
  cairo_t* cr = context.cgContext();
  if (!cr) return;
  // Without this, a path still under construction would become part of the clip. The caller loses
  // that path, and cairo_clip also leaves an empty one behind.
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
  // Cairo intersects the new region with the clip in force, so repeated calls can only narrow it.
  // Restoring an earlier saved state brings the wider clip back.
  cairo_clip(cr);
}

void CGContextSetShadowWithColor(NSGraphicsContext& context, NSSize offset, CGFloat blur, const NSColor* color) {
  if (!color) {
    context.setShadow(std::nullopt);
    return;
  }
  RGBAColor components = drawingComponents(*color);
  // Written as a negated comparison so that an alpha of NaN also switches the shadow off.
  if (!(components.alpha > 0)) {
    context.setShadow(std::nullopt);
    return;
  }
  context.setShadow(NSGraphicsContext::Shadow{components, offset, blur});
}

void CGContextSetAlpha(NSGraphicsContext& context, CGFloat alpha) { context.setAlpha(alpha); }

void CGContextSetBlendMode(NSGraphicsContext& context, CGBlendMode mode) {
  // Blend mode and compositing operation share one piece of state, so whichever is set last
  // applies.
  context.setCompositingOperation(compositingOperationOfBlendMode(mode));
}

void CGContextBeginTransparencyLayer(NSGraphicsContext& context) { context.beginTransparencyLayer(); }
void CGContextEndTransparencyLayer(NSGraphicsContext& context) { context.endTransparencyLayer(); }

}  // namespace appkit
