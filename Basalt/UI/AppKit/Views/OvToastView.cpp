/*
 * Shows one timed notice at a time in a rounded card with a label and an optional button. The
 * subviews are built once in awakeFromInit, and show only fills them in, reveals the view and
 * starts the timer. A press, a timeout, a dismissal and a replacement all go through end, which
 * stops the timer, clears the state, hides the view and only then reports to the notice's
 * callback. showing_ guards these paths, so a late press or timer finds nothing to end.
 */
#include "Basalt/UI/AppKit/Views/OvToastView.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvToastView, OvViewBase, cls.addAction("performAction:", &OvToastView::performAction);)

using appkit::NSLayoutConstraint;

OvToastView::~OvToastView() {
  // The queue may still hold the work item after the view is gone, so it is cancelled here.
  if (timer_) timer_->cancel();
}

void OvToastView::awakeFromInit() {
  OvViewBase::awakeFromInit();
  setWantsLayer(true);
  // The layer exists only once setWantsLayer has run, and updateColors below relies on it too.
  layer()->cornerRadius = 8;
  // Read out as it appears.
  setAccessibilityRole(appkit::NSAccessibilityAlertRole);
  auto factory = OvViewFactoryAppKitImp::shared();

  textLabel_ = appkit::NSTextField::wrappingLabelWithString("");
  textLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  textLabel_->setIdentifier("toast-text");
  textLabel_->setSelectable(false);
  textLabel_->setFont(appkit::NSFont::systemFontOfSize(appkit::NSFont::systemFontSize()));

  actionButton_ = factory->makePushButton(std::string(), nullptr);
  actionButton_->setIdentifier("toast-action");
  actionButton_->setTarget(sharedAs<appkit::NSObject>());
  actionButton_->setAction(appkit::Selector("performAction:"));
  actionButton_->setContentHuggingPriority(appkit::NSLayoutPriorityDefaultHigh, appkit::NSLayoutConstraintOrientation::horizontal);
  // One below required, so the button keeps its full title and the wrapping label gives way first,
  // without the layout becoming unsatisfiable if space runs out.
  actionButton_->setContentCompressionResistancePriority(appkit::NSLayoutPriorityRequired - 1,
                                                         appkit::NSLayoutConstraintOrientation::horizontal);

  OvStackArguments arguments;
  arguments.identifier = "toast-content";
  arguments.alignment = appkit::NSLayoutAttribute::centerY;
  arguments.spacing = 16;
  arguments.views = {textLabel_, actionButton_};
  stack_ = factory->makeHorizontalStack(arguments);
  addSubview(stack_);
  // Top, left, bottom and right insets. With 8 above and below, content up to 28 high fits the 44
  // minimum, and taller wrapped text makes the card grow.
  auto edges = NSLayoutConstraint::edgeConstraints(stack_, sharedAs<appkit::NSView>(), appkit::NSEdgeInsets{8, 16, 8, 10});
  edges.push_back(widthAnchor()->constraintLessThanOrEqualToConstant(maximumWidth));
  edges.push_back(heightAnchor()->constraintGreaterThanOrEqualToConstant(44));
  NSLayoutConstraint::activateConstraints(edges);
  updateColors();
  setHidden(true);
}

void OvToastView::updateColors() {
  // A dark card in either appearance, lighter than a dark window, its text
  // well above 4.5:1 on it.
  const bool dark = effectiveAppearance()->isDark();
  layer()->backgroundColor = appkit::NSColor::withWhite(dark ? 0.27 : 0.2, 0.97);
  layer()->borderColor = appkit::NSColor::withWhite(dark ? 0.4 : 0.2, 1);
  layer()->borderWidth = 1;
  textLabel_->setTextColor(appkit::NSColor::withWhite(1, 1));
}

void OvToastView::show(Notice notice) {
  // The earlier notice's ended callback runs here, before the new notice is stored.
  if (showing_) end(false);
  notice_ = std::move(notice);
  showing_ = true;
  textLabel_->setStringValue(notice_.text);
  // An alert a reader announces by its name: the notice's text.
  setAccessibilityLabel(notice_.text);
  actionButton_->setTitle(notice_.actionTitle);
  actionButton_->setHidden(notice_.actionTitle.empty());
  setHidden(false);
  startTimer();
}

void OvToastView::dismiss() {
  if (showing_) end(false);
}

void OvToastView::performAction(const std::shared_ptr<appkit::NSObject>&) {
  if (!showing_) return;
  // Copied, because end resets notice_ and would take the action with it.
  auto action = notice_.action;
  // Ended first: the action may show another notice.
  end(true);
  if (action) action();
}

void OvToastView::end(bool acted) {
  stopTimer();
  showing_ = false;
  // Moved out before the reset and called last, when the view is already hidden and idle, so the
  // callback can show a new notice without this method wiping it afterwards.
  auto ended = std::move(notice_.ended);
  notice_ = Notice{};
  // The keyboard leaves a button that goes away for the view before it.
  if (holdsKeyboard()) {
    if (auto window = this->window()) window->selectPreviousKeyView(nullptr);
  }
  setHidden(true);
  if (ended) ended(acted);
}

void OvToastView::startTimer() {
  stopTimer();
  std::weak_ptr<OvToastView> weak = sharedAs<OvToastView>();
  // The item holds the view weakly: a pending timer does not keep it alive, and one that fires
  // after its release does nothing.
  timer_ = dispatch::DispatchWorkItem::make([weak] {
    if (auto self = weak.lock()) self->timerFired();
  });
  dispatch::DispatchQueue::main()->asyncAfter(
      dispatch::DispatchTime::now() + dispatch::DispatchTimeInterval::milliseconds(duration.count()), timer_);
}

void OvToastView::stopTimer() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

void OvToastView::timerFired() {
  timer_.reset();
  if (!showing_) return;
  // Reached for: it waits for the hand to leave.
  if (pointerInside_ || holdsKeyboard()) {
    // Starts a full new period, not the rest of the old one. If the pointer arrives at 7 s and
    // leaves at 9 s, the timer fires at 8 s, restarts, and the notice ends at about 16 s.
    startTimer();
    return;
  }
  end(false);
}

void OvToastView::updateTrackingAreas() {
  NSView::updateTrackingAreas();
  if (!trackingArea_) {
    // The rectangle can be zero because the in-visible-rect option makes the area follow the
    // view's visible part.
    trackingArea_ = appkit::make<appkit::NSTrackingArea>(
        appkit::NSZeroRect,
        appkit::NSTrackingMouseEnteredAndExited | appkit::NSTrackingActiveAlways | appkit::NSTrackingInVisibleRect,
        sharedAs<appkit::NSResponder>());
  }
  const auto& areas = trackingAreas();
  // This method can run many times, so the one area is added only when it is not already in the
  // list.
  if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) addTrackingArea(trackingArea_);
}

void OvToastView::mouseEntered(const appkit::NSEvent& event) {
  NSView::mouseEntered(event);
  pointerInside_ = true;
}

void OvToastView::mouseExited(const appkit::NSEvent& event) {
  NSView::mouseExited(event);
  pointerInside_ = false;
}

}  // namespace basalt
