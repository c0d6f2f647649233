#pragma once
// The record the application keeps about one repository: its URL and three
// time-stamped parts from three sources (package index, README, GitHub),
// each absent until its first successful fetch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/Foundation/TimedValue.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/URL.h"
#include "app/Data/Operations/FetchReadmeInfoOperation.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/Operations/QueryGitHubOperation.h"

namespace wendaro {

struct RepositoryInfo {
  // What the package index says about the repository.
  struct PackageInfo {
    // As the index gives it (a clone URL ending in ".git").
    foundation::URL url;
    std::string name;
    // Present, possibly empty, in every value made from an index result;
    // absent in one made from a URL alone.
    std::optional<std::string> info;

    // From an index result; none when the result names no valid repository
    // (it is then left out).
    static std::optional<PackageInfo> withPackage(const QueryBrixAndMottOperation::Package& package);
    // For a repository the index knows nothing of: the name is the URL's
    // last path component without extension, capitalised when lower case.
    static PackageInfo withURL(const foundation::URL& url);

    friend bool operator==(const PackageInfo&, const PackageInfo&) = default;

    // Keys "url", "name" and, when present, "info"; reading needs the first
    // two. Throws foundation::DecodingError.
    foundation::AnyValue encoded() const;
    static PackageInfo decoded(const foundation::AnyValue& coded);
  };

  using ReadmeInfo = FetchReadmeInfoOperation::ReadmeInfo;
  using GitHubInfo = QueryGitHubOperation::GitHubInfo;

  // The age of an absent part: 356 days.
  static constexpr double missingPartAge = 30'758'400;

  // As the record was first created; never changed.
  foundation::URL url;
  std::optional<basalt::TimedValue<PackageInfo>> packageInfo;
  std::optional<basalt::TimedValue<ReadmeInfo>> readmeInfo;
  std::optional<basalt::TimedValue<GitHubInfo>> gitHubInfo;

  // A record without parts.
  static RepositoryInfo withURL(foundation::URL url);
  // A record whose package part is the given value, stamped now.
  static RepositoryInfo withURL(foundation::URL url, PackageInfo packageInfo);

  // Each sets its part to the value stamped now and tells whether the value
  // changed. An equal value only moves the timestamp (the part is fresh
  // again) and gives false.
  bool setPackageInfo(PackageInfo value);
  bool setReadmeInfo(ReadmeInfo value);
  bool setGitHubInfo(GitHubInfo value);

  // The package name (even an empty one), else the README title, else the
  // URL's last path component without extension, capitalised when lower case.
  std::string title() const;
  // The GitHub summary, else the package summary, else the README's.
  std::optional<std::string> summary() const;
  // Seconds since each part was obtained; `missingPartAge` for an absent one.
  double packageInfoAge() const;
  double readmeInfoAge() const;
  double gitHubInfoAge() const;
  std::vector<std::string> badges() const;
  std::vector<foundation::URL> images() const;
  std::optional<std::string> license() const;
  std::int64_t stars() const;

  // Equal URLs and equal parts, timestamps included.
  friend bool operator==(const RepositoryInfo&, const RepositoryInfo&) = default;

  // "url" and a key for each present part (an absent part writes none).
  // Reading needs a valid "url"; a missing or null part reads as absent, a
  // part that does not decode fails the record, other keys are ignored.
  // Throws foundation::DecodingError.
  foundation::AnyValue encoded() const;
  static RepositoryInfo decoded(const foundation::AnyValue& coded);

 private:
  explicit RepositoryInfo(foundation::URL url) : url(std::move(url)) {}
};

}  // namespace wendaro
