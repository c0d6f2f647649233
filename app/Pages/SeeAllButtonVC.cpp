#include "app/Pages/SeeAllButtonVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSImage.h"
#include "app/Pages/Navigator.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(SeeAllButtonVC, basalt::OvViewControllerBase, cls.addAction("showAll:", &SeeAllButtonVC::showAll);)

namespace {
appkit::NSInteger recordCount(const std::optional<std::vector<RepositoryInfo>>& records) {
  return records ? static_cast<appkit::NSInteger>(records->size()) : 0;
}
}  // namespace

void SeeAllButtonVC::setMinimumCountForSeeAll(appkit::NSInteger count) {
  minimumCountForSeeAll_ = count;
  updateVisibility();
}

void SeeAllButtonVC::objectDidChange(const std::vector<RepositoryInfo>&) { updateVisibility(); }

void SeeAllButtonVC::objectDidClear() { updateVisibility(); }

void SeeAllButtonVC::updateVisibility() {
  if (auto view = viewIfLoaded()) view->setHidden(recordCount(object()) < minimumCountForSeeAll());
}

std::shared_ptr<appkit::NSView> SeeAllButtonVC::makeView() {
  auto button = viewFactory()->makeSizedButton({.noSizeConstraints = true});
  button->setTitle("See All");
  // Only a picture shows: the pointer's rest tells what it does.
  button->setToolTip(std::string("See All"));
  button->setImagePosition(appkit::NSCellImagePosition::imageOnly);
  button->setBezelStyle(appkit::NSBezelStyle::roundRect);
  button->setBordered(false);
  button->setImage(appkit::NSImage::imageNamed(appkit::NSImageNameEnterFullScreenTemplate));
  button->setHidden(recordCount(object()) < minimumCountForSeeAll());
  button->withTargetAction(shared_from_this(), "showAll:");
  button->setAccessibilityHelp(title());
  return button;
}

void SeeAllButtonVC::setTitle(std::optional<std::string> title) {
  ObjectViewControllerBase::setTitle(title);
  if (auto view = viewIfLoaded()) view->setAccessibilityHelp(std::move(title));
}

void SeeAllButtonVC::showAll(const std::shared_ptr<appkit::NSObject>&) {
  const auto& records = object();
  if (!records) return;
  auto navigator = navigatorOf(*this);
  if (!navigator) return;
  std::vector<foundation::URL> urls;
  urls.reserve(records->size());
  for (const auto& record : *records) urls.push_back(record.url);
  navigator->showList(urls, title().value_or(""));
}

}  // namespace wendaro
