#pragma once
// Placing one view inside another: the arguments of
// NSView::addSubviewWithConstraints, and a column of views.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"

namespace basalt {

// Every field may be left out. Visual formats among the constraints name the
// added view "self" and its superview "super".
struct OvSubviewArguments {
  std::optional<std::string> identifier{};
  std::optional<NSLayoutPriority> hugging{};
  std::optional<NSLayoutPriority> horizontalHugging{};
  std::optional<NSLayoutPriority> verticalHugging{};
  std::optional<NSLayoutPriority> compressionResistance{};
  std::optional<NSLayoutPriority> horizontalCompressionResistance{};
  std::optional<NSLayoutPriority> verticalCompressionResistance{};
  bool square = false;
  std::optional<CGFloat> inset{};
  std::optional<CGFloat> horizontalInset{};
  std::optional<CGFloat> verticalInset{};
  // Used only when the three insets above are all absent.
  std::optional<NSEdgeInsets> edgeInsets{};
  std::vector<OvConstraintArgument> constraints{};
};

// Stacks views that share a superview into a full-width column.
void stackViewsVertically(const std::vector<std::shared_ptr<NSView>>& views);

}  // namespace basalt
