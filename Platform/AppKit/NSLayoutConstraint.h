#pragma once
// Auto Layout constraints and anchors.
//
// A constraint relates firstItem.firstAttribute to
// secondItem.secondAttribute × multiplier + constant (or to the constant
// alone). Activating it installs it on the nearest common ancestor of its
// views; the layout engine of that view tree picks it up. `constant` and
// `priority` may change at any time; the engine follows incrementally.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/Layout/LayoutTypes.h"
#include "Platform/AppKit/Layout/VisualFormat.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

class NSView;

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

  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }

  // "<NSLayoutConstraint:0x… NSView:0x….width == 100   (active)>"
  std::string description() const override;

 private:
  friend class NSView;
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
