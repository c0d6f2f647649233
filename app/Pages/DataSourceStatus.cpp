/*
 * Decides what a status page says about a list of packages: nothing, loading, a failure with a
 * retry button, or a text for an empty result. Objects already in the source come before its
 * state, so a reload or failure doesn't cover results on show. The page changes only when the
 * function is called, so a caller has to repeat the call after the source changes.
 */
#include "app/Pages/DataSourceStatus.h"

#include "app/Data/CatalogContent.h"
#include "app/Data/Utilities/FailureReason.h"

namespace wendaro {

void showDataSourceStatus(basalt::OvStatusPageView& status, const std::shared_ptr<RepositoryInfoDataSource>& source,
                          const std::string& emptyText, bool withPicture) {
  if (!source || !source->arrangedObjects().empty()) {
    status.clear();
    return;
  }
  // A copy, so the phase and the error used below come from the same reading.
  const auto state = source->state();
  switch (state.phase) {
    case RepositoryInfoDataSource::State::Phase::loading:
      status.showLoading();
      return;
    case RepositoryInfoDataSource::State::Phase::failed: {
      // A failure without an error counts as not offline and shows an empty detail.
      const bool offline = state.error && isOfflineFailure(*state.error);
      // The button's action must not keep the source alive; once the source is gone, pressing it
      // does nothing.
      std::weak_ptr<RepositoryInfoDataSource> weakSource = source;
      status.showMessage({.title = offline ? "Connect to the internet to search packages."
                                           : "The search could not be completed.",
                          .detail = state.error ? failureReason(*state.error) : std::string(),
                          .iconName = !withPicture ? std::string()
                                        : offline  ? "network-offline-symbolic"
                                                   : "dialog-warning-symbolic",
                          .actionTitle = "Try Again",
                          .action = [weakSource] {
                            if (auto source = weakSource.lock()) source->retry();
                          }});
      return;
    }
    case RepositoryInfoDataSource::State::Phase::loaded:
      // An empty text is the caller's way to ask for no message when nothing was found.
      if (emptyText.empty()) {
        status.clear();
      } else {
        status.showMessage({.title = emptyText, .iconName = withPicture ? "system-search-symbolic" : ""});
      }
      return;
  }
}

std::string noResultsText(const std::string& query) {
  return "No packages found for \u201C" + catalog::keptTitle(query) + "\u201D";
}

}  // namespace wendaro
