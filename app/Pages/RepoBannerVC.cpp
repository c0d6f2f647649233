#include "app/Pages/RepoBannerVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSImage.h"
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
      platforms(makeBannerColumnLabel("platforms")) {
  stars->setWraps(false);
  stars->setUsesSingleLineMode(true);
  stars->setLineBreakMode(appkit::NSLineBreakMode::byClipping);
  stars->setHidden(true);
}

const foundation::NSNumberFormatter& RepoBannerVC::starsFormatter() {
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
      stackArguments(NSLayoutAttribute::leading, banner.spacing, {views_.title, views_.info, views_.stars}));
  auto spacer = factory->makeSpacer(std::nullopt, 0, true);
  auto column = factory->makeVerticalStack(
      stackArguments(NSLayoutAttribute::trailing, 8, {views_.swiftVersions, views_.platforms}));
  auto stack = factory->makeHorizontalStack(
      stackArguments(NSLayoutAttribute::top, banner.iconSpacing, {views_.icon, texts, spacer, column}));
  NSLayoutConstraint::activateConstraints({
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

  auto stars = record.gitHubInfo ? record.stars() : 0;
  if (stars > 0) {
    views_.stars->setHidden(false);
    views_.stars->setStringValue(starsText(stars));
  } else {
    views_.stars->setHidden(true);
    views_.stars->setStringValue("");
    views_.stars->setToolTip(std::nullopt);
  }

  auto catalog = catalogService();
  auto iconURL = catalog ? catalog->iconURL(record.url) : std::nullopt;
  if (!iconURL) {
    basalt::globalLogger()->log("NO ICON for URL:", record.url);
    images::cancelImageLoad(views_.icon);
    views_.icon->setImage(packageIconImage());
    return;
  }
  basalt::globalLogger()->trace("URL:", record.url, "\n  icon:", *iconURL);
  images::loadImage(views_.icon, iconURL, packageIconImage());
}

void RepoBannerVC::infoDidChange() {
  for (const auto& label : {views_.title, views_.info, views_.stars, views_.swiftVersions, views_.platforms}) {
    label->setStringValue("");
  }
  images::cancelImageLoad(views_.icon);
  views_.icon->setImage(nullptr);
  views_.stars->setHidden(true);
  views_.stars->setToolTip(std::nullopt);
  views_.swiftVersions->setHidden(true);
  views_.platforms->setHidden(true);
}

}  // namespace wendaro
