#pragma once
// Valid catalog documents for the start-up of a large catalog: many
// top-level sections (each with a title, an image, a list block of three
// repositories and a text block, about 350 bytes) for the quit-path test and
// the large_catalog_start benchmark; one section whose one list block names
// a great many repositories for the hostile-catalog test and the benchmark;
// one section of a great many list blocks for the benchmark and the test of
// the page's start.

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

// One section "Everything" of `blocks` list blocks ("List 0", "List 1", …,
// one row each) of `addresses` repositories each, about 35 bytes an
// address (900 blocks of 1,000 make 32 MB).
inline std::string manyListsCatalogDocument(std::size_t blocks, std::size_t addresses) {
  std::string document = R"({"sidebar": [{"title": "Everything", "image": "ImDiscover", "content": [)";
  document.reserve(document.size() + blocks * (addresses * 36 + 64) + 16);
  std::size_t address = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b > 0) document += ", ";
    document += R"({"type": "list", "title": "List )" + std::to_string(b) + R"(", "rows": 1, "repositories": [)";
    for (std::size_t i = 0; i < addresses; ++i, ++address) {
      if (i > 0) document += ", ";
      document += "\"https://github.com/o" + std::to_string(address % 997) + "/p" + std::to_string(address) + "\"";
    }
    document += "]}";
  }
  return document + "]}]}";
}

}  // namespace wendaro::testing
