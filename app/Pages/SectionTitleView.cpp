/*
 * Stacks a title label over a horizontal separator and pins both to the view's edges, so the
 * view's height follows from the label, the line and the style's spacings. The label can exist
 * before the view is set up: a title set early is kept in it, and setup() places that same label.
 */
#include "app/Pages/SectionTitleView.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "app/Pages/CatalogStyle.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(SectionTitleView, basalt::OvViewBase)

void makeTitleLine(appkit::NSTextField& label) {
  label.setTailTruncation();
  // Truncation alone leaves the label asking for the width of its whole text. The low resistance
  // lets the edge constraints win, and then the tail is cut.
  label.setContentCompressionResistancePriority(appkit::NSLayoutPriorityDefaultLow,
                                                appkit::NSLayoutConstraintOrientation::horizontal);
}

const std::shared_ptr<appkit::NSTextField>& SectionTitleView::titleLabel() {
  if (!titleLabel_) titleLabel_ = makeTitleLabel();
  return titleLabel_;
}

std::string SectionTitleView::title() { return titleLabel()->stringValue(); }

void SectionTitleView::setTitle(const std::string& title) { titleLabel()->setStringValue(title); }

std::shared_ptr<appkit::NSTextField> SectionTitleView::makeTitleLabel() {
  auto label = viewFactory()->makeStyledLabel({});
  label->setFont(tove::ToveStyle::Catalog::shared().titleFont);
  makeTitleLine(*label);
  return label;
}

void SectionTitleView::setup() {
  OvViewBase::setup();
  const auto& label = titleLabel();
  addSubview(label);
  auto separator = viewFactory()->makeHorizontalSeparator();
  addSubview(separator);
  // The bottom spacing is negated below because the separator ends above the view's bottom: a
  // spacing of 10 puts it at bottom - 10.
  const auto& spacing = tove::ToveStyle::Catalog::shared().content.titleSeparator;
  appkit::NSLayoutConstraint::activateConstraints({
      label->leadingAnchor()->constraintEqualToAnchor(leadingAnchor()),
      label->trailingAnchor()->constraintEqualToAnchor(trailingAnchor()),
      separator->leadingAnchor()->constraintEqualToAnchor(leadingAnchor()),
      separator->trailingAnchor()->constraintEqualToAnchor(trailingAnchor()),
      label->topAnchor()->constraintEqualToAnchor(topAnchor()),
      separator->topAnchor()->constraintEqualToAnchor(label->bottomAnchor(), spacing.top),
      separator->bottomAnchor()->constraintEqualToAnchor(bottomAnchor(), -spacing.bottom),
  });
}

}  // namespace wendaro
