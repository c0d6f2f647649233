#pragma once
// Valid catalog documents for the start-up of a large catalog: many
// top-level sections (each with a title, an image, a list block of three
// repositories and a text block, about 350 bytes) for the quit-path test and
// the large_catalog_start benchmark; one section whose one list block names
// a great many repositories for the hostile-catalog test and the benchmark.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace wendaro::testing {

inline std::string largeCatalogDocument(int sections) {
  nlohmann::json sidebar = nlohmann::json::array();
  for (int i = 0; i < sections; ++i) {
    const std::string number = std::to_string(i);
    nlohmann::json repositories = nlohmann::json::array();
    for (int r = 0; r < 3; ++r) {
      repositories.push_back("https://github.com/owner" + std::to_string(i % 97) + "/package-" + number + "-" +
                             std::to_string(r) + ".git");
    }
    sidebar.push_back({{"title", "Section " + number},
                       {"image", "ImDiscover"},
                       {"content",
                        {{{"type", "list"}, {"title", "Picks " + number}, {"rows", 1}, {"repositories", repositories}},
                         {{"type", "text"}, {"title", "About"}, {"value", "Packages for topic " + number + "."}}}}});
  }
  return nlohmann::json({{"sidebar", sidebar}}).dump();
}

// One section "Everything" whose list block "All of them" (two rows) names
// `addresses` repositories, about 49 bytes each (900,000 make 44 MB).
inline std::string hugeListCatalogDocument(std::size_t addresses) {
  std::string document = R"({"sidebar": [{"title": "Everything", "image": "ImDiscover", "content": [)"
                         R"({"type": "list", "title": "All of them", "rows": 2, "repositories": [)";
  document.reserve(document.size() + addresses * 50 + 16);
  for (std::size_t i = 0; i < addresses; ++i) {
    if (i > 0) document += ", ";
    document += "\"https://github.com/owner" + std::to_string(i % 997) + "/package-" + std::to_string(i) + ".git\"";
  }
  return document + "]}]}]}";
}

}  // namespace wendaro::testing
