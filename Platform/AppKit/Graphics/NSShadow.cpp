/*
 * Turns the stored colour, offset and blur into one value for the current graphics context when
 * set runs; the colour is resolved to components at that moment.
 */
#include "Platform/AppKit/Graphics/NSShadow.h"

#include "Platform/AppKit/Graphics/CGContext.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSShadow, NSObject)

NSShadow::NSShadow() : shadowColor_(NSColor::withWhite(0, 1.0 / 3)) {}

void NSShadow::set() const {
  auto context = NSGraphicsContext::currentContext();
  if (!context) return;
  if (!shadowColor_) {
    context->setShadow(std::nullopt);
    return;
  }
  context->setShadow(NSGraphicsContext::Shadow{drawingComponents(*shadowColor_), shadowOffset_, shadowBlurRadius_});
}

}  // namespace appkit
