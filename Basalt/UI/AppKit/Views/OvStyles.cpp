/*
 * Builds label styles, each call returning a new object, so changing one style leaves the others
 * alone. A font size is a platform base size plus the caller's offset, and a negative offset gives
 * smaller text.
 */
#include "Basalt/UI/AppKit/Views/OvStyles.h"

namespace basalt::OvStyles {

using appkit::NSFont;

std::shared_ptr<Label> Label::withSystemFont(std::optional<appkit::NSTextAlignment> align, appkit::CGFloat sizeOffset) {
  auto style = std::make_shared<Label>();
  style->align = align;
  style->font = NSFont::systemFontOfSize(NSFont::systemFontSize() + sizeOffset);
  return style;
}

std::shared_ptr<Label> Label::withLabelFont(std::optional<appkit::NSTextAlignment> align, appkit::CGFloat sizeOffset) {
  auto style = std::make_shared<Label>();
  style->align = align;
  // The base here is the system size, not the label size that withSystemFontSize uses for its
  // label case.
  style->font = NSFont::labelFontOfSize(NSFont::systemFontSize() + sizeOffset);
  return style;
}

std::shared_ptr<Label> Label::withSystemFontSize(SystemFontSize size, std::optional<appkit::NSTextAlignment> align,
                                                 std::shared_ptr<appkit::NSColor> color, appkit::CGFloat sizeOffset) {
  auto style = std::make_shared<Label>();
  style->align = align;
  style->color = std::move(color);
  // There is no default case: a value outside the enumerators would leave the font null.
  switch (size) {
    case SystemFontSize::small:
      style->font = NSFont::systemFontOfSize(NSFont::smallSystemFontSize() + sizeOffset);
      break;
    case SystemFontSize::regular:
      style->font = NSFont::systemFontOfSize(NSFont::systemFontSize() + sizeOffset);
      break;
    case SystemFontSize::label:
      style->font = NSFont::labelFontOfSize(NSFont::labelFontSize() + sizeOffset);
      break;
  }
  return style;
}

}  // namespace basalt::OvStyles
