#pragma once
// The Core Graphics calls that drawings make on a context's state: the
// transformation, clip, shadow, global alpha, blend mode and transparency
// layers. Each works on an NSGraphicsContext (its Cairo context and the
// graphics state kept beside it); the blend mode is the state's compositing
// operation.

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSGraphicsContext.h"

namespace appkit {

enum class CGBlendMode {
  normal = 0,
  multiply = 1,
  clear = 16,
  copy = 17,
  sourceIn = 18,
  sourceOut = 19,
  sourceAtop = 20,
  destinationOver = 21,
  destinationIn = 22,
  destinationOut = 23,
  destinationAtop = 24,
  XOR = 25,
  plusLighter = 27,
};

// The colour's components as the drawing uses them.
RGBAColor drawingComponents(const NSColor& color);

// The compositing operation a blend mode draws with.
NSCompositingOperation compositingOperationOfBlendMode(CGBlendMode mode);

void CGContextTranslateCTM(NSGraphicsContext& context, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(NSGraphicsContext& context, CGFloat sx, CGFloat sy);
void CGContextClipToRect(NSGraphicsContext& context, NSRect rect);
// No colour (or a transparent one) switches the shadow off.
void CGContextSetShadowWithColor(NSGraphicsContext& context, NSSize offset, CGFloat blur, const NSColor* color);
void CGContextSetAlpha(NSGraphicsContext& context, CGFloat alpha);
void CGContextSetBlendMode(NSGraphicsContext& context, CGBlendMode mode);
void CGContextBeginTransparencyLayer(NSGraphicsContext& context);
void CGContextEndTransparencyLayer(NSGraphicsContext& context);

}  // namespace appkit
