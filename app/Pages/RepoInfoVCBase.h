#pragma once
// The base of the views that show one repository record. While a record is
// shown it keeps exactly one subscription to that record's repository in
// the repository service, so a newer record reaches objectDidChange again;
// a clear ends the subscription and calls infoDidChange, the subclasses'
// hook to reset their views.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Basalt/Foundation/EventListenerSet.h"
#include "app/Data/CatalogService.h"
#include "app/Data/RepositoryInfo.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/URLRepresentingType.h"

namespace tove {
class ToveStyle;
}

namespace wendaro {

class RepoInfoVCBase : public ObjectViewControllerBase<RepositoryInfo>, public URLRepresentingType {
  APPKIT_CLASS(RepoInfoVCBase, basalt::OvViewControllerBase)

  RepoInfoVCBase() = default;
  ~RepoInfoVCBase() override;

  virtual const std::shared_ptr<tove::ToveStyle>& style() const;
  virtual std::shared_ptr<RepositoryInfoService> service() const;
  virtual std::shared_ptr<CatalogService> catalogService() const;

  // The subscription to the shown record's repository.
  const std::shared_ptr<basalt::ListenerType>& listener() const { return listener_; }

  // A record given as the object is shown as the repository service holds
  // it now (a list may hand out a copy taken before an answer arrived),
  // unless the given one knows more: a part the table lacks, or a newer one.
  void handleObjectChange(const RepositoryInfo& record, const std::optional<RepositoryInfo>& previous) override;
  // Renews the subscription for the record's repository; subclasses call
  // this first, then show the record they are given (not `object`, which
  // keeps the record last assigned).
  void objectDidChange(const RepositoryInfo& record) override;
  // Ends the subscription, then infoDidChange.
  void objectDidClear() override;
  virtual void infoDidChange() {}
  // Ends every subscription and load and leaves the views as they are: for
  // a controller whose page has left the screen and goes soon.
  virtual void endSubscriptions() { removeSubscription(); }

  // The title of the record shown now, none while nothing is: newer
  // versions of a record come through objectDidChange, while `object` keeps
  // the one first assigned.
  const std::optional<std::string>& shownTitle() const { return shownTitle_; }
  // The summary of the record shown now, the same way: what a reader hears
  // after the title.
  const std::optional<std::string>& shownSummary() const { return shownSummary_; }
  // Called whenever the shown title or summary may have changed (the item
  // that hosts the controller names and describes its cell by them).
  void setShownTitleObserver(std::function<void()> observer) { shownTitleObserver_ = std::move(observer); }

  // The URL of the shown record; none without one.
  std::optional<foundation::URL> representedURL() const override;
  WENDARO_URL_ACTIONS

 private:
  void removeSubscription();
  void setShown(std::optional<std::string> title, std::optional<std::string> summary);

  std::shared_ptr<basalt::ListenerType> listener_;
  // The service the subscription lives in.
  std::weak_ptr<RepositoryInfoService> listenerService_;
  std::optional<std::string> shownTitle_;
  std::optional<std::string> shownSummary_;
  std::function<void()> shownTitleObserver_;
};

}  // namespace wendaro
