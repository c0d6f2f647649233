/*
 * Builds a small status box from a gradient layer, a one-line label, an optional image and a
 * progress bar, and keeps its colours in step with the appearance. awakeFromInit runs the virtual
 * set-up steps in a fixed order, each relying on what the one before it made. After that, callers
 * change the text through setStatusText and report work through startSpinning and stopSpinning,
 * which share a counter so that overlapping pieces of work drive one bar.
 */
#include "Basalt/UI/AppKit/Views/OvToolbarStatusView.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSColor.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvToolbarStatusView, OvViewBase)

using appkit::NSLayoutAttribute;

void OvToolbarStatusView::awakeFromInit() {
  OvViewBase::awakeFromInit();
  // The order matters: the gradient has to be the first sublayer before subviews add theirs, the
  // constraints need the subviews, and the colours need both the layer and the label.
  setupLayer();
  setupSubviews();
  setupConstraints();
  updateColors();
}

void OvToolbarStatusView::setupLayer() {
  setWantsLayer(true);
  auto layer = this->layer();
  // Clips the square-cornered gradient and the bar at the bottom edge to the rounded corners.
  layer->masksToBounds = true;
  layer->cornerRadius = cornerRadius();
  layer->borderWidth = 0.5;
  auto gradient = appkit::make<appkit::CAGradientLayer>();
  gradient->setFrame(bounds());
  // The gradient has no constraints, so it follows the box's size through this mask.
  gradient->setAutoresizingMask(appkit::kCALayerWidthSizable | appkit::kCALayerHeightSizable);
  layer->addSublayer(gradient);
}

void OvToolbarStatusView::updateColors() {
  auto layer = this->layer();
  // An appearance change can ask for colours while there is no layer; set-up calls this method
  // again at its end.
  if (!layer) return;
  bool dark = effectiveAppearance()->isDark();
  // The gradient's first colour lies along the bottom edge.
  if (auto gradient = layer->sublayers().empty()
                          ? nullptr
                          : std::dynamic_pointer_cast<appkit::CAGradientLayer>(layer->sublayers().front())) {
    // Dark uses the same colour twice, which gives a flat fill; light shades from the text
    // background at the bottom to a light grey at the top.
    if (dark) {
      gradient->colors = {appkit::NSColor::withRGB(0x5F6366, 1), appkit::NSColor::withRGB(0x5F6366, 1)};
    } else {
      gradient->colors = {appkit::NSColor::textBackgroundColor(), appkit::NSColor::colorWithCalibratedWhite(0.929, 1)};
    }
  }
  layer->borderColor = dark ? appkit::NSColor::withRGB(0x787A7B, 1) : appkit::NSColor::lightGrayColor();
  if (textField_) textField_->setTextColor(appkit::NSColor::textColor());
}

void OvToolbarStatusView::setupSubviews() {
  OvStyledLabelArguments arguments;
  auto label = viewFactory()->makeStyledLabel(arguments);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (auto cell = label->cell()) {
    // These three settings keep the text on one line and cut an overlong one at its end with an
    // ellipsis.
    cell->setLineBreakMode(appkit::NSLineBreakMode::byTruncatingTail);
    cell->setWraps(false);
    cell->setUsesSingleLineMode(true);
  }
  label->setAlignment(appkit::NSTextAlignment::left);
  label->setFont(appkit::NSFont::systemFontOfSize(appkit::NSFont::smallSystemFontSize()));
  textField_ = label;
  progressBar_ = makeProgressBar();
  // makeProgressBar is virtual and may return null, so each part is added only if present;
  // setupConstraints makes the same checks.
  if (textField_) addSubview(textField_);
  if (progressBar_) addSubview(progressBar_);
  if (imageView_) addSubview(imageView_);
}

std::shared_ptr<appkit::NSProgressIndicator> OvToolbarStatusView::makeProgressBar() {
  // The factory's bar, at the status view's own starting frame.
  auto bar = OvViewFactoryAppKitImp::shared()->makeBarProgressIndicator();
  bar->setFrame(appkit::NSMakeRect(0, 0, 42, 42));
  return bar;
}

void OvToolbarStatusView::setupConstraints() {
  auto self = sharedAs<appkit::NSView>();
  // Builds one constraint of the form view.attribute = other.otherAttribute + constant.
  auto equal = [&](const std::shared_ptr<appkit::NSView>& view, NSLayoutAttribute attribute, const OvLayoutItem& other,
                   NSLayoutAttribute otherAttribute, CGFloat constant) {
    return appkit::NSLayoutConstraint::make(
        {.item = view, .attribute = attribute, .secondItem = other, .secondAttribute = otherAttribute, .constant = constant});
  };
  std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> constraints;
  if (progressBar_) {
    constraints.push_back(equal(progressBar_, NSLayoutAttribute::leading, self, NSLayoutAttribute::leading, 0));
    constraints.push_back(equal(progressBar_, NSLayoutAttribute::trailing, self, NSLayoutAttribute::trailing, 0));
    constraints.push_back(equal(progressBar_, NSLayoutAttribute::bottom, self, NSLayoutAttribute::bottom, 0));
    // A number in place of the second item gives the bar a fixed height of 3 rather than tying it
    // to another view.
    constraints.push_back(appkit::NSLayoutConstraint::make(
        {.item = progressBar_, .attribute = NSLayoutAttribute::height, .secondItem = 3.0}));
  }
  if (textField_) {
    constraints.push_back(equal(textField_, NSLayoutAttribute::centerY, self, NSLayoutAttribute::centerY, 0));
    if (imageView_) {
      constraints.push_back(equal(imageView_, NSLayoutAttribute::leading, self, NSLayoutAttribute::leading,
                                  appkit::NSView::standardEdgeSpacing()));
      constraints.push_back(equal(textField_, NSLayoutAttribute::leading, imageView_, NSLayoutAttribute::trailing,
                                  appkit::NSView::standardSpacing()));
      // Negative because the constant is added to the box's trailing edge: the text has to stop
      // before that edge, not beyond it.
      constraints.push_back(equal(textField_, NSLayoutAttribute::trailing, self, NSLayoutAttribute::trailing,
                                  -appkit::NSView::standardEdgeSpacing()));
      constraints.push_back(equal(imageView_, NSLayoutAttribute::centerY, self, NSLayoutAttribute::centerY, 0));
    } else {
      // Without an image the text starts 10 from the leading edge; with one it starts after the
      // image instead.
      constraints.push_back(equal(textField_, NSLayoutAttribute::leading, self, NSLayoutAttribute::leading, 10));
      constraints.push_back(equal(textField_, NSLayoutAttribute::trailing, self, NSLayoutAttribute::trailing,
                                  -appkit::NSView::standardEdgeSpacing()));
    }
  }
  appkit::NSLayoutConstraint::activateConstraints(constraints);
  // A low hugging priority lets the label stretch between its two edges instead of shrinking to
  // its text.
  if (textField_) textField_->setContentHuggingPriority(250, appkit::NSLayoutConstraintOrientation::horizontal);
}

void OvToolbarStatusView::startSpinning() {
  // Only the step from 0 to 1 starts the bar. Two starts and one stop leave the count at 1 and the
  // bar running; the second stop brings it to 0 and halts it.
  if (spinnerCount_ == 0 && progressBar_) progressBar_->startAnimation(nullptr);
  spinnerCount_ += 1;
}

void OvToolbarStatusView::stopSpinning(bool all) {
  // Keeps the count from going below zero. At -1 the next start would not see 0 and would leave
  // the bar still.
  if (spinnerCount_ < 1) return;
  spinnerCount_ = all ? 0 : spinnerCount_ - 1;
  if (spinnerCount_ == 0 && progressBar_) progressBar_->stopAnimation(nullptr);
}

std::string OvToolbarStatusView::statusText() const { return textField_ ? textField_->stringValue() : std::string(); }

void OvToolbarStatusView::setStatusText(const std::string& text) {
  if (textField_) textField_->setStringValue(text);
}

}  // namespace basalt
