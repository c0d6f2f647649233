#pragma once
// The package-index search: a text in, the matching packages out.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Operations/JSONQuery.h"

namespace wendaro {

namespace brix {

// One result of the package index (`QueryBrixAndMottOperation::Package`).
struct Package {
  std::string id;
  std::string name;
  std::string owner;
  // The empty text when the index gave none.
  std::string summary;

  // "https://" + the GitHub web host + "/owner/name.git". None when the
  // owner or the name is not made of letters, digits, ".", "_" and "-"
  // only, or is "." or "..": reply texts never reach a URL unchecked.
  std::optional<foundation::URL> gitHubURL() const;
};

// What a successful search gives: the packages in reply order, and the
// reply's "results" array as parsed, entries that gave no package included.
struct QueryOutput {
  std::vector<Package> parsed;
  foundation::AnyValue json;
};

}  // namespace brix

// One GET of the "BrixAndMottEndpointURL" setting with the item "query". The
// completion (`onComplete`) runs exactly once, on the session's delegate
// queue, never on the main thread: the service lookup blocks the main thread
// until it has run.
class QueryBrixAndMottOperation : public basalt::OvAsyncOutputOperation<brix::QueryOutput> {
 public:
  using Package = brix::Package;

  using APIError = QueryAPIError<QueryBrixAndMottOperation>;

  // The setting "BrixAndMottEndpointURL", read once per process (its
  // registered default is a public package index's "/api/search"). A missing
  // or invalid setting is logged and the default serves.
  static const foundation::URL& endpointURL();

  // The text goes out unchanged as the item "query", after any items of the
  // endpoint; nothing is sent before the operation runs.
  QueryBrixAndMottOperation(const std::string& query, std::shared_ptr<foundation::URLSession> session);

  // The request URL; none only when the endpoint cannot take a query item.
  const std::optional<foundation::URL>& url() const { return url_; }
  const std::shared_ptr<foundation::URLSession>& session() const { return session_; }

  // The reply rules: the packages and the "results" array, or none after
  // the line "unexpected top-level B&M json:" with the reply.
  static std::optional<brix::QueryOutput> outputOfReply(const foundation::AnyValue& reply);
  // One entry: none when "packageName" or "repositoryOwner" is missing, no
  // text or empty; a missing, non-text or empty "packageId" gets a new
  // upper-case UUID, a missing, non-text or empty "summary" the empty text.
  static std::optional<Package> package(const foundation::AnyDictionary& entry);
  // The packages of a list whose every element is an object, in order,
  // entries without name or owner skipped; none when the list is not such.
  static std::optional<std::vector<Package>> packages(const foundation::AnyValue& entries);

  void asyncMain(std::function<void()> finished) override;

 private:
  std::optional<foundation::URL> url_;
  std::shared_ptr<foundation::URLSession> session_;
};

}  // namespace wendaro
