#pragma once
// NSView: a rectangle in its superview with subviews, constraints and
// drawing. The model owns all state and works without a display; a GTK peer
// is made only while the view is part of a shown window, and for a view
// hidden there only once it is shown.
//
// Frames are AppKit frames: in the superview's coordinates, origin at the
// bottom left unless the superview is flipped.
//
// Layout runs in AppKit's order: update constraints (marked views, subviews
// first), solve, `layout` top-down, display. Each view tree without a
// superview (a window's content view or a detached view) has one layout
// engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/Layout/LayoutTypes.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSResponder.h"
#include "Platform/AppKit/UXProtocols.h"

namespace basalt {
class OvViewFactoryAppKitImp;
struct OvSubviewArguments;
struct OvViewSearchOptions;
}  // namespace basalt

namespace appkit {

class NSWindow;
class NSMenu;
class NSViewController;
class NSTrackingArea;
class LayoutEngine;
class ViewPeer;
class NSDraggingInfo;
using NSDragOperation = unsigned;  // NSDragging.h

using NSAutoresizingMaskOptions = unsigned;
inline constexpr NSAutoresizingMaskOptions NSViewNotSizable = 0;
inline constexpr NSAutoresizingMaskOptions NSViewMinXMargin = 1;
inline constexpr NSAutoresizingMaskOptions NSViewWidthSizable = 2;
inline constexpr NSAutoresizingMaskOptions NSViewMaxXMargin = 4;
inline constexpr NSAutoresizingMaskOptions NSViewMinYMargin = 8;
inline constexpr NSAutoresizingMaskOptions NSViewHeightSizable = 16;
inline constexpr NSAutoresizingMaskOptions NSViewMaxYMargin = 32;

inline constexpr CGFloat NSViewNoIntrinsicMetric = -1;

using NSAccessibilityRole = std::string;
inline const NSAccessibilityRole NSAccessibilityButtonRole = "AXButton";
// A label that opens a link is one to assistive technologies.
inline const NSAccessibilityRole NSAccessibilityLinkRole = "AXLink";
// A container whose content is read out as it appears (a notice).
inline const NSAccessibilityRole NSAccessibilityAlertRole = "AXAlert";
// A region that tells the state of what it stands in for (loading, empty,
// failed), named by what it says.
inline const NSAccessibilityRole NSAccessibilityStatusRole = "AXStatus";

enum class NSWindowOrderingMode : int { below = -1, out = 0, above = 1 };
// The border of a box or a scroll view.
enum class NSBorderType : int { noBorder = 0, lineBorder = 1, bezelBorder = 2, grooveBorder = 3 };

using NSTrackingAreaOptions = unsigned;
inline constexpr NSTrackingAreaOptions NSTrackingMouseEnteredAndExited = 0x01;
inline constexpr NSTrackingAreaOptions NSTrackingMouseMoved = 0x02;
inline constexpr NSTrackingAreaOptions NSTrackingCursorUpdate = 0x04;
inline constexpr NSTrackingAreaOptions NSTrackingActiveWhenFirstResponder = 0x10;
inline constexpr NSTrackingAreaOptions NSTrackingActiveInKeyWindow = 0x20;
inline constexpr NSTrackingAreaOptions NSTrackingActiveInActiveApp = 0x40;
inline constexpr NSTrackingAreaOptions NSTrackingActiveAlways = 0x80;
inline constexpr NSTrackingAreaOptions NSTrackingInVisibleRect = 0x200;

// A region of a view that reports the pointer entering, leaving and moving
// to its owner.
class NSTrackingArea : public NSObject {
  APPKIT_CLASS(NSTrackingArea, NSObject)
  NSTrackingArea(NSRect rect, NSTrackingAreaOptions options, const std::shared_ptr<NSResponder>& owner)
      : rect_(rect), options_(options), owner_(owner) {}
  NSRect rect() const { return rect_; }
  NSTrackingAreaOptions options() const { return options_; }
  std::shared_ptr<NSResponder> owner() const { return owner_.lock(); }

 private:
  NSRect rect_;
  NSTrackingAreaOptions options_;
  std::weak_ptr<NSResponder> owner_;
};

class NSView : public NSResponder, public duokit::UXViewType {
  APPKIT_CLASS(NSView, NSResponder)

  NSView();
  // initWithFrame:
  explicit NSView(NSRect frame);
  ~NSView() override;

  // --- Geometry
  // (The view's own members are the cross-platform view type's: final, so
  // calls on a view cost no dispatch.)
  NSRect frame() const final { return frame_; }
  void setFrame(NSRect frame) final;
  virtual void setFrameOrigin(NSPoint origin);
  virtual void setFrameSize(NSSize size);
  NSRect bounds() const final { return bounds_; }
  void setBounds(NSRect bounds) final;
  void setBoundsOrigin(NSPoint origin);
  virtual bool isFlipped() const { return false; }
  virtual bool isOpaque() const { return false; }

  // --- The view tree
  std::shared_ptr<NSView> superview() const final { return superview_.lock(); }
  const std::vector<std::shared_ptr<NSView>>& subviews() const final { return subviews_; }
  void addSubview(const std::shared_ptr<NSView>& view) final;
  void addSubview(const std::shared_ptr<NSView>& view, NSWindowOrderingMode place,
                  const std::shared_ptr<NSView>& relativeTo);
  void setSubviews(const std::vector<std::shared_ptr<NSView>>& views);
  void replaceSubview(const std::shared_ptr<NSView>& oldView, const std::shared_ptr<NSView>& newView);
  // Also removes the constraints between this subtree and the views left
  // behind.
  void removeFromSuperview() final;
  // As removeFromSuperview, for a view a list keeps to show again (a cell
  // or row handed back for reuse): its GTK peers stay, out of any parent,
  // so going back into a shown tree costs no new widgets. They go when the
  // view does, when it joins a tree without peers, or by releasePeers.
  void removeFromSuperviewForReuse();
  // Lets go of the GTK peers that a view kept for reuse and its subviews
  // still hold: for a view out of any superview that is not shown again.
  void releaseKeptPeers();
  bool isDescendantOf(const NSView& view) const;
  // Whether the window's first responder is this view or one inside it.
  bool holdsKeyboard() const;
  std::shared_ptr<NSView> ancestorSharedWithView(const NSView& view) const;
  // The window of the tree (through its topmost view), or null.
  std::shared_ptr<NSWindow> window() const;
  // The controller whose view this is, or null.
  std::shared_ptr<NSViewController> viewController() const { return viewController_.lock(); }

  virtual void viewWillMoveToSuperview(const std::shared_ptr<NSView>& newSuperview);
  virtual void viewDidMoveToSuperview();
  virtual void viewWillMoveToWindow(const std::shared_ptr<NSWindow>& newWindow);
  virtual void viewDidMoveToWindow();
  virtual void didAddSubview(const std::shared_ptr<NSView>& subview);
  virtual void willRemoveSubview(const std::shared_ptr<NSView>& subview);
  // A subview was hidden or shown (containers that lay out only the shown
  // views follow it).
  virtual void subviewDidChangeHidden(NSView& subview) { (void)subview; }
  // A subview's accessibility label or help changed (a container that reads
  // its subviews' texts, a list's row, tells them again).
  virtual void subviewAccessibilityChanged(NSView& subview) { (void)subview; }
  // A subview's frame moved or changed size (a clip view follows its
  // document with it).
  virtual void subviewFrameDidChange(NSView& subview) { (void)subview; }
  // The appear or disappear calls of the controllers in this subtree, as
  // when it enters or leaves a shown window: for a container that hides a
  // subtree where it is instead of taking it out.
  void appearanceTransition(bool appearing, bool did);
  // Both calls of such a transition around `change` (which hides or shows
  // the subtree and leaves its views where they are), the subtree walked
  // once for the two.
  void appearanceTransition(bool appearing, const std::function<void()>& change);

  // --- Identity and visibility
  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> identifier);
  // Hidden views keep their place in the layout.
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;
  CGFloat alphaValue() const { return alpha_; }
  void setAlphaValue(CGFloat alpha);
  // Shown while the pointer rests over the view (GTK's tooltip).
  const std::optional<std::string>& toolTip() const { return toolTip_; }
  void setToolTip(std::optional<std::string> toolTip);
  // What assistive technologies are told of a view that draws a control
  // itself: its role (taken when its peer is made) and its label.
  const std::optional<NSAccessibilityRole>& accessibilityRole() const { return accessibilityRole_; }
  void setAccessibilityRole(std::optional<NSAccessibilityRole> role);
  virtual std::optional<std::string> accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label);
  // Read after the label, as its description (what the control acts on).
  const std::optional<std::string>& accessibilityHelp() const { return accessibilityHelp_; }
  void setAccessibilityHelp(std::optional<std::string> help);
  // A subclass's accessibilityLabel answers something new.
  void accessibilityLabelChanged();
  // Whether assistive technologies meet the view at all (true): a view
  // whose meaning its container tells (a row's badge, read in the row's
  // description) is no element of its own.
  bool isAccessibilityElement() const { return accessibilityElement_; }
  void setAccessibilityElement(bool flag);
  // The text a list reads for one of its rows or cells (its title and
  // subtitle), used when the view has no label or help of its own. The
  // view keeps it, not its widget: a list taken out of the window and put
  // back (under a page presented over the whole window) gets new widgets,
  // which tell the same.
  const std::string& accessibilityItemTitle() const { return itemTitle_; }
  const std::string& accessibilityItemSubtitle() const { return itemSubtitle_; }
  void setAccessibilityItemText(std::string title, std::string subtitle);

  // --- Context menu
  // The menu a secondary click opens (menuForEvent: answers it); a view
  // without one passes the click on to its next responder.
  std::shared_ptr<NSMenu> menu() const { return menu_; }
  void setMenu(const std::shared_ptr<NSMenu>& menu) { menu_ = menu; }
  virtual std::shared_ptr<NSMenu> menuForEvent(const NSEvent& event);
  void rightMouseDown(const NSEvent& event) override;

  // --- Layer and drawing
  bool wantsLayer() const { return wantsLayer_; }
  void setWantsLayer(bool flag);
  std::shared_ptr<CALayer> layer() const { return layer_; }
  void setLayer(const std::shared_ptr<CALayer>& layer);
  virtual std::shared_ptr<CALayer> makeBackingLayer();
  // Window dragging: whether a click here that no view handles may move a
  // window that is movable by its background (transparent views: yes), and
  // whether the click that activates the window also reaches the view.
  virtual bool mouseDownCanMoveWindow() const { return !isOpaque(); }
  virtual bool acceptsFirstMouse(const NSEvent* event) const {
    (void)event;
    return false;
  }
  bool needsDisplay() const { return needsDisplay_; }
  void setNeedsDisplay(bool flag);
  void setNeedsDisplayInRect(NSRect rect);
  // Draws the view's content in its own coordinates; the current
  // NSGraphicsContext is set up for it.
  virtual void drawRect(NSRect dirtyRect);
  void displayIfNeeded();
  // The part of the view about to be shown (a clip view scrolled): views
  // that make their content lazily (tables) prepare it here.
  virtual void prepareContentInRect(NSRect rect) { (void)rect; }

  // --- Layout passes
  bool needsLayout() const { return needsLayout_; }
  void setNeedsLayout(bool flag);
  // The base sets the subviews' frames from the engine's solution; an
  // override that does not call it lays its subviews out by frames.
  virtual void layout();
  // Runs the passes at once (headless too).
  void layoutSubtreeIfNeeded();
  bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
  void setNeedsUpdateConstraints(bool flag);
  virtual void updateConstraints();
  void updateConstraintsForSubtreeIfNeeded();

  // --- Constraints
  const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return constraints_; }
  void addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
  void addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
  void removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
  void removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);

  NSAutoresizingMaskOptions autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(NSAutoresizingMaskOptions mask);
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool flag);

  NSLayoutPriority contentHuggingPriorityForOrientation(NSLayoutConstraintOrientation orientation) const;
  void setContentHuggingPriority(NSLayoutPriority priority, NSLayoutConstraintOrientation orientation);
  NSLayoutPriority contentCompressionResistancePriorityForOrientation(NSLayoutConstraintOrientation orientation) const;
  void setContentCompressionResistancePriority(NSLayoutPriority priority, NSLayoutConstraintOrientation orientation);

  // NSViewNoIntrinsicMetric where the view has no natural size.
  virtual NSSize intrinsicContentSize() const;
  // Views whose natural height follows their width (wrapping text) answer
  // true and measure for a width; the engine re-solves with the new height.
  virtual bool intrinsicHeightDependsOnWidth() const { return false; }
  virtual NSSize intrinsicContentSizeForWidth(CGFloat width) const;
  virtual void invalidateIntrinsicContentSize();
  // The smallest size its constraints allow, pulling at priority 50.
  NSSize fittingSize();
  // Debug aid: whether some edge of the view is not fixed by its
  // constraints (a weak pull moves it).
  bool hasAmbiguousLayout();
  // The smallest size its required constraints allow.
  NSSize minimumSizeForRequiredConstraints();
  // Baselines: distance of the first baseline from the top, of the last from
  // the bottom.
  virtual CGFloat firstBaselineOffsetFromTop() const { return 0; }
  virtual CGFloat lastBaselineOffsetFromBottom() const { return 0; }
  CGFloat baselineOffsetFromBottom() const { return lastBaselineOffsetFromBottom(); }

  std::shared_ptr<NSLayoutXAxisAnchor> leadingAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> trailingAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> leftAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> rightAnchor();
  std::shared_ptr<NSLayoutXAxisAnchor> centerXAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> topAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> bottomAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> centerYAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> firstBaselineAnchor();
  std::shared_ptr<NSLayoutYAxisAnchor> lastBaselineAnchor();
  std::shared_ptr<NSLayoutDimension> widthAnchor();
  std::shared_ptr<NSLayoutDimension> heightAnchor();

  // --- Appearance
  std::shared_ptr<NSAppearance> appearance() const { return appearance_; }
  void setAppearance(const std::shared_ptr<NSAppearance>& appearance);
  // Its own, else the superview's, the window's, the application's.
  std::shared_ptr<NSAppearance> effectiveAppearance() const;
  virtual void viewDidChangeEffectiveAppearance() {}

  // --- Coordinates, hit testing, tracking
  // A null view means the window's coordinates (its content view's).
  NSPoint convertPointToView(NSPoint point, const NSView* view) const;
  NSPoint convertPointFromView(NSPoint point, const NSView* view) const;
  NSRect convertRectToView(NSRect rect, const NSView* view) const;
  NSRect convertRectFromView(NSRect rect, const NSView* view) const;
  // The deepest visible view under the point (in the superview's
  // coordinates), or null.
  virtual std::shared_ptr<NSView> hitTest(NSPoint point);
  // Whether a wheel or touchpad scroll over the view goes to its GTK widget,
  // which scrolls on its own (a web page taller than its view), instead of
  // to scrollWheel: and the responder chain. What the widget does not
  // scroll goes on to the scroll view around it.
  virtual bool leavesScrollWheelToWidget(const NSEvent& event) const {
    (void)event;
    return false;
  }
  const std::vector<std::shared_ptr<NSTrackingArea>>& trackingAreas() const { return trackingAreas_; }
  void addTrackingArea(const std::shared_ptr<NSTrackingArea>& area);
  void removeTrackingArea(const std::shared_ptr<NSTrackingArea>& area);
  virtual void updateTrackingAreas() {}

  // --- The key-view loop (Tab and Shift-Tab)
  std::shared_ptr<NSView> nextKeyView() const { return nextKeyView_.lock(); }
  // Also makes this view the other's previous key view.
  void setNextKeyView(const std::shared_ptr<NSView>& view);
  std::shared_ptr<NSView> previousKeyView() const { return previousKeyView_.lock(); }
  // Accepts first responder and is shown in a window.
  virtual bool canBecomeKeyView() const;
  // The first view after (before) this one along the loop that can become
  // key view, or null.
  std::shared_ptr<NSView> nextValidKeyView() const;
  std::shared_ptr<NSView> previousValidKeyView() const;
  // The view that draws the keyboard focus ring while this one is first
  // responder: itself, or the part the keys act on (a selected row).
  virtual std::shared_ptr<NSView> keyFocusRingView() { return sharedAs<NSView>(); }
  // The element that holds the toolkit's keyboard focus for this view while
  // it is first responder (a collection's current item, which assistive
  // technologies then read as focused), or none: the view holds it itself.
  virtual std::shared_ptr<NSView> keyFocusElementView() { return nullptr; }
  // Holds the keyboard focus for an ancestor that is first responder; the
  // view is never first responder itself.
  bool isKeyFocusElement() const { return keyFocusElement_; }
  void setKeyFocusElement(bool flag);
  // Neither the view nor any view inside it takes the keyboard while set:
  // Tab passes them by and none can become key view (a page another one
  // covers). The view that has it keeps it until it moves on.
  bool refusesKeyboardInside() const { return refusesKeyboardInside_; }
  void setRefusesKeyboardInside(bool flag);
  // It, or a view around it, refuses the keyboard inside.
  bool isInsideKeyboardRefuser() const;
  // Some of the view lies inside every view around it, where a scroll
  // view's clip counts its whole document: scrolling can bring it into
  // sight. A view with no area, or one placed wholly outside a superview,
  // never shows.
  bool liesInsideItsSuperviews() const;
  // Scrolls the enclosing clip views, innermost first, the least distance
  // that shows the rectangle (in the view's coordinates) whole, or its top
  // leading corner when it is larger than a clip; true when one moved.
  // Defined with the scroll view (NSScrollView.cpp).
  bool scrollRectToVisible(NSRect rect);

  std::string description() const override;

  // --- Drag and drop (NSDragging.h): a view takes drops of the pasteboard
  // types it registered for and answers these messages; the base accepts
  // nothing.
  void registerForDraggedTypes(const std::vector<std::string>& types);
  void unregisterDraggedTypes();
  const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
  virtual NSDragOperation draggingEntered(NSDraggingInfo& info);
  // The base answers what draggingEntered: answered last.
  virtual NSDragOperation draggingUpdated(NSDraggingInfo& info);
  // What a drag entering the view sends: draggingEntered:, whose answer is
  // kept for the base draggingUpdated:.
  NSDragOperation sendDraggingEntered(NSDraggingInfo& info);
  // Null when the drag left without details.
  virtual void draggingExited(NSDraggingInfo* info);
  virtual bool prepareForDragOperation(NSDraggingInfo& info);
  virtual bool performDragOperation(NSDraggingInfo& info);
  virtual void concludeDragOperation(NSDraggingInfo* info);

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Views/OvViewBase.cpp)
  // The format that places the single content subview, in both directions
  // (a message subclasses override, so it is defined with the view).
  virtual std::string ovContentViewVFL() const;
  // Runs the code with the view's effective appearance as the current one.
  template <class F>
  auto withEffectiveAppearance(F&& code) const {
    auto saved = NSAppearance::currentAppearance();
    NSAppearance::setCurrentAppearance(effectiveAppearance());
    struct Restore {
      std::shared_ptr<NSAppearance> saved;
      ~Restore() { NSAppearance::setCurrentAppearance(saved); }
    } restore{saved};
    return code();
  }
  std::shared_ptr<CALayer> viewLayer() const { return layer(); }
  // Adds the present views, in order.
  void addSubviews(const std::vector<std::shared_ptr<NSView>>& views);
  // Sets the identifier and answers the view, for chaining.
  std::shared_ptr<NSView> withIdentifier(const std::string& identifier);
  // The first subview; writing replaces all subviews by the view, pinned with
  // ovContentViewVFL in both directions.
  std::shared_ptr<NSView> firstSubview() const;
  void setFirstSubview(const std::shared_ptr<NSView>& view);

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.cpp)
  static std::shared_ptr<basalt::OvViewFactoryAppKitImp> viewFactory();

  // --- Defined by the user-interface kit (Basalt/UI/Common/Extensions/OvLayoutConstraint.cpp)
  static std::shared_ptr<NSLayoutXAxisAnchor> xAxisAnchorForAttribute(const std::shared_ptr<NSView>& view, NSLayoutAttribute attribute);
  static std::shared_ptr<NSLayoutYAxisAnchor> yAxisAnchorForAttribute(const std::shared_ptr<NSView>& view, NSLayoutAttribute attribute);
  static std::shared_ptr<NSLayoutDimension> dimensionAnchorForAttribute(const std::shared_ptr<NSView>& view, NSLayoutAttribute attribute);
  // Measured once through the visual format language.
  static CGFloat standardSpacing();

  // --- Defined in Basalt/UI/Common/Extensions/OvFontAndColor.cpp
  // Whether the view's effective appearance is dark.
  bool hasDarkAppearance() const;
  static CGFloat standardEdgeSpacing();

  // --- Defined by the user-interface kit (Basalt/UI/Common/Extensions/OvViewLayout.cpp)
  // Adds the view with identifier, priorities, insets and constraints ("self"
  // is the view, "super" the receiver) and answers it.
  std::shared_ptr<NSView> addSubviewWithConstraints(const std::shared_ptr<NSView>& view,
                                                    const basalt::OvSubviewArguments& arguments);
  template <class T>
  std::shared_ptr<T> addSubviewWithConstraints(const std::shared_ptr<T>& view, const basalt::OvSubviewArguments& arguments) {
    addSubviewWithConstraints(std::static_pointer_cast<NSView>(view), arguments);
    return view;
  }
  // The same, called on the view to add, with its constraint arguments as
  // one list; answers the receiver.
  std::shared_ptr<NSView> addSubviewWithConstraintList(const std::shared_ptr<NSView>& superview,
                                                       const basalt::OvSubviewArguments& arguments);
  NSLayoutConstraints addFormatConstraints(const std::string& horizontal, const std::string& vertical);
  NSLayoutConstraints addConstraintsWithFormat(const std::string& format, const NSLayoutConstraint::Views& views);
  std::shared_ptr<NSLayoutConstraint> widthConstraint(CGFloat width);
  NSLayoutConstraints allConstraints() const;
  NSLayoutPriority horizontalContentHuggingPriority() const;
  void setHorizontalContentHuggingPriority(NSLayoutPriority priority);
  NSLayoutPriority verticalContentHuggingPriority() const;
  void setVerticalContentHuggingPriority(NSLayoutPriority priority);
  NSLayoutPriority horizontalCompressionResistancePriority() const;
  void setHorizontalCompressionResistancePriority(NSLayoutPriority priority);
  NSLayoutPriority verticalCompressionResistancePriority() const;
  void setVerticalCompressionResistancePriority(NSLayoutPriority priority);
  // Lays the subviews out by frames in a row (or a column), the one at the
  // flexible index taking the rest.
  void ovflex(std::size_t flexibleIndex, bool vertical, CGFloat gap, CGFloat minimum);

  // --- Defined by the user-interface kit (Basalt/UI/Common/Extensions/OvViewLookup.cpp)
  std::shared_ptr<NSView> subviewOfClassWithOptions(const Class& cls, const basalt::OvViewSearchOptions& options) const;
  // Recursive searches; the typed forms answer the class's type.
  std::shared_ptr<NSView> subviewOfClass(const Class& cls) const;
  template <class T>
  std::shared_ptr<T> subviewOfClass() const {
    return std::dynamic_pointer_cast<T>(subviewOfClass(T::staticClass()));
  }
  // A miss stops the program.
  std::shared_ptr<NSView> requiredSubviewOfClass(const Class& cls) const;
  template <class T>
  std::shared_ptr<T> requiredSubviewOfClass() const {
    return std::static_pointer_cast<T>(requiredSubviewOfClass(T::staticClass()));
  }
  std::shared_ptr<NSView> selfOrRequiredSubviewOfClass(const Class& cls) const;
  template <class T>
  std::shared_ptr<T> selfOrRequiredSubviewOfClass() const {
    return std::static_pointer_cast<T>(selfOrRequiredSubviewOfClass(T::staticClass()));
  }
  std::shared_ptr<NSView> subviewWithIdentifier(const std::string& identifier, const basalt::OvViewSearchOptions& options) const;
  std::shared_ptr<NSView> subviewWithIdentifier(const std::string& identifier) const;
  std::shared_ptr<NSView> subviewMatching(const basalt::OvViewSearchOptions& options,
                                          const std::function<bool(const std::shared_ptr<NSView>&)>& test) const;
  // False as soon as the visitor answers false; the receiver is not visited.
  bool visitSubviews(const std::function<bool(const std::shared_ptr<NSView>&)>& visitor) const;
  // Identifier to view over the tree below, plus "self".
  NSLayoutConstraint::Views ovIdToSubview() const;

  // --- Defined by the cross-platform shim (Duokit/AppKit/UXTableView-AppKit.cpp)
  void setNeedsDisplay();
  void setNeedsLayout();
  void setNeedsUpdateConstraints();
  // The frame's centre in the superview's coordinates.
  NSPoint center() const;

  // --- Peers (Platform/AppKit/Peers)
  // Makes the GTK peer of this view; the base makes a container.
  virtual std::unique_ptr<ViewPeer> makePeer();
  // The peer was just made (and placed in its superview's).
  virtual void didMakePeer() {}
  ViewPeer* peer() const { return peer_.get(); }
  // The view draws nothing of its own (its drawRect: is the base's).
  bool drawsNothingForPeer() const { return drawsNothing_; }
  // Frame in the top-left coordinates of the topmost view, rounded.
  NSRect frameInRootTopLeft() const;

  // The topmost view of the tree.
  std::shared_ptr<NSView> rootView() const;
  // The engine that places this view's subviews (made on first use): the
  // tree's, or the island's when the view or an ancestor is a layout island.
  LayoutEngine& layoutEngine();
  // Never reused, unlike addresses: the layout engine knows views by it.
  std::uint64_t layoutId() const { return layoutId_; }
  // Placed by its frame in a superview, with no constraint from outside
  // reaching into its subtree: its inside has an engine of its own.
  bool isIslandRoot() const;

 protected:
  std::shared_ptr<NSResponder> defaultNextResponder() const override;
  // A shown view whose makePeer now answers another kind of widget gets a
  // new peer in the same place.
  void replacePeer();
  // Tells the engine that the intrinsic size, baselines or priorities changed.
  void implicitConstraintsChanged();
  // Tells the engine that the frame, mask or its translation changed.
  void maskChanged();

 private:
  friend class LayoutEngine;
  friend class NSViewController;
  friend class NSWindow;
  friend class NSLayoutConstraint;
  friend class ViewPeer;
  friend class WindowPeer;

  // The engine whose region holds this view's subviews, or the one holding
  // the view itself; null when none was made yet.
  LayoutEngine* engineOfSubviews() const;
  LayoutEngine* memberEngine() const;
  // The view whose engine places this view's subviews. Kept per view until
  // the tree or an island changes anywhere (regionsChanged).
  NSView* regionOwner() const;
  static void regionsChanged();
  void islandStatusMayHaveChanged(bool wasIsland);
  void constraintInstalled(NSLayoutConstraint& constraint);
  void constraintUninstalled(NSLayoutConstraint& constraint);
  static void runPass(NSView& root, LayoutEngine& engine);
  static void layoutRegion(NSView& view, LayoutEngine& engine);
  static void islandPass(NSView& view);
  NSSize shrunkSize(double priority);
  void insertSubviewAt(const std::shared_ptr<NSView>& view, std::size_t index);
  void requestLayoutPass();
  void requestMemberPass();
  void applySolvedFrame(NSRect frame);
  void setWindowOfRoot(const std::shared_ptr<NSWindow>& window);
  void effectiveAppearanceChanged();
  void realizePeers();
  void releasePeers();
  void detachFromSuperview(bool keepPeers);
  void forEachInSubtree(const std::function<void(NSView&)>& visit);
  void adoptLayer();

  NSRect frame_;
  NSRect bounds_;
  std::weak_ptr<NSView> superview_;
  std::vector<std::shared_ptr<NSView>> subviews_;
  std::weak_ptr<NSWindow> windowOfRoot_;
  std::weak_ptr<NSViewController> viewController_;
  std::optional<std::string> identifier_;
  bool hidden_ = false;
  CGFloat alpha_ = 1;
  std::optional<std::string> toolTip_;
  std::optional<NSAccessibilityRole> accessibilityRole_;
  std::optional<std::string> accessibilityLabel_;
  std::optional<std::string> accessibilityHelp_;
  std::string itemTitle_, itemSubtitle_;
  bool accessibilityElement_ = true;
  bool wantsLayer_ = false;
  std::shared_ptr<CALayer> layer_;
  bool needsDisplay_ = false;
  bool needsLayout_ = false;
  bool needsUpdateConstraints_ = false;
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
  NSAutoresizingMaskOptions autoresizingMask_ = NSViewNotSizable;
  bool translatesMask_ = true;
  NSLayoutPriority hugging_[2] = {NSLayoutPriorityDefaultLow, NSLayoutPriorityDefaultLow};
  NSLayoutPriority compression_[2] = {NSLayoutPriorityDefaultHigh, NSLayoutPriorityDefaultHigh};
  std::shared_ptr<NSAppearance> appearance_;
  std::vector<std::shared_ptr<NSTrackingArea>> trackingAreas_;
  std::weak_ptr<NSView> nextKeyView_;
  std::weak_ptr<NSView> previousKeyView_;
  bool keyFocusElement_ = false;
  bool refusesKeyboardInside_ = false;
  std::shared_ptr<NSMenu> menu_;
  std::vector<std::string> draggedTypes_;
  NSDragOperation enteredOperation_ = 0;
  std::unique_ptr<ViewPeer> peer_;
  std::unique_ptr<LayoutEngine> engine_;
  std::uint64_t laidOutGeneration_ = 0;
  std::uint64_t layoutId_;
  // Active constraints installed above this view that reach into its subtree.
  std::uint32_t crossing_ = 0;
  mutable NSView* regionOwnerCache_ = nullptr;
  mutable std::uint64_t regionOwnerGeneration_ = 0;
  bool queuedIsland_ = false;
  bool queuedForLayout_ = false;
  bool applyingSolution_ = false;
  bool drawsNothing_ = false;
};

}  // namespace appkit
