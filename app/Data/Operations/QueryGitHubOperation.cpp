/*
 * Fetches the description of one repository, reduces it to a GitHubInfo, and converts that struct
 * to and from a keyed value. The constructor settles whether the request can be made and leaves
 * either url_ or unusableWord_ set; asyncMain acts on that by failing at once or by starting the
 * request. A delivered value goes through outputOfReply to gitHubInfo, where a missing required
 * fact fails the query and a missing license or summary does not.
 */
#include "app/Data/Operations/QueryGitHubOperation.h"

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "app/Data/Defaults.h"
#include "app/Data/Utilities/JSONNumbers.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::decode;
using foundation::encode;
using foundation::URL;

namespace github {

// The coded form is flat, with "owner" and "license" as plain texts, whereas the reply nests them
// as owner.login and license.name. So decoded cannot read a reply, nor gitHubInfo a coded value; a
// key changed here must change in decoded too.
AnyValue GitHubInfo::encoded() const {
  AnyDictionary coded{
      {"id", encode(id)},
      {"name", encode(name)},
      {"owner", encode(owner)},
      {"stars", encode(stars)},
  };
  if (license) coded.emplace("license", encode(*license));
  if (summary) coded.emplace("summary", encode(*summary));
  return AnyValue(std::move(coded));
}

GitHubInfo GitHubInfo::decoded(const AnyValue& coded) {
  const auto* container = coded.asDictionary();
  if (!container) throw foundation::DecodingError::typeMismatch("GitHubInfo", coded);
  // The members are read in the order written, so with several bad ones the first in this order
  // decides the error.
  return GitHubInfo{
      .id = decode<std::int64_t>(*container, "id"),
      .name = decode<std::string>(*container, "name"),
      .owner = decode<std::string>(*container, "owner"),
      .license = decode<std::optional<std::string>>(*container, "license"),
      .stars = decode<std::int64_t>(*container, "stars"),
      .summary = decode<std::optional<std::string>>(*container, "summary"),
  };
}

}  // namespace github

namespace {

const std::string* nonEmptyText(const AnyValue& value) {
  const std::string* text = value.asString();
  return text && !text->empty() ? text : nullptr;
}

}  // namespace

std::string QueryGitHubOperation::UnusableNameError::description() const {
  return "not a repository owner or name: \"" + word_ + "\"";
}

const URL& QueryGitHubOperation::endpointURL() {
  static const URL& url = *new URL(  // never destroyed
      Defaults::endpointSetting(Defaults::Key::gitHubEndpointURL, Defaults::defaultGitHubEndpointURL));
  return url;
}

QueryGitHubOperation::QueryGitHubOperation(const std::string& owner, const std::string& name,
                                           std::shared_ptr<foundation::URLSession> session)
    : session_(std::move(session)) {
  // Both words become path components: "..", "/" and the like would point
  // the request somewhere else under the endpoint.
  if (!isPlainRepositoryWord(owner)) {
    // The owner is tested first: with owner ".." and name "a/b" the error names "..".
    unusableWord_ = owner;
  } else if (!isPlainRepositoryWord(name)) {
    unusableWord_ = name;
  } else {
    url_ = endpointURL().appendingPathComponent("repos").appendingPathComponent(owner).appendingPathComponent(name);
  }
}

std::optional<QueryGitHubOperation::GitHubInfo> QueryGitHubOperation::gitHubInfo(const AnyDictionary& object) {
  // Gives a reference, not a copy, because the text pointers taken below point into the object. An
  // absent key yields one shared empty value, so the lines below need no separate test for it.
  auto member = [&](const char* key) -> const AnyValue& {
    static const AnyValue& none = *new AnyValue();  // never destroyed
    auto it = object.find(key);
    return it == object.end() ? none : it->second;
  };
  auto id = jsonWholeNumber(member("id"));
  const std::string* name = nonEmptyText(member("name"));
  const AnyDictionary* owner = member("owner").asDictionary();
  const std::string* login = nullptr;
  if (owner) {
    auto it = owner->find("login");
    if (it != owner->end()) login = nonEmptyText(it->second);
  }
  auto stars = jsonWholeNumber(member("stargazers_count"));
  // This tests presence, not value: a repository with 0 stars passes.
  if (!id || !name || !login || !stars) return std::nullopt;

  GitHubInfo info{.id = *id, .name = *name, .owner = *login, .license = std::nullopt, .stars = *stars, .summary = std::nullopt};
  // A license that is no object, or whose "name" is missing or empty, leaves the fact at none and
  // the rest intact.
  if (const AnyDictionary* license = member("license").asDictionary()) {
    auto it = license->find("name");
    if (it != license->end()) {
      if (const std::string* text = nonEmptyText(it->second)) info.license = *text;
    }
  }
  if (const std::string* description = nonEmptyText(member("description"))) info.summary = *description;
  return info;
}

std::optional<github::QueryOutput> QueryGitHubOperation::outputOfReply(const AnyValue& reply) {
  const AnyDictionary* object = reply.asDictionary();
  if (!object) {
    basalt::console::error("unexpected top-level GH json:", reply);
    return std::nullopt;
  }
  auto info = gitHubInfo(*object);
  if (!info) {
    basalt::console::error("unexpected top-level GH json, could not map:", reply);
    return std::nullopt;
  }
  // The whole reply goes along beside the facts, including members that gitHubInfo does not read.
  return github::QueryOutput{std::move(*info), reply};
}

void QueryGitHubOperation::asyncMain(std::function<void()>) {
  if (!url_) {
    // The constructor stored the refused word whenever it left url_ empty; the empty text here
    // only satisfies the optional.
    fail(APIError::transport(foundation::Error(UnusableNameError(unusableWord_.value_or("")))));
    return;
  }
  runJSONQuery(std::dynamic_pointer_cast<QueryGitHubOperation>(shared_from_this()), *session_, *url_);
}

}  // namespace wendaro
