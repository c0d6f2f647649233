#pragma once
// The full page of repositories: a vertically scrolling grid of compact
// cells under a large title that scrolls with them. Its object is a changing
// list of records; the grid reloads whenever the list announces a change,
// and while it has no records the page says why (loading, failed, none).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "ToveCore/Style/ToveStyle.h"
#include "app/Data/RepositoryInfoDataSource.h"
#include "app/Data/Utilities/RepositoryURLs.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/PlainCollectionViewDataSource.h"
#include "app/Pages/RepoInfoCollectionViewDelegate.h"
#include "app/Pages/SectionTitleView.h"

namespace wendaro {

class RepositoryCollectionPageVC : public ObjectViewControllerBase<std::shared_ptr<RepositoryInfoDataSource>> {
  APPKIT_CLASS(RepositoryCollectionPageVC, basalt::OvViewControllerBase)

  RepositoryCollectionPageVC() = default;

  // The data source's records; none without one.
  const std::vector<RepositoryInfo>& arrangedObjects() const;
  const std::shared_ptr<basalt::ListenerType>& listener() const { return listener_; }
  const std::shared_ptr<SectionTitleView>& titleLabel() const { return titleLabel_; }
  appkit::NSSize itemSize() const { return itemSize_; }
  appkit::CGFloat headerSize() const { return headerSize_; }

  // Also the title label's text (empty for none).
  void setTitle(std::optional<std::string> title) override;
  // What the page says when its list has loaded empty (a search without
  // results); empty for nothing.
  const std::string& emptyText() const { return emptyText_; }
  void setEmptyText(std::string text);
  // Below the title while the list has no records: loading, failed or
  // empty.
  const std::shared_ptr<basalt::OvStatusPageView>& statusView() const { return statusView_; }

  void handleObjectChange(const std::shared_ptr<RepositoryInfoDataSource>& source,
                          const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& previous) override;
  void handleObjectClear(const std::shared_ptr<RepositoryInfoDataSource>& previous) override;
  std::shared_ptr<appkit::NSView> makeView() override;
  // Shows another list as a page made for it would: this title, empty text
  // and source, no item selected, scrolled to the top. The view and its
  // cells stay, and show the new records.
  void showAnotherList(std::string title, std::string emptyText, std::shared_ptr<RepositoryInfoDataSource> source);
  // Ends the list's subscription and the items' and leaves what the page
  // shows as it is: for a page that has left the screen and goes soon.
  void endSubscriptions();
  // The next time the page shows, its first cell takes the keyboard (a
  // list opened from its block, as a package page takes it for its first
  // control); a search's results leave it in the search field.
  void takeKeyboardWhenShown() { takesKeyboard_ = true; }
  void didAppear() override;

 private:
  const std::shared_ptr<PlainCollectionViewDataSource>& cvDataSource();
  const std::shared_ptr<WidthSizingRepoInfoCollectionViewDelegate>& cvDelegate();
  void configureCollectionView(const std::shared_ptr<appkit::NSCollectionView>& view);
  void layoutTitle(appkit::NSView& background);
  // What a screen reader calls the list: the page's title.
  std::string listName() const;
  void reloadCollection();
  void updateStatus();

  std::shared_ptr<tove::ToveStyle> style_ = tove::ToveStyle::shared();
  std::shared_ptr<basalt::ListenerType> listener_;
  // The repositories the collection was last loaded with, in order.
  std::vector<RepositoryURLKey> shownKeys_;
  std::shared_ptr<SectionTitleView> titleLabel_ = appkit::make<SectionTitleView>();
  appkit::NSSize itemSize_;
  appkit::CGFloat headerSize_ = 101;
  std::shared_ptr<PlainCollectionViewDataSource> cvDataSource_;
  std::shared_ptr<WidthSizingRepoInfoCollectionViewDelegate> cvDelegate_;
  std::string emptyText_;
  bool takesKeyboard_ = false;
  std::shared_ptr<basalt::OvStatusPageView> statusView_ = appkit::make<basalt::OvStatusPageView>(appkit::NSRect{});
};

}  // namespace wendaro
