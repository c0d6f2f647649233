#pragma once
// The shared place for work on the repository hosts: the queue on which
// README information, GitHub queries and the package page's README fetch
// run, a URL session for README fetches, and the README fetch of the
// package page.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Operations/FetchReadmeOperation.h"

namespace wendaro {

// What a README fetch came to: the text, no README at all (every name and
// branch tried was not there), or a failure with its error (the network,
// a server error, a refused address).
struct ReadmeFetchResult {
  enum class Kind { text, none, failed };
  Kind kind = Kind::none;
  std::string text = {};
  std::optional<foundation::Error> error = {};
};

class RepoHosterService {
 public:
  // The one instance, made on first use; it lives for the process.
  static RepoHosterService& shared();

  // Unnamed, at most 4 operations at once.
  const std::shared_ptr<foundation::OperationQueue>& repoQueue() const { return repoQueue_; }
  // Made on first use from the application's session configuration. Main
  // thread only.
  const std::shared_ptr<foundation::URLSession>& urlSession();

  // Fetches the repository's README on `repoQueue` and hands what came of
  // it to the callback on the main run loop: once, and not once the
  // returned operation has been cancelled. Failures are also logged; an
  // unchanged file (an answer to an entity tag) is no README; an address
  // that is no web address is refused (admitFetch). Main thread only.
  std::shared_ptr<FetchReadmeOperation> fetchReadme(const foundation::URL& url,
                                                    std::function<void(const ReadmeFetchResult& result)> callback);

 private:
  RepoHosterService();

  std::shared_ptr<foundation::OperationQueue> repoQueue_;
  std::shared_ptr<foundation::URLSession> urlSession_;
};

}  // namespace wendaro
