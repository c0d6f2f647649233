/*
 * Builds Auto Layout constraints from argument structs, anchors, visual formats and nested lists,
 * and switches them on and off in groups. The attribute route goes through `make`, which turns
 * controllers into views and folds insets into the constant; the anchor route looks up an anchor
 * by axis and ends in relateAnchors. Mixed arguments are flattened into one list by
 * constraintsFrom or collectConstraints. Building does not activate: that is left to the functions
 * with activate in their name. An absent base view or mismatched anchors end in fatalError, while
 * a format rejected in constraintsFrom is logged and adds nothing.
 */
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

using appkit::NSLayoutAnchor;
using appkit::NSLayoutDimension;
using appkit::NSLayoutXAxisAnchor;
using appkit::NSLayoutYAxisAnchor;
using appkit::NSObject;
using appkit::NSViewController;
using A = NSLayoutAttribute;

// The object is asked first, then the number, so "nil" means that neither is set. The text goes
// into the fatal messages of `make`.
std::string OvLayoutItem::typeName() const {
  if (object_) return object_->className();
  if (number_) return integer_ ? "Int" : "Double";
  return "nil";
}

NSRect defaultViewFrame() {
  // Both frames are set on the first call and stay the same afterwards.
  static const NSRect kitFrame = appkit::NSMakeRect(0, 0, 128, 128);
  static const NSRect frame = kitFrame;
  return frame;
}

CGFloat noIntrinsicMetric() { return appkit::NSViewNoIntrinsicMetric; }

// Returns the one constraint as a list, so that a caller can keep it and later treat it like any
// other group.
NSLayoutConstraints activate(const std::shared_ptr<NSLayoutConstraint>& constraint) {
  NSLayoutConstraints list{constraint};
  NSLayoutConstraint::activateConstraints(list);
  return list;
}

NSLayoutConstraints deactivate(const std::shared_ptr<NSLayoutConstraint>& constraint) {
  NSLayoutConstraints list{constraint};
  NSLayoutConstraint::deactivateConstraints(list);
  return list;
}

namespace {
// Joins the groups in their order, so that activateGroups and deactivateGroups can hand everything
// over in one call instead of one per group.
NSLayoutConstraints flatten(const std::vector<NSLayoutConstraints>& groups) {
  NSLayoutConstraints all;
  for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  return all;
}

// The view an item stands for: a controller's view, a view, or none.
std::shared_ptr<NSObject> resolveController(const std::shared_ptr<NSObject>& object) {
  // Anything that is not a controller comes back as it is, null and non-views included, so a
  // caller that needs a view has to check the result.
  if (auto controller = std::dynamic_pointer_cast<NSViewController>(object)) return controller->view();
  return object;
}

// What the insets add to the constant, by the first attribute.
CGFloat insetOffset(A attribute, const NSEdgeInsets& insets) {
  // Positive insets push inwards: the left and top edges move by adding, the right and bottom
  // edges by subtracting.
  switch (attribute) {
    case A::left:
    case A::leading:
      return insets.left;
    case A::right:
    case A::trailing:
      return -insets.right;
    case A::top:
    case A::firstBaseline:
      return insets.top;
    case A::bottom:
    case A::lastBaseline:
      return -insets.bottom;
    // A size loses both sides: with 10 on the left and 4 on the right the width gets -14.
    case A::width:
      return -(insets.left + insets.right);
    case A::height:
      return -(insets.top + insets.bottom);
    case A::centerX:
      return insets.left - insets.right;
    case A::centerY:
      return insets.top - insets.bottom;
    default:
      return 0;
  }
}

// A size used as a position: from the top or left edge to the bottom or
// right edge.
void mapSizeToPosition(A first, A& second, CGFloat* multiplier) {
  if (second == A::height && (first == A::top || first == A::bottom)) {
    second = A::bottom;
    // The pointer is null when the call comes from makeWithAnchors, because relateAnchors always
    // uses a multiplier of 1.
    if (multiplier) *multiplier = 1 - *multiplier;
  } else if (second == A::width && (first == A::left || first == A::right)) {
    second = A::right;
  }
}

// Answers a view or does not return. A controller counts through its view; a bare number has no
// object and so fails the second test.
std::shared_ptr<NSView> anchorItem(const OvLayoutItem& item) {
  if (item.isAbsent()) foundation::fatalError("did not specify base view");
  auto view = std::dynamic_pointer_cast<NSView>(resolveController(item.object()));
  if (!view) foundation::fatalError("did not specify base view");
  return view;
}

// Reads the view and the attribute back from each anchor and builds an ordinary constraint from
// them with a multiplier of 1. The relation comes as a sign: -1 for at most, 0 for equal, 1 for at
// least; any other number is fatal.
std::shared_ptr<NSLayoutConstraint> relateAnchors(const NSLayoutAnchor& first, const NSLayoutAnchor& second,
                                                  int relation, CGFloat constant) {
  auto firstView = first.item();
  auto secondView = second.item();
  NSLayoutRelation r = NSLayoutRelation::equal;
  switch (relation) {
    case -1:
      r = NSLayoutRelation::lessThanOrEqual;
      break;
    case 0:
      break;
    case 1:
      r = NSLayoutRelation::greaterThanOrEqual;
      break;
    default:
      foundation::fatalError("unexpected relation " + std::to_string(relation));
  }
  return NSLayoutConstraint::withItem(firstView, first.attribute(), r, secondView, second.attribute(), 1, constant);
}

}  // namespace

// Returns the very reference it was given, so the result must not outlive the argument: a
// temporary list is gone at the end of the full expression.
const std::vector<NSLayoutConstraints>& activateGroups(const std::vector<NSLayoutConstraints>& groups) {
  NSLayoutConstraint::activateConstraints(flatten(groups));
  return groups;
}

// The counterpart of activateGroups, with the same borrowed result.
const std::vector<NSLayoutConstraints>& deactivateGroups(const std::vector<NSLayoutConstraints>& groups) {
  NSLayoutConstraint::deactivateConstraints(flatten(groups));
  return groups;
}

// The mean priority. Each share is divided before it is added, so 1000 and 500 give 500 + 250 =
// 750. An empty list answers 0 before the division could come up.
NSLayoutPriority priority(const NSLayoutConstraints& constraints) {
  if (constraints.empty()) return 0;
  float count = static_cast<float>(constraints.size());
  float sum = 0;
  for (const auto& c : constraints) sum += c->priority() / count;
  return sum;
}

void setPriority(const NSLayoutConstraints& constraints, NSLayoutPriority priority) {
  for (const auto& c : constraints) c->setPriority(priority);
}

}  // namespace basalt

namespace appkit {

using basalt::OvConstraintArgument;
using A = NSLayoutAttribute;

// Settles the items, the constant, the second attribute and the multiplier in that order, then
// leaves the building to withItem. The second attribute depends on whether a second item was
// found, so the items have to come first.
std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::make(const basalt::OvLayoutConstraintArguments& arguments) {
  // A number is no base either: the first item must hold an object.
  if (arguments.item.isAbsent() || !arguments.item.object()) foundation::fatalError("did not specify base view");
  std::shared_ptr<NSObject> item = basalt::resolveController(arguments.item.object());
  CGFloat constant = arguments.constant.value_or(0);

  std::shared_ptr<NSObject> second;
  const basalt::OvLayoutItem& given = arguments.secondItem;
  if (given.object()) {
    second = basalt::resolveController(given.object());
    // Only views can be related; anything else is a mistake of the caller.
    if (!std::dynamic_pointer_cast<NSView>(second)) {
      foundation::fatalError("unexpected second constraint item type: " + given.typeName());
    }
  } else if (given.number()) {
    // A number in the second place is the constant itself: a width with the second item 40 means a
    // width of 40. A separate constant beside it would leave two candidates, so that is refused.
    if (arguments.constant) foundation::fatalError("unexpected second constraint item type: " + given.typeName());
    constant = *given.number();
  }

  // Insets are added to a given constant: a constant of 5 and a left inset of 10 make 15 for the
  // leading edge. In makeWithAnchors the constant would win and give 5.
  if (arguments.insets) constant += basalt::insetOffset(arguments.attribute, *arguments.insets);

  CGFloat multiplier = arguments.multiplier;
  // Without a second attribute, the first one is used on both sides, so leading pairs with
  // leading. With no second item there is nothing to pair with.
  A secondAttribute = arguments.secondAttribute.value_or(second ? arguments.attribute : A::notAnAttribute);
  if (second || arguments.secondAttribute) basalt::mapSizeToPosition(arguments.attribute, secondAttribute, &multiplier);
  if (!second && !arguments.secondAttribute) secondAttribute = A::notAnAttribute;

  auto c = withItem(item, arguments.attribute, arguments.relation, second, secondAttribute, multiplier, constant);
  // Set only when given; otherwise the priority that withItem chose stays.
  if (arguments.priority) c->setPriority(*arguments.priority);
  return c;
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::constantConstraint(const std::shared_ptr<NSObject>& item,
                                                                           NSLayoutAttribute attribute,
                                                                           NSLayoutRelation relation, CGFloat multiplier,
                                                                           CGFloat constant) {
  // Goes straight to withItem, so a controller passed here is not replaced by its view as it would
  // be in `make`. With no second item the multiplier has nothing to scale and the constant alone
  // counts.
  return withItem(item, attribute, relation, nullptr, A::notAnAttribute, multiplier, constant);
}

NSLayoutConstraints NSLayoutConstraint::edgeConstraints(const std::shared_ptr<NSView>& view,
                                                        const std::shared_ptr<NSView>& container, NSEdgeInsets insets) {
  // Trailing and bottom are negated so that positive insets shrink the view: 8 on every side gives
  // 8, -8, 8 and -8. The second attribute is left out, and `make` then takes the same edge of the
  // container.
  return {make({.item = view, .attribute = A::leading, .secondItem = container, .constant = insets.left}),
          make({.item = view, .attribute = A::trailing, .secondItem = container, .constant = -insets.right}),
          make({.item = view, .attribute = A::top, .secondItem = container, .constant = insets.top}),
          make({.item = view, .attribute = A::bottom, .secondItem = container, .constant = -insets.bottom})};
}

NSLayoutConstraints NSLayoutConstraint::anchorEdgeConstraints(const std::shared_ptr<NSView>& view,
                                                              const std::shared_ptr<NSView>& container,
                                                              NSEdgeInsets insets) {
  // The same four edges, order and signs as edgeConstraints, but built from anchors without
  // passing through `make`. Both views are dereferenced here and must not be null.
  return {view->leadingAnchor()->constraintEqualToAnchor(container->leadingAnchor(), insets.left),
          view->trailingAnchor()->constraintEqualToAnchor(container->trailingAnchor(), -insets.right),
          view->topAnchor()->constraintEqualToAnchor(container->topAnchor(), insets.top),
          view->bottomAnchor()->constraintEqualToAnchor(container->bottomAnchor(), -insets.bottom)};
}

NSLayoutConstraints NSLayoutConstraint::rootViewEdgeConstraints(const std::shared_ptr<NSViewController>& controller,
                                                                const std::shared_ptr<NSView>& container,
                                                                NSEdgeInsets insets) {
  // Pins rootView(); handing the controller itself to `make` would pin its view() instead.
  return edgeConstraints(controller->rootView(), container, insets);
}

NSLayoutConstraints NSLayoutConstraint::rootViewAnchorEdgeConstraints(const std::shared_ptr<NSViewController>& controller,
                                                                      const std::shared_ptr<NSView>& container,
                                                                      NSEdgeInsets insets) {
  // As above, with the anchor form of the edges.
  return anchorEdgeConstraints(controller->rootView(), container, insets);
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::equalAttribute(const std::shared_ptr<NSView>& first,
                                                                       const std::shared_ptr<NSView>& second,
                                                                       NSLayoutAttribute attribute) {
  // The constant is left out and becomes 0 in `make`, and the second attribute follows the first.
  // The equal width, height and baseline helpers all come through here.
  return make({.item = first, .attribute = attribute, .secondItem = second});
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::equalWidths(const std::shared_ptr<NSView>& first,
                                                                    const std::shared_ptr<NSView>& second) {
  return equalAttribute(first, second, A::width);
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::equalHeights(const std::shared_ptr<NSView>& first,
                                                                     const std::shared_ptr<NSView>& second) {
  return equalAttribute(first, second, A::height);
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::equalFirstBaselines(const std::shared_ptr<NSView>& first,
                                                                            const std::shared_ptr<NSView>& second) {
  return equalAttribute(first, second, A::firstBaseline);
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::aspectRatio(const std::shared_ptr<NSView>& view, CGFloat ratio,
                                                                    NSLayoutPriority priority) {
  // Relates the view to itself as height = width * ratio, so the ratio is height over width: 0.5
  // makes a view 200 wide 100 high.
  auto c = make({.item = view, .attribute = A::height, .secondItem = view, .secondAttribute = A::width, .multiplier = ratio});
  c->setPriority(priority);
  return c;
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::below(const std::shared_ptr<NSView>& first,
                                                              NSLayoutRelation relation,
                                                              const std::shared_ptr<NSView>& second, CGFloat constant,
                                                              CGFloat multiplier) {
  // Ties the top of the first view to the bottom of the second. With an equal relation and a
  // multiplier of 1, a constant of 8 leaves a gap of 8 between them.
  return make({.item = first,
               .attribute = A::top,
               .relation = relation,
               .secondItem = second,
               .secondAttribute = A::bottom,
               .multiplier = multiplier,
               .constant = constant});
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::makeWithAnchors(const basalt::OvAnchorConstraintArguments& arguments) {
  auto view = basalt::anchorItem(arguments.item);
  // A given constant replaces the insets rather than adding to them, and 0 is used when neither is
  // there.
  CGFloat constant = arguments.constant ? *arguments.constant : (arguments.insets ? basalt::insetOffset(arguments.attribute, *arguments.insets) : 0);
  A secondAttribute = arguments.secondAttribute.value_or(arguments.attribute);
  // Without this step, a top edge related to a height would look for a vertical position anchor,
  // find none and end in the fatal below.
  basalt::mapSizeToPosition(arguments.attribute, secondAttribute, nullptr);

  std::shared_ptr<NSLayoutAnchor> first;
  std::shared_ptr<NSLayoutAnchor> second;
  // The first lookup that knows the attribute fixes the axis, and the second anchor is looked up
  // on that axis only. Leading with top therefore leaves `second` null, as a missing second view
  // does, and both stop at the mismatch message.
  if ((first = NSView::xAxisAnchorForAttribute(view, arguments.attribute))) {
    second = NSView::xAxisAnchorForAttribute(arguments.secondView, secondAttribute);
  } else if ((first = NSView::yAxisAnchorForAttribute(view, arguments.attribute))) {
    // Baselines are not taken on the second side.
    if (secondAttribute == A::top || secondAttribute == A::centerY || secondAttribute == A::bottom) {
      second = NSView::yAxisAnchorForAttribute(arguments.secondView, secondAttribute);
    }
  } else {
    first = NSView::dimensionAnchorForAttribute(view, arguments.attribute);
    // Neither a position on one of the axes nor a width or height, so no anchor exists for the
    // attribute.
    if (!first) foundation::fatalError("could not detect layout anchor dimension!");
    second = NSView::dimensionAnchorForAttribute(arguments.secondView, secondAttribute);
  }
  if (!second) foundation::fatalError("layout dimensions do not match!");
  auto c = basalt::relateAnchors(*first, *second, arguments.relation, constant);
  if (arguments.priority) c->setPriority(*arguments.priority);
  return c;
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::makeToAnchor(const basalt::OvLayoutItem& item,
                                                                     NSLayoutAttribute attribute, int relation,
                                                                     const std::shared_ptr<NSLayoutAnchor>& anchor,
                                                                     std::optional<CGFloat> constant,
                                                                     std::optional<NSLayoutPriority> priority) {
  auto view = basalt::anchorItem(item);
  // Tries horizontal, vertical and size in turn; each lookup answers null for an attribute that is
  // not its own, so at most one of them matches.
  std::shared_ptr<NSLayoutAnchor> own = NSView::xAxisAnchorForAttribute(view, attribute);
  if (!own) own = NSView::yAxisAnchorForAttribute(view, attribute);
  if (!own) own = NSView::dimensionAnchorForAttribute(view, attribute);
  if (!own) foundation::fatalError("could not detect layout anchor dimension!");
  // Compares the identity of the class objects, so a horizontal anchor can only meet a horizontal
  // one, and likewise for vertical anchors and sizes. A null anchor is refused by the same test.
  if (!anchor || &anchor->objcClass() != &own->objcClass()) foundation::fatalError("layout dimensions do not match!");
  auto c = basalt::relateAnchors(*own, *anchor, relation, constant.value_or(0));
  if (priority) c->setPriority(*priority);
  return c;
}

NSLayoutConstraints NSLayoutConstraint::constraintsFrom(const OvConstraintArgument& argument, const Views* views,
                                                        const Metrics* metrics) {
  if (const std::string* format = argument.format()) {
    // Stands in when the caller names no views; being static, it can be bound by reference without
    // building a new map each time.
    static const Views none;
    try {
      return constraintsWithVisualFormat(*format, 0, metrics, views ? *views : none);
    } catch (const VisualFormatError& error) {
      // A format the parser rejects adds nothing; the layout goes on.
      basalt::console::error("cannot use visual format:", *format, error.description());
      return {};
    }
  }
  // Ready-made constraints pass through as they are; views and metrics matter only to formats.
  if (const auto* constraint = argument.constraint()) return {*constraint};
  if (const auto* constraints = argument.constraints()) return *constraints;
  if (const auto* list = argument.list()) {
    NSLayoutConstraints all;
    for (const auto& element : *list) {
      // Lists may be nested: each element is flattened by the same rules with the same views and
      // metrics, and the order is kept. A rejected format inside a list drops only its own part.
      auto part = constraintsFrom(element, views, metrics);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }
  // An argument of another kind silently adds nothing here, whereas collectConstraints stops on
  // it.
  return {};
}

// Appends to `into` and leaves what is already there, which lets the recursion share one list. No
// metrics can be given on this route.
void NSLayoutConstraint::collectConstraints(const std::vector<OvConstraintArgument>& arguments, const Views& views,
                                            NSLayoutConstraints& into) {
  for (const auto& argument : arguments) {
    if (const auto* constraint = argument.constraint()) {
      into.push_back(*constraint);
    } else if (const auto* constraints = argument.constraints()) {
      into.insert(into.end(), constraints->begin(), constraints->end());
    } else if (argument.format()) {
      // Handed to constraintsFrom so that a rejected format is caught and logged there and adds
      // nothing here either.
      auto part = constraintsFrom(argument, &views, nullptr);
      into.insert(into.end(), part.begin(), part.end());
    } else if (const auto* list = argument.list()) {
      collectConstraints(*list, views, into);
    } else {
      // Reached only when none of the known kinds matched, which is when other() is expected to
      // describe the argument.
      foundation::fatalError("unexpected constraint argument type: " + argument.other()->typeName);
    }
  }
}

NSLayoutConstraints NSLayoutConstraint::activateConstraintsFrom(const OvConstraintArgument& argument,
                                                                const Views* views, const Metrics* metrics) {
  auto list = constraintsFrom(argument, views, metrics);
  // Nothing is activated for an empty list, for instance after a rejected format. The list is
  // returned so that the caller can deactivate the same constraints later.
  if (!list.empty()) activateConstraints(list);
  return list;
}

NSLayoutConstraints NSLayoutConstraint::constraintsFromFormats(const std::string& first,
                                                               const std::vector<std::optional<std::string>>& more,
                                                               const Metrics* metrics,
                                                               const std::vector<std::shared_ptr<NSView>>& views) {
  Views named;
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (!views[i]) continue;
    // A view is named by its identifier, or else by its place counted from 1: the third view is
    // "v3". Skipped nulls still use up a number, so the names follow the positions in `views`. If
    // two views share an identifier, the later one replaces the earlier.
    named[views[i]->identifier().value_or("v" + std::to_string(i + 1))] = views[i];
  }
  NSLayoutConstraints all = constraintsFrom(first, &named, metrics);
  // An absent first extra ends the work here, and later extras are not looked at.
  if (more.empty() || !more.front()) return all;
  // Takes up to five extra formats; gaps after the first are stepped over. All formats share the
  // names and metrics, so one view may appear in several of them.
  for (std::size_t i = 0; i < more.size() && i < 5; ++i) {
    if (!more[i]) continue;
    auto part = constraintsFrom(*more[i], &named, metrics);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Returns the list so that a call can be wrapped round the expression that builds it and the
// result still be kept.
NSLayoutConstraints NSLayoutConstraint::activate(const NSLayoutConstraints& list) {
  activateConstraints(list);
  return list;
}

NSLayoutConstraints NSLayoutConstraint::deactivate(const NSLayoutConstraints& list) {
  deactivateConstraints(list);
  return list;
}

// Null means "not an attribute of this axis" as well as "no view"; makeWithAnchors and
// makeToAnchor rely on it to move on to the next kind of anchor.
std::shared_ptr<NSLayoutXAxisAnchor> NSView::xAxisAnchorForAttribute(const std::shared_ptr<NSView>& view,
                                                                     NSLayoutAttribute attribute) {
  if (!view) return nullptr;
  switch (attribute) {
    case A::left:
      return view->leftAnchor();
    case A::right:
      return view->rightAnchor();
    case A::leading:
      return view->leadingAnchor();
    case A::trailing:
      return view->trailingAnchor();
    case A::centerX:
      return view->centerXAnchor();
    default:
      return nullptr;
  }
}

// The vertical counterpart, with the same null answers. The baselines belong to this axis.
std::shared_ptr<NSLayoutYAxisAnchor> NSView::yAxisAnchorForAttribute(const std::shared_ptr<NSView>& view,
                                                                     NSLayoutAttribute attribute) {
  if (!view) return nullptr;
  switch (attribute) {
    case A::top:
      return view->topAnchor();
    case A::bottom:
      return view->bottomAnchor();
    case A::centerY:
      return view->centerYAnchor();
    case A::lastBaseline:
      return view->lastBaselineAnchor();
    case A::firstBaseline:
      return view->firstBaselineAnchor();
    default:
      return nullptr;
  }
}

// The last lookup the callers try: only width and height have a size anchor, so null here means
// that no anchor fits.
std::shared_ptr<NSLayoutDimension> NSView::dimensionAnchorForAttribute(const std::shared_ptr<NSView>& view,
                                                                       NSLayoutAttribute attribute) {
  if (!view) return nullptr;
  if (attribute == A::width) return view->widthAnchor();
  if (attribute == A::height) return view->heightAnchor();
  return nullptr;
}

CGFloat NSView::standardSpacing() {
  // Measured rather than written down: a format with the standard gap is parsed once, and the
  // constant of its constraint is kept for later calls. One view can stand on both sides because
  // the constraint is only read, not activated.
  static const CGFloat spacing = [] {
    auto view = appkit::make<NSView>();
    auto list = NSLayoutConstraint::constraintsWithVisualFormat("[view]-[view]", 0, nullptr, {{"view", view}});
    return list.front()->constant();
  }();
  return spacing;
}

CGFloat NSView::standardEdgeSpacing() {
  static const CGFloat spacing = [] {
    auto container = appkit::make<NSView>();
    auto view = appkit::make<NSView>();
    // The bar in the format means the superview, so the view must be inside a container before the
    // format is parsed.
    container->addSubview(view);
    auto list = NSLayoutConstraint::constraintsWithVisualFormat("[view]-|", 0, nullptr, {{"view", view}});
    // Reads the first constraint without a check, so the format has to yield at least one.
    return list.front()->constant();
  }();
  return spacing;
}

}  // namespace appkit
