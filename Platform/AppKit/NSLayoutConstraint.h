#pragma once
// Auto Layout constraints and anchors.
//
// A constraint relates firstItem.firstAttribute to
// secondItem.secondAttribute × multiplier + constant (or to the constant
// alone). Activating it installs it on the nearest common ancestor of its
// views; the layout engine of that view tree picks it up. `constant` and
// `priority` may change at any time; the engine follows incrementally.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/Layout/LayoutTypes.h"
#include "Platform/AppKit/Layout/VisualFormat.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSObject.h"

namespace basalt {
class OvLayoutItem;
class OvConstraintArgument;
struct OvLayoutConstraintArguments;
struct OvAnchorConstraintArguments;
struct OvSubviewArguments;
struct OvViewSearchOptions;
class OvViewFactoryAppKitImp;
}  // namespace basalt

namespace appkit {

class NSView;
class NSViewController;
class NSLayoutAnchor;

// A number never handed out before in this process (the layout engine's
// names for views and constraints).
std::uint64_t nextLayoutId();

// The priority as a setter keeps it: clamped into 1...1000 (with a warn
// line), or none for a value that is not a number (warned, the old one stays).
std::optional<NSLayoutPriority> acceptedPriority(double priority, NSLayoutPriority old, const std::string& what);

class NSLayoutConstraint : public NSObject {
  APPKIT_CLASS(NSLayoutConstraint, NSObject)

  using Views = std::map<std::string, std::shared_ptr<NSView>, std::less<>>;
  using Metrics = std::map<std::string, double, std::less<>>;

  NSLayoutConstraint() = default;

  // constraintWithItem:attribute:relatedBy:toItem:attribute:multiplier:constant:
  static std::shared_ptr<NSLayoutConstraint> withItem(const std::shared_ptr<NSObject>& item, NSLayoutAttribute attribute,
                                                      NSLayoutRelation relation,
                                                      const std::shared_ptr<NSObject>& toItem,
                                                      NSLayoutAttribute toAttribute, CGFloat multiplier,
                                                      CGFloat constant);

  // constraintsWithVisualFormat:options:metrics:views:. A format that cannot
  // be read, names an unknown view or metric, or uses '|' for views without
  // a superview throws VisualFormatError.
  static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsWithVisualFormat(
      std::string_view format, NSLayoutFormatOptions options, const Metrics* metrics, const Views& views);

  // Each list is installed (or taken out) in one go.
  static void activateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
  static void deactivateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);

  std::shared_ptr<NSObject> firstItem() const { return firstItem_.lock(); }
  std::shared_ptr<NSObject> secondItem() const { return secondItem_.lock(); }
  bool hasSecondItem() const { return hasSecondItem_; }
  std::shared_ptr<NSView> firstView() const;
  std::shared_ptr<NSView> secondView() const;
  NSLayoutAttribute firstAttribute() const { return firstAttribute_; }
  NSLayoutAttribute secondAttribute() const { return secondAttribute_; }
  NSLayoutRelation relation() const { return relation_; }
  CGFloat multiplier() const { return multiplier_; }

  CGFloat constant() const { return constant_; }
  void setConstant(CGFloat constant);
  NSLayoutPriority priority() const { return priority_; }
  void setPriority(NSLayoutPriority priority);

  bool isActive() const { return !installedOn_.expired(); }
  void setActive(bool active);
  // The view the constraint is installed on, or null.
  std::shared_ptr<NSView> installedView() const { return installedOn_.lock(); }
  // Never reused, unlike addresses: the layout engine knows constraints by it.
  std::uint64_t layoutId() const { return layoutId_; }

  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> identifier) {
    APPKIT_MAIN_THREAD_ONLY();
    identifier_ = std::move(identifier);
  }

  // "<NSLayoutConstraint:0x… NSView:0x….width == 100   (active)>"
  std::string description() const override;

  // --- Defined by the user-interface kit (Basalt/UI/Common/Extensions/OvLayoutConstraint.cpp)
  // The one place constraints are made: view controllers stand for their
  // views, a number as second item is the constant, insets shift the
  // constant by the first attribute.
  static std::shared_ptr<NSLayoutConstraint> make(const basalt::OvLayoutConstraintArguments& arguments);
  static std::shared_ptr<NSLayoutConstraint> constantConstraint(const std::shared_ptr<NSObject>& item,
                                                                NSLayoutAttribute attribute, NSLayoutRelation relation,
                                                                CGFloat multiplier, CGFloat constant);
  // leading, trailing, top, bottom of the view to the container, inset.
  static std::vector<std::shared_ptr<NSLayoutConstraint>> edgeConstraints(const std::shared_ptr<NSView>& view,
                                                                          const std::shared_ptr<NSView>& container,
                                                                          NSEdgeInsets insets);
  static std::vector<std::shared_ptr<NSLayoutConstraint>> anchorEdgeConstraints(
      const std::shared_ptr<NSView>& view, const std::shared_ptr<NSView>& container, NSEdgeInsets insets);
  static std::vector<std::shared_ptr<NSLayoutConstraint>> rootViewEdgeConstraints(
      const std::shared_ptr<NSViewController>& controller, const std::shared_ptr<NSView>& container, NSEdgeInsets insets);
  static std::vector<std::shared_ptr<NSLayoutConstraint>> rootViewAnchorEdgeConstraints(
      const std::shared_ptr<NSViewController>& controller, const std::shared_ptr<NSView>& container, NSEdgeInsets insets);
  static std::shared_ptr<NSLayoutConstraint> equalAttribute(const std::shared_ptr<NSView>& first,
                                                            const std::shared_ptr<NSView>& second,
                                                            NSLayoutAttribute attribute);
  static std::shared_ptr<NSLayoutConstraint> equalWidths(const std::shared_ptr<NSView>& first, const std::shared_ptr<NSView>& second);
  static std::shared_ptr<NSLayoutConstraint> equalHeights(const std::shared_ptr<NSView>& first, const std::shared_ptr<NSView>& second);
  static std::shared_ptr<NSLayoutConstraint> equalFirstBaselines(const std::shared_ptr<NSView>& first,
                                                                 const std::shared_ptr<NSView>& second);
  // view.height = view.width × ratio at the priority.
  static std::shared_ptr<NSLayoutConstraint> aspectRatio(const std::shared_ptr<NSView>& view, CGFloat ratio,
                                                         NSLayoutPriority priority);
  // first.top (relation) second.bottom × multiplier + constant.
  static std::shared_ptr<NSLayoutConstraint> below(const std::shared_ptr<NSView>& first, NSLayoutRelation relation,
                                                   const std::shared_ptr<NSView>& second, CGFloat constant,
                                                   CGFloat multiplier);
  static std::shared_ptr<NSLayoutConstraint> makeWithAnchors(const basalt::OvAnchorConstraintArguments& arguments);
  static std::shared_ptr<NSLayoutConstraint> makeToAnchor(const basalt::OvLayoutItem& item, NSLayoutAttribute attribute,
                                                          int relation, const std::shared_ptr<NSLayoutAnchor>& anchor,
                                                          std::optional<CGFloat> constant,
                                                          std::optional<NSLayoutPriority> priority);
  // The constraints of one argument; never stops the program. A format that
  // cannot be read is logged and gives nothing.
  static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsFrom(const basalt::OvConstraintArgument& argument,
                                                                          const Views* views = nullptr,
                                                                          const Metrics* metrics = nullptr);
  // Appends the constraints of every argument; an argument of another kind
  // is a programming error.
  static void collectConstraints(const std::vector<basalt::OvConstraintArgument>& arguments, const Views& views,
                                 std::vector<std::shared_ptr<NSLayoutConstraint>>& into);
  static std::vector<std::shared_ptr<NSLayoutConstraint>> activateConstraintsFrom(
      const basalt::OvConstraintArgument& argument, const Views* views = nullptr, const Metrics* metrics = nullptr);
  // Up to six formats over views named by identifier or by place ("v3").
  static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsFromFormats(
      const std::string& first, const std::vector<std::optional<std::string>>& more, const Metrics* metrics,
      const std::vector<std::shared_ptr<NSView>>& views);
  static std::vector<std::shared_ptr<NSLayoutConstraint>> activate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& list);
  static std::vector<std::shared_ptr<NSLayoutConstraint>> deactivate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& list);

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Views/OvViewBase.cpp)
  static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsWithViews(const basalt::OvConstraintArgument& argument,
                                                                               const Views& views);

 private:
  friend class NSView;
  void changed();
  std::weak_ptr<NSObject> firstItem_;
  std::weak_ptr<NSObject> secondItem_;
  bool hasSecondItem_ = false;
  NSLayoutAttribute firstAttribute_ = NSLayoutAttribute::notAnAttribute;
  NSLayoutAttribute secondAttribute_ = NSLayoutAttribute::notAnAttribute;
  NSLayoutRelation relation_ = NSLayoutRelation::equal;
  CGFloat multiplier_ = 1;
  CGFloat constant_ = 0;
  NSLayoutPriority priority_ = NSLayoutPriorityRequired;
  std::optional<std::string> identifier_;
  std::weak_ptr<NSView> installedOn_;
  std::uint64_t layoutId_ = nextLayoutId();
  // The views between its items and the view it is installed on.
  std::vector<std::weak_ptr<NSView>> crossed_;
};

using NSLayoutConstraints = std::vector<std::shared_ptr<NSLayoutConstraint>>;

// An anchor: one attribute of one view. The three kinds only relate to their
// own kind.
class NSLayoutAnchor : public NSObject {
  APPKIT_CLASS(NSLayoutAnchor, NSObject)

  NSLayoutAnchor(const std::shared_ptr<NSView>& view, NSLayoutAttribute attribute)
      : view_(view), attribute_(attribute) {}
  std::shared_ptr<NSView> item() const { return view_.lock(); }
  NSLayoutAttribute attribute() const { return attribute_; }

 protected:
  std::shared_ptr<NSLayoutConstraint> relate(NSLayoutRelation relation, const NSLayoutAnchor* other,
                                             CGFloat multiplier, CGFloat constant) const;

 private:
  std::weak_ptr<NSView> view_;
  NSLayoutAttribute attribute_;
};

#define APPKIT_ANCHOR_RELATIONS(Kind)                                                                      \
  std::shared_ptr<NSLayoutConstraint> constraintEqualToAnchor(const std::shared_ptr<Kind>& anchor,          \
                                                              CGFloat constant = 0) const {                 \
    return relate(NSLayoutRelation::equal, anchor.get(), 1, constant);                                     \
  }                                                                                                        \
  std::shared_ptr<NSLayoutConstraint> constraintLessThanOrEqualToAnchor(const std::shared_ptr<Kind>& anchor, \
                                                                        CGFloat constant = 0) const {       \
    return relate(NSLayoutRelation::lessThanOrEqual, anchor.get(), 1, constant);                           \
  }                                                                                                        \
  std::shared_ptr<NSLayoutConstraint> constraintGreaterThanOrEqualToAnchor(                                 \
      const std::shared_ptr<Kind>& anchor, CGFloat constant = 0) const {                                   \
    return relate(NSLayoutRelation::greaterThanOrEqual, anchor.get(), 1, constant);                        \
  }

class NSLayoutXAxisAnchor : public NSLayoutAnchor {
  APPKIT_CLASS(NSLayoutXAxisAnchor, NSLayoutAnchor)
  using NSLayoutAnchor::NSLayoutAnchor;
  APPKIT_ANCHOR_RELATIONS(NSLayoutXAxisAnchor)
};

class NSLayoutYAxisAnchor : public NSLayoutAnchor {
  APPKIT_CLASS(NSLayoutYAxisAnchor, NSLayoutAnchor)
  using NSLayoutAnchor::NSLayoutAnchor;
  APPKIT_ANCHOR_RELATIONS(NSLayoutYAxisAnchor)
};

class NSLayoutDimension : public NSLayoutAnchor {
  APPKIT_CLASS(NSLayoutDimension, NSLayoutAnchor)
  using NSLayoutAnchor::NSLayoutAnchor;
  APPKIT_ANCHOR_RELATIONS(NSLayoutDimension)
  std::shared_ptr<NSLayoutConstraint> constraintEqualToAnchor(const std::shared_ptr<NSLayoutDimension>& anchor,
                                                              CGFloat multiplier, CGFloat constant) const {
    return relate(NSLayoutRelation::equal, anchor.get(), multiplier, constant);
  }
  std::shared_ptr<NSLayoutConstraint> constraintEqualToConstant(CGFloat constant) const {
    return relate(NSLayoutRelation::equal, nullptr, 1, constant);
  }
  std::shared_ptr<NSLayoutConstraint> constraintLessThanOrEqualToConstant(CGFloat constant) const {
    return relate(NSLayoutRelation::lessThanOrEqual, nullptr, 1, constant);
  }
  std::shared_ptr<NSLayoutConstraint> constraintGreaterThanOrEqualToConstant(CGFloat constant) const {
    return relate(NSLayoutRelation::greaterThanOrEqual, nullptr, 1, constant);
  }
};

#undef APPKIT_ANCHOR_RELATIONS

}  // namespace appkit
