#pragma once
// What a repository's README tells: its badge texts and its pictures.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

class FetchReadmeInfoOperation {
 public:
  struct ReadmeInfo {
    std::optional<std::string> title;
    std::optional<std::string> info;
    std::vector<std::string> badges;
    std::vector<foundation::URL> images;

    friend bool operator==(const ReadmeInfo&, const ReadmeInfo&) = default;

    // Keys "title" and "info" (only when present), "badges" and "images"
    // (always; pictures as URL texts). Reading needs "badges" and "images";
    // a missing or null "title" or "info" reads as none. Reading throws
    // foundation::DecodingError.
    foundation::AnyValue encoded() const;
    static ReadmeInfo decoded(const foundation::AnyValue& coded);
  };
};

}  // namespace wendaro
