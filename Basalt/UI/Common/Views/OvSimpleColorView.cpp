/*
 * Paints a rectangle from two optional colours. The setters store a colour and request a redraw;
 * drawRect later reads both, while isOpaque depends on the fill alone.
 */
#include "Basalt/UI/Common/Views/OvSimpleColorView.h"

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvSimpleColorView, appkit::NSView)

std::shared_ptr<OvSimpleColorView> OvSimpleColorView::withFillColor(const std::shared_ptr<appkit::NSColor>& fillColor,
                                                                    const std::shared_ptr<appkit::NSColor>& strokeColor) {
  auto view = appkit::make<OvSimpleColorView>(defaultViewFrame());
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Assigned directly rather than through the virtual setters, so no redraw is requested here.
  view->fillColor_ = fillColor;
  view->strokeColor_ = strokeColor;
  return view;
}

void OvSimpleColorView::setFillColor(const std::shared_ptr<appkit::NSColor>& color) {
  fillColor_ = color;
  setNeedsDisplay(true);
}

void OvSimpleColorView::setStrokeColor(const std::shared_ptr<appkit::NSColor>& color) {
  strokeColor_ = color;
  setNeedsDisplay(true);
}

// Without a fill this is false even if a stroke is set; a fill with alpha 0.5 also gives false.
bool OvSimpleColorView::isOpaque() const { return fillColor_ && fillColor_->alphaComponent() >= 1; }

void OvSimpleColorView::drawRect(appkit::NSRect) {
  // The platform's own drawRect: draws nothing.
  if (!fillColor_ && !strokeColor_) return;
  withEffectiveAppearance([&] {
    appkit::NSGraphicsContext::saveGraphicsState();
    auto path = appkit::NSBezierPath::bezierPathWithRect(bounds());
    if (fillColor_) {
      fillColor_->setFill();
      path->fill();
    }
    // Stroked after the fill, which would otherwise cover the inner half of the outline.
    if (strokeColor_) {
      strokeColor_->setStroke();
      path->stroke();
    }
    appkit::NSGraphicsContext::restoreGraphicsState();
  });
}

}  // namespace basalt
