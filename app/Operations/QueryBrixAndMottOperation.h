#pragma once
// The package-index search.

#include <optional>
#include <string>

#include "Platform/Foundation/URL.h"

namespace wendaro {

class QueryBrixAndMottOperation {
 public:
  // One result of the package index.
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
};

}  // namespace wendaro
