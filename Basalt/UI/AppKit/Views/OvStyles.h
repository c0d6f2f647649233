#pragma once
// Label styles: alignment, font and colour that the factory's styled label
// applies where the caller gives none of its own.

#include <memory>
#include <optional>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/TextTypes.h"

namespace basalt::OvStyles {

class Label {
 public:
  // The platform base size a style starts from.
  enum class SystemFontSize : int { small = 0, regular = 1, label = 2 };

  // The system font at the regular size plus the offset.
  static std::shared_ptr<Label> withSystemFont(std::optional<appkit::NSTextAlignment> align, appkit::CGFloat sizeOffset);
  // The label font, also from the regular size plus the offset.
  static std::shared_ptr<Label> withLabelFont(std::optional<appkit::NSTextAlignment> align, appkit::CGFloat sizeOffset);
  static std::shared_ptr<Label> withSystemFontSize(SystemFontSize size, std::optional<appkit::NSTextAlignment> align,
                                                   std::shared_ptr<appkit::NSColor> color, appkit::CGFloat sizeOffset);
  virtual ~Label() = default;

  std::optional<appkit::NSTextAlignment> align;
  std::shared_ptr<appkit::NSFont> font;
  std::shared_ptr<appkit::NSColor> color;
};

}  // namespace basalt::OvStyles
