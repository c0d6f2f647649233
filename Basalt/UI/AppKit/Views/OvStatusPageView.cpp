#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTime.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvStatusPageView, OvViewBase, cls.addAction("performAction:", &OvStatusPageView::performAction);)

using appkit::NSLayoutConstraint;

namespace {

constexpr appkit::CGFloat pictureSide = 48;
constexpr appkit::CGFloat spinnerSide = 32;

}  // namespace

std::shared_ptr<appkit::NSTextField> OvStatusPageView::makeLabel(const std::string& identifier) {
  auto label = appkit::NSTextField::wrappingLabelWithString("");
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setIdentifier(identifier);
  label->setAlignment(appkit::NSTextAlignment::center);
  label->setSelectable(false);
  return label;
}

void OvStatusPageView::awakeFromInit() {
  OvViewBase::awakeFromInit();
  setOvIsOpaque(false);
  // A status region to assistive technologies, named by what it says: the
  // whole area it covers reads as its state, not as an empty place.
  setAccessibilityRole(appkit::NSAccessibilityStatusRole);
  auto factory = OvViewFactoryAppKitImp::shared();

  // A plain image view: a theme icon in it takes the theme's text colour.
  imageView_ = appkit::make<appkit::NSImageView>();
  imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  imageView_->setIdentifier("status-picture");
  imageView_->setImageScaling(appkit::NSImageScaling::proportionallyUpOrDown);
  // Quieter than the text it goes with, still 3:1 on the window.
  imageView_->setAlphaValue(0.75);

  titleLabel_ = makeLabel("status-title");
  titleLabel_->setFont(appkit::NSFont::boldSystemFontOfSize(15));
  titleLabel_->setTextColor(appkit::NSColor::labelColor());
  detailLabel_ = makeLabel("status-detail");
  detailLabel_->setFont(appkit::NSFont::systemFontOfSize(appkit::NSFont::systemFontSize()));

  actionButton_ = factory->makePushButton(std::string(), nullptr);
  actionButton_->setIdentifier("status-action");
  actionButton_->setTarget(sharedAs<appkit::NSObject>());
  actionButton_->setAction(appkit::Selector("performAction:"));

  spinner_ = factory->makeSpinner();
  spinner_->setIdentifier("status-spinner");
  spinner_->setControlSize(appkit::NSControlSize::regular);
  spinner_->setDisplayedWhenStopped(true);
  spinner_->setAccessibilityLabel("Loading");

  OvStackArguments arguments;
  arguments.identifier = "status-content";
  arguments.alignment = appkit::NSLayoutAttribute::centerX;
  arguments.spacing = 6;
  arguments.views = {imageView_, spinner_, titleLabel_, detailLabel_, actionButton_};
  stack_ = factory->makeVerticalStack(arguments);
  stack_->setCustomSpacing(12, imageView_);
  stack_->setCustomSpacing(12, detailLabel_);
  stack_->setCustomSpacing(12, titleLabel_);
  addSubview(stack_);

  // Both yield to the size of the window and of the area the view covers:
  // the view never widens what holds it to reach its measure.
  auto roomy = stack_->widthAnchor()->constraintEqualToConstant(maximumContentWidth);
  roomy->setPriority(appkit::NSLayoutPriorityWindowSizeStayPut - 10);
  auto centredY = stack_->centerYAnchor()->constraintEqualToAnchor(centerYAnchor());
  centredY->setPriority(appkit::NSLayoutPriorityWindowSizeStayPut - 10);
  // Where nothing else sets its height (a row of a stack), the view is as
  // tall as what it shows.
  auto snug = heightAnchor()->constraintEqualToAnchor(stack_->heightAnchor(), 1, 2 * margin);
  snug->setPriority(appkit::NSLayoutPriorityDefaultLow - 10);
  NSLayoutConstraint::activateConstraints({
      snug,
      imageView_->widthAnchor()->constraintEqualToConstant(pictureSide),
      imageView_->heightAnchor()->constraintEqualToConstant(pictureSide),
      spinner_->widthAnchor()->constraintEqualToConstant(spinnerSide),
      spinner_->heightAnchor()->constraintEqualToConstant(spinnerSide),
      titleLabel_->widthAnchor()->constraintEqualToAnchor(stack_->widthAnchor()),
      detailLabel_->widthAnchor()->constraintEqualToAnchor(stack_->widthAnchor()),
      stack_->centerXAnchor()->constraintEqualToAnchor(centerXAnchor()),
      stack_->widthAnchor()->constraintLessThanOrEqualToConstant(maximumContentWidth),
      stack_->leadingAnchor()->constraintGreaterThanOrEqualToAnchor(leadingAnchor(), margin),
      stack_->topAnchor()->constraintGreaterThanOrEqualToAnchor(topAnchor(), margin),
      bottomAnchor()->constraintGreaterThanOrEqualToAnchor(stack_->bottomAnchor(), margin),
      roomy,
      centredY,
  });
  updateColors();
  clear();
}

void OvStatusPageView::updateColors() {
  // Dimmer than the title, yet 4.5:1 on the window in either appearance
  // (the translucent secondary label colour is not, in small type).
  detailLabel_->setTextColor(appkit::NSColor::withWhite(effectiveAppearance()->isDark() ? 0.72 : 0.3, 1));
}

void OvStatusPageView::showLoading() {
  if (state_ == State::loading) return;
  state_ = State::loading;
  message_ = Message{};
  for (const auto& view : stack_->arrangedSubviews()) view->setHidden(true);
  spinner_->setHidden(true);
  setAccessibilityLabel("Loading");
  setHidden(false);
  std::weak_ptr<OvStatusPageView> weak = sharedAs<OvStatusPageView>();
  pendingSpinner_ = dispatch::DispatchWorkItem::make([weak] {
    if (auto self = weak.lock()) self->revealSpinner();
  });
  dispatch::DispatchQueue::main()->asyncAfter(dispatch::DispatchTime::now() + dispatch::DispatchTimeInterval::milliseconds(loadingDelay.count()), pendingSpinner_);
}

void OvStatusPageView::revealSpinner() {
  pendingSpinner_.reset();
  if (state_ != State::loading) return;
  spinner_->setHidden(false);
  spinner_->startAnimation(nullptr);
}

void OvStatusPageView::cancelPendingSpinner() {
  if (pendingSpinner_) pendingSpinner_->cancel();
  pendingSpinner_.reset();
  spinner_->stopAnimation(nullptr);
  spinner_->setHidden(true);
}

void OvStatusPageView::showMessage(Message message) {
  cancelPendingSpinner();
  state_ = State::message;
  message_ = std::move(message);
  imageView_->setImage(message_.iconName.empty() ? nullptr
                                                 : appkit::NSImage::withIconName(message_.iconName, {pictureSide, pictureSide}));
  imageView_->setHidden(message_.iconName.empty());
  titleLabel_->setStringValue(message_.title);
  titleLabel_->setHidden(message_.title.empty());
  detailLabel_->setStringValue(message_.detail);
  detailLabel_->setHidden(message_.detail.empty());
  actionButton_->setTitle(message_.actionTitle);
  actionButton_->setHidden(message_.actionTitle.empty());
  setAccessibilityLabel(message_.title);
  setHidden(false);
}

void OvStatusPageView::clear() {
  cancelPendingSpinner();
  state_ = State::nothing;
  message_ = Message{};
  // Showing nothing, it needs no room: what it last showed would keep its
  // host as tall as that.
  for (const auto& view : stack_->arrangedSubviews()) view->setHidden(true);
  setHidden(true);
}

void OvStatusPageView::performAction(const std::shared_ptr<appkit::NSObject>&) {
  if (state_ != State::message || !message_.action) return;
  // The action may show another state, which replaces the message.
  auto action = message_.action;
  action();
}

}  // namespace basalt
