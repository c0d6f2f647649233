/*
 * Fills a compact cell from a repository record: texts come from the record, the picture from the
 * catalog's icon URL. The labels and the icon view are made with the controller, so a record can
 * be shown before the view is laid out. When the catalog has no icon URL, objectDidChange
 * subscribes to the catalog, and each change tries again through catalogDidChange until a URL
 * turns up. Clearing the record, ending the subscriptions or destroying the controller drops that
 * listener. The free functions build and fill the same kinds of label and icon for other views.
 */
#include "app/Pages/SmallIconRepoInfoVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "app/Pages/CatalogStyle.h"

namespace wendaro {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSLayoutConstraintOrientation;

APPKIT_DEFINE_CLASS(SmallIconRepoInfoVC, RepoInfoVCBase)

std::shared_ptr<appkit::NSImage> packageIconImage() { return appkit::NSImage::imageNamed("PackageIcon"); }

std::shared_ptr<appkit::NSImageView> makeRepoIconView() {
  // The image view gets no size constraints of its own, so the layout that places it decides its
  // size; fixed ones could conflict with that layout.
  auto icon = appkit::NSViewController::viewFactory()->makeImageView(
      {.identifier = "icon", .image = appkit::NSImage::applicationIcon(), .noSizeConstraints = true});
  icon->setWantsLayer(true);
  if (auto layer = icon->layer()) {
    // Without masking, the corner radius would not clip the layer's image.
    layer->masksToBounds = true;
    layer->cornerRadius = 6;
  }
  return icon;
}

std::shared_ptr<appkit::NSTextField> makeRepoTitleLabel(const std::shared_ptr<appkit::NSFont>& font) {
  basalt::OvStyledLabelArguments arguments;
  arguments.identifier = "title";
  arguments.font = font;
  auto title = appkit::NSViewController::viewFactory()->makeStyledLabel(arguments);
  // Hugs its height more strongly than the summary label of this cell (250), so spare height does
  // not stretch the title.
  title->setContentHuggingPriority(750, NSLayoutConstraintOrientation::vertical);
  title->setUsesSingleLineMode(true);
  title->setLineBreakMode(appkit::NSLineBreakMode::byTruncatingTail);
  return title;
}

std::shared_ptr<appkit::NSTextField> makeRepoInfoLabel(const std::string& identifier,
                                                       appkit::NSLayoutPriority verticalHugging, std::size_t maximumLines) {
  basalt::OvStyledLabelArguments arguments;
  arguments.identifier = identifier;
  arguments.textColor = appkit::NSColor::secondaryLabelColor();
  auto label = appkit::NSViewController::viewFactory()->makeStyledLabel(arguments);
  label->setContentHuggingPriority(verticalHugging, NSLayoutConstraintOrientation::vertical);
  label->setMaximumNumberOfLines(maximumLines);
  label->setWraps(true);
  label->setLineBreakMode(appkit::NSLineBreakMode::byWordWrapping);
  return label;
}

basalt::OvStackArguments stackArguments(appkit::NSLayoutAttribute alignment, appkit::CGFloat spacing,
                                        std::vector<std::shared_ptr<appkit::NSView>> views) {
  basalt::OvStackArguments arguments;
  arguments.alignment = alignment;
  arguments.spacing = spacing;
  arguments.views = std::move(views);
  return arguments;
}

void showRepoTexts(const RepositoryInfo& record, appkit::NSTextField& title, appkit::NSTextField& info) {
  title.setStringValue(record.title());
  // A record without a summary empties the label; otherwise the previous record's text would stay.
  info.setStringValue(record.summary().value_or(""));
}

SmallIconRepoInfoVC::Views::Views()
    : icon(makeRepoIconView()),
      title(makeRepoTitleLabel(tove::ToveStyle::Catalog::shared().content.smallItem.titleFont)),
      info(makeRepoInfoLabel("info", 250, 3)) {
  // A cell too low for the title and the whole summary (the screenshot
  // card's 64-point row) cuts the summary, never the title: with equal
  // resistances which of the two gives way would be left to chance.
  info->setContentCompressionResistancePriority(749, NSLayoutConstraintOrientation::vertical);
}

SmallIconRepoInfoVC::~SmallIconRepoInfoVC() { stopListening(); }

// Can be called repeatedly: without a listener it does nothing. Resetting the handle matters
// beyond the removal, because objectDidChange subscribes again only when it is empty.
void SmallIconRepoInfoVC::stopListening() {
  if (!iconListener_) return;
  if (auto catalog = catalogService()) catalog->removeListener(iconListener_);
  iconListener_.reset();
}

std::shared_ptr<appkit::NSView> SmallIconRepoInfoVC::makeView() {
  auto view = viewFactory()->makeConfiguredView([this](appkit::NSView& container) { layoutViews(container); });
  view->setIdentifier("small-repo-info");
  return view;
}

void SmallIconRepoInfoVC::layoutViews(appkit::NSView& container) {
  auto self = container.sharedAs<appkit::NSView>();
  // Takes the height left under the summary, so the texts stay at the top. In a 64-point cell with
  // a title of 16 and a summary of 28, the spacer gets 64 - 16 - 8 - 28 = 12.
  auto spacer = viewFactory()->makeSpacer(0, std::nullopt, true);
  spacer->setIdentifier("spacer");
  container.addSubviews({views_.icon, views_.title, views_.info, spacer});
  auto make = [](const basalt::OvLayoutItem& item, NSLayoutAttribute attribute, const basalt::OvLayoutItem& second,
                 std::optional<NSLayoutAttribute> secondAttribute, appkit::CGFloat constant) {
    return NSLayoutConstraint::make(
        {.item = item, .attribute = attribute, .secondItem = second, .secondAttribute = secondAttribute, .constant = constant});
  };
  const auto& icon = views_.icon;
  const auto& title = views_.title;
  const auto& info = views_.info;
  // The icon is a square as high as the cell, so the cell's height also sets where the texts
  // begin: at 64 points high, the title starts at 64 + 8 = 72. The spacer's width has no second
  // item, so its constant is the width itself.
  NSLayoutConstraint::activateConstraints({
      make(icon, NSLayoutAttribute::top, self, NSLayoutAttribute::top, 0),
      make(title, NSLayoutAttribute::top, self, NSLayoutAttribute::top, 0),
      make(info, NSLayoutAttribute::top, title, NSLayoutAttribute::bottom, 8),
      make(spacer, NSLayoutAttribute::top, info, NSLayoutAttribute::bottom, 0),
      make(spacer, NSLayoutAttribute::bottom, self, NSLayoutAttribute::bottom, 0),
      make(icon, NSLayoutAttribute::height, self, NSLayoutAttribute::height, 0),
      make(icon, NSLayoutAttribute::leading, self, NSLayoutAttribute::leading, 0),
      make(title, NSLayoutAttribute::leading, icon, NSLayoutAttribute::trailing, 8),
      make(title, NSLayoutAttribute::trailing, self, NSLayoutAttribute::trailing, 0),
      make(info, NSLayoutAttribute::leading, title, NSLayoutAttribute::leading, 0),
      make(info, NSLayoutAttribute::trailing, self, NSLayoutAttribute::trailing, 0),
      make(icon, NSLayoutAttribute::width, icon, NSLayoutAttribute::height, 0),
      make(spacer, NSLayoutAttribute::leading, title, NSLayoutAttribute::leading, 0),
      make(spacer, NSLayoutAttribute::width, nullptr, std::nullopt, 1),
  });
}

void SmallIconRepoInfoVC::objectDidChange(const RepositoryInfo& record) {
  RepoInfoVCBase::objectDidChange(record);
  showRepoTexts(record, *views_.title, *views_.info);
  hadIcon_ = updateIcon(record.url);
  // A listener kept from an earlier record is reused, which avoids a second subscription. It
  // serves the new record too, since catalogDidChange reads the current object when it runs.
  if (hadIcon_ || iconListener_) return;
  auto catalog = catalogService();
  if (!catalog) return;
  // The callback holds the controller weakly; a strong reference would let the subscription keep
  // the controller alive, and the destructor that ends it would not run.
  std::weak_ptr<SmallIconRepoInfoVC> weakSelf = sharedAs<SmallIconRepoInfoVC>();
  iconListener_ = catalog->onChange([weakSelf](const std::monostate&) {
    if (auto self = weakSelf.lock()) self->catalogDidChange();
  });
}

// Blanks the cell. The load is cancelled before the image is cleared, so that a late picture of
// the old record does not land in the empty cell.
void SmallIconRepoInfoVC::infoDidChange() {
  views_.title->setStringValue("");
  views_.info->setStringValue("");
  images::cancelImageLoad(views_.icon);
  views_.icon->setImage(nullptr);
  hadIcon_ = false;
  stopListening();
}

// Stops the image load and the catalog listener but leaves the texts and the picture now shown in
// place.
void SmallIconRepoInfoVC::endSubscriptions() {
  RepoInfoVCBase::endSubscriptions();
  images::cancelImageLoad(views_.icon);
  stopListening();
}

// True means that the catalog has an icon URL, not that the picture has loaded, so a load that
// fails later does not bring the listener back.
bool SmallIconRepoInfoVC::updateIcon(const foundation::URL& repository) {
  auto catalog = catalogService();
  auto iconURL = catalog ? catalog->iconURL(repository) : std::nullopt;
  if (!iconURL) {
    // A load still running for an earlier record could otherwise replace the package picture set
    // next.
    images::cancelImageLoad(views_.icon);
    views_.icon->setImage(packageIconImage());
    return false;
  }
  images::loadImage(views_.icon, iconURL, packageIconImage());
  return true;
}

// Runs inside the catalog's change notification, so once an icon is found the listener is removed
// while the catalog is calling it. Without a record there is nothing to look up, and the listener
// stays.
void SmallIconRepoInfoVC::catalogDidChange() {
  const auto& record = object();
  if (!record) return;
  hadIcon_ = updateIcon(record->url);
  if (hadIcon_) stopListening();
}

}  // namespace wendaro
