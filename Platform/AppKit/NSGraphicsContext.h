#pragma once
// The drawing context drawRect: runs in: a Cairo context whose origin and
// orientation match the view's own coordinates, plus the graphics state that
// AppKit keeps beside the path (fill and stroke colours, the default line
// width, the compositing operation). saveGraphicsState/restoreGraphicsState
// push and pop that state together with Cairo's.

#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

// How drawn pixels combine with those already there (AppKit's values).
enum class NSCompositingOperation {
  clear = 0,
  copy = 1,
  sourceOver = 2,
  sourceIn = 3,
  sourceOut = 4,
  sourceAtop = 5,
  destinationOver = 6,
  destinationIn = 7,
  destinationOut = 8,
  destinationAtop = 9,
  XOR = 10,
  plusLighter = 13,
  multiply = 14,
};

// Device RGBA components, 0...1.
struct RGBAColor {
  CGFloat red = 0, green = 0, blue = 0, alpha = 1;
  friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

class NSGraphicsContext : public NSObject {
  APPKIT_CLASS(NSGraphicsContext, NSObject)

  NSGraphicsContext(cairo_t* cairo, bool flipped) : cairo_(cairo), flipped_(flipped) {}

  // The context of the drawing in progress, or null.
  static std::shared_ptr<NSGraphicsContext> currentContext();
  static void setCurrentContext(const std::shared_ptr<NSGraphicsContext>& context);
  // Save and restore the current context's state (nothing without one).
  static void saveGraphicsState();
  static void restoreGraphicsState();

  cairo_t* cgContext() const { return cairo_; }
  bool isFlipped() const { return flipped_; }

  // --- Graphics state (NSColor set/setFill/setStroke and NSBezierPath use it)
  // Black for both at the start, like AppKit.
  const RGBAColor& fillColor() const { return state_.fill; }
  const RGBAColor& strokeColor() const { return state_.stroke; }
  void setFillColor(const RGBAColor& color) { state_.fill = color; }
  void setStrokeColor(const RGBAColor& color) { state_.stroke = color; }
  // The width new paths and the one-shot strokes take; 1 at the start.
  CGFloat lineWidth() const { return state_.lineWidth; }
  void setLineWidth(CGFloat width) { state_.lineWidth = width; }
  NSCompositingOperation compositingOperation() const { return state_.operation; }
  void setCompositingOperation(NSCompositingOperation operation) { state_.operation = operation; }

  // Sets the Cairo source to the fill (or stroke) colour and the operator
  // to the compositing operation, ready for cairo_fill (or cairo_stroke).
  void applyFill() const;
  void applyStroke() const;
  void applyCompositingOperation() const;

  // Runs `draw` with the Cairo context moved so that (0, 0) is the
  // rectangle's top-left corner and y grows downwards, whether or not the
  // context is flipped: text and pictures drawn in it come out upright.
  void drawUpright(NSRect rect, const std::function<void(cairo_t*)>& draw) const;

 private:
  struct State {
    RGBAColor fill;
    RGBAColor stroke;
    CGFloat lineWidth = 1;
    NSCompositingOperation operation = NSCompositingOperation::sourceOver;
  };
  cairo_t* cairo_;
  bool flipped_;
  State state_;
  std::vector<State> saved_;
};

// The Cairo operator of a compositing operation.
cairo_operator_t cairoOperator(NSCompositingOperation operation);

}  // namespace appkit
