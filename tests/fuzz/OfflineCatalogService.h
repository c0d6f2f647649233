#pragma once
// A catalog service with no addresses, which never requests anything, for the
// fuzz targets that feed it documents directly.

#include <memory>
#include <optional>

#include "Platform/Foundation/URL.h"
#include "app/Data/CatalogService.h"

inline std::shared_ptr<wendaro::CatalogService> makeOfflineCatalogService() {
  auto folder = foundation::URL::fileURLWithPath("/nonexistent/wendaro-fuzz/", true);
  return wendaro::CatalogService::make({
      .forceTemplateCopy = false,
      .catalogInfoURL = std::nullopt,
      .imageFallbackURL = std::nullopt,
      .repoInfoURL = std::nullopt,
      .cacheFileURL = folder.appendingPathComponent("Sections.json"),
      .templateURL = std::nullopt,
  });
}
