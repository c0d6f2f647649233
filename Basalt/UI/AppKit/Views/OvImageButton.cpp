/*
 * Implements a button as a layer-backed control holding an image view and a label. The constructor
 * creates both, and awakeFromInit adds them, lays them out and paints the first look. After that,
 * setters store their value and rerun what depends on it: rebuildConstraints for the layout,
 * updateLayerAppearance and updateLabelColor for the look. Mouse events drive the highlight, and a
 * release inside the bounds sends the action.
 */
#include "Basalt/UI/AppKit/Views/OvImageButton.h"

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/NSColor.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvImageButtonVibrantImage, appkit::NSImageView)
APPKIT_DEFINE_CLASS(OvImageButton, appkit::NSControl)

using appkit::NSCellImagePosition;
using appkit::NSLayoutAttribute;

void OvImageButtonVibrantImage::setAllowsVibrancy(bool flag) {
  allowsVibrancy_ = flag;
  setNeedsDisplay(true);
}

OvImageButton::OvImageButton() : OvImageButton(defaultViewFrame()) {}

OvImageButton::OvImageButton(appkit::NSRect frame) : NSControl(frame) {
  views_.image = appkit::make<VibrantImage>(defaultViewFrame());
  views_.image->setTranslatesAutoresizingMaskIntoConstraints(false);
  views_.image->setImageScaling(appkit::NSImageScaling::proportionallyDown);
  views_.image->setImageAlignment(appkit::NSImageAlignment::center);
  views_.image->setImageFrameStyle(appkit::NSImageFrameStyle::none);
  views_.label = makeLabel();
  setAccessibilityRole(appkit::NSAccessibilityButtonRole);
}

void OvImageButton::setTitle(const std::string& title) {
  views_.label->setStringValue(title);
  // The title is the first choice for the accessibility label, so a new title changes that too.
  accessibilityLabelChanged();
}

std::optional<std::string> OvImageButton::accessibilityLabel() const {
  // An image-only button without a title is announced by its tool tip; with neither there is no
  // label.
  if (!title().empty()) return title();
  return toolTip();
}

std::shared_ptr<appkit::NSTextField> OvImageButton::makeLabel() {
  auto label = appkit::NSTextField::labelWithString("");
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setFont(appkit::NSFont::labelFontOfSize(appkit::NSFont::labelFontSize()));
  label->setTextColor(appkit::NSColor::linkColor());
  label->setAlignment(appkit::NSTextAlignment::center);
  return label;
}

// This work cannot move to the constructor: rebuildConstraints needs a shared pointer to the view,
// which does not exist during construction, and virtual calls made there would not reach a
// subclass.
void OvImageButton::awakeFromInit() {
  NSControl::awakeFromInit();
  setTranslatesAutoresizingMaskIntoConstraints(false);
  // The layer must be requested before the look is painted, because updateLayerAppearance returns
  // at once without one. Likewise the subviews are added before the constraints that tie them to
  // this view.
  setWantsLayer(true);
  addSubview(views_.label);
  addSubview(views_.image);
  rebuildConstraints();
  updateLayerAppearance();
  updateLabelColor();
  setup();
}

void OvImageButton::setBordered(bool flag) {
  isBordered_ = flag;
  updateLayerAppearance();
  updateLabelColor();
}

void OvImageButton::setImagePosition(NSCellImagePosition position) {
  imagePosition_ = position;
  rebuildConstraints();
  updateLayerAppearance();
  updateLabelColor();
}

void OvImageButton::setImageInsets(appkit::NSEdgeInsets insets) {
  imageInsets_ = insets;
  rebuildConstraints();
}

void OvImageButton::setState(appkit::NSControlStateValue state) {
  state_ = state;
  updateLayerAppearance();
  updateLabelColor();
}

void OvImageButton::setImageScaling(appkit::NSImageScaling scaling) {
  if (scaling == views_.image->imageScaling()) return;
  views_.image->setImageScaling(scaling);
  updateLayerAppearance();
  updateLabelColor();
}

void OvImageButton::setHighlighted(bool flag) {
  if (flag == isHighlighted_) return;
  isHighlighted_ = flag;
  updateLayerAppearance();
  updateLabelColor();
}

void OvImageButton::setAllowsVibrancy(bool flag) {
  allowsVibrancy_ = flag;
  setNeedsDisplay(true);
  // The image view keeps its own flag, so the two are set together.
  views_.image->setAllowsVibrancy(flag);
}

void OvImageButton::updateLabelColor() {
  // Only the highlight picks the colour; the on or off state shows in the layer instead.
  views_.label->setTextColor(isHighlighted_ ? highlightedLabelColor() : normalLabelColor());
}

void OvImageButton::rebuildConstraints() {
  // The old set goes first, since constraints of two image positions active together would
  // conflict.
  appkit::NSLayoutConstraint::deactivateConstraints(activeConstraints_);
  activeConstraints_.clear();
  auto self = sharedAs<appkit::NSView>();
  auto insets = imageInsets();
  auto equal = [&](const std::shared_ptr<appkit::NSView>& view, NSLayoutAttribute attribute, NSLayoutAttribute other,
                   CGFloat constant) {
    return appkit::NSLayoutConstraint::make(
        {.item = view, .attribute = attribute, .secondItem = self, .secondAttribute = other, .constant = constant});
  };
  std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> constraints;
  switch (imagePosition_) {
    case NSCellImagePosition::noImage:
      views_.label->setHidden(false);
      views_.image->setHidden(true);
      constraints = appkit::NSLayoutConstraint::edgeConstraints(views_.label, self, appkit::NSEdgeInsets{});
      break;
    case NSCellImagePosition::imageOnly:
      views_.label->setHidden(true);
      views_.image->setHidden(false);
      // The constant is added to the button's edge, so the bottom and trailing insets are negated
      // to move inwards. With the default insets the image starts 4 after the leading edge and
      // ends 3 before the trailing one.
      constraints = {
          equal(views_.image, NSLayoutAttribute::top, NSLayoutAttribute::top, insets.top),
          equal(views_.image, NSLayoutAttribute::bottom, NSLayoutAttribute::bottom, -insets.bottom),
          equal(views_.image, NSLayoutAttribute::leading, NSLayoutAttribute::leading, insets.left),
          equal(views_.image, NSLayoutAttribute::trailing, NSLayoutAttribute::trailing, -insets.right),
      };
      break;
    case NSCellImagePosition::imageLeft:
    case NSCellImagePosition::imageLeading:
      views_.label->setHidden(false);
      views_.image->setHidden(false);
      constraints = layoutImageLeading();
      break;
    default:
      // The other positions have no layout of their own.
      break;
  }
  activeConstraints_ = constraints;
  appkit::NSLayoutConstraint::activateConstraints(activeConstraints_);
}

// The constraints form a chain that also sizes the button. With the default values the width is 4
// + 16 + 0 + label + 3, so a label 40 wide gives 63, and the height is 3 + 16 + 3 = 22. The label
// is only centred vertically, with its offset, and so does not set the height.
std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> OvImageButton::layoutImageLeading() {
  auto self = sharedAs<appkit::NSView>();
  auto insets = imageInsets();
  auto image = views_.image;
  auto label = views_.label;
  auto make = [](const OvLayoutConstraintArguments& arguments) { return appkit::NSLayoutConstraint::make(arguments); };
  return {
      make({.item = image, .attribute = NSLayoutAttribute::top, .secondItem = self, .constant = insets.top}),
      make({.item = image, .attribute = NSLayoutAttribute::bottom, .secondItem = self, .constant = -insets.bottom}),
      make({.item = image, .attribute = NSLayoutAttribute::height, .secondItem = imageSize()}),
      make({.item = label, .attribute = NSLayoutAttribute::centerY, .secondItem = self, .constant = labelCenterYOffset()}),
      make({.item = image, .attribute = NSLayoutAttribute::leading, .secondItem = self, .constant = insets.left}),
      make({.item = image, .attribute = NSLayoutAttribute::width, .secondItem = imageSize()}),
      make({.item = label, .attribute = NSLayoutAttribute::leading, .secondItem = image,
            .secondAttribute = NSLayoutAttribute::trailing, .constant = imageLabelSpacing()}),
      make({.item = label, .attribute = NSLayoutAttribute::trailing, .secondItem = self, .constant = -labelTrailingInset()}),
  };
}

void OvImageButton::updateLayerAppearance() {
  auto layer = this->layer();
  if (!layer) return;
  bool on = state_ == appkit::NSControlStateValueOn;
  // A border needs both the bordered flag and an image; a bordered button without an image gets
  // width 0.
  layer->borderWidth = isBordered() && image() ? 1.0 : 0.0;
  if (isHighlighted()) {
    layer->backgroundColor = appkit::NSColor::controlHighlightColor();
    layerOpaque_ = true;
  } else {
    // The highlight has been handled above and wins over the state. Otherwise an "on" button gets
    // a clear background and is told apart by its border colour, while an "off" one is filled only
    // if the view reports itself opaque.
    layerOpaque_ = !on && isOpaque();
    if (layerOpaque_) {
      layer->backgroundColor = appkit::NSColor::controlColor();
    } else {
      layer->backgroundColor = appkit::NSColor::named("clearColor");
    }
  }
  layer->cornerRadius = 4.0;
  layer->borderColor = on ? appkit::NSColor::selectedControlColor() : appkit::NSColor::named("lightGrayColor");
  setNeedsDisplay(true);
}

void OvImageButton::prepareForReuse() {
  // Only the content is emptied; state, highlight, image position, target and action stay as they
  // were.
  views_.image->setImage(nullptr);
  views_.label->setStringValue("");
}

std::shared_ptr<OvImageButton> OvImageButton::withTargetAction(const std::shared_ptr<appkit::NSObject>& target,
                                                              const appkit::Selector& action) {
  setTarget(target);
  setAction(action);
  return sharedAs<OvImageButton>();
}

bool OvImageButton::eventInside(const appkit::NSEvent& event) const {
  // The event's location is in window coordinates, and converting from a null view means from the
  // window, which makes the point comparable with bounds.
  return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

// None of the three mouse handlers calls the base class, so together they are the whole tracking
// of a press.
void OvImageButton::mouseDown(const appkit::NSEvent&) { setHighlighted(true); }

// Dragging out drops the highlight and dragging back in restores it. Moves that stay on one side
// repaint nothing, because setHighlighted ignores an unchanged value.
void OvImageButton::mouseDragged(const appkit::NSEvent& event) { setHighlighted(eventInside(event)); }

void OvImageButton::mouseUp(const appkit::NSEvent& event) {
  // The highlight is cleared before the action is sent, so the button already looks released while
  // the action runs. A release outside only clears it, which lets the user back out of a press.
  setHighlighted(false);
  if (eventInside(event)) sendAction(action(), target());
}

}  // namespace basalt
