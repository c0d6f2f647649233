#pragma once
// What a repository's README tells: its badge texts and its pictures, read
// from the links in the README text.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Operations/FetchReadmeOperation.h"

namespace wendaro {

// The README part of a repository record (FetchReadmeInfoOperation::ReadmeInfo).
struct ReadmeInfo {
  std::optional<std::string> title;
  std::optional<std::string> info;
  std::vector<std::string> badges;
  std::vector<foundation::URL> images;

  friend bool operator==(const ReadmeInfo&, const ReadmeInfo&) = default;

  // Keys "title" and "info" (only when present), "badges" and "images"
  // (always; pictures as URL texts). Reading needs "badges" and "images";
  // a missing or null "title" or "info" reads as none. Reading throws
  // foundation::DecodingError.
  foundation::AnyValue encoded() const;
  static ReadmeInfo decoded(const foundation::AnyValue& coded);
};

class FetchReadmeInfoOperation : public basalt::OvAsyncOutputOperation<wendaro::ReadmeInfo> {
 public:
  using ReadmeInfo = wendaro::ReadmeInfo;

  class OperationError : public foundation::ErrorType {
   public:
    enum class Case { couldNotFetchReadme };
    // Carries the README fetch's error.
    static OperationError couldNotFetchReadme(std::optional<foundation::Error> error) { return OperationError(std::move(error)); }
    Case kind() const { return Case::couldNotFetchReadme; }
    const std::optional<foundation::Error>& error() const { return error_; }
    // "couldNotFetchReadme(…)"
    std::string description() const override;

   private:
    explicit OperationError(std::optional<foundation::Error> error) : error_(std::move(error)) {}
    std::optional<foundation::Error> error_;
  };

  // The host reserved for examples in documentation: its links are neither
  // pictures nor badges.
  static constexpr std::string_view exampleHost = "example.com";
  // Lower-case path extensions of pictures (no SVG: vector badges are never
  // pictures).
  static const std::unordered_set<std::string>& imageExtensions();

  // The README fetch is made now (no entity tag, the given session); nothing
  // is fetched until the operation runs.
  FetchReadmeInfoOperation(foundation::URL repositoryURL, std::shared_ptr<foundation::URLSession> session);

  const foundation::URL repositoryURL;
  const std::shared_ptr<foundation::URLSession> session;
  // The README fetch's own queue.
  const std::shared_ptr<foundation::OperationQueue> Q;

  // The README fetch, until its result has been handled.
  std::shared_ptr<FetchReadmeOperation> fetchOp() const;

  void asyncMain(std::function<void()> finished) override;
  // Cancels the README fetch, which then fails as cancelled, and so does
  // this operation.
  void cancelHook() override;

  // No README: fails with couldNotFetchReadme. A text: parsed on a global
  // queue. Unchanged or empty: an empty ReadmeInfo.
  void handleReadme(const std::optional<foundation::Error>& error, const std::optional<RawRepositoryFile>& output);

  // The badges and pictures of README text (raw Markdown; every link written
  // with a scheme counts, code blocks included), in text order. Each link
  // counts once by its repository key (so letter case and the extension of
  // its last path component do not tell links apart; the first one wins).
  // A link is a picture when its scheme is http or https and its extension
  // is a picture's; it gives a badge text when `badgeText` of the link
  // without extension does. Links to the example host count for neither.
  // `title` and `info` stay absent. Any text parses; a text without links
  // gives an empty value.
  static ReadmeInfo parseReadme(std::string_view text);

  // For ".../badge/<label>-<message>[-<colour>]" links: the second path part
  // when the first path part contains "badge" (in any case) and the second
  // splits at "-" into two or three pieces of which the first two are not
  // empty. The path is taken percent-decoded; the host does not matter.
  static std::optional<std::string> badgeText(const foundation::URL& url);

 private:
  mutable std::mutex fetchMutex_;
  std::shared_ptr<FetchReadmeOperation> fetchOp_;
};

}  // namespace wendaro
