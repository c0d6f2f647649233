#include "Platform/AppKit/Containers/NSVisualEffectView.h"

#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSColor.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSVisualEffectView, NSView)

void NSVisualEffectView::drawRect(NSRect) {
  withEffectiveAppearance([&] {
    NSGraphicsContext::saveGraphicsState();
    NSColor::underPageBackgroundColor()->setFill();
    NSBezierPath::fillRect(bounds());
    NSGraphicsContext::restoreGraphicsState();
  });
}

}  // namespace appkit
