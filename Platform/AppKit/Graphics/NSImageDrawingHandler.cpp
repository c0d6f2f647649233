// Images drawn by a handler: each drawing runs the handler at the size and
// resolution of the destination, inside a Cairo group of its own.

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/NSImage.h"

namespace appkit {

std::shared_ptr<NSImage> NSImage::withSize(NSSize size, bool flipped, DrawingHandler handler) {
  auto image = make<NSImage>(size);
  image->handler_ = std::move(handler);
  image->flipped_ = flipped;
  return image;
}

void NSImage::drawHandler(cairo_t* cr, NSRect rect, bool yDown, NSCompositingOperation operation, CGFloat fraction,
                          const std::optional<RGBAColor>& maskColor) const {
  if (!handler_ || !cr) return;
  bool finite = std::isfinite(rect.minX()) && std::isfinite(rect.minY()) && std::isfinite(rect.width()) &&
                std::isfinite(rect.height()) && std::isfinite(size_.width) && std::isfinite(size_.height);
  if (!finite || rect.width() <= 0 || rect.height() <= 0 || size_.width <= 0 || size_.height <= 0) return;

  // The handler draws through the current context: the caller's when it
  // draws into this Cairo context, else one made for this drawing.
  auto previous = NSGraphicsContext::currentContext();
  bool ownContext = !previous || previous->cgContext() != cr;
  cairo_save(cr);
  cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_clip(cr);
  cairo_push_group(cr);
  // Image coordinates, y up unless the image is flipped.
  bool flipY = yDown != flipped_;
  cairo_translate(cr, rect.minX(), flipY ? rect.maxY() : rect.minY());
  cairo_scale(cr, rect.width() / size_.width, (flipY ? -1 : 1) * rect.height() / size_.height);
  if (ownContext) NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(cr, flipped_));
  NSGraphicsContext::saveGraphicsState();
  handler_(NSMakeRect(0, 0, size_.width, size_.height));
  NSGraphicsContext::restoreGraphicsState();
  if (ownContext) NSGraphicsContext::setCurrentContext(previous);
  cairo_pattern_t* group = cairo_pop_group(cr);
  if (maskColor) {
    cairo_set_source_rgba(cr, maskColor->red, maskColor->green, maskColor->blue,
                          maskColor->alpha * std::clamp(fraction, 0.0, 1.0));
    cairo_mask(cr, group);
  } else {
    cairo_set_source(cr, group);
    cairo_set_operator(cr, cairoOperator(operation));
    cairo_paint_with_alpha(cr, std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 1.0);
  }
  cairo_pattern_destroy(group);
  cairo_restore(cr);
}

}  // namespace appkit
