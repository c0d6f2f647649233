#pragma once
// A shadow: colour, offset and blur radius, made the current context's
// shadow by set. Offset and blur are in the context's base space (points at
// the drawing pass's start), as AppKit keeps them.

#include <memory>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

class NSShadow : public NSObject {
  APPKIT_CLASS(NSShadow, NSObject)

  // Black at a third of full alpha, no offset, no blur.
  NSShadow();

  const std::shared_ptr<NSColor>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::shared_ptr<NSColor> color) { shadowColor_ = std::move(color); }
  NSSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(NSSize offset) { shadowOffset_ = offset; }
  CGFloat shadowBlurRadius() const { return shadowBlurRadius_; }
  void setShadowBlurRadius(CGFloat radius) { shadowBlurRadius_ = radius; }

  // Makes this the current context's shadow (none without a colour switches
  // it off); nothing without a context.
  void set() const;

 private:
  std::shared_ptr<NSColor> shadowColor_;
  NSSize shadowOffset_;
  CGFloat shadowBlurRadius_ = 0;
};

}  // namespace appkit
