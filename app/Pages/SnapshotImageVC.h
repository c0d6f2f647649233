#pragma once
// The picture of one repository: the catalog's own snapshot image when the
// catalog names one for it, else the picture the snapshot store renders of
// its README page; the package picture until it comes, and where none does. A snapshot that arrives after the view moved on to
// another repository, or after the catalog named a picture for the
// repository, is not shown.

#include <memory>
#include <optional>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "app/Data/SnapshotStore.h"
#include "app/Pages/RepoInfoVCBase.h"

namespace wendaro {

class SnapshotImageVC : public RepoInfoVCBase {
  APPKIT_CLASS(SnapshotImageVC, RepoInfoVCBase)

  SnapshotImageVC() = default;

  // The package picture the card shows until its snapshot comes and where
  // none does, at this size on the card's background.
  static constexpr appkit::CGFloat standInSide = 128;
  static std::shared_ptr<appkit::NSImage> standInPicture();

  // Made on first use; the controller's view.
  const std::shared_ptr<appkit::NSImageView>& imageView();

  void objectDidChange(const RepositoryInfo& record) override;
  void infoDidChange() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 protected:
  // Asks the shared service's snapshot store.
  virtual void requestSnapshot(const foundation::URL& url, SnapshotStore::Callback callback);

 private:
  void snapshotArrived(const foundation::URL& url, const RepositoryInfo& asked,
                       const std::shared_ptr<appkit::NSImage>& image);

  std::shared_ptr<appkit::NSImageView> imageView_;
  // The repository whose page snapshot the view shows when it arrives;
  // none while it shows the catalog's picture or nothing.
  std::optional<foundation::URL> awaitedSnapshot_;
};

}  // namespace wendaro
