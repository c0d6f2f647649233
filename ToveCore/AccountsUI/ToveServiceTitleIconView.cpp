/*
 * Builds a horizontal stack of title, spacer and icon, and keeps title and service identifier as
 * plain values beside the views. The setters may run before setup: they then only store the value,
 * and setup reads it when it makes the views. After setup they also update the live label or
 * image.
 */
#include "ToveCore/AccountsUI/ToveServiceTitleIconView.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "ToveCore/Style/ToveStyle.h"

namespace tove {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraintOrientation;

APPKIT_DEFINE_CLASS(ToveServiceTitleIconView, basalt::OvViewBase)

void ToveServiceTitleIconView::setTitle(const std::string& title) {
  title_ = title;
  if (titleLabel) titleLabel->setStringValue(title);
}

void ToveServiceTitleIconView::setServiceID(const std::optional<std::string>& serviceID) {
  serviceID_ = serviceID;
  updateIcon();
}

void ToveServiceTitleIconView::updateIcon() {
  // Before setup there is no image view; setup picks up the stored identifier itself.
  if (!iconView) return;
  iconView->setImage(serviceID_ ? ToveStyle::shared()->serviceIcon(*serviceID_) : nullptr);
}

void ToveServiceTitleIconView::setup() {
  OvViewBase::setup();
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto image = serviceID_ ? ToveStyle::shared()->serviceIcon(*serviceID_) : nullptr;
  auto label = factory->makeTextFontLabel(title_);
  auto icon = factory->makeImageView(basalt::OvSquareViewArguments{.image = image, .noSizeConstraints = true});
  auto spacer = factory->makeSpacer(16, std::nullopt, true);
  basalt::OvStackArguments stackArguments;
  stackArguments.alignment = NSLayoutAttribute::top;
  stackArguments.spacing = 2;
  stackArguments.views = {label, spacer, icon};
  // The stack comes before the constraints are activated, because constraints between label and
  // icon need a common ancestor view.
  auto stack = factory->makeHorizontalStack(stackArguments);
  titleLabel = label;
  iconView = icon;
  // Low resistance lets a large picture shrink to the height limit below instead of stretching the
  // label: a 64-point picture beside a 20-point title ends up 20 by 20.
  icon->setContentCompressionResistancePriority(250, NSLayoutConstraintOrientation::horizontal);
  icon->setContentCompressionResistancePriority(250, NSLayoutConstraintOrientation::vertical);
  // Neither the spacer nor an icon view without an image has a size of its
  // own, and hugging needs one: the spacer is pulled to its 16 points as its
  // hugging would, the icon view without a picture to nothing (a picture's
  // size outweighs that), so the spacer takes the free width.
  auto spacerHeight = appkit::NSLayoutConstraint::make({.item = spacer, .attribute = NSLayoutAttribute::height, .constant = 16});
  spacerHeight->setPriority(50);
  auto noIcon = appkit::NSLayoutConstraint::make({.item = icon, .attribute = NSLayoutAttribute::height, .constant = 0});
  // The width is tied to the height below, so pulling the height to 0 also closes the width.
  noIcon->setPriority(1);
  appkit::NSLayoutConstraint::activate({
      appkit::NSLayoutConstraint::make({.item = icon,
                                        .attribute = NSLayoutAttribute::height,
                                        .relation = appkit::NSLayoutRelation::lessThanOrEqual,
                                        .secondItem = label,
                                        .secondAttribute = NSLayoutAttribute::height}),
      appkit::NSLayoutConstraint::make({.item = icon,
                                        .attribute = NSLayoutAttribute::width,
                                        .secondItem = icon,
                                        .secondAttribute = NSLayoutAttribute::height}),
      spacerHeight,
      noIcon,
  });
  basalt::OvSubviewArguments layout;
  // Pins the stack to all four edges, so the stack's content gives this view its size.
  layout.constraints = {"V:|[self]|", "H:|[self]|"};
  addSubviewWithConstraints(stack, layout);
}

}  // namespace tove
