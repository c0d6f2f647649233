#pragma once
// The shared place for work on the repository hosts: the queue on which
// README information, GitHub queries and the package page's README fetch
// run, a URL session for README fetches, and the README fetch of the
// package page.

#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Operations/FetchReadmeOperation.h"

namespace wendaro {

class RepoHosterService {
 public:
  // The one instance, made on first use; it lives for the process.
  static RepoHosterService& shared();

  // Unnamed, at most 4 operations at once.
  const std::shared_ptr<foundation::OperationQueue>& repoQueue() const { return repoQueue_; }
  // Made on first use from the application's session configuration. Main
  // thread only.
  const std::shared_ptr<foundation::URLSession>& urlSession();

  // Fetches the repository's README on `repoQueue` and hands its text to the
  // callback on the main run loop: once, only when a text arrived, and not
  // once the returned operation has been cancelled. Failures and an
  // unchanged file are only logged; an address that is no web address is
  // refused (admitFetch). Main thread only.
  std::shared_ptr<FetchReadmeOperation> fetchReadme(const foundation::URL& url,
                                                    std::function<void(const std::string& readme)> callback);

 private:
  RepoHosterService();

  std::shared_ptr<foundation::OperationQueue> repoQueue_;
  std::shared_ptr<foundation::URLSession> urlSession_;
};

}  // namespace wendaro
