#pragma once
// The kit's constraint builder: the values it takes (layout items that may be
// view controllers or numbers, constraint arguments that may be formats or
// nested lists), the kit's initial view frame and the helpers on lists of
// constraints. The builder operations themselves are members of
// appkit::NSLayoutConstraint and appkit::NSView (declared there).

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/TypeName.h"

namespace basalt {

using appkit::CGFloat;
using appkit::NSEdgeInsets;
using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSLayoutConstraints;
using appkit::NSLayoutPriority;
using appkit::NSLayoutRelation;
using appkit::NSRect;
using appkit::NSView;

// A layout item: an object (a view, a view controller standing for its view,
// or anything else, handed on unchanged), a number (as second item), or none.
class OvLayoutItem {
 public:
  OvLayoutItem() = default;
  OvLayoutItem(std::nullptr_t) {}
  template <class T>
    requires std::derived_from<T, appkit::NSObject>
  OvLayoutItem(std::shared_ptr<T> object) : object_(std::move(object)) {}
  OvLayoutItem(double number) : number_(number) {}
  OvLayoutItem(float number) : number_(number) {}
  template <class T>
    requires std::integral<T> && (!std::same_as<T, bool>)
  OvLayoutItem(T number) : number_(static_cast<double>(number)), integer_(true) {}

  bool isAbsent() const { return !object_ && !number_; }
  const std::shared_ptr<appkit::NSObject>& object() const { return object_; }
  const std::optional<double>& number() const { return number_; }
  // The name of the item's type, for messages.
  std::string typeName() const;

 private:
  std::shared_ptr<appkit::NSObject> object_;
  std::optional<double> number_{};
  bool integer_ = false;
};

// What NSLayoutConstraint::make takes; every field but the item and the
// attribute may be left out.
struct OvLayoutConstraintArguments {
  OvLayoutItem item{};
  NSLayoutAttribute attribute = NSLayoutAttribute::notAnAttribute;
  NSLayoutRelation relation = NSLayoutRelation::equal;
  OvLayoutItem secondItem{};
  std::optional<NSLayoutAttribute> secondAttribute{};
  CGFloat multiplier = 1;
  std::optional<CGFloat> constant{};
  std::optional<NSEdgeInsets> insets{};
  std::optional<NSLayoutPriority> priority{};
};

// What NSLayoutConstraint::makeWithAnchors takes (no multiplier).
struct OvAnchorConstraintArguments {
  OvLayoutItem item{};
  NSLayoutAttribute attribute = NSLayoutAttribute::notAnAttribute;
  int relation = 0;  // -1, 0 or 1; anything else is a programming error
  std::shared_ptr<NSView> secondView{};
  std::optional<NSLayoutAttribute> secondAttribute{};
  std::optional<CGFloat> constant{};
  std::optional<NSEdgeInsets> insets{};
  std::optional<NSLayoutPriority> priority{};
};

// A constraint argument: a constraint, a list of constraints, a visual
// format, a list of arguments (nested to any depth), or a value of another
// kind (kept by its type's name only).
class OvConstraintArgument {
 public:
  struct Other {
    std::string typeName;
  };
  using List = std::vector<OvConstraintArgument>;

  OvConstraintArgument(std::shared_ptr<NSLayoutConstraint> constraint) : value_(std::move(constraint)) {}
  OvConstraintArgument(NSLayoutConstraints constraints) : value_(std::move(constraints)) {}
  OvConstraintArgument(std::string format) : value_(std::move(format)) {}
  OvConstraintArgument(const char* format) : value_(std::string(format)) {}
  OvConstraintArgument(List list) : value_(std::move(list)) {}
  OvConstraintArgument(std::initializer_list<OvConstraintArgument> list) : value_(List(list)) {}
  // Any other value: only its type's name is kept.
  template <class T>
    requires(!std::is_convertible_v<const T&, std::string> && !std::is_convertible_v<const T&, NSLayoutConstraints> &&
             !std::is_convertible_v<const T&, std::shared_ptr<NSLayoutConstraint>> && !std::is_convertible_v<const T&, List>)
  OvConstraintArgument(const T&) : value_(Other{foundation::typeName<T>()}) {}

  const std::shared_ptr<NSLayoutConstraint>* constraint() const { return std::get_if<std::shared_ptr<NSLayoutConstraint>>(&value_); }
  const NSLayoutConstraints* constraints() const { return std::get_if<NSLayoutConstraints>(&value_); }
  const std::string* format() const { return std::get_if<std::string>(&value_); }
  const List* list() const { return std::get_if<List>(&value_); }
  const Other* other() const { return std::get_if<Other>(&value_); }

 private:
  std::variant<std::shared_ptr<NSLayoutConstraint>, NSLayoutConstraints, std::string, List, Other> value_;
};

// The initial frame of views made in code: 0, 0, 128 × 128.
NSRect defaultViewFrame();
// NSViewNoIntrinsicMetric.
CGFloat noIntrinsicMetric();

// Activates (deactivates) one constraint and answers it as a one-element list.
NSLayoutConstraints activate(const std::shared_ptr<NSLayoutConstraint>& constraint);
NSLayoutConstraints deactivate(const std::shared_ptr<NSLayoutConstraint>& constraint);
// All the lists in one go; answers them.
const std::vector<NSLayoutConstraints>& activateGroups(const std::vector<NSLayoutConstraints>& groups);
const std::vector<NSLayoutConstraints>& deactivateGroups(const std::vector<NSLayoutConstraints>& groups);
// The mean priority (0 for none), summed as priority / count in 32 bits.
NSLayoutPriority priority(const NSLayoutConstraints& constraints);
void setPriority(const NSLayoutConstraints& constraints, NSLayoutPriority priority);

}  // namespace basalt
