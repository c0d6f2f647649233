#pragma once
// The cross-platform names of view code and what they are on AppKit, plus
// the table, control and view operations AppKit lacks under those names
// (declared on the AppKit types). The protocols that AppKit classes adopt
// (UXViewType, UXViewControllerType, UXObjectPresentingType,
// UXObjectControl) are declared below those classes, in
// Platform/AppKit/UXProtocols.h.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/AppKit/UXProtocols.h"

namespace duokit {

using UXView = appkit::NSView;
using UXViewController = appkit::NSViewController;
using UXTableView = appkit::NSTableView;
using UXControl = appkit::NSControl;
using UXEdgeInsets = appkit::NSEdgeInsets;

enum class UXTableViewCellStyle : int { default_, value1, value2, subtitle };

// A table cell made with a style and a reuse identifier.
class UXTableViewCellInit {
 public:
  virtual ~UXTableViewCellInit() = default;
  virtual void initWithStyle(UXTableViewCellStyle style, const std::optional<std::string>& reuseIdentifier) = 0;
  virtual void prepareForReuse() = 0;
};

// The table animations, as settable process-wide values.
struct UXTableViewRowAnimation {
  static appkit::NSTableViewAnimationOptions fade;
  static appkit::NSTableViewAnimationOptions right;
  static appkit::NSTableViewAnimationOptions left;
  static appkit::NSTableViewAnimationOptions top;
  static appkit::NSTableViewAnimationOptions bottom;
  // The empty option set, made once on first use.
  static appkit::NSTableViewAnimationOptions& none();
  static appkit::NSTableViewAnimationOptions middle;
  static appkit::NSTableViewAnimationOptions automatic;
};

// Insets from top, left, bottom and right (made once, on first use).
using UXEdgeInsetsMakeFunction = std::function<UXEdgeInsets(appkit::CGFloat, appkit::CGFloat, appkit::CGFloat, appkit::CGFloat)>;
const UXEdgeInsetsMakeFunction& UXEdgeInsetsMake();

// The rectangle inset; the bottom inset moves the origin up.
appkit::NSRect UXEdgeInsetsInsetRect(UXEdgeInsets insets, appkit::NSRect rect);

// Runs drawing between a save and a restore of the graphics state.
void withSavedGraphicsState(const std::function<void()>& action);

// Runs the action in a transaction without implicit animations.
void performWithoutAnimation(const std::function<void()>& action);

}  // namespace duokit
