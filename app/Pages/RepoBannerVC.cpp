/*
 * Fills a banner with a repository's icon, texts and star count, and shows a delayed spinner while
 * its GitHub facts are being fetched. The views are made with the controller, so they can be
 * filled before makeView arranges them. objectDidChange writes a record into them, and
 * infoDidChange blanks them and stops pending work. Both go through showFactsLoading, whose state
 * lies in pendingSpinner_ and in whether the spinner is hidden.
 */
#include "app/Pages/RepoBannerVC.h"

#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/SmallIconRepoInfoVC.h"

namespace wendaro {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSLayoutConstraintOrientation;

APPKIT_DEFINE_CLASS(RepoBannerVC, RepoInfoVCBase)

namespace {

std::shared_ptr<appkit::NSTextField> makeBannerColumnLabel(const std::string& identifier) {
  auto label = makeRepoInfoLabel(identifier, 250, 3);
  label->setContentCompressionResistancePriority(750, NSLayoutConstraintOrientation::horizontal);
  return label;
}

}  // namespace

RepoBannerVC::Views::Views()
    : icon(makeRepoIconView()),
      title(makeRepoTitleLabel(tove::ToveStyle::Catalog::shared().content.banner.titleFont)),
      info(makeRepoInfoLabel("info", 250, 3)),
      stars(makeRepoInfoLabel("stars", 750, 0)),
      swiftVersions(makeBannerColumnLabel("swift-versions")),
      platforms(makeBannerColumnLabel("platforms")),
      factsSpinner(basalt::OvViewFactoryAppKitImp::shared()->makeSpinner()) {
  factsSpinner->setIdentifier(std::string("facts-spinner"));
  factsSpinner->setAccessibilityLabel("Loading GitHub facts");
  // Hidden also means "not loading" to showFactsLoading, so the spinner has to start this way for
  // the first request to be scheduled.
  factsSpinner->setHidden(true);
  stars->setWraps(false);
  stars->setUsesSingleLineMode(true);
  stars->setLineBreakMode(appkit::NSLineBreakMode::byClipping);
  stars->setHidden(true);
}

const foundation::NSNumberFormatter& RepoBannerVC::starsFormatter() {
  // Allocated once and bound to a reference, so it is never destroyed and stays usable while other
  // statics are torn down at exit.
  static const auto& formatter = *[] {
    auto* made = new foundation::NSNumberFormatter();
    made->setNumberStyle(foundation::NSNumberFormatterStyle::decimal);
    return made;
  }();
  return formatter;
}

std::string RepoBannerVC::starsText(std::int64_t stars, const foundation::NSNumberFormatter& formatter) {
  return "★ " + formatter.stringFromNumber(stars).value_or(std::to_string(stars)) + " GitHub stars";
}

std::shared_ptr<appkit::NSView> RepoBannerVC::makeView() {
  const auto& banner = tove::ToveStyle::Catalog::shared().content.banner;
  auto factory = viewFactory();
  auto texts = factory->makeVerticalStack(
      stackArguments(NSLayoutAttribute::leading, banner.spacing, {views_.title, views_.info, views_.stars, views_.factsSpinner}));
  auto spacer = factory->makeSpacer(std::nullopt, 0, true);
  auto column = factory->makeVerticalStack(
      stackArguments(NSLayoutAttribute::trailing, 8, {views_.swiftVersions, views_.platforms}));
  auto stack = factory->makeHorizontalStack(
      stackArguments(NSLayoutAttribute::top, banner.iconSpacing, {views_.icon, texts, spacer, column}));
  // The icon's width is tied to its own height, so iconHeight alone sets the size of the square.
  NSLayoutConstraint::activateConstraints({
      views_.factsSpinner->widthAnchor()->constraintEqualToConstant(16),
      views_.factsSpinner->heightAnchor()->constraintEqualToConstant(16),
      // A row aligned at the top gives the spacer no height of its own.
      NSLayoutConstraint::make({.item = spacer, .attribute = NSLayoutAttribute::height, .constant = 0}),
      NSLayoutConstraint::make({.item = views_.icon, .attribute = NSLayoutAttribute::height, .constant = banner.iconHeight}),
      NSLayoutConstraint::make({.item = views_.icon,
                                .attribute = NSLayoutAttribute::width,
                                .secondItem = views_.icon,
                                .secondAttribute = NSLayoutAttribute::height}),
  });
  return stack;
}

void RepoBannerVC::objectDidChange(const RepositoryInfo& record) {
  RepoInfoVCBase::objectDidChange(record);
  showRepoTexts(record, *views_.title, *views_.info);

  // A record without GitHub facts counts as 0 stars, and 0 hides the label just as missing facts
  // do.
  auto stars = record.gitHubInfo ? record.stars() : 0;
  if (stars > 0) {
    views_.stars->setHidden(false);
    views_.stars->setStringValue(starsText(stars));
  } else {
    views_.stars->setHidden(true);
    views_.stars->setStringValue("");
    views_.stars->setToolTip(std::nullopt);
  }
  auto service = this->service();
  // The spinner is for a count not yet known: a record with 1,200 stars shows none even while its
  // facts are fetched again. Without a service nothing counts as being fetched.
  showFactsLoading(stars <= 0 && service && service->isFetchingGitHubInfo(record.url));

  auto catalog = catalogService();
  auto iconURL = catalog ? catalog->iconURL(record.url) : std::nullopt;
  if (!iconURL) {
    basalt::globalLogger()->log("NO ICON for URL:", record.url);
    // A load started for an earlier record could still finish and replace the package icon set
    // below, so it is cancelled first.
    images::cancelImageLoad(views_.icon);
    views_.icon->setImage(packageIconImage());
    return;
  }
  basalt::globalLogger()->trace("URL:", record.url, "\n  icon:", *iconURL);
  images::loadImage(views_.icon, iconURL, packageIconImage());
}

// Moves between three states: idle, waiting (pendingSpinner_ set) and spinning (spinner visible).
// False returns to idle from any of them; true starts a wait only from idle.
void RepoBannerVC::showFactsLoading(bool loading) {
  if (!loading) {
    // Dropping the pointer alone would not stop the work, since the queue holds the item too; it
    // has to be cancelled.
    if (pendingSpinner_) pendingSpinner_->cancel();
    pendingSpinner_.reset();
    views_.factsSpinner->stopAnimation(nullptr);
    views_.factsSpinner->setHidden(true);
    return;
  }
  // Repeated calls neither restart the delay nor queue a second item. If a second call comes 200
  // ms after the first, the delay still counts from the first.
  if (pendingSpinner_ || !views_.factsSpinner->isHidden()) return;
  // Facts that come at once show no spinner at all.
  std::weak_ptr<RepoBannerVC> weakSelf = sharedAs<RepoBannerVC>();
  // The queue keeps this block until the delay is over; a weak reference lets the banner go in the
  // meantime.
  pendingSpinner_ = dispatch::DispatchWorkItem::make([weakSelf] {
    auto self = weakSelf.lock();
    if (!self) return;
    // The wait is over; from here the visible spinner marks the loading state.
    self->pendingSpinner_.reset();
    self->views_.factsSpinner->setHidden(false);
    self->views_.factsSpinner->startAnimation(nullptr);
  });
  dispatch::DispatchQueue::main()->asyncAfter(
      dispatch::DispatchTime::now() +
          dispatch::DispatchTimeInterval::milliseconds(basalt::OvStatusPageView::loadingDelay.count()),
      pendingSpinner_);
}

void RepoBannerVC::infoDidChange() {
  // Also cancels a spinner still waiting, which would otherwise appear on the emptied banner.
  showFactsLoading(false);
  for (const auto& label : {views_.title, views_.info, views_.stars, views_.swiftVersions, views_.platforms}) {
    label->setStringValue("");
  }
  // Cancelled before the image is removed, so a late result cannot put the old icon back.
  images::cancelImageLoad(views_.icon);
  views_.icon->setImage(nullptr);
  views_.stars->setHidden(true);
  views_.stars->setToolTip(std::nullopt);
  views_.swiftVersions->setHidden(true);
  views_.platforms->setHidden(true);
}

}  // namespace wendaro
