#pragma once
// The drawing context drawRect: runs in: a Cairo context whose origin and
// orientation match the view's own coordinates, plus the graphics state that
// AppKit keeps beside the path (fill and stroke colours, the default line
// width, the compositing operation). saveGraphicsState/restoreGraphicsState
// push and pop that state together with Cairo's.

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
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

  // Records the context's matrix at this moment as its base matrix.
  NSGraphicsContext(cairo_t* cairo, bool flipped);

  // The context of the drawing in progress, or null.
  static std::shared_ptr<NSGraphicsContext> currentContext();
  static void setCurrentContext(const std::shared_ptr<NSGraphicsContext>& context);
  // Save and restore the current context's state (nothing without one).
  static void saveGraphicsState();
  static void restoreGraphicsState();

  // Cairo, for drawing with it directly. Asking for it ends the keeping of
  // solid fills below: what Cairo draws lies above the fills kept so far,
  // and later fills must lie above it.
  cairo_t* cgContext() const {
    keepingFills_ = false;
    return cairo_;
  }
  // Cairo, for setting state that draws nothing (the source colour).
  cairo_t* cairoForState() const { return cairo_; }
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

  // --- Solid fills kept apart
  // A rectangle in one colour, in device space (Cairo's device coordinates).
  struct SolidFill {
    double x = 0, y = 0, width = 0, height = 0;
    RGBAColor color;
  };
  // From now on, fills of a rectangle with the fill colour, before anything
  // else is drawn, are kept instead of drawn (when they can be: source-over
  // at full alpha, without shadow or layer, in a space whose axes stay
  // upright): whoever made the context paints them beneath what Cairo
  // drew, as plain colours, which cost no intermediate surface and compare
  // equal from one frame to the next.
  void keepSolidFills() { keepingFills_ = true; }
  // Keeps the fill of `rect` (user space) in the fill colour when it can be
  // kept; false when it must be drawn.
  bool keepSolidFill(NSRect rect) const;
  const std::vector<SolidFill>& keptSolidFills() const { return keptFills_; }
  // Whether the fills kept are all that was drawn (Cairo was never asked
  // for, so it drew nothing).
  bool keptAllDrawn() const { return keepingFills_; }

  // --- Defined in Graphics/NSGraphicsContextEffects.cpp
  // The shadow under every later fill, stroke, text and layer end. Offset
  // (y up) and blur are in base space: the units of the base matrix, so a
  // later translate or scale leaves them as they are.
  struct Shadow {
    RGBAColor color;
    NSSize offset;
    CGFloat blurRadius = 0;
  };
  const std::optional<Shadow>& shadow() const { return state_.shadow; }
  // Non-finite values switch the shadow off; a negative blur is 0.
  void setShadow(std::optional<Shadow> shadow);
  // The global alpha every drawing is multiplied by, 0...1.
  CGFloat alpha() const { return state_.alpha; }
  void setAlpha(CGFloat alpha);
  // The Cairo matrix when the context was made (the drawing pass's start).
  const cairo_matrix_t& baseMatrix() const { return baseMatrix_; }
  // Device pixels per base-space unit.
  CGFloat baseScale() const { return baseScale_; }
  // Paint Cairo's current path (which they consume) with the fill colour,
  // or stroked `width` wide with the stroke colour, by the state's alpha,
  // shadow and compositing operation. Colour components are clamped to
  // 0...1; a width that is negative or not finite strokes nothing.
  void fillCurrentPath() const;
  void strokeCurrentPath(CGFloat width) const;
  // Runs `draw` (which paints with Cairo as it likes) so that the result
  // gets the state's alpha, shadow and compositing operation; directly
  // when there is neither shadow nor alpha below 1 nor another operation.
  void drawWithEffects(const std::function<void(cairo_t*)>& draw) const;
  // A transparency layer: drawings go into a group that the end composites
  // with the alpha, shadow and operation of the state at the begin. Inside,
  // alpha is 1, no shadow and the normal operation. The end restores the
  // state saved at the begin; an end without a begin does nothing.
  void beginTransparencyLayer();
  void endTransparencyLayer();

 private:
  struct State {
    RGBAColor fill;
    RGBAColor stroke;
    CGFloat lineWidth = 1;
    NSCompositingOperation operation = NSCompositingOperation::sourceOver;
    std::optional<Shadow> shadow;
    CGFloat alpha = 1;
  };
  cairo_t* cairo_;
  bool flipped_;
  mutable bool keepingFills_ = false;
  mutable std::vector<SolidFill> keptFills_;
  State state_;
  std::vector<State> saved_;
  cairo_matrix_t baseMatrix_;
  CGFloat baseScale_ = 1;
  // The depth of saved_ at each open transparency layer's begin.
  std::vector<std::size_t> layers_;
  // Paints the state's shadow of what `drawMask` draws (in the current
  // user space, into an A8 surface) within `userBox` of the user space.
  void paintShadow(const std::function<void(cairo_t*)>& drawMask, double x0, double y0, double x1, double y1) const;
  // Paints the state's shadow of the current path, which `shape` fills or
  // strokes on the mask (the path is already on it), within the extents.
  void paintPathShadow(const std::function<void(cairo_t*)>& shape, double x0, double y0, double x1, double y1) const;
  // Paints a popped group pattern with the state's shadow, alpha and operation.
  void compositeGroup(cairo_pattern_t* group) const;
};

// The Cairo operator of a compositing operation.
cairo_operator_t cairoOperator(NSCompositingOperation operation);

}  // namespace appkit
