/*
 * Draws the dividers in one pass over the subviews, in subview order rather than by position. Each
 * line is placed from the frame of the subview it precedes, so the frames must be laid out before
 * drawing.
 */
#include "Basalt/UI/AppKit/Views/OvSubviewDividerView.h"

#include "Platform/AppKit/Graphics/NSBezierPath.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvSubviewDividerView, OvViewBase)

namespace {
bool passedOverByDividers(const appkit::NSView& view) {
  static const std::string spacer = "spacer";
  static const std::string title = "title";
  const auto& id = view.identifier();
  return id && (*id == spacer || *id == title);
}
}  // namespace

void OvSubviewDividerView::drawRect(appkit::NSRect) {
  // The base draws nothing of its own.
  bool first = true;
  for (const auto& subview : subviews()) {
    // Skipped before the flag changes, so a leading title does not count as first: title, A,
    // spacer, B gives a single line, at B.
    if (passedOverByDividers(*subview)) continue;
    if (!first) drawDivider(*subview);
    first = false;
  }
}

std::shared_ptr<appkit::NSColor> OvSubviewDividerView::effectiveDividerColor() const {
  if (_dividerColor) return _dividerColor;
  auto appearance = effectiveAppearance();
  return appearance && appearance->isDark() ? appkit::NSColor::separatorColor() : appkit::NSColor::lightGrayColor();
}

void OvSubviewDividerView::drawDivider(const appkit::NSView& subview) {
  appkit::NSRect f = subview.frame();
  appkit::NSPoint from, to;
  if (isVertical()) {
    from = {f.origin.x - 0.5, f.origin.y};
    to = {f.origin.x - 0.5, f.origin.y + f.size.height};
  } else {
    appkit::CGFloat y = isFlipped() ? f.origin.y - 0.5 : f.origin.y + f.size.height - 0.5;
    from = {fullWidth() ? f.origin.x : f.origin.x + dividerPadding(), y};
    // With x 10, width 100 and padding 2, the inset line runs from 12 to 109.
    to = {fullWidth() ? f.origin.x + f.size.width : f.origin.x + f.size.width - 1, y};
  }
  auto color = effectiveDividerColor();
  withEffectiveAppearance([&] {
    appkit::NSGraphicsContext::saveGraphicsState();
    auto path = appkit::NSBezierPath::bezierPath();
    path->moveToPoint(from);
    path->lineToPoint(to);
    path->setLineWidth(1);
    color->setStroke();
    path->stroke();
    appkit::NSGraphicsContext::restoreGraphicsState();
  });
}

}  // namespace basalt
