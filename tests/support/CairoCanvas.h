#pragma once
// An ARGB32 Cairo surface made the current drawing context, in AppKit's
// orientation (origin bottom left, y up), for tests that draw and read
// pixels back.

#include <cairo.h>

#include <cstdint>
#include <memory>

#include "Platform/AppKit/NSGraphicsContext.h"

namespace wendaro::testing {

class CairoCanvas {
 public:
  // `scale` device pixels a point (as a window at that scale factor).
  CairoCanvas(int width, int height, double scale = 1) : width_(width), height_(height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_ = cairo_create(surface_);
    cairo_translate(cairo_, 0, height);
    cairo_scale(cairo_, scale, -scale);
    context_ = appkit::make<appkit::NSGraphicsContext>(cairo_, false);
    appkit::NSGraphicsContext::setCurrentContext(context_);
  }
  ~CairoCanvas() {
    if (appkit::NSGraphicsContext::currentContext() == context_) appkit::NSGraphicsContext::setCurrentContext(nullptr);
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
  }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  // Makes this canvas the current context again.
  void makeCurrent() const { appkit::NSGraphicsContext::setCurrentContext(context_); }
  cairo_t* cairo() const { return cairo_; }
  appkit::NSGraphicsContext& context() const { return *context_; }
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The premultiplied pixel at (x, y), y counted from the bottom.
  struct Pixel {
    int red, green, blue, alpha;
  };
  Pixel at(int x, int y) const {
    cairo_surface_flush(surface_);
    const std::uint8_t* row = cairo_image_surface_get_data(surface_) + (height_ - 1 - y) * cairo_image_surface_get_stride(surface_);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff),
            static_cast<int>(p >> 24)};
  }
  int alphaAt(int x, int y) const { return at(x, y).alpha; }
  // The number of pixels with any alpha.
  int paintedCount() const {
    int count = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) count += alphaAt(x, y) > 0;
    return count;
  }

 private:
  int width_;
  int height_;
  cairo_surface_t* surface_;
  cairo_t* cairo_;
  std::shared_ptr<appkit::NSGraphicsContext> context_;
};

}  // namespace wendaro::testing
