#pragma once
// The README pictures strip: one horizontal strip of the remote pictures a
// repository's README shows, 246 points high. It follows one repository
// record and is hidden while the record has no pictures (also before the
// README information has arrived) and after a clear. Items keep a width to
// height of 1.6 and are as many as the visible width holds at 368 points or
// more each (ImageSizingCollectionViewDelegate). Each picture item prints
// "show: <URL>" on standard output when it is handed its URL.

#include <memory>
#include <utility>
#include <vector>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "app/Pages/PlainCollectionViewDataSource.h"
#include "app/Pages/RepoInfoVCBase.h"

namespace wendaro {

// Sizes every item from the room the strip offers (see imageSizedItemSize).
class ImageSizingCollectionViewDelegate : public appkit::NSCollectionViewDelegate,
                                          public appkit::NSCollectionViewDelegateFlowLayout {
 public:
  // Width to height of every item.
  appkit::CGFloat scale = 1.6;
  // The narrowest item, which decides how many share the visible width.
  appkit::NSSize minSize{368, 230};

  // For a collection view with a flow layout; any other layout keeps the
  // size it has (none).
  virtual std::optional<appkit::NSSize> sizeForItems(appkit::NSCollectionView& view);
  std::optional<appkit::NSSize> collectionView_layout_sizeForItemAtIndexPath(appkit::NSCollectionView& view,
                                                                              appkit::NSCollectionViewLayout& layout,
                                                                              const appkit::NSIndexPath& path) override;
};

// Shows the picture of the URL it represents, as large as fits at a width
// to height of 1.6, centred.
class URLPictureCollectionViewItem : public appkit::NSCollectionViewItem {
  APPKIT_CLASS(URLPictureCollectionViewItem, appkit::NSCollectionViewItem)

  URLPictureCollectionViewItem() = default;

  // The represented object as a URL; writing none clears it.
  std::optional<foundation::URL> url() const;
  void setURL(const std::optional<foundation::URL>& url);
  // The item's own image view, made on first use.
  const std::shared_ptr<appkit::NSImageView>& pictureView();
  // The image view set on the item, else the item's own.
  std::shared_ptr<appkit::NSImageView> shownImageView();

  // A URL loads its picture (and is printed as "show: <URL>"); anything
  // else clears the image.
  void setRepresentedObject(const foundation::AnyValue& object) override;
  void loadView() override;

 private:
  std::shared_ptr<appkit::NSImageView> pictureView_;
};

class RepoPicturesCollectionVC : public RepoInfoVCBase {
  APPKIT_CLASS(RepoPicturesCollectionVC, RepoInfoVCBase)

  RepoPicturesCollectionVC() = default;
  // Takes a frame-change observer that is still registered off the default
  // notification centre.
  ~RepoPicturesCollectionVC() override;

  // The picture URLs shown.
  const std::vector<foundation::URL>& arrangedObjects() const { return arrangedObjects_; }
  // Each made on first use.
  const std::shared_ptr<PlainCollectionViewDataSource>& cvDataSource();
  const std::shared_ptr<ImageSizingCollectionViewDelegate>& cvDelegate();
  // The strip's collection view and its height constraint, made with the view.
  const std::shared_ptr<appkit::NSCollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<appkit::NSLayoutConstraint>& heightConstraint() const { return heightConstraint_; }
  // An observer of frame changes, removed from the default notification
  // centre when the strip goes; none at start, and the strip sets none
  // itself (its scroll view follows its width on its own).
  const std::shared_ptr<foundation::NotificationObserver>& frameChangeListener() const { return frameChangeListener_; }
  void setFrameChangeListener(std::shared_ptr<foundation::NotificationObserver> observer) {
    frameChangeListener_ = std::move(observer);
  }

  void objectDidChange(const RepositoryInfo& record) override;
  void infoDidChange() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  void showPictures(std::vector<foundation::URL> urls);

  std::vector<foundation::URL> arrangedObjects_;
  std::shared_ptr<PlainCollectionViewDataSource> cvDataSource_;
  std::shared_ptr<ImageSizingCollectionViewDelegate> cvDelegate_;
  std::shared_ptr<foundation::NotificationObserver> frameChangeListener_;
  std::shared_ptr<appkit::NSCollectionView> collectionView_;
  std::shared_ptr<appkit::NSLayoutConstraint> heightConstraint_;
};

}  // namespace wendaro
