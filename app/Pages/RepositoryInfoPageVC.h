#pragma once
// The package page: one repository, given by its URL. From top to bottom
// the banner, a bar of toggle buttons and up to five groups under
// separators (Package.swift, dependencies, users, other packages of the
// vendor, README); a share button sits in the top trailing corner. Each
// toggle button shows or hides its group; the buttons that are on are kept
// in the "ActiveFilterButtons" setting, read when a page is made, so the
// groups follow the user's last choice on any package page.
//
// The page follows three sources keyed by its URL: the repository record
// (subscribed with reload), the README text and the per-repository catalog
// document, both fetched by the page itself. A new URL or a clear cancels
// both fetches, so no reply for an earlier URL reaches the page. The page
// also makes the README pictures strip and hands it the record, but places
// its view nowhere. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/CatalogRepositoryInfo.h"
#include "app/Data/CatalogService.h"
#include "app/Data/Operations/FetchReadmeOperation.h"
#include "app/Data/RepoHosterService.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/MarkdownInlineView.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/PackageSwiftVC.h"
#include "app/Pages/RepoBannerVC.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/RepoPicturesCollectionVC.h"
#include "app/Pages/URLRepresentingType.h"
#include "app/Pages/URLSharingButtonVC.h"

namespace tove {
class ToveStyle;
}

namespace wendaro {

// A list of repository URLs as a list block: one row below 4 records, two
// up to 10, three from 11; an empty list hides the view.
class InfoURLListVC : public ObjectViewControllerBase<std::vector<foundation::URL>> {
  APPKIT_CLASS(InfoURLListVC, basalt::OvViewControllerBase)

  InfoURLListVC() = default;

  const std::shared_ptr<RepoInfoContentVC>& infoVC() const { return infoVC_; }
  // The rows for a number of records.
  static appkit::NSInteger rowsForCount(std::size_t count);
  // The block's title and heading.
  void setTitle(std::optional<std::string> title) override;
  // The records the block shows; 0 without a list.
  std::size_t recordCount() const;

  // The records' list; by default the shared service's.
  virtual std::shared_ptr<RepositoryInfoService> service() const { return RepositoryInfoService::shared(); }

  void objectDidChange(const std::vector<foundation::URL>& urls) override;
  void objectDidClear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  std::shared_ptr<RepoInfoContentVC> infoVC_ = appkit::make<RepoInfoContentVC>();
};

class RepositoryInfoPageVC : public ObjectViewControllerBase<foundation::URL>, public URLRepresentingType {
  APPKIT_CLASS(RepositoryInfoPageVC, basalt::OvViewControllerBase)

  RepositoryInfoPageVC() = default;
  ~RepositoryInfoPageVC() override;

  // The buttons by their identifiers, in the order the setting is read and
  // written: "readme", "deps", "users", "vendor", "pkg".
  std::vector<std::shared_ptr<appkit::NSButton>> filterButtons();
  // Each made on first use.
  const std::shared_ptr<appkit::NSButton>& readmeButton();
  const std::shared_ptr<appkit::NSButton>& depsButton();
  const std::shared_ptr<appkit::NSButton>& usedByButton();
  const std::shared_ptr<appkit::NSButton>& moreByButton();
  const std::shared_ptr<appkit::NSButton>& pkgButton();

  const std::shared_ptr<MarkdownInlineView>& readmeWeb() const { return readmeWeb_; }
  // Over the README view while there is no README to show: loading, none,
  // failed with Try Again, or the view stopped (its web process ended) with
  // Try Again.
  const std::shared_ptr<basalt::OvStatusPageView>& readmeStatus() const { return readmeStatus_; }
  const std::shared_ptr<RepoPicturesCollectionVC>& picturesVC() const { return picturesVC_; }
  const std::shared_ptr<RepoBannerVC>& bannerVC() const { return bannerVC_; }
  const std::shared_ptr<PackageSwiftVC>& pkgVC() const { return pkgVC_; }
  const std::shared_ptr<InfoURLListVC>& depsVC() const { return depsVC_; }
  const std::shared_ptr<InfoURLListVC>& usedByVC() const { return usedByVC_; }
  const std::shared_ptr<InfoURLListVC>& moreByVC() const { return moreByVC_; }
  const std::shared_ptr<URLSharingButtonVC>& sharingPopup() const { return sharingPopup_; }
  const std::shared_ptr<const CatalogRepositoryInfo>& catalogInfo() const { return catalogInfo_; }
  // The groups and the bar, made with the view.
  const std::shared_ptr<appkit::NSView>& readmeGroup() const { return readmeGroup_; }
  const std::shared_ptr<appkit::NSView>& pkgGroup() const { return pkgGroup_; }
  const std::shared_ptr<appkit::NSView>& depsGroup() const { return depsGroup_; }
  const std::shared_ptr<appkit::NSView>& usedByGroup() const { return usedByGroup_; }
  const std::shared_ptr<appkit::NSView>& moreByGroup() const { return moreByGroup_; }
  const std::shared_ptr<appkit::NSView>& filterButtonsGroup() const { return filterButtonsGroup_; }

  // The running fetches, none when there is none.
  const std::shared_ptr<FetchReadmeOperation>& readmeOp() const { return readmeOp_; }
  const std::shared_ptr<foundation::URLSessionDataTask>& infoOp() const { return infoOp_; }

  // Where records and the catalog document come from; by default the
  // shared services.
  virtual std::shared_ptr<RepositoryInfoService> service() const { return RepositoryInfoService::shared(); }
  virtual std::shared_ptr<CatalogService> catalogService() const { return CatalogService::shared(); }

  void setup() override;
  void didAppear() override;
  std::shared_ptr<appkit::NSView> makeView() override;
  void objectDidChange(const foundation::URL& url) override;
  void objectDidClear() override;
  // The page takes the window's first responder after appearing, so copy,
  // share and open reach it.
  bool acceptsFirstResponder() const override { return true; }

  // Turns the buttons on and off as the setting says.
  void restoreFilterButtons();
  // Titles, visibility and groups after a change of what the page shows or
  // a click on a toggle button; stores the buttons that are on.
  void syncButtons(const std::shared_ptr<appkit::NSObject>& sender);
  // Reloads the record; the README view renders its text again.
  void reload(const std::shared_ptr<appkit::NSObject>& sender);

  // The page's texts for the vendor and the package, between typographic
  // quotes ("Vendor" and "this Package" when there is nothing to name).
  std::string vendorDisplayName();
  std::string projectDisplayName();

  // The catalog document arrived (or went).
  void setCatalogInfo(std::shared_ptr<const CatalogRepositoryInfo> info);
  // A README text arrived.
  void readmeDidLoad(const std::string& readme);
  // What the README fetch came to: a text, none, or a failure.
  void readmeFetchDidEnd(const ReadmeFetchResult& result);
  // The README view's web process ended: the README box says so, with Try
  // Again, in the view's place.
  void readmeViewDidStop(webkit::WKWebContentProcessTerminationReason reason);
  // Try Again after that: the README in a new web process.
  void showReadmeAgain();
  void showInfo(const RepositoryInfo& record);

  std::optional<foundation::URL> representedURL() const override { return object(); }
  WENDARO_URL_ACTIONS

 private:
  std::shared_ptr<appkit::NSButton> makeFilterButton(const std::string& identifier, const std::string& title);
  std::shared_ptr<appkit::NSView> makeGroup(const std::shared_ptr<appkit::NSView>& content);
  std::shared_ptr<appkit::NSView> makePageStack();
  void stop();
  void clearPage();
  // Fetches the README of the page's URL, showing that it loads.
  void fetchReadme();
  // Fetches the catalog document of the page's URL (the versions of the
  // Package.swift panel), showing that it loads.
  void fetchCatalogInfo();
  void catalogInfoDidChange();
  static std::size_t listCount(const InfoURLListVC& list) { return list.recordCount(); }

  std::shared_ptr<tove::ToveStyle> style_;
  std::shared_ptr<const CatalogRepositoryInfo> catalogInfo_;
  std::shared_ptr<basalt::ListenerType> listener_;
  std::shared_ptr<FetchReadmeOperation> readmeOp_;
  std::shared_ptr<foundation::URLSessionDataTask> infoOp_;
  std::shared_ptr<appkit::NSButton> readmeButton_, depsButton_, usedByButton_, moreByButton_, pkgButton_;
  // Its engine is made once the page has started its fetches.
  std::shared_ptr<MarkdownInlineView> readmeWeb_ =
      appkit::make<MarkdownInlineView>(appkit::NSRect{}, webkit::WKWebView::EngineLater{});
  std::shared_ptr<basalt::OvStatusPageView> readmeStatus_ = appkit::make<basalt::OvStatusPageView>(appkit::NSRect{});
  std::shared_ptr<RepoPicturesCollectionVC> picturesVC_ = appkit::make<RepoPicturesCollectionVC>();
  std::shared_ptr<RepoBannerVC> bannerVC_ = appkit::make<RepoBannerVC>();
  std::shared_ptr<PackageSwiftVC> pkgVC_ = appkit::make<PackageSwiftVC>();
  std::shared_ptr<InfoURLListVC> depsVC_ = appkit::make<InfoURLListVC>();
  std::shared_ptr<InfoURLListVC> usedByVC_ = appkit::make<InfoURLListVC>();
  std::shared_ptr<InfoURLListVC> moreByVC_ = appkit::make<InfoURLListVC>();
  std::shared_ptr<appkit::NSView> readmeGroup_, pkgGroup_, depsGroup_, usedByGroup_, moreByGroup_, filterButtonsGroup_;
  std::shared_ptr<URLSharingButtonVC> sharingPopup_ = appkit::make<URLSharingButtonVC>();
  // Counts the URLs shown: replies of fetches started for an earlier one
  // are dropped.
  std::uint64_t generation_ = 0;
};

}  // namespace wendaro
