#pragma once
// Fetches one file of one branch of a repository from the hosting site's
// raw-file service: a plain GET, no API, no authentication.

#include <memory>
#include <optional>
#include <string>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLResponse.h"
#include "Platform/Foundation/URLSession.h"

namespace wendaro {

// What a raw-file fetch hands back: the file's text (none when the server
// says the file is unchanged) and the reply's entity tag.
struct RawRepositoryFile {
  std::optional<std::string> content;
  std::optional<std::string> etag;

  friend bool operator==(const RawRepositoryFile&, const RawRepositoryFile&) = default;
};

class FetchRawRepositoryFileOperation : public basalt::OvAsyncOutputOperation<RawRepositoryFile> {
 public:
  using Output = RawRepositoryFile;

  class APIError : public foundation::ErrorType {
   public:
    enum class Case { transport, noContent, refused };
    // The session's error, or an unexpected-response error for a body that
    // is no UTF-8 text.
    static APIError transport(std::optional<foundation::Error> error) { return APIError(Case::transport, std::move(error)); }
    // No HTTP reply, or no body; also what a README search that found
    // nothing ends with.
    static APIError noContent() { return APIError(Case::noContent, std::nullopt); }
    // The repository's address is no web address: nothing was read or sent
    // (admitFetch told why).
    static APIError refused() { return APIError(Case::refused, std::nullopt); }

    Case kind() const { return kind_; }
    const std::optional<foundation::Error>& error() const { return error_; }
    // "transport(…)", "noContent", "refused"
    std::string description() const override;

   private:
    APIError(Case kind, std::optional<foundation::Error> error) : kind_(kind), error_(std::move(error)) {}
    Case kind_;
    std::optional<foundation::Error> error_;
  };

  // Nothing is sent until the operation runs.
  FetchRawRepositoryFileOperation(foundation::URL repositoryURL, std::string branch, std::string path,
                                  std::optional<std::string> ifNoneMatch, std::shared_ptr<foundation::URLSession> session);

  const foundation::URL repositoryURL;
  const std::shared_ptr<foundation::URLSession> session;
  const std::string branch;
  const std::string path;
  const std::optional<std::string> ifNoneMatch;

  // The raw-file base URL of the repository for the branch, with the path
  // appended.
  foundation::URL fileURL() const;

  // Fails with `refused`, sending nothing, for a repository whose address
  // is no web address.
  void asyncMain(std::function<void()> finished) override;
  // A GET of the file with a 60-second time-out, "If-None-Match" when an
  // entity tag is given; the task is started and not kept.
  void startRequest(const foundation::URL& url);
  // Sorts the reply: transport error, no HTTP reply, 304 (unchanged), empty
  // body, body not UTF-8, success, other status; in that order.
  void handleResponse(std::optional<foundation::Data> data, std::shared_ptr<foundation::URLResponse> response,
                      std::optional<foundation::Error> error);
};

}  // namespace wendaro
