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
  return factory->makeVerticalStack(stackArguments(NSLayoutAttribute::leading, 8,
                                                   {factory->makeSpacer(0, std::nullopt, true), imageVC_->view(),
                                                    factory->makeSpacer(0, std::nullopt, true),
                                                    factory->makeHorizontalSeparator(), info}));
}

}  // namespace wendaro
