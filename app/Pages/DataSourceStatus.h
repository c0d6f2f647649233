#pragma once
// What a list of repositories shows in place of its records while it has
// none: a spinner while its search runs, the failure (offline or not) with
// "Try Again", or the text for a search without results. A list with
// records shows them and nothing else, even when a later fetch failed.

#include <memory>
#include <string>

#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "app/Data/RepositoryInfoDataSource.h"

namespace wendaro {

// `emptyText` is what an empty loaded list says; an empty text shows
// nothing. Try Again asks the source to fetch again. A page shows a
// picture above its text; a block, short of room, does not.
void showDataSourceStatus(basalt::OvStatusPageView& status, const std::shared_ptr<RepositoryInfoDataSource>& source,
                          const std::string& emptyText, bool withPicture);

// "No packages found for “QUERY”", the query as typed (kept to a title's
// length, on one line).
std::string noResultsText(const std::string& query);

}  // namespace wendaro
