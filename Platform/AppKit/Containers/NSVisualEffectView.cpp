#include "Platform/AppKit/Containers/NSVisualEffectView.h"

#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSColor.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSVisualEffectView, NSView)

std::shared_ptr<NSColor> NSVisualEffectView::sidebarBackgroundColor(bool dark) {
  // The GTK theme's sidebar background, so the pane looks like the
  // sidebars of the desktop's own programs.
  return dark ? NSColor::withRed(0x31 / 255.0, 0x31 / 255.0, 0x31 / 255.0, 1)
              : NSColor::withRed(0xfb / 255.0, 0xfa / 255.0, 0xfa / 255.0, 1);
}

void NSVisualEffectView::drawRect(NSRect) {
  withEffectiveAppearance([&] {
    NSGraphicsContext::saveGraphicsState();
    sidebarBackgroundColor(effectiveAppearance()->isDarkName())->setFill();
    NSBezierPath::fillRect(bounds());
    NSGraphicsContext::restoreGraphicsState();
  });
}

}  // namespace appkit
