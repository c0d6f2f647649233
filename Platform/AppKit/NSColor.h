#pragma once
// A colour as device RGBA components (0...1).

#include <memory>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

class NSColor : public NSObject {
  APPKIT_CLASS(NSColor, NSObject)

  NSColor() = default;
  NSColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) : red(red), green(green), blue(blue), alpha(alpha) {}
  static std::shared_ptr<NSColor> withRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { return make<NSColor>(r, g, b, a); }
  static std::shared_ptr<NSColor> withWhite(CGFloat white, CGFloat a) { return make<NSColor>(white, white, white, a); }
  static std::shared_ptr<NSColor> clearColor() { return withWhite(0, 0); }

  // Make the colour the current context's fill and stroke colour, or one
  // of them (nothing without a context).
  void set() const {
    setFill();
    setStroke();
  }
  void setFill() const {
    if (auto context = NSGraphicsContext::currentContext()) context->setFillColor({red, green, blue, alpha});
  }
  void setStroke() const {
    if (auto context = NSGraphicsContext::currentContext()) context->setStrokeColor({red, green, blue, alpha});
  }

  CGFloat red = 0, green = 0, blue = 0, alpha = 1;
};

}  // namespace appkit
