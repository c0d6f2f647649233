#include "app/Pages/RepoInfoVCBase.h"

#include "ToveCore/Style/ToveStyle.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(RepoInfoVCBase, basalt::OvViewControllerBase, addURLActions<RepoInfoVCBase>(cls);)

RepoInfoVCBase::~RepoInfoVCBase() { removeSubscription(); }

const std::shared_ptr<tove::ToveStyle>& RepoInfoVCBase::style() const { return tove::ToveStyle::shared(); }

std::shared_ptr<RepositoryInfoService> RepoInfoVCBase::service() const { return RepositoryInfoService::shared(); }

std::shared_ptr<CatalogService> RepoInfoVCBase::catalogService() const { return CatalogService::shared(); }

void RepoInfoVCBase::removeSubscription() {
  if (auto service = listenerService_.lock()) service->removeListener(listener_);
  listener_.reset();
  listenerService_.reset();
}

void RepoInfoVCBase::setShown(std::optional<std::string> title, std::optional<std::string> summary) {
  if (summary && summary->empty()) summary.reset();
  if (title == shownTitle_ && summary == shownSummary_) return;
  shownTitle_ = std::move(title);
  shownSummary_ = std::move(summary);
  if (shownTitleObserver_) shownTitleObserver_();
}

namespace {

// Whether `given` holds a part that `stored` lacks or holds an older
// version of.
bool knowsMore(const RepositoryInfo& given, const RepositoryInfo& stored) {
  auto newer = [](const auto& a, const auto& b) { return a && (!b || a->timestamp > b->timestamp); };
  return newer(given.packageInfo, stored.packageInfo) || newer(given.readmeInfo, stored.readmeInfo) ||
         newer(given.gitHubInfo, stored.gitHubInfo);
}

}  // namespace

void RepoInfoVCBase::handleObjectChange(const RepositoryInfo& record, const std::optional<RepositoryInfo>&) {
  auto service = this->service();
  auto stored = service ? service->storedInfo(record.url) : nullptr;
  if (!stored || knowsMore(record, *stored)) {
    objectDidChange(record);
    return;
  }
  // The hooks may assign again: they get a copy of their own.
  RepositoryInfo current = *stored;
  objectDidChange(current);
}

void RepoInfoVCBase::objectDidChange(const RepositoryInfo& record) {
  setShown(record.title(), record.summary());
  removeSubscription();
  auto service = this->service();
  if (!service) return;
  std::weak_ptr<RepoInfoVCBase> weakSelf = std::static_pointer_cast<RepoInfoVCBase>(shared_from_this());
  // The service calls its listeners over a snapshot taken when the change
  // was emitted: an earlier listener of the same emit may have cleared this
  // controller or given it another record. Only the current subscription's
  // callback may show anything, else the old record comes back and
  // subscribes again.
  auto handle = std::make_shared<std::weak_ptr<basalt::ListenerType>>();
  listener_ = service->addListener(record.url, false, [weakSelf, handle](const RepositoryInfo& changed) {
    auto self = weakSelf.lock();
    if (!self || !self->listener_ || self->listener_ != handle->lock()) return;
    self->objectDidChange(changed);
  });
  *handle = listener_;
  listenerService_ = service;
}

void RepoInfoVCBase::objectDidClear() {
  setShown(std::nullopt, std::nullopt);
  removeSubscription();
  infoDidChange();
}

std::optional<foundation::URL> RepoInfoVCBase::representedURL() const {
  if (const auto& record = object()) return record->url;
  return std::nullopt;
}

}  // namespace wendaro
