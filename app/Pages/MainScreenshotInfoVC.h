#pragma once
// The screenshot cell: the repository's picture above its compact cell, both
// showing the cell's record.

#include <memory>

#include "app/Pages/RepoInfoVCBase.h"
#include "app/Pages/SmallIconRepoInfoVC.h"
#include "app/Pages/SnapshotImageVC.h"

namespace wendaro {

class MainScreenshotInfoVC : public RepoInfoVCBase {
  APPKIT_CLASS(MainScreenshotInfoVC, RepoInfoVCBase)

  MainScreenshotInfoVC() = default;

  const std::shared_ptr<SnapshotImageVC>& imageVC() const { return imageVC_; }
  const std::shared_ptr<SmallIconRepoInfoVC>& infoVC() const { return infoVC_; }

  void objectDidChange(const RepositoryInfo& record) override;
  void infoDidChange() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  std::shared_ptr<SnapshotImageVC> imageVC_ = appkit::make<SnapshotImageVC>();
  std::shared_ptr<SmallIconRepoInfoVC> infoVC_ = appkit::make<SmallIconRepoInfoVC>();
};

}  // namespace wendaro
