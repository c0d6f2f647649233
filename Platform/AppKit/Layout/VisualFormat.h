#pragma once
// The visual format language of Auto Layout, parsed into constraint
// descriptions over names. Grammar (AppKit's):
//
//   format     := (orientation ':')? (superview connection)? view (connection view)* (connection superview)?
//   orientation:= 'H' | 'V'
//   superview  := '|'
//   view       := '[' name predicates? ']'
//   connection := '' | '-' predicates '-' | '-'
//   predicates := simple | '(' predicate (',' predicate)* ')'
//   simple     := metric-name | number
//   predicate  := ('==' | '<=' | '>=')? (constant | view-name) ('@' priority)?
//   priority   := metric-name | number
//
// A bare '-' is the standard spacing: 8 between siblings, 20 to the
// superview's edge. View names inside a predicate are allowed only in a view's
// own size predicates ("[a(==b)]"). Blanks between tokens are skipped.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AppKit/Layout/LayoutTypes.h"
#include "Platform/Foundation/Error.h"

namespace appkit {

// A format that cannot be read: the format, the 0-based column where reading
// stopped, and why.
class VisualFormatError : public foundation::ErrorType {
 public:
  VisualFormatError(std::string format, std::size_t column, std::string reason)
      : format(std::move(format)), column(column), reason(std::move(reason)) {}
  // "Unable to parse constraint format: <reason>\n<format>\n<blanks>^"
  std::string description() const override;

  std::string format;
  std::size_t column;
  std::string reason;
};

inline constexpr double visualFormatSiblingSpacing = 8;
inline constexpr double visualFormatEdgeSpacing = 20;

struct VisualFormatItem {
  bool isSuperview = false;
  std::string name;          // view name; empty for the superview
  std::size_t column = 0;    // where it appears in the format
};

// first.firstAttribute (relation) second.secondAttribute × multiplier + constant
struct VisualFormatConstraint {
  VisualFormatItem first;
  NSLayoutAttribute firstAttribute = NSLayoutAttribute::notAnAttribute;
  NSLayoutRelation relation = NSLayoutRelation::equal;
  std::optional<VisualFormatItem> second;
  NSLayoutAttribute secondAttribute = NSLayoutAttribute::notAnAttribute;
  double multiplier = 1;
  double constant = 0;
  NSLayoutPriority priority = NSLayoutPriorityRequired;
};

struct VisualFormatLookup {
  std::function<bool(std::string_view)> hasView;
  std::function<std::optional<double>(std::string_view)> metric;
};

// Throws VisualFormatError.
std::vector<VisualFormatConstraint> parseVisualFormat(std::string_view format, NSLayoutFormatOptions options,
                                                      const VisualFormatLookup& lookup);

}  // namespace appkit
