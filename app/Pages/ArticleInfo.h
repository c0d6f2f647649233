#pragma once
// A web page to show as a full-window article.

#include <optional>

#include "Platform/Foundation/URL.h"

namespace wendaro {

struct ArticleInfo {
  foundation::URL url;
  // The caller's picture for the article; the page does not show it.
  std::optional<foundation::URL> imageURL;
};

}  // namespace wendaro
