#pragma once
// The banner at the top of the package page: a large icon, the title, the
// summary and the GitHub stars, with a right-hand column for the supported
// tool versions and platforms.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/Foundation/NSNumberFormatter.h"
#include "app/Pages/RepoInfoVCBase.h"

namespace wendaro {

class RepoBannerVC : public RepoInfoVCBase {
  APPKIT_CLASS(RepoBannerVC, RepoInfoVCBase)

  struct Views {
    std::shared_ptr<appkit::NSImageView> icon;
    std::shared_ptr<appkit::NSTextField> title;
    std::shared_ptr<appkit::NSTextField> info;
    std::shared_ptr<appkit::NSTextField> stars;
    std::shared_ptr<appkit::NSTextField> swiftVersions;
    std::shared_ptr<appkit::NSTextField> platforms;
    // In the stars' place while the GitHub facts are on their way.
    std::shared_ptr<appkit::NSProgressIndicator> factsSpinner;
    Views();
  };

  RepoBannerVC() = default;

  const Views& views() const { return views_; }

  // Also whether the GitHub facts are on their way: the spinner shows
  // from half a second on until they arrive or their fetch fails.
  void objectDidChange(const RepositoryInfo& record) override;
  void infoDidChange() override;
  std::shared_ptr<appkit::NSView> makeView() override;

  // Decimal numbers in the user's numeric conventions, made on first use.
  static const foundation::NSNumberFormatter& starsFormatter();
  // "★ 1,234 GitHub stars": the count as the formatter writes it (plain
  // digits when it writes nothing).
  static std::string starsText(std::int64_t stars, const foundation::NSNumberFormatter& formatter = starsFormatter());

 private:
  void showFactsLoading(bool loading);

  Views views_;
  std::shared_ptr<dispatch::DispatchWorkItem> pendingSpinner_;
};

}  // namespace wendaro
