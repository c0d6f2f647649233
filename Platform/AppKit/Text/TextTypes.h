#pragma once
// Enumerations shared by controls, cells and the text system.

namespace appkit {

enum class NSTextAlignment : int { left = 0, right = 1, center = 2, justified = 3, natural = 4 };
enum class NSLineBreakMode : int {
  byWordWrapping = 0,
  byCharWrapping = 1,
  byClipping = 2,
  byTruncatingHead = 3,
  byTruncatingTail = 4,
  byTruncatingMiddle = 5,
};

// Where text sits in a taller box (NSTextBlock.VerticalAlignment).
enum class NSTextBlockVerticalAlignment : int { top = 0, middle = 1, bottom = 2, baseline = 3 };

}  // namespace appkit
