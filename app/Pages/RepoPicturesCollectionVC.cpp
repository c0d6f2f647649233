/*
 * Shows a record's pictures as a horizontally scrolling strip of equally sized items. A record
 * reaches objectDidChange(), and showPictures() stores its URLs, shows or hides the strip and
 * reloads it. The data source reads the stored list through arrangedObjects(), and each item loads
 * its picture when a URL becomes its represented object. The delegate works out the item size from
 * the visible room. A clear arrives through infoDidChange() and takes the same path with an empty
 * list.
 */
#include "app/Pages/RepoPicturesCollectionVC.h"

#include <cstdio>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "app/Pages/RepoCollectionSizing.h"
#include "app/Pages/RepoInfoCollectionViewDelegate.h"

namespace wendaro {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSLayoutRelation;

APPKIT_DEFINE_CLASS(URLPictureCollectionViewItem, appkit::NSCollectionViewItem)
APPKIT_DEFINE_CLASS(RepoPicturesCollectionVC, RepoInfoVCBase)

namespace {
// The strip's item identifier, height and the item size of a strip too
// narrow for one picture of the minimum width.
constexpr const char* pictureItemIdentifier = "image";
// Less the insets of 8 above and below set in makeView(), this leaves 230 for an item, the height
// that goes with the minimum width: 368 / 1.6 = 230. Change the height, the insets and the
// delegate's minSize together.
constexpr appkit::CGFloat pictureStripHeight = 246;
// Keeps the same proportion as the other items: 480 / 300 = 1.6.
constexpr appkit::NSSize pictureFallbackSize{480, 300};
}  // namespace

// MARK: - Sizing

std::optional<appkit::NSSize> ImageSizingCollectionViewDelegate::sizeForItems(appkit::NSCollectionView& view) {
  auto* flow = dynamic_cast<appkit::NSCollectionViewFlowLayout*>(view.currentLayout().get());
  if (!flow) return std::nullopt;
  // The scroll view's bounds give the visible room. The collection view inside it grows as wide as
  // its content, so its own bounds would count pictures that are scrolled out of sight; they serve
  // when there is no scroll view.
  auto scrollView = scrollViewAround(view);
  return imageSizedItemSize({.visibleSize = scrollView ? scrollView->bounds().size : view.bounds().size,
                             .sectionInset = flow->sectionInset(),
                             .minimumInteritemSpacing = flow->minimumInteritemSpacing(),
                             .minSize = minSize,
                             .scale = scale,
                             .layoutItemSize = flow->itemSize()});
}

std::optional<appkit::NSSize> ImageSizingCollectionViewDelegate::collectionView_layout_sizeForItemAtIndexPath(
    appkit::NSCollectionView& view, appkit::NSCollectionViewLayout&, const appkit::NSIndexPath&) {
  // The index path plays no part, so all items get one size.
  return sizeForItems(view);
}

// MARK: - Picture item

std::optional<foundation::URL> URLPictureCollectionViewItem::url() const {
  if (auto url = representedObject().object<foundation::URL>()) return *url;
  return std::nullopt;
}

void URLPictureCollectionViewItem::setURL(const std::optional<foundation::URL>& url) {
  // Goes through setRepresentedObject(), so writing a URL also starts its load, and writing none
  // passes an empty value that clears the image.
  setRepresentedObject(url ? foundation::AnyValue(std::make_shared<foundation::URL>(*url)) : foundation::AnyValue());
}

const std::shared_ptr<appkit::NSImageView>& URLPictureCollectionViewItem::pictureView() {
  if (!pictureView_) {
    pictureView_ = viewFactory()->makeImageView({.noSizeConstraints = true});
    // A picture larger than the view is shrunk in proportion; a smaller one keeps its size and is
    // centred.
    pictureView_->setImageScaling(appkit::NSImageScaling::proportionallyDown);
    pictureView_->setImageAlignment(appkit::NSImageAlignment::center);
  }
  return pictureView_;
}

std::shared_ptr<appkit::NSImageView> URLPictureCollectionViewItem::shownImageView() {
  if (auto view = imageView()) return view;
  return pictureView();
}

void URLPictureCollectionViewItem::setRepresentedObject(const foundation::AnyValue& object) {
  NSCollectionViewItem::setRepresentedObject(object);
  auto view = shownImageView();
  if (auto url = object.object<foundation::URL>()) {
    images::loadImage(view, *url, nullptr);
    std::printf("show: %s\n", url->absoluteString().c_str());
    // Standard output is usually buffered in blocks when it is not a terminal, so without the
    // flush a program reading it would see the line late.
    std::fflush(stdout);
    return;
  }
  // The load is cancelled before the image is cleared, else one still running could put the old
  // picture back into the emptied view.
  images::cancelImageLoad(view);
  view->setImage(nullptr);
}

void URLPictureCollectionViewItem::loadView() {
  auto picture = pictureView();
  setView(viewFactory()->makeConfiguredView([&](appkit::NSView& view) {
    auto container = view.sharedAs<appkit::NSView>();
    // Without this the view's autoresizing mask would add constraints that compete with the ones
    // below.
    picture->setTranslatesAutoresizingMaskIntoConstraints(false);
    view.addSubview(picture);
    // The optional priority serves the last two constraints, which ask for the full height (251)
    // before the full width (250), while the limits and the ratio are required. In a container of
    // 400 by 230 the height wins and the picture is 368 by 230; in one of 320 by 230 the width
    // limit stops it at 320 by 200.
    auto to = [&](NSLayoutAttribute attribute, NSLayoutRelation relation, std::optional<appkit::NSLayoutPriority> priority = {}) {
      return NSLayoutConstraint::make(
          {.item = picture, .attribute = attribute, .relation = relation, .secondItem = container, .priority = priority});
    };
    // As large as fits at 1.6 to 1, centred.
    NSLayoutConstraint::activateConstraints({
        to(NSLayoutAttribute::centerX, NSLayoutRelation::equal),
        to(NSLayoutAttribute::centerY, NSLayoutRelation::equal),
        to(NSLayoutAttribute::width, NSLayoutRelation::lessThanOrEqual),
        to(NSLayoutAttribute::height, NSLayoutRelation::lessThanOrEqual),
        NSLayoutConstraint::make({.item = picture,
                                  .attribute = NSLayoutAttribute::width,
                                  .secondItem = picture,
                                  .secondAttribute = NSLayoutAttribute::height,
                                  .multiplier = 1.6}),
        to(NSLayoutAttribute::width, NSLayoutRelation::equal, 250),
        to(NSLayoutAttribute::height, NSLayoutRelation::equal, 251),
    });
  }));
}

// MARK: - Strip

RepoPicturesCollectionVC::~RepoPicturesCollectionVC() {
  if (frameChangeListener_) foundation::NotificationCenter::default_()->removeObserver(frameChangeListener_);
}

const std::shared_ptr<PlainCollectionViewDataSource>& RepoPicturesCollectionVC::cvDataSource() {
  if (!cvDataSource_) {
    // The source is given the accessor rather than a copy of the list, so after showPictures() a
    // reload is enough to bring in the new URLs.
    cvDataSource_ = PlainCollectionViewDataSource::withListOf(pictureItemIdentifier, sharedAs<RepoPicturesCollectionVC>(),
                                                              &RepoPicturesCollectionVC::arrangedObjects);
  }
  return cvDataSource_;
}

const std::shared_ptr<ImageSizingCollectionViewDelegate>& RepoPicturesCollectionVC::cvDelegate() {
  if (!cvDelegate_) cvDelegate_ = std::make_shared<ImageSizingCollectionViewDelegate>();
  return cvDelegate_;
}

std::shared_ptr<appkit::NSView> RepoPicturesCollectionVC::makeView() {
  auto layout = appkit::make<appkit::NSCollectionViewFlowLayout>();
  layout->setScrollDirection(appkit::NSCollectionViewScrollDirection::horizontal);
  layout->setItemSize(pictureFallbackSize);
  layout->setSectionInset(appkit::NSEdgeInsets{8, 0, 8, 0});
  auto scrollView = makeRepoCollectionScrollView(
      layout, true, shared_from_this(),
      [this, layout](const std::shared_ptr<appkit::NSCollectionView>& view, const std::shared_ptr<appkit::NSObject>&) {
        // The identifier must be the one given to cvDataSource(), since items are requested by it.
        view->registerClassForItemWithIdentifier(&URLPictureCollectionViewItem::staticClass(), pictureItemIdentifier);
        view->setDataSource(cvDataSource());
        view->setDelegate(cvDelegate());
        view->setCollectionViewLayout(layout);
        view->setSelectable(false);
        collectionView_ = view;
      });
  // Low hugging lets the strip stretch to the width it is offered.
  scrollView->setContentHuggingPriority(250, appkit::NSLayoutConstraintOrientation::horizontal);
  heightConstraint_ =
      NSLayoutConstraint::make({.item = scrollView, .attribute = NSLayoutAttribute::height, .constant = pictureStripHeight});
  heightConstraint_->setActive(true);
  return scrollView;
}

void RepoPicturesCollectionVC::showPictures(std::vector<foundation::URL> urls) {
  // The list is stored before view() is called, because that call may build the strip, whose data
  // source reads the list. Building it also sets collectionView_, which the reload below needs. An
  // empty list is reloaded too, so the old items go.
  arrangedObjects_ = std::move(urls);
  auto strip = view();
  strip->setHidden(arrangedObjects_.empty());
  if (collectionView_) collectionView_->reloadData();
}

void RepoPicturesCollectionVC::objectDidChange(const RepositoryInfo& record) {
  // The base renews the subscription first. A newer version of the record comes back through this
  // method and replaces the whole list.
  RepoInfoVCBase::objectDidChange(record);
  showPictures(record.images());
}

// The base calls this at the end of a clear, when no record is left to take pictures from.
void RepoPicturesCollectionVC::infoDidChange() { showPictures({}); }

}  // namespace wendaro
