/*
 * Keeps the AppKit-style drawing state beside a Cairo context and hands it to Cairo only when
 * something is about to be painted. One process-wide slot names the current context; the static
 * save and restore act on that one and move its state stack and Cairo's together. The apply
 * methods turn the stored colours and operation into Cairo's source and operator, while simple
 * rectangle fills may instead be recorded in device space for the maker of the context to paint.
 */
#include "Platform/AppKit/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace appkit {

APPKIT_DEFINE_CLASS(NSGraphicsContext, NSObject)

namespace {
std::shared_ptr<NSGraphicsContext>& currentContextSlot() {
  static std::shared_ptr<NSGraphicsContext> context;
  return context;
}

// Components that are not finite count as 0; all are clamped to 0...1.
double component(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

void setSource(cairo_t* cr, const RGBAColor& c) {
  cairo_set_source_rgba(cr, component(c.red), component(c.green), component(c.blue), component(c.alpha));
}
}  // namespace

NSGraphicsContext::NSGraphicsContext(cairo_t* cairo, bool flipped) : cairo_(cairo), flipped_(flipped) {
  cairo_matrix_init_identity(&baseMatrix_);
  if (!cairo_) return;
  cairo_get_matrix(cairo_, &baseMatrix_);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cairo_), &sx, &sy);
  // The square root of the determinant is the mean scale of the two axes, whatever the rotation: a
  // matrix that scales by 2 both ways has determinant 4 and gives 2, and a device scale of 2
  // raises that to 4. A degenerate or non-finite result leaves the scale at 1.
  double det = std::abs(baseMatrix_.xx * baseMatrix_.yy - baseMatrix_.xy * baseMatrix_.yx);
  double scale = std::sqrt(det) * std::sqrt(std::abs(sx * sy));
  baseScale_ = std::isfinite(scale) && scale > 0 ? scale : 1;
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::currentContext() { return currentContextSlot(); }
void NSGraphicsContext::setCurrentContext(const std::shared_ptr<NSGraphicsContext>& context) { currentContextSlot() = context; }

void NSGraphicsContext::saveGraphicsState() {
  auto c = currentContextSlot();
  if (!c) return;
  c->saved_.push_back(c->state_);
  if (c->cairo_) cairo_save(c->cairo_);
}

void NSGraphicsContext::restoreGraphicsState() {
  auto c = currentContextSlot();
  // An unbalanced restore leaves the state as it is (Cairo would enter an
  // error state for good).
  if (!c || c->saved_.empty()) return;
  // Nor does one that would reach below an open transparency layer.
  if (!c->layers_.empty() && c->saved_.size() <= c->layers_.back()) return;
  c->state_ = c->saved_.back();
  c->saved_.pop_back();
  if (c->cairo_) cairo_restore(c->cairo_);
}

cairo_operator_t cairoOperator(NSCompositingOperation operation) {
  switch (operation) {
    case NSCompositingOperation::clear: return CAIRO_OPERATOR_CLEAR;
    case NSCompositingOperation::copy: return CAIRO_OPERATOR_SOURCE;
    case NSCompositingOperation::sourceOver: return CAIRO_OPERATOR_OVER;
    case NSCompositingOperation::sourceIn: return CAIRO_OPERATOR_IN;
    case NSCompositingOperation::sourceOut: return CAIRO_OPERATOR_OUT;
    case NSCompositingOperation::sourceAtop: return CAIRO_OPERATOR_ATOP;
    case NSCompositingOperation::destinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case NSCompositingOperation::destinationIn: return CAIRO_OPERATOR_DEST_IN;
    case NSCompositingOperation::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case NSCompositingOperation::destinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case NSCompositingOperation::XOR: return CAIRO_OPERATOR_XOR;
    case NSCompositingOperation::plusLighter: return CAIRO_OPERATOR_ADD;
    case NSCompositingOperation::multiply: return CAIRO_OPERATOR_MULTIPLY;
  }
  return CAIRO_OPERATOR_OVER;
}

void NSGraphicsContext::applyCompositingOperation() const {
  if (cairo_) cairo_set_operator(cairo_, cairoOperator(state_.operation));
}

void NSGraphicsContext::applyFill() const {
  if (!cairo_) return;
  setSource(cairo_, state_.fill);
  applyCompositingOperation();
}

void NSGraphicsContext::applyStroke() const {
  if (!cairo_) return;
  setSource(cairo_, state_.stroke);
  applyCompositingOperation();
}

bool NSGraphicsContext::keepSolidFill(NSRect rect) const {
  if (!keepingFills_ || !cairo_) return false;
  if (state_.operation != NSCompositingOperation::sourceOver || state_.alpha < 1 || state_.shadow || !layers_.empty()) {
    return false;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cairo_, &m);
  // With rotation or shear the device shape would no longer be an upright rectangle, which is all
  // a SolidFill can describe.
  if (m.xy != 0 || m.yx != 0) return false;
  double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  cairo_user_to_device(cairo_, &x0, &y0);
  cairo_user_to_device(cairo_, &x1, &y1);
  // An axis may be mirrored, so the corners are sorted again: with y mapped to 100 - y, a
  // rectangle at y 20 of height 40 has corners at 80 and 40 and is kept at y 40, height 40.
  SolidFill fill{std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0), {}};
  const RGBAColor& c = state_.fill;
  fill.color = {component(c.red), component(c.green), component(c.blue), component(c.alpha)};
  // An empty or fully transparent fill paints nothing, so it is dropped but still reported as
  // dealt with.
  if (fill.width > 0 && fill.height > 0 && fill.color.alpha > 0) keptFills_.push_back(fill);
  return true;
}

void NSGraphicsContext::drawUpright(NSRect rect, const std::function<void(cairo_t*)>& draw) const {
  if (!cairo_) return;
  cairo_save(cairo_);
  if (flipped_) {
    cairo_translate(cairo_, rect.origin.x, rect.origin.y);
  } else {
    // The origin moves to the top edge and y is mirrored: for a rectangle at y 10 of height 20 the
    // origin lands at 30, and a local y of 5 falls on 25.
    cairo_translate(cairo_, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cairo_, 1, -1);
  }
  draw(cairo_);
  cairo_restore(cairo_);
}

}  // namespace appkit
