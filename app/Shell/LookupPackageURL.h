#pragma once
// The package-index lookup behind the desktop service "GetPackageURL": the
// repository URL of the first package that the index finds for a text.

#include <functional>
#include <optional>
#include <string>

#include "Platform/Foundation/URL.h"

namespace wendaro {

class RepositoryInfoService;

// Runs one package-index query for the text, unchanged, on the service's
// `brixQueue` with its URL session, and hands the clone URL of the first
// package of the reply (in the index's order) to the completion, on the main
// thread. No URL for an empty text (no query is made), a failed query, a
// reply without packages, or a first package whose owner and name form no
// URL. Never waits: the main loop runs on while the index answers, and the
// wait ends with the request's own time-out. Main thread only; nothing is
// cached and the table of records is left alone.
void lookupPackageURL(RepositoryInfoService& service, const std::string& query,
                      std::function<void(std::optional<foundation::URL>)> completion);

}  // namespace wendaro
