#pragma once
// The GitHub REST API's description of one repository, reduced to the facts
// the application keeps.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Operations/JSONQuery.h"

namespace wendaro {

namespace github {

// The facts kept of a repository (`QueryGitHubOperation::GitHubInfo`).
struct GitHubInfo {
  std::int64_t id = 0;
  std::string name;
  std::string owner;
  std::optional<std::string> license;
  std::int64_t stars = 0;
  std::optional<std::string> summary;

  friend bool operator==(const GitHubInfo&, const GitHubInfo&) = default;

  // Keys "id", "name", "owner", "license", "stars", "summary"; the two
  // optional ones only when present. Reading needs the other four; a
  // missing or null "license" or "summary" reads as none. Reading throws
  // foundation::DecodingError.
  foundation::AnyValue encoded() const;
  static GitHubInfo decoded(const foundation::AnyValue& coded);
};

// What a successful query gives: the facts and the reply object as parsed.
struct QueryOutput {
  GitHubInfo parsed;
  foundation::AnyValue json;
};

}  // namespace github

// One GET of "repos/<owner>/<name>" under the "GitHubEndpointURL" setting.
// The completion (`onComplete`) runs exactly once, on the session's delegate
// queue, never on the main thread.
class QueryGitHubOperation : public basalt::OvAsyncOutputOperation<github::QueryOutput> {
 public:
  using GitHubInfo = github::GitHubInfo;

  using APIError = QueryAPIError<QueryGitHubOperation>;

  // An owner or name that cannot stand in a URL path (see
  // isPlainRepositoryWord): the query sends nothing and fails with it.
  class UnusableNameError : public foundation::ErrorType {
   public:
    explicit UnusableNameError(std::string word) : word_(std::move(word)) {}
    const std::string& word() const { return word_; }
    // "not a repository owner or name: \"..\""
    std::string description() const override;

   private:
    std::string word_;
  };

  // The setting "GitHubEndpointURL", read once per process (its registered
  // default is the public REST API's root). A missing or invalid setting is
  // logged and the default serves.
  static const foundation::URL& endpointURL();

  // The owner and name are used as given, each appended as one path
  // component.
  QueryGitHubOperation(const std::string& owner, const std::string& name, std::shared_ptr<foundation::URLSession> session);

  // The request URL; none when the owner or the name is unusable.
  const std::optional<foundation::URL>& url() const { return url_; }
  const std::shared_ptr<foundation::URLSession>& session() const { return session_; }

  // The reply rules: the facts and the object, or none after the log line
  // ("unexpected top-level GH json:" for a value that is no object,
  // "unexpected top-level GH json, could not map:" for an object without
  // the facts).
  static std::optional<github::QueryOutput> outputOfReply(const foundation::AnyValue& reply);
  // The facts of a reply object, none when a required member is missing or
  // malformed; logs nothing.
  static std::optional<GitHubInfo> gitHubInfo(const foundation::AnyDictionary& object);

  void asyncMain(std::function<void()> finished) override;

 private:
  std::optional<foundation::URL> url_;
  std::shared_ptr<foundation::URLSession> session_;
  std::optional<std::string> unusableWord_;
};

}  // namespace wendaro
