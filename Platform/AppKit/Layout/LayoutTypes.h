/*
 * Shared numbers and option bits for the layout code. Their values are part of the contract: the
 * format parser shifts a bit by an attribute's number, casts the bit index back to an attribute,
 * and uses the same number to index a name table. Renumbering an enumerator therefore means
 * changing the option bits and that table with it.
 */
#pragma once
// The numbering of Auto Layout values, as AppKit has it.

#include <cstdint>

namespace appkit {

// Values 1 to 12 double as bit positions in the format options: leading is 5, so its alignment bit
// is 1 << 5 = 32. Zero stands for no attribute and is neither horizontal nor vertical.
enum class NSLayoutAttribute : int {
  notAnAttribute = 0,
  left = 1,
  right = 2,
  top = 3,
  bottom = 4,
  leading = 5,
  trailing = 6,
  width = 7,
  height = 8,
  centerX = 9,
  centerY = 10,
  lastBaseline = 11,
  firstBaseline = 12,
};

// The same three numbers as the solver's Relation; the sign gives the direction of the inequality.
enum class NSLayoutRelation : int {
  lessThanOrEqual = -1,
  equal = 0,
  greaterThanOrEqual = 1,
};

enum class NSLayoutConstraintOrientation : int { horizontal = 0, vertical = 1 };
using NSUserInterfaceLayoutOrientation = NSLayoutConstraintOrientation;

using NSLayoutPriority = float;
inline constexpr NSLayoutPriority NSLayoutPriorityRequired = 1000;
inline constexpr NSLayoutPriority NSLayoutPriorityDefaultHigh = 750;
inline constexpr NSLayoutPriority NSLayoutPriorityDragThatCanResizeWindow = 510;
inline constexpr NSLayoutPriority NSLayoutPriorityWindowSizeStayPut = 500;
inline constexpr NSLayoutPriority NSLayoutPriorityDragThatCannotResizeWindow = 490;
inline constexpr NSLayoutPriority NSLayoutPriorityDefaultLow = 250;
inline constexpr NSLayoutPriority NSLayoutPriorityFittingSizeCompression = 50;

// Options of the visual format language: the alignment bits are 1 << the
// attribute, the direction sits in bits 16 and 17.
using NSLayoutFormatOptions = std::uint64_t;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllLeft = 1 << 1;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllRight = 1 << 2;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllTop = 1 << 3;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllBottom = 1 << 4;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllLeading = 1 << 5;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllTrailing = 1 << 6;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllCenterX = 1 << 9;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllCenterY = 1 << 10;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllLastBaseline = 1 << 11;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllFirstBaseline = 1 << 12;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllBaseline = NSLayoutFormatAlignAllLastBaseline;
// Covers bits 0 to 15, more than the attributes in use, so that stray bits such as 13 can be
// noticed and refused.
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignmentMask = 0xFFFF;
// This is zero, so no bit test can find it; mask the options with NSLayoutFormatDirectionMask and
// compare.
inline constexpr NSLayoutFormatOptions NSLayoutFormatDirectionLeadingToTrailing = 0 << 16;
inline constexpr NSLayoutFormatOptions NSLayoutFormatDirectionLeftToRight = 1 << 16;
inline constexpr NSLayoutFormatOptions NSLayoutFormatDirectionRightToLeft = 2 << 16;
inline constexpr NSLayoutFormatOptions NSLayoutFormatDirectionMask = 3 << 16;

bool isHorizontalAttribute(NSLayoutAttribute attribute);
bool isVerticalAttribute(NSLayoutAttribute attribute);
bool isSizeAttribute(NSLayoutAttribute attribute);
const char* attributeName(NSLayoutAttribute attribute);

}  // namespace appkit
