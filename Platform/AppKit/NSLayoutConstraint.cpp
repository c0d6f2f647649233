/*
 * Builds layout constraints, from explicit items, from anchors or from a visual format string, and
 * switches them on and off. The building routes meet in withItem, which returns a constraint that
 * belongs to no view yet. setActive then checks the items and hands the constraint to the view
 * that will hold it. Once it is installed, a new constant or priority is stored first and then
 * reported through changed(), which tells the layout engine and asks for a layout pass. Items are
 * held weakly, so a constraint doesn't keep its views alive.
 */
#include "Platform/AppKit/NSLayoutConstraint.h"

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/Description.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSLayoutConstraint, NSObject)
APPKIT_DEFINE_CLASS(NSLayoutAnchor, NSObject)
APPKIT_DEFINE_CLASS(NSLayoutXAxisAnchor, NSLayoutAnchor)
APPKIT_DEFINE_CLASS(NSLayoutYAxisAnchor, NSLayoutAnchor)
APPKIT_DEFINE_CLASS(NSLayoutDimension, NSLayoutAnchor)

std::uint64_t nextLayoutId() {
  // Pre-increment makes the first id 1, not 0. The counter has no lock, so calls must not overlap
  // on different threads.
  static std::uint64_t last = 0;
  return ++last;
}

// Returns the priority to store, or nullopt when the caller should keep what it has. `old` serves
// only the log text and `what` names the object in it.
std::optional<NSLayoutPriority> acceptedPriority(double priority, NSLayoutPriority old, const std::string& what) {
  // This must come before the range test: NaN compares false with both bounds and would slip
  // through to the final cast.
  if (!std::isfinite(priority)) {
    foundation::NSLog("Ignoring a priority that is not a finite number for " + what + "; it stays " +
                      foundation::describeFloat(old));
    return std::nullopt;
  }
  // Out-of-range values are moved to the nearest bound and still accepted: 0 becomes 1, 1200
  // becomes 1000.
  if (priority < 1 || priority > NSLayoutPriorityRequired) {
    auto clamped = static_cast<NSLayoutPriority>(std::clamp(priority, 1.0, double{NSLayoutPriorityRequired}));
    foundation::NSLog("A priority must be between 1 and 1000: " + foundation::describeDouble(priority) + " becomes " +
                      foundation::describeFloat(clamped) + " for " + what);
    return clamped;
  }
  return static_cast<NSLayoutPriority>(priority);
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::withItem(const std::shared_ptr<NSObject>& item,
                                                                 NSLayoutAttribute attribute,
                                                                 NSLayoutRelation relation,
                                                                 const std::shared_ptr<NSObject>& toItem,
                                                                 NSLayoutAttribute toAttribute, CGFloat multiplier,
                                                                 CGFloat constant) {
  auto c = appkit::make<NSLayoutConstraint>();
  c->firstItem_ = item;
  c->firstAttribute_ = attribute;
  c->relation_ = relation;
  c->secondItem_ = toItem;
  // The weak pointer alone can't tell "never had a second item" from "the second item is gone".
  // This flag keeps the difference for setActive and description.
  c->hasSecondItem_ = toItem != nullptr;
  c->secondAttribute_ = toAttribute;
  // A value that is not a number is refused; the default stays.
  if (std::isfinite(multiplier)) {
    c->multiplier_ = multiplier;
  } else {
    // description() runs on a half-built constraint here: the items are set, while multiplier and
    // constant still have their defaults.
    foundation::NSLog("Ignoring a multiplier that is not a finite number; it stays 1: " + c->description());
  }
  if (std::isfinite(constant)) {
    c->constant_ = constant;
  } else {
    foundation::NSLog("Ignoring a constant that is not a finite number; it stays 0: " + c->description());
  }
  return c;
}

// Null both when the item has been destroyed and when it is an object other than a view.
std::shared_ptr<NSView> NSLayoutConstraint::firstView() const {
  return std::dynamic_pointer_cast<NSView>(firstItem_.lock());
}

std::shared_ptr<NSView> NSLayoutConstraint::secondView() const {
  return std::dynamic_pointer_cast<NSView>(secondItem_.lock());
}

void NSLayoutConstraint::setConstant(CGFloat constant) {
  APPKIT_MAIN_THREAD_ONLY();
  // Setting the same value again costs no layout pass.
  if (constant_ == constant) return;
  if (!std::isfinite(constant)) {
    foundation::NSLog("Ignoring a constant that is not a finite number: " + description());
    return;
  }
  constant_ = constant;
  changed();
}

void NSLayoutConstraint::setPriority(NSLayoutPriority priority) {
  APPKIT_MAIN_THREAD_ONLY();
  auto accepted = acceptedPriority(priority, priority_, description());
  // The comparison uses the accepted value, so 1200 on a constraint already at 1000 is logged but
  // changes nothing.
  if (!accepted || priority_ == *accepted) return;
  priority_ = *accepted;
  changed();
}

// Call this after the field is written, since the engine is handed the constraint itself. A
// constraint that isn't installed needs no notice. Without an engine the view is still marked for
// layout.
void NSLayoutConstraint::changed() {
  auto view = installedView();
  if (!view) return;
  if (LayoutEngine* engine = view->engineOfSubviews()) engine->constraintChanged(*this);
  view->setNeedsLayout(true);
}

void NSLayoutConstraint::setActive(bool active) {
  APPKIT_MAIN_THREAD_ONLY();
  if (active == isActive()) return;
  if (!active) {
    // Relies on isActive() being true only while there is an installed view to dereference.
    installedView()->removeConstraint(std::static_pointer_cast<NSLayoutConstraint>(shared_from_this()));
    return;
  }
  auto first = firstView();
  auto second = secondView();
  // A second item that has since been destroyed is refused here. Without the flag the constraint
  // would pass as one that never had a second item.
  if (!first || (hasSecondItem_ && !second)) {
    foundation::NSLog("Unable to activate constraint: its items must be views: " + description());
    return;
  }
  // Every attribute except width and height counts as a location, on either axis.
  bool firstLocation = firstAttribute_ != NSLayoutAttribute::width && firstAttribute_ != NSLayoutAttribute::height;
  bool secondLocation = secondAttribute_ != NSLayoutAttribute::width && secondAttribute_ != NSLayoutAttribute::height &&
                        secondAttribute_ != NSLayoutAttribute::notAnAttribute;
  // With two items, a location may only be related to a location on the same axis: leading to top
  // is refused, and so is width to leading. Two sizes skip the axis test, so width to height, an
  // aspect ratio, is allowed.
  if (second && (firstLocation || secondLocation) &&
      (firstLocation != secondLocation || isHorizontalAttribute(firstAttribute_) != isHorizontalAttribute(secondAttribute_))) {
    foundation::NSLog("Unable to activate constraint: it relates a location to a size or the two axes: " + description());
    return;
  }
  // A constraint on one view is held by that view; one between two views is held by an ancestor
  // they share, so both must already be in the same hierarchy.
  std::shared_ptr<NSView> target = second ? first->ancestorSharedWithView(*second) : first;
  if (!target) {
    foundation::NSLog("Unable to activate constraint with items that have no common ancestor: " + description());
    return;
  }
  target->addConstraint(std::static_pointer_cast<NSLayoutConstraint>(shared_from_this()));
}

void NSLayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
  APPKIT_MAIN_THREAD_ONLY();
  // Constraints are activated one at a time, in order. One that is refused is logged and the rest
  // still go ahead; null entries are skipped.
  for (auto& c : constraints) {
    if (c) c->setActive(true);
  }
}

void NSLayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
  APPKIT_MAIN_THREAD_ONLY();
  for (auto& c : constraints) {
    if (c) c->setActive(false);
  }
}

std::vector<std::shared_ptr<NSLayoutConstraint>> NSLayoutConstraint::constraintsWithVisualFormat(
    std::string_view format, NSLayoutFormatOptions options, const Metrics* metrics, const Views& views) {
  // A name mapped to a null view counts as unknown, because the code below dereferences the views
  // it finds.
  VisualFormatLookup lookup{
      [&views](std::string_view name) { return views.find(name) != views.end() && views.find(name)->second; },
      [metrics](std::string_view name) -> std::optional<double> {
        if (!metrics) return std::nullopt;
        auto it = metrics->find(name);
        return it == metrics->end() ? std::nullopt : std::optional(it->second);
      }};
  auto parsed = parseVisualFormat(format, options, lookup);
  // The superview is the one the named views share.
  std::shared_ptr<NSView> superview;
  // Set after the first search even if it found nothing, so the search runs at most once.
  bool haveSuperview = false;
  auto resolve = [&](const VisualFormatItem& item) -> std::shared_ptr<NSView> {
    if (!item.isSuperview) return views.find(item.name)->second;
    if (!haveSuperview) {
      for (const auto& c : parsed) {
        for (const VisualFormatItem* i : {&c.first, c.second ? &*c.second : nullptr}) {
          // The first named view that has a superview decides what '|' stands for; views without
          // one are passed over.
          if (i && !i->isSuperview && !superview) superview = views.find(i->name)->second->superview();
        }
      }
      haveSuperview = true;
    }
    // Only a format that uses '|' can fail here. The throw discards the constraints built so far,
    // none of which has been activated.
    if (!superview) {
      throw VisualFormatError(std::string(format), item.column,
                              "Unable to interpret '|' character, because the related view doesn't have a superview");
    }
    return superview;
  };
  std::vector<std::shared_ptr<NSLayoutConstraint>> result;
  result.reserve(parsed.size());
  for (const auto& c : parsed) {
    auto first = resolve(c.first);
    std::shared_ptr<NSView> second = c.second ? resolve(*c.second) : nullptr;
    auto constraint = withItem(first, c.firstAttribute, c.relation, second, c.secondAttribute, c.multiplier, c.constant);
    // Written directly instead of through setPriority: the constraint isn't installed, so there is
    // nobody to notify.
    constraint->priority_ = c.priority;
    result.push_back(std::move(constraint));
  }
  return result;
}

std::string NSLayoutConstraint::description() const {
  auto side = [](const std::shared_ptr<NSObject>& item, NSLayoutAttribute attribute) {
    // An item that has been destroyed prints as "nil", so this is usable in the log lines about
    // refused constraints.
    std::string name = item ? item->className() + ":" + addressText(item.get()) : "nil";
    if (auto view = std::dynamic_pointer_cast<NSView>(item); view && view->identifier()) {
      name = *view->identifier() + "(" + name + ")";
    }
    return name + "." + attributeName(attribute);
  };
  std::string text = "<NSLayoutConstraint:" + addressText(this) + " ";
  if (identifier_) text += "'" + *identifier_ + "' ";
  text += side(firstItem(), firstAttribute_);
  text += relation_ == NSLayoutRelation::equal ? " == " : relation_ == NSLayoutRelation::lessThanOrEqual ? " <= " : " >= ";
  if (hasSecondItem_) {
    text += side(secondItem(), secondAttribute_);
    if (multiplier_ != 1) text += " * " + foundation::describeDouble(multiplier_);
    // The sign becomes the operator and the magnitude follows: a constant of -8 reads as minus 8.
    // A multiplier of 1 and a constant of 0 are left out.
    if (constant_ != 0) text += (constant_ > 0 ? " + " : " - ") + foundation::describeDouble(std::fabs(constant_));
  } else {
    // Without a second item the constant is the whole right-hand side, so it is printed even when
    // it is 0.
    text += foundation::describeDouble(constant_);
  }
  if (priority_ != NSLayoutPriorityRequired) text += " @" + foundation::describeFloat(priority_);
  text += isActive() ? "   (active)>" : "   (inactive)>";
  return text;
}

std::shared_ptr<NSLayoutConstraint> NSLayoutAnchor::relate(NSLayoutRelation relation, const NSLayoutAnchor* other,
                                                           CGFloat multiplier, CGFloat constant) const {
  // Without another anchor the item is compared with the constant alone. The result is inactive
  // until setActive or activateConstraints is called.
  return NSLayoutConstraint::withItem(item(), attribute_, relation, other ? other->item() : nullptr,
                                      other ? other->attribute_ : NSLayoutAttribute::notAnAttribute, multiplier,
                                      constant);
}

}  // namespace appkit
