/*
 * Builds and activates the constraints that place one view in another, and lays out subviews by
 * frame. Adding a subview runs in order: join the hierarchy, set the identifier and priorities,
 * collect the caller's constraints, append square and inset constraints, then activate the whole
 * list at once. The visual format helper serves the column builder, which needs its views to have
 * their superview already. The flexible row or column works apart from constraints: it measures
 * the current frames and writes new ones.
 */
#include "Basalt/UI/Common/Extensions/OvViewLayout.h"

#include <cstdio>

#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/Description.h"

namespace basalt {

// With A, B and C this pins A to the superview's top, ties A's bottom to B's top and B's bottom to
// C's, and pins C to the superview's bottom. Fewer than two views get no constraints at all, not
// even the full width.
void stackViewsVertically(const std::vector<std::shared_ptr<NSView>>& views) {
  if (views.size() < 2) return;
  std::shared_ptr<NSView> previous;
  for (const auto& view : views) {
    view->addFormatConstraints("|[self]|", "");
    if (!previous) {
      view->addFormatConstraints("", "|[self]");
    } else {
      previous->bottomAnchor()->constraintEqualToAnchor(view->topAnchor())->setActive(true);
    }
    previous = view;
  }
  // After the loop this is the last view, and it can't be null because the list holds at least two
  // entries.
  previous->addFormatConstraints("", "[self]|");
}

}  // namespace basalt

namespace appkit {

using A = NSLayoutAttribute;
using O = NSLayoutConstraintOrientation;

namespace {
// Absent when both are absent, else their sum (an absent one counts as 0),
// at most required.
std::optional<NSLayoutPriority> combined(const std::optional<NSLayoutPriority>& general,
                                         const std::optional<NSLayoutPriority>& specific, const char* what) {
  // An absent result tells the caller to leave the view's own priority untouched, which differs
  // from a sum of 0.
  if (!general && !specific) return std::nullopt;
  NSLayoutPriority sum = general.value_or(0) + specific.value_or(0);
  // The general value is a base that the specific one raises: 250 and 500 give 750, while 600 and
  // 600 give 1200, which is logged and cut to 1000.
  if (sum > NSLayoutPriorityRequired) {
    foundation::NSLog(std::string("The ") + what + " priorities add up to " + foundation::describeFloat(sum) +
                      "; 1000 is used");
    sum = NSLayoutPriorityRequired;
  }
  return sum;
}
}  // namespace

std::shared_ptr<NSView> NSView::addSubviewWithConstraints(const std::shared_ptr<NSView>& view,
                                                          const basalt::OvSubviewArguments& a) {
  // The view joins the hierarchy first because constraints between two views can be activated only
  // once they share an ancestor.
  addSubview(view);
  if (a.identifier) view->setIdentifier(*a.identifier);
  if (auto p = combined(a.hugging, a.horizontalHugging, "horizontal hugging")) {
    view->setContentHuggingPriority(*p, O::horizontal);
  }
  if (auto p = combined(a.hugging, a.verticalHugging, "vertical hugging")) view->setContentHuggingPriority(*p, O::vertical);
  if (auto p = combined(a.compressionResistance, a.horizontalCompressionResistance, "horizontal compression resistance")) {
    view->setContentCompressionResistancePriority(*p, O::horizontal);
  }
  if (auto p = combined(a.compressionResistance, a.verticalCompressionResistance, "vertical compression resistance")) {
    view->setContentCompressionResistancePriority(*p, O::vertical);
  }

  NSLayoutConstraints list;
  if (!a.constraints.empty()) {
    // The constraints given here are to decide the frame; ones generated from the autoresizing
    // mask would conflict with them.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    NSLayoutConstraint::Views views{{"self", view}, {"super", sharedAs<NSView>()}};
    NSLayoutConstraint::collectConstraints(a.constraints, views, list);
  }
  if (a.square) {
    list.push_back(NSLayoutConstraint::make({.item = view, .attribute = A::width, .secondItem = view, .secondAttribute = A::height}));
  }
  auto self = sharedAs<NSView>();
  auto edge = [&](A attribute, CGFloat constant) {
    list.push_back(NSLayoutConstraint::make({.item = view, .attribute = attribute, .secondItem = self, .constant = constant}));
  };
  // One of the three plain insets is enough to make edgeInsets ignored, even for the axis that
  // inset doesn't cover.
  if (!a.inset && !a.horizontalInset && !a.verticalInset) {
    if (a.edgeInsets) {
      edge(A::leading, a.edgeInsets->left);
      // Trailing and bottom constants are negated because those edges lie inward in the negative
      // direction, so a right inset of 10 becomes -10.
      edge(A::trailing, -a.edgeInsets->right);
      edge(A::top, a.edgeInsets->top);
      edge(A::bottom, -a.edgeInsets->bottom);
    }
  } else {
    // The axis value wins over the common one: inset 8 with horizontalInset 20 gives leading 20,
    // trailing -20, top 8 and bottom -8. With horizontalInset alone, top and bottom get no
    // constraint.
    if (a.horizontalInset || a.inset) {
      CGFloat h = a.horizontalInset ? *a.horizontalInset : *a.inset;
      edge(A::leading, h);
      edge(A::trailing, -h);
    }
    if (a.verticalInset || a.inset) {
      CGFloat v = a.verticalInset ? *a.verticalInset : *a.inset;
      edge(A::top, v);
      edge(A::bottom, -v);
    }
  }
  NSLayoutConstraint::activateConstraints(list);
  return view;
}

// The same operation seen from the child: the receiver is the view being added, and it is also
// what is returned.
std::shared_ptr<NSView> NSView::addSubviewWithConstraintList(const std::shared_ptr<NSView>& superview,
                                                             const basalt::OvSubviewArguments& arguments) {
  basalt::OvSubviewArguments one = arguments;
  one.constraints.clear();
  // The whole list travels as one nested argument. An empty list stays empty, so the callee skips
  // its constraint step instead of getting an empty group.
  if (!arguments.constraints.empty()) one.constraints.push_back(basalt::OvConstraintArgument(arguments.constraints));
  auto self = sharedAs<NSView>();
  superview->addSubviewWithConstraints(self, one);
  return self;
}

// Either format may be empty to skip that axis, and the direction prefix is added here, so callers
// leave it out. Vertical constraints come first in the result.
NSLayoutConstraints NSView::addFormatConstraints(const std::string& horizontal, const std::string& vertical) {
  NSLayoutConstraint::Views views{{"self", sharedAs<NSView>()}};
  auto superview = this->superview();
  // "super" is a known name only while the view has a superview.
  if (superview) views["super"] = superview;
  NSLayoutConstraints horizontalList, result;
  if (!horizontal.empty()) horizontalList = NSLayoutConstraint::constraintsFrom("H:" + horizontal, &views);
  if (!vertical.empty()) result = NSLayoutConstraint::constraintsFrom("V:" + vertical, &views);
  result.insert(result.end(), horizontalList.begin(), horizontalList.end());
  // They go to the superview because it is the common ancestor of the items they name. Without a
  // superview they are returned but not installed.
  if (!result.empty() && superview) superview->addConstraints(result);
  return result;
}

// Unlike addFormatConstraints, this takes the format with its own direction prefix, adds no names
// to the given views, and installs the result on the receiver.
NSLayoutConstraints NSView::addConstraintsWithFormat(const std::string& format, const NSLayoutConstraint::Views& views) {
  auto list = NSLayoutConstraint::constraintsFrom(format, &views);
  addConstraints(list);
  return list;
}

// Without a second item the constant alone fixes the width. The constraint is returned without
// being activated here.
std::shared_ptr<NSLayoutConstraint> NSView::widthConstraint(CGFloat width) {
  return NSLayoutConstraint::withItem(sharedAs<NSView>(), A::width, NSLayoutRelation::equal, nullptr, A::notAnAttribute,
                                      1, width);
}

// The receiver's own constraints come first, then those of each subview's whole tree in subview
// order.
NSLayoutConstraints NSView::allConstraints() const {
  NSLayoutConstraints all = constraints();
  for (const auto& child : subviews()) {
    auto part = child->allConstraints();
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// These accessors handle one axis directly, without the summing and capping done when a subview is
// added.
NSLayoutPriority NSView::horizontalContentHuggingPriority() const { return contentHuggingPriorityForOrientation(O::horizontal); }
void NSView::setHorizontalContentHuggingPriority(NSLayoutPriority p) { setContentHuggingPriority(p, O::horizontal); }
NSLayoutPriority NSView::verticalContentHuggingPriority() const { return contentHuggingPriorityForOrientation(O::vertical); }
void NSView::setVerticalContentHuggingPriority(NSLayoutPriority p) { setContentHuggingPriority(p, O::vertical); }
NSLayoutPriority NSView::horizontalCompressionResistancePriority() const {
  return contentCompressionResistancePriorityForOrientation(O::horizontal);
}
void NSView::setHorizontalCompressionResistancePriority(NSLayoutPriority p) {
  setContentCompressionResistancePriority(p, O::horizontal);
}
NSLayoutPriority NSView::verticalCompressionResistancePriority() const {
  return contentCompressionResistancePriorityForOrientation(O::vertical);
}
void NSView::setVerticalCompressionResistancePriority(NSLayoutPriority p) {
  setContentCompressionResistancePriority(p, O::vertical);
}

// Lays the subviews end to end, the one at flexibleIndex taking the space left. In a width of 300
// with gap 10, outer views of 50 and 70 leave 300 - 20 - 120 = 160 for the middle one, and the
// views start at 0, 60 and 230. An index past the end stretches none of them.
void NSView::ovflex(std::size_t flexibleIndex, bool vertical, CGFloat gap, CGFloat minimum) {
  // Each warning is written at most once per process.
  static bool collapsedWarned = false;
  static bool overflowWarned = false;
  auto views = subviews();
  // This return also protects the gap count below, since size() - 1 on an empty list would wrap to
  // a huge unsigned number.
  if (views.empty()) return;
  NSRect own = frame();
  auto length = [vertical](const NSRect& r) { return vertical ? r.size.height : r.size.width; };
  CGFloat used = static_cast<CGFloat>(views.size() - 1) * gap;
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (i != flexibleIndex) used += length(views[i]->frame());
  }
  CGFloat rest = length(own) - used;
  CGFloat flexible = rest;
  CGFloat overflow = 0;
  // The minimum wins over fitting: if the 160 above met a minimum of 200, the overflow would be 40
  // and the last view would end at 340 in a width of 300.
  if (minimum > rest) {
    flexible = minimum;
    overflow = minimum - rest;
    if (!collapsedWarned) {
      collapsedWarned = true;
      foundation::NSLog(description() + ": WARNING: ovflex space collapsed: " + foundation::describeDouble(rest));
    }
  }
  CGFloat position = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    NSRect f = views[i]->frame();
    CGFloat size = i == flexibleIndex ? flexible : length(f);
    if (i > 0) position += gap;
    if (vertical) {
      // Across the stacking direction each view is stretched to the receiver's full size, while
      // its length is kept unless it is the flexible one.
      views[i]->setFrame(NSMakeRect(0, position, own.size.width, size));
    } else {
      views[i]->setFrame(NSMakeRect(position, 0, size, own.size.height));
    }
    position += size;
  }
  if (overflow > 0 && !overflowWarned) {
    overflowWarned = true;
    char number[64];
    std::snprintf(number, sizeof number, "%3.1f", overflow);
    foundation::NSLog(description() + ": WARNING: ovflex space not sufficient: " + number);
  }
}

}  // namespace appkit
