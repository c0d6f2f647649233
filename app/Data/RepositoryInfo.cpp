/*
 * Builds and updates one repository's record, picks the text a page shows from its three parts,
 * and turns the record into a value tree and back. The setters go through one helper that stamps a
 * value and reports whether it differs, which lets callers skip notifying for a mere refresh. The
 * readers choose between parts at each call, so a part arriving later can change the title or
 * summary without further work. Writing and reading use the same keys and must be changed
 * together, as stored records depend on them.
 */
#include "app/Data/RepositoryInfo.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Date.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "app/Data/Utilities/URLCoding.h"

namespace wendaro {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Date;
using foundation::decode;
using foundation::encode;
using foundation::URL;

namespace {

// Compares before moving the value in. With name "A" stored, setting "A" again only renews the
// time and gives false, while "B" replaces the value and gives true; an absent part gives true for
// whatever value comes.
template <class T>
bool setPart(std::optional<basalt::TimedValue<T>>& part, T value) {
  Date now = Date::now();
  if (part && part->value == value) {
    part->timestamp = now;
    return false;
  }
  part.emplace(std::move(value), now);
  return true;
}

template <class T>
double ageOf(const std::optional<basalt::TimedValue<T>>& part) {
  return part ? part->age() : RepositoryInfo::missingPartAge;
}

// A path ending in "parser.git" gives "Parser". The extension must go first, or it would end up in
// the name.
std::string nameFromURL(const URL& url) { return capitalizedIfLowercase(url.deletingPathExtension().lastPathComponent()); }

}  // namespace

std::optional<RepositoryInfo::PackageInfo> RepositoryInfo::PackageInfo::withPackage(
    const QueryBrixAndMottOperation::Package& package) {
  auto url = package.gitHubURL();
  if (!url) return std::nullopt;
  return PackageInfo{std::move(*url), package.name, package.summary};
}

RepositoryInfo::PackageInfo RepositoryInfo::PackageInfo::withURL(const URL& url) {
  return PackageInfo{url, nameFromURL(url), std::nullopt};
}

// An absent info writes no key, while an empty one writes an empty string, so the two stay
// distinct when read back.
AnyValue RepositoryInfo::PackageInfo::encoded() const {
  AnyDictionary coded{{"url", encode(url)}, {"name", encode(name)}};
  if (info) coded.emplace("info", encode(*info));
  return AnyValue(std::move(coded));
}

RepositoryInfo::PackageInfo RepositoryInfo::PackageInfo::decoded(const AnyValue& coded) {
  const auto* container = coded.asDictionary();
  if (!container) throw foundation::DecodingError::typeMismatch("PackageInfo", coded);
  return PackageInfo{decode<URL>(*container, "url"), decode<std::string>(*container, "name"),
                     decode<std::optional<std::string>>(*container, "info")};
}

RepositoryInfo RepositoryInfo::withURL(URL url) { return RepositoryInfo(std::move(url)); }

RepositoryInfo RepositoryInfo::withURL(URL url, PackageInfo packageInfo) {
  RepositoryInfo record(std::move(url));
  record.packageInfo.emplace(std::move(packageInfo), Date::now());
  return record;
}

bool RepositoryInfo::setPackageInfo(PackageInfo value) { return setPart(packageInfo, std::move(value)); }
bool RepositoryInfo::setReadmeInfo(ReadmeInfo value) { return setPart(readmeInfo, std::move(value)); }
bool RepositoryInfo::setGitHubInfo(GitHubInfo value) { return setPart(gitHubInfo, std::move(value)); }

std::string RepositoryInfo::title() const {
  if (packageInfo) return packageInfo->value.name;
  // A README part without a title falls through to the URL's name.
  if (readmeInfo && readmeInfo->value.title) return *readmeInfo->value.title;
  return nameFromURL(url);
}

// Presence decides, not content: an empty GitHub summary still wins over a filled package one.
// Once the README part is reached, its info is the answer whatever it holds.
std::optional<std::string> RepositoryInfo::summary() const {
  if (gitHubInfo && gitHubInfo->value.summary) return gitHubInfo->value.summary;
  if (packageInfo && packageInfo->value.info) return packageInfo->value.info;
  if (readmeInfo) return readmeInfo->value.info;
  return std::nullopt;
}

double RepositoryInfo::packageInfoAge() const { return ageOf(packageInfo); }
double RepositoryInfo::readmeInfoAge() const { return ageOf(readmeInfo); }
double RepositoryInfo::gitHubInfoAge() const { return ageOf(gitHubInfo); }

std::vector<std::string> RepositoryInfo::badges() const { return readmeInfo ? readmeInfo->value.badges : std::vector<std::string>(); }
std::vector<URL> RepositoryInfo::images() const { return readmeInfo ? readmeInfo->value.images : std::vector<URL>(); }
std::optional<std::string> RepositoryInfo::license() const { return gitHubInfo ? gitHubInfo->value.license : std::nullopt; }
// Zero stands both for a repository without stars and for one whose GitHub part is absent.
std::int64_t RepositoryInfo::stars() const { return gitHubInfo ? gitHubInfo->value.stars : 0; }

AnyValue RepositoryInfo::encoded() const {
  AnyDictionary coded{{"url", encode(url)}};
  // The timed wrapper is coded here, not the bare part, and decoded() reads the same wrapper type.
  if (packageInfo) coded.emplace("packageInfo", packageInfo->encoded());
  if (readmeInfo) coded.emplace("readmeInfo", readmeInfo->encoded());
  if (gitHubInfo) coded.emplace("gitHubInfo", gitHubInfo->encoded());
  return AnyValue(std::move(coded));
}

RepositoryInfo RepositoryInfo::decoded(const AnyValue& coded) {
  const auto* container = coded.asDictionary();
  if (!container) throw foundation::DecodingError::typeMismatch("RepositoryInfo", coded);
  // The URL is decoded first, since a record can't be constructed without one; a bad URL throws
  // before the parts are looked at.
  RepositoryInfo record(decode<URL>(*container, "url"));
  record.packageInfo = decode<std::optional<basalt::TimedValue<PackageInfo>>>(*container, "packageInfo");
  record.readmeInfo = decode<std::optional<basalt::TimedValue<ReadmeInfo>>>(*container, "readmeInfo");
  record.gitHubInfo = decode<std::optional<basalt::TimedValue<GitHubInfo>>>(*container, "gitHubInfo");
  return record;
}

}  // namespace wendaro
