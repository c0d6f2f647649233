#include "Platform/AppKit/NSGraphicsContext.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSGraphicsContext, NSObject)

namespace {
std::shared_ptr<NSGraphicsContext>& currentContextSlot() {
  static std::shared_ptr<NSGraphicsContext> context;
  return context;
}

void setSource(cairo_t* cr, const RGBAColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }
}  // namespace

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

void NSGraphicsContext::drawUpright(NSRect rect, const std::function<void(cairo_t*)>& draw) const {
  if (!cairo_) return;
  cairo_save(cairo_);
  if (flipped_) {
    cairo_translate(cairo_, rect.origin.x, rect.origin.y);
  } else {
    cairo_translate(cairo_, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cairo_, 1, -1);
  }
  draw(cairo_);
  cairo_restore(cairo_);
}

}  // namespace appkit
