#pragma once
// The GitHub REST API's description of one repository.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/AnyValue.h"

namespace wendaro {

class QueryGitHubOperation {
 public:
  // The facts kept of a repository.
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
};

}  // namespace wendaro
