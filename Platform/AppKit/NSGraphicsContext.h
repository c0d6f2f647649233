#pragma once
// The drawing context drawRect: runs in: a Cairo context whose origin and
// orientation match the view's own coordinates.

#include <cairo.h>

#include <memory>

#include "Platform/AppKit/NSObject.h"

namespace appkit {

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

 private:
  cairo_t* cairo_;
  bool flipped_;
};

}  // namespace appkit
