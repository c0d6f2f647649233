#pragma once
// Finds a repository's README by trying a fixed list of (branch, file name)
// combinations one after the other, until one yields a file.

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Operations/FetchRawRepositoryFileOperation.h"

namespace wendaro {

class FetchReadmeOperation : public basalt::OvAsyncOutputOperation<RawRepositoryFile> {
 public:
  using Output = RawRepositoryFile;

  struct Combination {
    std::string_view branch;
    std::string_view name;
  };
  // In the order they are tried. "Readme.md" only on "master"; no other
  // spelling of the name.
  static constexpr std::array<Combination, 4> combinationList{{
      {"master", "README.md"},
      {"main", "README.md"},
      {"develop", "README.md"},
      {"master", "Readme.md"},
  }};

  // Nothing is fetched until the operation runs; any operation queue runs it.
  FetchReadmeOperation(foundation::URL repositoryURL, std::optional<std::string> ifNoneMatch,
                       std::shared_ptr<foundation::URLSession> session);

  const foundation::URL repositoryURL;
  const std::shared_ptr<foundation::URLSession> session;
  const std::optional<std::string> ifNoneMatch;
  // "org.orvane.tove.wendaro.readme", serial: the tries run here, one at a
  // time.
  const std::shared_ptr<foundation::OperationQueue> Q;

  // The file fetch in flight, if any.
  std::shared_ptr<FetchRawRepositoryFileOperation> currentOp() const;

  // Fails with APIError.refused, trying nothing, for a repository whose
  // address is no web address.
  void asyncMain(std::function<void()> finished) override;
  // Stops the tries: the one in flight is cancelled, none follows, and the
  // operation fails with OvOperationError.cancelled (also when it has not
  // started yet).
  void cancel() override;
  void cancelHook() override;
  // Whether a caller cancelled it (a failure cancels it too, but is no
  // caller's cancel).
  bool isAbandoned() const { return abandoned_.load(); }
  void finishWithError(const foundation::Error& error) override;

  // Starts the next combination, or fails when none is left: with the first
  // transport error or server error status a try met, else with
  // APIError.noContent.
  void tryNext();
  // A try ended: its output (with or without text) ends the search.
  void handleFileResult(const std::optional<foundation::Error>& error, const std::optional<Output>& output);

 private:
  mutable std::mutex triesMutex_;
  std::size_t nextCombination_ = 0;
  std::shared_ptr<FetchRawRepositoryFileOperation> currentOp_;
  // The first failure that is no plain "not there": a transport error or a
  // 5xx status.
  std::optional<foundation::Error> firstFailure_;
  std::atomic<bool> abandoned_{false};
};

}  // namespace wendaro
