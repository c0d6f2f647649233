/*
 * Shows or hides a button by the number of records in a shared source, and on a click hands the
 * URLs of those records to the navigator. Each change of the source, its records or the minimum
 * ends in updateVisibility, which counts afresh, so no count is stored that could go stale. Before
 * the view is loaded these changes have no view to act on, and makeView applies the same test
 * itself.
 */
#include "app/Pages/SeeAllButtonVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSImage.h"
#include "app/Pages/Navigator.h"

namespace wendaro {

// The action name must stay the same as the one given to the button in makeView, or a click will
// not reach showAll.
APPKIT_DEFINE_CLASS(SeeAllButtonVC, basalt::OvViewControllerBase, cls.addAction("showAll:", &SeeAllButtonVC::showAll);)

std::size_t SeeAllButtonVC::recordCount() const {
  // Two cases give 0: no object set, and an object that is a null pointer.
  const auto& source = object();
  return source && *source ? (*source)->arrangedObjects().size() : 0;
}

void SeeAllButtonVC::setMinimumCountForSeeAll(appkit::NSInteger count) {
  minimumCountForSeeAll_ = count;
  updateVisibility();
}

void SeeAllButtonVC::objectDidChange(const std::shared_ptr<RepositoryInfoDataSource>&) { updateVisibility(); }

void SeeAllButtonVC::recordsDidChange() { updateVisibility(); }

void SeeAllButtonVC::objectDidClear() { updateVisibility(); }

void SeeAllButtonVC::updateVisibility() {
  // The count is cast to signed so that a negative minimum compares as expected. With a minimum of
  // 3, two records hide the button and three show it.
  if (auto view = viewIfLoaded()) view->setHidden(static_cast<appkit::NSInteger>(recordCount()) < minimumCountForSeeAll());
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
  button->setHidden(static_cast<appkit::NSInteger>(recordCount()) < minimumCountForSeeAll());
  button->withTargetAction(shared_from_this(), "showAll:");
  // Takes up a title set before the view existed, which setTitle could only store.
  button->setAccessibilityHelp(title());
  return button;
}

void SeeAllButtonVC::setTitle(std::optional<std::string> title) {
  // The base gets a copy, because the title is moved into the view on the next line.
  ObjectViewControllerBase::setTitle(title);
  if (auto view = viewIfLoaded()) view->setAccessibilityHelp(std::move(title));
}

void SeeAllButtonVC::showAll(const std::shared_ptr<appkit::NSObject>&) {
  const auto& source = object();
  if (!source || !*source) return;
  auto navigator = navigatorOf(*this);
  if (!navigator) return;
  const auto& records = (*source)->arrangedObjects();
  // The URLs are copied out at the click, in the source's arranged order.
  std::vector<foundation::URL> urls;
  urls.reserve(records.size());
  for (const auto& record : records) urls.push_back(record.url);
  navigator->showList(urls, title().value_or(""));
}

}  // namespace wendaro
