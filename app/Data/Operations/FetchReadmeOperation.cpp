#include "app/Data/Operations/FetchReadmeOperation.h"

#include "Basalt/Foundation/OvHTTPFetchOperation.h"
#include "Basalt/Operations/OvOperationErrors.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

using foundation::Error;
using foundation::URL;
using APIError = FetchRawRepositoryFileOperation::APIError;
using HTTPStatusError = basalt::OvHTTPFetchOperation::HTTPStatusError;

namespace {

// A failure worth reporting over "no README": the network or the server
// failed, rather than the file being absent.
bool reportsFailure(const Error& error) {
  if (const auto* apiError = error.as<APIError>()) return apiError->kind() == APIError::Case::transport;
  if (const auto* status = error.as<HTTPStatusError>()) return status->kind() == HTTPStatusError::Case::server;
  return false;
}

}  // namespace

FetchReadmeOperation::FetchReadmeOperation(URL repositoryURL, std::optional<std::string> ifNoneMatch,
                                           std::shared_ptr<foundation::URLSession> session)
    : repositoryURL(std::move(repositoryURL)),
      session(std::move(session)),
      ifNoneMatch(std::move(ifNoneMatch)),
      Q(foundation::OperationQueue::serial("org.orvane.tove.wendaro.readme")) {}

std::shared_ptr<FetchRawRepositoryFileOperation> FetchReadmeOperation::currentOp() const {
  std::lock_guard guard(triesMutex_);
  return currentOp_;
}

void FetchReadmeOperation::asyncMain(std::function<void()>) {
  if (!admitFetch(repositoryURL)) {
    fail(APIError::refused());
    return;
  }
  tryNext();
}

namespace {
// Set while this thread fails an operation, which cancels it on the way.
thread_local bool failingOnThisThread = false;
}  // namespace

void FetchReadmeOperation::finishWithError(const Error& error) {
  failingOnThisThread = true;
  OvAsyncOutputOperation::finishWithError(error);
  failingOnThisThread = false;
}

void FetchReadmeOperation::cancel() {
  if (!failingOnThisThread) abandoned_ = true;
  // A caller that cancels has moved on: no result may reach it. The first
  // result wins, so an operation that already has one keeps it.
  bool hasOutput = output().has_value();
  {
    std::lock_guard guard(resultLock_);
    if (!error_ && !hasOutput) error_ = basalt::OvOperationError::cancelled();
  }
  OvAsyncOutputOperation::cancel();
}

void FetchReadmeOperation::cancelHook() {
  std::shared_ptr<FetchRawRepositoryFileOperation> running;
  {
    std::lock_guard guard(triesMutex_);
    running = std::exchange(currentOp_, nullptr);
  }
  // Its request still completes; the try's end then finishes this operation.
  if (running) running->cancel();
}

void FetchReadmeOperation::tryNext() {
  if (isCancelled()) {
    finishIfNeeded();
    return;
  }
  std::shared_ptr<FetchRawRepositoryFileOperation> fileOp;
  std::optional<Error> failure;
  {
    std::lock_guard guard(triesMutex_);
    if (nextCombination_ < combinationList.size()) {
      const Combination& next = combinationList[nextCombination_++];
      fileOp = std::make_shared<FetchRawRepositoryFileOperation>(repositoryURL, std::string(next.branch),
                                                                 std::string(next.name), ifNoneMatch, session);
      currentOp_ = fileOp;
    } else {
      failure = firstFailure_;
    }
  }
  if (!fileOp) {
    fail(failure ? *failure : Error(APIError::noContent()));
    return;
  }
  auto self = std::dynamic_pointer_cast<FetchReadmeOperation>(shared_from_this());
  fileOp->onComplete<FetchRawRepositoryFileOperation>(
      [self](const auto&, const std::optional<Error>& error, const std::optional<Output>& output) {
        self->handleFileResult(error, output);
      });
  Q->addOperation(fileOp);
}

void FetchReadmeOperation::handleFileResult(const std::optional<Error>& error, const std::optional<Output>& output) {
  {
    std::lock_guard guard(triesMutex_);
    currentOp_ = nullptr;
    if (!output && error && !firstFailure_ && reportsFailure(*error)) firstFailure_ = error;
  }
  if (isCancelled()) {
    // Failed as cancelled when it was cancelled.
    finishIfNeeded();
    return;
  }
  if (!output) {
    tryNext();
    return;
  }
  finish(*output);
}

}  // namespace wendaro
