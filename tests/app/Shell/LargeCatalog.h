#pragma once
// A valid catalog document of many top-level sections (each with a title,
// an image, a list block of three repositories and a text block, about 350
// bytes), for the start-up of a large catalog: the quit-path test and the
// large_catalog_start benchmark.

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

}  // namespace wendaro::testing
