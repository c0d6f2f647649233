/*
 * Turns a search text into one GET to the package index and the JSON reply into packages. The
 * constructor builds the request URL, asyncMain hands it to runJSONQuery, and that passes a
 * delivered value to outputOfReply, which works down through packages to package. A reply of the
 * wrong shape fails the whole search, while an entry that merely lacks a name or owner is dropped.
 */
#include "app/Data/Operations/QueryBrixAndMottOperation.h"

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "Platform/Foundation/UUID.h"
#include "app/Data/Defaults.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::URL;

namespace brix {

std::optional<URL> Package::gitHubURL() const {
  // The parts are joined as they are, with no escaping, so both must pass first: an owner "a/b"
  // would add a path component.
  if (!isPlainRepositoryWord(owner) || !isPlainRepositoryWord(name)) return std::nullopt;
  return URL::withString("https://" + std::string(hosts::gitHubWeb) + "/" + owner + "/" + name + ".git");
}

}  // namespace brix

namespace {

// The result points into the object and is valid only while the object lives unchanged.
const std::string* nonEmptyText(const AnyDictionary& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return nullptr;
  const std::string* text = it->second.asString();
  return text && !text->empty() ? text : nullptr;
}

}  // namespace

const URL& QueryBrixAndMottOperation::endpointURL() {
  static const URL& url = *new URL(  // never destroyed
      Defaults::endpointSetting(Defaults::Key::brixAndMottEndpointURL, Defaults::defaultBrixAndMottEndpointURL));
  return url;
}

QueryBrixAndMottOperation::QueryBrixAndMottOperation(const std::string& query,
                                                     std::shared_ptr<foundation::URLSession> session)
    : url_(endpointURL().addingQueryParameters(false, {"query", query})), session_(std::move(session)) {}

std::optional<QueryBrixAndMottOperation::Package> QueryBrixAndMottOperation::package(const AnyDictionary& entry) {
  const std::string* name = nonEmptyText(entry, "packageName");
  const std::string* owner = nonEmptyText(entry, "repositoryOwner");
  if (!name || !owner) return std::nullopt;
  // An entry without an id gets a new one at each parse, so such ids cannot match packages between
  // two searches.
  const std::string* id = nonEmptyText(entry, "packageId");
  const std::string* summary = nonEmptyText(entry, "summary");
  return Package{
      .id = id ? *id : foundation::UUID().uuidString(),
      .name = *name,
      .owner = *owner,
      .summary = summary ? *summary : std::string(),
  };
}

std::optional<std::vector<QueryBrixAndMottOperation::Package>> QueryBrixAndMottOperation::packages(const AnyValue& entries) {
  const AnyArray* list = entries.asArray();
  if (!list) return std::nullopt;
  // One element that is no object rejects the list before a package is made: [{...}, 3] gives
  // none, [{...}, {}] gives at most one package, and [] gives an empty list.
  for (const auto& entry : *list) {
    if (!entry.asDictionary()) return std::nullopt;
  }
  std::vector<Package> result;
  result.reserve(list->size());
  for (const auto& entry : *list) {
    if (auto made = package(*entry.asDictionary())) result.push_back(std::move(*made));
  }
  return result;
}

std::optional<brix::QueryOutput> QueryBrixAndMottOperation::outputOfReply(const AnyValue& reply) {
  const AnyValue* results = nullptr;
  if (const AnyDictionary* object = reply.asDictionary()) {
    auto it = object->find("results");
    if (it != object->end()) results = &it->second;
  }
  // A missing "results" and a malformed one end alike; past the test below, results cannot be
  // null.
  auto parsed = results ? packages(*results) : std::nullopt;
  if (!parsed) {
    basalt::console::error("unexpected top-level B&M json:", reply);
    return std::nullopt;
  }
  return brix::QueryOutput{std::move(*parsed), *results};
}

void QueryBrixAndMottOperation::asyncMain(std::function<void()>) {
  if (!url_) {
    fail(APIError::transport(std::nullopt));
    return;
  }
  // The shared pointer goes into the request's completion and keeps the operation alive until the
  // reply.
  runJSONQuery(std::dynamic_pointer_cast<QueryBrixAndMottOperation>(shared_from_this()), *session_, *url_);
}

}  // namespace wendaro
