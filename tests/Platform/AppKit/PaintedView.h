#pragma once
// A view's drawRect: run headless into an image of the view's size, read
// back pixel by pixel.

#include <cairo.h>

#include <cstdint>

#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSView.h"

namespace wendaro::testing {

class PaintedView {
 public:
  explicit PaintedView(appkit::NSView& view) {
    appkit::NSSize size = view.bounds().size;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width), static_cast<int>(size.height));
    cairo_t* cr = cairo_create(surface_);
    if (!view.isFlipped()) {
      cairo_translate(cr, 0, size.height);
      cairo_scale(cr, 1, -1);
    }
    appkit::NSGraphicsContext::setCurrentContext(appkit::make<appkit::NSGraphicsContext>(cr, view.isFlipped()));
    view.drawRect(view.bounds());
    appkit::NSGraphicsContext::setCurrentContext(nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~PaintedView() { cairo_surface_destroy(surface_); }
  PaintedView(const PaintedView&) = delete;
  PaintedView& operator=(const PaintedView&) = delete;

  // The premultiplied pixel 0xAARRGGBB at x from the left, y from the top.
  std::uint32_t at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }

 private:
  cairo_surface_t* surface_;
};

}  // namespace wendaro::testing
