#include "app/Pages/MainScreenshotInfoVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"

namespace wendaro {

using appkit::NSLayoutAttribute;

APPKIT_DEFINE_CLASS(MainScreenshotInfoVC, RepoInfoVCBase)

void MainScreenshotInfoVC::objectDidChange(const RepositoryInfo& record) {
  RepoInfoVCBase::objectDidChange(record);
  imageVC_->setObject(record);
  infoVC_->setObject(record);
}

void MainScreenshotInfoVC::infoDidChange() {
  imageVC_->setObject(std::nullopt);
  infoVC_->setObject(std::nullopt);
}

std::shared_ptr<appkit::NSView> MainScreenshotInfoVC::makeView() {
  uxAddChild(imageVC_);
  uxAddChild(infoVC_);
  auto factory = viewFactory();
  auto info = infoVC_->view();
  info->setContentHuggingPriority(750, appkit::NSLayoutConstraintOrientation::vertical);
  appkit::NSLayoutConstraint::activateConstraints(
      {appkit::NSLayoutConstraint::make({.item = info, .attribute = NSLayoutAttribute::height, .constant = 64})});
  auto above = factory->makeSpacer(0, std::nullopt, true);
  auto below = factory->makeSpacer(0, std::nullopt, true);
  auto picture = imageVC_->view();
  std::vector<std::shared_ptr<appkit::NSView>> rows = {above, picture, below, factory->makeHorizontalSeparator(), info};
  auto stack = factory->makeVerticalStack(stackArguments(NSLayoutAttribute::leading, 8, rows));
  // A stack aligned at the leading edge stretches nothing: every row takes
  // the card's width (the separator and the picture row have none of their
  // own, the info row's would follow its texts).
  std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> constraints;
  for (const auto& row : rows) constraints.push_back(appkit::NSLayoutConstraint::equalWidths(row, stack));
  // The picture floats in the middle: the spacers share the room it leaves,
  // and without a picture (no size of its own) it takes none.
  constraints.push_back(appkit::NSLayoutConstraint::make(
      {.item = below, .attribute = NSLayoutAttribute::height, .secondItem = above, .secondAttribute = NSLayoutAttribute::height}));
  auto noPicture = appkit::NSLayoutConstraint::make({.item = picture, .attribute = NSLayoutAttribute::height, .constant = 0});
  noPicture->setPriority(1);
  constraints.push_back(noPicture);
  appkit::NSLayoutConstraint::activateConstraints(constraints);
  return stack;
}

}  // namespace wendaro
