#pragma once
// The banner at the top of the package page: a large icon, the title, the
// summary and the GitHub stars, with a right-hand column for the supported
// tool versions and platforms.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/AppKit/Controls/NSImageView.h"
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
    Views();
  };

  RepoBannerVC() = default;

  const Views& views() const { return views_; }

  void objectDidChange(const RepositoryInfo& record) override;
  void infoDidChange() override;
  std::shared_ptr<appkit::NSView> makeView() override;

  // Decimal numbers in the user's numeric conventions, made on first use.
  static const foundation::NSNumberFormatter& starsFormatter();
  // "★ 1,234 GitHub stars": the count as the formatter writes it (plain
  // digits when it writes nothing).
  static std::string starsText(std::int64_t stars, const foundation::NSNumberFormatter& formatter = starsFormatter());

 private:
  Views views_;
};

}  // namespace wendaro
