#pragma once
// A catalog service whose every address points nowhere, for the fuzz targets
// that feed it documents directly.

#include <memory>
#include <optional>

#include "Platform/Foundation/URL.h"
#include "app/Data/CatalogService.h"

inline std::shared_ptr<wendaro::CatalogService> makeOfflineCatalogService() {
  auto folder = foundation::URL::fileURLWithPath("/nonexistent/wendaro-fuzz/", true);
  return wendaro::CatalogService::make({
      .forceTemplateCopy = false,
      .catalogInfoURL = folder,
      .imageFallbackURL = folder,
      .repoInfoURL = folder,
      .cacheFileURL = folder.appendingPathComponent("Sections.json"),
      .templateURL = std::nullopt,
  });
}
