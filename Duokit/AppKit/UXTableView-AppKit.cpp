/*
 * Fills in the shared view vocabulary on AppKit: animation values, inset arithmetic, scoped
 * drawing and animation helpers, and convenience methods on views, controls, pasteboards and
 * tables. Most of the methods are thin adapters that forward to an AppKit call with a default
 * filled in or a flag inverted. The table methods take index paths, reduce them to a set of row
 * numbers and pass that on. Cell lookup goes through makeView, and dequeueReusableCell adds the
 * demand that a view is found.
 */
#include "Duokit/AppKit/UXTableView-AppKit.h"

#include <iostream>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/Foundation/FatalError.h"

namespace duokit {

// These are variables, not constants: assigning one changes the animation for later readers
// throughout the process.
appkit::NSTableViewAnimationOptions UXTableViewRowAnimation::fade = appkit::NSTableViewAnimationEffectFade;
appkit::NSTableViewAnimationOptions UXTableViewRowAnimation::right = appkit::NSTableViewAnimationSlideRight;
appkit::NSTableViewAnimationOptions UXTableViewRowAnimation::left = appkit::NSTableViewAnimationSlideLeft;
appkit::NSTableViewAnimationOptions UXTableViewRowAnimation::top = appkit::NSTableViewAnimationSlideUp;
appkit::NSTableViewAnimationOptions UXTableViewRowAnimation::bottom = appkit::NSTableViewAnimationSlideDown;
appkit::NSTableViewAnimationOptions UXTableViewRowAnimation::middle = appkit::NSTableViewAnimationEffectGap;
// Starts out as the same slide as bottom, but is a separate variable, so changing one leaves the
// other alone.
appkit::NSTableViewAnimationOptions UXTableViewRowAnimation::automatic = appkit::NSTableViewAnimationSlideDown;

appkit::NSTableViewAnimationOptions& UXTableViewRowAnimation::none() {
  static appkit::NSTableViewAnimationOptions value = appkit::NSTableViewAnimationEffectNone;
  return value;
}

const UXEdgeInsetsMakeFunction& UXEdgeInsetsMake() {
  static const UXEdgeInsetsMakeFunction make = [](appkit::CGFloat top, appkit::CGFloat left, appkit::CGFloat bottom,
                                                  appkit::CGFloat right) { return UXEdgeInsets{top, left, bottom, right}; };
  return make;
}

appkit::NSRect UXEdgeInsetsInsetRect(UXEdgeInsets insets, appkit::NSRect rect) {
  // With the origin at the lower left, a rectangle (0, 0, 100, 50) and insets top 1, left 2,
  // bottom 3, right 4 give (2, 3, 94, 46). Insets larger than the rectangle are not clamped here.
  return appkit::NSMakeRect(rect.origin.x + insets.left, rect.origin.y + insets.bottom,
                            rect.size.width - insets.left - insets.right, rect.size.height - insets.top - insets.bottom);
}

void withSavedGraphicsState(const std::function<void()>& action) {
  appkit::NSGraphicsContext::saveGraphicsState();
  action();
  appkit::NSGraphicsContext::restoreGraphicsState();
}

void performWithoutAnimation(const std::function<void()>& action) {
  appkit::CATransaction::begin();
  // Applies to the transaction just begun, so it must come after begin and before the action; the
  // setting ends with the commit.
  appkit::CATransaction::setDisableActions(true);
  action();
  appkit::CATransaction::commit();
}

}  // namespace duokit

namespace appkit {

// --- Views

void NSView::setNeedsDisplay() { setNeedsDisplay(true); }
void NSView::setNeedsLayout() { setNeedsLayout(true); }
void NSView::setNeedsUpdateConstraints() { setNeedsUpdateConstraints(true); }

NSPoint NSView::center() const {
  NSRect f = frame();
  // The center is in the coordinates of the frame, that is, of the superview: a frame at (10, 20)
  // sized 100 by 50 gives (60, 45).
  return NSPoint{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
}

// --- Controls

std::shared_ptr<NSControl> NSControl::withTargetAction(const std::shared_ptr<NSObject>& target, const Selector& action) {
  setTarget(target);
  setAction(action);
  // Returns the control itself so that the call can be chained after creation.
  return sharedAs<NSControl>();
}

NSTextAlignment NSControl::textAlignment() const { return alignment(); }
void NSControl::setTextAlignment(NSTextAlignment alignment) { setAlignment(alignment); }

// A mixed state counts as not on, since only the exact on value matches.
bool NSButton::isOn() const { return state() == NSControlStateValueOn; }
void NSButton::setOn(bool on) { setState(on ? NSControlStateValueOn : NSControlStateValueOff); }

// Inferred from visibility: a hidden indicator counts as stopped.
bool NSProgressIndicator::isAnimating() const { return !isHidden(); }
void NSProgressIndicator::setAnimating(bool animating) {
  if (animating) {
    startAnimation(nullptr);
  } else {
    stopAnimation(nullptr);
  }
}
// The AppKit property has the opposite sense, so both the getter and the setter negate.
bool NSProgressIndicator::hidesWhenStopped() const { return !isDisplayedWhenStopped(); }
void NSProgressIndicator::setHidesWhenStopped(bool flag) { setDisplayedWhenStopped(!flag); }

// --- Pasteboards

bool NSPasteboard::canReadItem(const NSPasteboardType& type) const { return canReadItem(std::vector{type}); }

bool NSPasteboard::canReadItem(const std::vector<NSPasteboardType>& types) const {
  // A type's name is the type itself here.
  return canReadItemWithDataConformingToTypes(types);
}

// --- Tables

namespace {

// The rows of index paths: each path's second element. A path without one
// is skipped with an error line.
NSIndexSet rowsOf(const std::vector<NSTableView::IndexPath>& paths) {
  NSIndexSet rows;
  for (const auto& path : paths) {
    // The path {0, 5} stands for row 5; its first element is not used. This check keeps path[1]
    // within bounds.
    if (path.size() < 2) {
      basalt::console::error("ignoring an index path without a row:", path);
      continue;
    }
    // The result is a set, so paths naming the same row collapse into one entry and their order is
    // lost.
    rows.insert(path[1]);
  }
  return rows;
}

}  // namespace

std::shared_ptr<NSTableView> NSTableView::withTargetDoubleAction(const std::shared_ptr<NSObject>& target,
                                                                 const Selector& action) {
  auto current = this->target();
  // Only replacing an existing, different target is reported; the new target is installed either
  // way.
  if (current && current != target) {
    std::cout << "setting different target for double-click action:" << " " << description() << " " << "\n  old:"
              << " " << current->description() << " " << "\n  new:" << " " << (target ? target->description() : "-")
              << std::endl;
  }
  // AppKit tables have one target for both the click and the double-click action, so this also
  // redirects a single-click action already set.
  setTarget(target);
  setDoubleAction(action);
  return sharedAs<NSTableView>();
}

void NSTableView::insertRows(const std::vector<IndexPath>& paths, std::optional<NSTableViewAnimationOptions> animation) {
  // Leaving out the animation means no effect, not the automatic animation.
  insertRowsAtIndexes(rowsOf(paths), animation.value_or(NSTableViewAnimationEffectNone));
}

void NSTableView::deleteRows(const std::vector<IndexPath>& paths, std::optional<NSTableViewAnimationOptions> animation) {
  removeRowsAtIndexes(rowsOf(paths), animation.value_or(NSTableViewAnimationEffectNone));
}

// Reloads column 0 only, which covers the whole row in a single-column table.
void NSTableView::reloadRows(const std::vector<IndexPath>& paths) { reloadDataForRowIndexes(rowsOf(paths), NSIndexSet{0}); }

std::shared_ptr<NSView> NSTableView::makeView(const std::string& identifier) {
  // No owner is passed to the AppKit lookup.
  return makeViewWithIdentifier(identifier, nullptr);
}

std::shared_ptr<NSView> NSTableView::dequeueReusableCell(const std::string& identifier) {
  auto view = makeView(identifier);
  // A missing view is treated as a programming error, so callers need no null check; makeView is
  // the variant that may return null.
  if (!view) foundation::fatalError("could not construct cell for " + identifier);
  return view;
}

}  // namespace appkit
