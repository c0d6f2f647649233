#include "app/Data/RepoHosterService.h"

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Data/RepositoryInfoService.h"

namespace wendaro {

using foundation::Error;
using foundation::URL;

RepoHosterService& RepoHosterService::shared() {
  static RepoHosterService* const service = new RepoHosterService();
  return *service;
}

RepoHosterService::RepoHosterService() : repoQueue_(foundation::OperationQueue::make()) {
  repoQueue_->setMaxConcurrentOperationCount(4);
}

const std::shared_ptr<foundation::URLSession>& RepoHosterService::urlSession() {
  if (!urlSession_) {
    urlSession_ = foundation::URLSession::withConfiguration(RepositoryInfoService::makeSessionConfiguration());
  }
  return urlSession_;
}

std::shared_ptr<FetchReadmeOperation> RepoHosterService::fetchReadme(const URL& url,
                                                                     std::function<void(const std::string&)> callback) {
  auto operation = std::make_shared<FetchReadmeOperation>(url, std::nullopt, urlSession());
  operation->onComplete<FetchReadmeOperation>(
      [callback = std::move(callback)](const std::shared_ptr<FetchReadmeOperation>& op, const std::optional<Error>& error,
                                       const std::optional<RawRepositoryFile>& output) {
        if (!output) {
          // A refused address had its line.
          const auto* apiError = error ? error->as<FetchRawRepositoryFileOperation::APIError>() : nullptr;
          if (apiError && apiError->kind() == FetchRawRepositoryFileOperation::APIError::Case::refused) return;
          basalt::console::error("failed to fetch readme:", error);
        } else if (output->content) {
          foundation::RunLoop::main().perform([op, callback, content = *output->content] {
            // The page that asked may have moved on meanwhile.
            if (op->isCancelled()) return;
            callback(content);
          });
        } else {
          basalt::console::log("no readme for repo:", op->repositoryURL.absoluteString());
        }
      });
  repoQueue_->addOperation(operation);
  return operation;
}

}  // namespace wendaro
