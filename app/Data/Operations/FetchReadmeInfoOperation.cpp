/*
 * Fetches a README through a nested operation and reduces its links to badge texts and picture
 * addresses. asyncMain starts the nested fetch on its own queue, handleReadme takes the result,
 * and a non-empty text is parsed on a global queue before the operation finishes. The pointer to
 * the nested operation is guarded by fetchMutex_ and cleared once a result is in. parseReadme and
 * badgeText are static and use no state of the operation, so they can run on whichever thread has
 * the text.
 */
#include "app/Data/Operations/FetchReadmeInfoOperation.h"

#include <unordered_set>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Coding.h"
#include "app/Data/Utilities/ExtractURLs.h"
#include "app/Data/Utilities/RepositoryURLs.h"
#include "app/Data/Utilities/URLCoding.h"

namespace wendaro {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::decode;
using foundation::encode;
using foundation::Error;
using foundation::URL;

AnyValue ReadmeInfo::encoded() const {
  AnyDictionary coded{
      {"badges", encode(badges)},
      {"images", encode(images)},
  };
  if (title) coded.emplace("title", encode(*title));
  if (info) coded.emplace("info", encode(*info));
  return AnyValue(std::move(coded));
}

ReadmeInfo ReadmeInfo::decoded(const AnyValue& coded) {
  const auto* container = coded.asDictionary();
  if (!container) throw foundation::DecodingError::typeMismatch("ReadmeInfo", coded);
  return ReadmeInfo{
      .title = decode<std::optional<std::string>>(*container, "title"),
      .info = decode<std::optional<std::string>>(*container, "info"),
      .badges = decode<std::vector<std::string>>(*container, "badges"),
      .images = decode<std::vector<URL>>(*container, "images"),
  };
}

std::string FetchReadmeInfoOperation::OperationError::description() const {
  return "couldNotFetchReadme(" + (error_ ? error_->description() : std::string("nil")) + ")";
}

const std::unordered_set<std::string>& FetchReadmeInfoOperation::imageExtensions() {
  // Left alive so that a parse still running on a global queue at exit does not read a destroyed
  // set.
  static const auto& extensions = *new std::unordered_set<std::string>{"png", "gif", "jpg", "jpeg"};  // never destroyed
  return extensions;
}

// The nested fetch is built from the members, not from the parameters, which have been moved from
// by then; this relies on the members being declared in this order.
FetchReadmeInfoOperation::FetchReadmeInfoOperation(URL repositoryURL, std::shared_ptr<foundation::URLSession> session)
    : repositoryURL(std::move(repositoryURL)),
      session(std::move(session)),
      Q(foundation::OperationQueue::make()),
      fetchOp_(std::make_shared<FetchReadmeOperation>(this->repositoryURL, std::nullopt, this->session)) {}

std::shared_ptr<FetchReadmeOperation> FetchReadmeInfoOperation::fetchOp() const {
  std::lock_guard guard(fetchMutex_);
  return fetchOp_;
}

void FetchReadmeInfoOperation::asyncMain(std::function<void()>) {
  auto fetch = fetchOp();
  if (!fetch) {
    finishIfNeeded();
    return;
  }
  auto self = std::dynamic_pointer_cast<FetchReadmeInfoOperation>(shared_from_this());
  fetch->onComplete<FetchReadmeOperation>(
      [self](const auto&, const std::optional<Error>& error, const std::optional<RawRepositoryFile>& output) {
        self->handleReadme(error, output);
      });
  Q->addOperation(fetch);
}

void FetchReadmeInfoOperation::cancelHook() {
  // fetchOp() has released the mutex by the time cancel runs, so a cancel that leads straight into
  // handleReadme can take it.
  if (auto fetch = fetchOp()) fetch->cancel();
}

void FetchReadmeInfoOperation::handleReadme(const std::optional<Error>& error,
                                            const std::optional<RawRepositoryFile>& output) {
  {
    std::lock_guard guard(fetchMutex_);
    // The fetch's completion block refers back to this operation, so dropping the pointer here
    // also breaks that cycle.
    fetchOp_ = nullptr;
  }
  if (!output) {
    fail(OperationError::couldNotFetchReadme(error));
    return;
  }
  if (output->content && !output->content->empty()) {
    auto self = std::dynamic_pointer_cast<FetchReadmeInfoOperation>(shared_from_this());
    dispatch::DispatchQueue::global()->async([self, text = *output->content] { self->finish(parseReadme(text)); });
    return;
  }
  finish(ReadmeInfo{});
}

namespace {

std::string lowercased(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change, whatever the locale; the bytes of multi-byte UTF-8 characters lie
    // outside this range.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

}  // namespace

ReadmeInfo FetchReadmeInfoOperation::parseReadme(std::string_view text) {
  ReadmeInfo info;
  std::unordered_set<std::string> seen;
  for (URL& link : extractURLs(text)) {
    // The repository key is the bare link's text, lower-cased.
    URL bare = link.deletingPathExtension();
    // Recorded before the other checks, so pic.png and Pic.gif in the same folder share one key
    // and the second is skipped.
    if (!seen.insert(lowercased(bare.absoluteString())).second) continue;
    if (link.host() == exampleHost) continue;
    // Pictures are loaded by the picture strip: only from the web.
    if (isWebAddress(link) && imageExtensions().contains(lowercased(link.pathExtension()))) {
      info.images.push_back(std::move(link));
    }
    // Not an alternative to the picture case: a web link with the path /badge/build-passing.png
    // gives both an image and the text "build-passing".
    if (auto badge = badgeText(bare)) info.badges.push_back(std::move(*badge));
  }
  return info;
}

std::optional<std::string> FetchReadmeInfoOperation::badgeText(const URL& url) {
  std::string path = url.path();
  // The first two non-empty parts of the path.
  std::string_view parts[2];
  int found = 0;
  std::string_view rest = path;
  while (found < 2 && !rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts[found++] = part;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (found < 2) return std::nullopt;
  if (lowercased(std::string(parts[0])).find("badge") == std::string::npos) return std::nullopt;
  std::string_view second = parts[1];
  std::size_t firstDash = second.find('-');
  if (firstDash == std::string_view::npos || firstDash == 0) return std::nullopt;
  std::size_t secondDash = second.find('-', firstDash + 1);
  // Two pieces: "a-b"; three: "a-b-c". The first two must not be empty.
  std::size_t secondEnd = secondDash == std::string_view::npos ? second.size() : secondDash;
  // With "build-passing-green" the dashes are at 5 and 13, so the middle piece is not empty;
  // "a--b" has them at 1 and 2 and is rejected, as is "a-", where the end 2 equals 1 + 1.
  if (secondEnd == firstDash + 1) return std::nullopt;
  // A third dash would make four pieces; an empty third piece, as in "a-b-", still passes.
  if (secondDash != std::string_view::npos && second.find('-', secondDash + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(second);
}

}  // namespace wendaro
