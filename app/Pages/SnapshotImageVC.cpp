#include "app/Pages/SnapshotImageVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "app/Pages/SmallIconRepoInfoVC.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(SnapshotImageVC, RepoInfoVCBase)

std::shared_ptr<appkit::NSImage> SnapshotImageVC::standInPicture() {
  // The package picture is read from its file when shown, so it has no size
  // of its own; the card's picture row takes the size its image has, and
  // would collapse around a sizeless one, leaving the card a blank sheet.
  static const std::shared_ptr<appkit::NSImage> picture = [] {
    auto icon = packageIconImage();
    if (!icon) return icon;
    auto sized = icon->copy();
    sized->setSize({standInSide, standInSide});
    return sized;
  }();
  return picture;
}

const std::shared_ptr<appkit::NSImageView>& SnapshotImageVC::imageView() {
  if (!imageView_) {
    imageView_ = viewFactory()->makeImageView({.noSizeConstraints = true});
    imageView_->setImageScaling(appkit::NSImageScaling::proportionallyDown);
  }
  return imageView_;
}

std::shared_ptr<appkit::NSView> SnapshotImageVC::makeView() { return imageView(); }

void SnapshotImageVC::objectDidChange(const RepositoryInfo& record) {
  RepoInfoVCBase::objectDidChange(record);
  auto catalog = catalogService();
  if (catalog) {
    const auto& pictures = catalog->snapshotImages();
    auto found = pictures.find(record.url.repositoryKey());
    if (found != pictures.end()) {
      // The catalog's picture: a page snapshot asked for before the catalog
      // named it must not replace it when it comes.
      awaitedSnapshot_.reset();
      images::loadImage(imageView(), found->second, standInPicture());
      return;
    }
  }
  // A catalog picture of an earlier record must not replace the snapshot.
  images::cancelImageLoad(imageView());
  // The card is never a blank sheet: the package picture stands in until
  // the snapshot comes, and for good when none does.
  imageView()->setImage(standInPicture());
  awaitedSnapshot_ = record.url;
  basalt::globalLogger()->trace("load snapshot:", record.url);
  std::weak_ptr<SnapshotImageVC> weakSelf = sharedAs<SnapshotImageVC>();
  requestSnapshot(record.url, [weakSelf, record](const foundation::URL& url, std::shared_ptr<appkit::NSImage> image) {
    if (auto self = weakSelf.lock()) self->snapshotArrived(url, record, image);
  });
}

void SnapshotImageVC::requestSnapshot(const foundation::URL& url, SnapshotStore::Callback callback) {
  if (auto service = this->service()) service->snapshotStore().requestSnapshot(url, std::move(callback));
}

void SnapshotImageVC::snapshotArrived(const foundation::URL& url, const RepositoryInfo& asked,
                                      const std::shared_ptr<appkit::NSImage>& image) {
  const auto& current = object();
  if (current && current->url == url) {
    if (awaitedSnapshot_ != url) {
      // The record's picture comes from the catalog now.
      basalt::globalLogger()->info("snapshot no longer wanted:", url);
      return;
    }
    basalt::globalLogger()->trace("got snapshot:", image ? image->description() : std::string("none"));
    imageView()->setImage(image ? image : standInPicture());
    return;
  }
  basalt::globalLogger()->info("different url for snapshot:", url, asked.url);
}

void SnapshotImageVC::infoDidChange() {
  awaitedSnapshot_.reset();
  images::cancelImageLoad(imageView());
  imageView()->setImage(nullptr);
}

}  // namespace wendaro
