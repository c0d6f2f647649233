/*
 * Runs README fetches on a shared queue and sorts each outcome into text, no README or failure.
 * The completion does the sorting and logging, then passes the result to the main run loop, where
 * the caller's callback runs. The queue is made with the instance, the URL session only when first
 * asked for.
 */
#include "app/Data/RepoHosterService.h"

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Data/RepositoryInfoService.h"

namespace wendaro {

using foundation::Error;
using foundation::URL;

RepoHosterService& RepoHosterService::shared() {
  // Never deleted, so the queue and the session are not torn down by static destructors while
  // operations may still run at exit.
  static RepoHosterService* const service = new RepoHosterService();
  return *service;
}

RepoHosterService::RepoHosterService() : repoQueue_(foundation::OperationQueue::make()) {
  repoQueue_->setMaxConcurrentOperationCount(4);
}

const std::shared_ptr<foundation::URLSession>& RepoHosterService::urlSession() {
  // The check takes no lock, which is why callers must stay on one thread.
  if (!urlSession_) {
    urlSession_ = foundation::URLSession::withConfiguration(RepositoryInfoService::makeSessionConfiguration());
  }
  return urlSession_;
}

std::shared_ptr<FetchReadmeOperation> RepoHosterService::fetchReadme(
    const URL& url, std::function<void(const ReadmeFetchResult&)> callback) {
  using APIError = FetchRawRepositoryFileOperation::APIError;
  auto operation = std::make_shared<FetchReadmeOperation>(url, std::nullopt, urlSession());
  operation->onComplete<FetchReadmeOperation>(
      [callback = std::move(callback)](const std::shared_ptr<FetchReadmeOperation>& op, const std::optional<Error>& error,
                                       const std::optional<RawRepositoryFile>& output) {
        // Starts as `none`, and two cases leave it so: output without content, and the error
        // `noContent`. A refused address becomes `failed` without another log line; other errors,
        // or a missing one, are logged and become `failed`.
        ReadmeFetchResult result;
        if (output && output->content) {
          result = {.kind = ReadmeFetchResult::Kind::text, .text = *output->content};
        } else if (output) {
          basalt::console::log("no readme for repo:", op->repositoryURL.absoluteString());
        } else {
          const auto* apiError = error ? error->as<APIError>() : nullptr;
          // A refused address had its line.
          if (!apiError || apiError->kind() != APIError::Case::refused) basalt::console::error("failed to fetch readme:", error);
          // Nothing found on any branch is no README; anything else failed.
          if (!apiError || apiError->kind() != APIError::Case::noContent) {
            result = {.kind = ReadmeFetchResult::Kind::failed, .error = error};
          }
        }
        // Whether the fetch was abandoned is checked inside this block, so a cancel made after the
        // fetch finished but before the block runs still holds back the callback.
        foundation::RunLoop::main().perform([op, callback, result = std::move(result)] {
          // The page that asked may have moved on meanwhile.
          if (op->isAbandoned()) return;
          callback(result);
        });
      });
  repoQueue_->addOperation(operation);
  return operation;
}

}  // namespace wendaro
