// Fuzzes the catalog document: bytes as the catalog fetch and the cached file
// read them (JSON, else property list), then applied to a catalog service.
// Whatever sections come out must describe themselves and equal the sections
// made from the same document again, or the service would tell its listeners
// of changes that are none.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Foundation/Data.h"
#include "app/Data/CatalogService.h"
#include "tests/fuzz/OfflineCatalogService.h"
#include "tests/fuzz/SilentLogger.h"

namespace {

void describeAll(const wendaro::CatalogSections& sections) {
  for (const auto& section : sections) {
    (void)section->description();
    describeAll(section->subsections());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  static const auto service = makeOfflineCatalogService();
  auto document = wendaro::CatalogService::parseCatalogData(foundation::Data(std::span(data, size)));
  if (!document) return 0;
  service->processCatalogInfo(*document);
  const wendaro::CatalogSections shown = service->sections();
  describeAll(shown);
  if (wendaro::CatalogService::isCatalogDocument(*document)) {
    auto again = wendaro::CatalogService::make(service->configuration());
    again->processCatalogInfo(*document);
    if (!wendaro::sectionsEqual(again->sections(), shown)) __builtin_trap();
  }
  // The icons table answers the repositories it names.
  if (const auto* table = (*document)["icons"].asDictionary()) {
    for (const auto& [key, value] : *table) {
      auto repository = foundation::URL::withString(key);
      if (!repository) continue;
      auto found = service->icons().find(repository->repositoryKey());
      if (found != service->icons().end() && service->iconURL(*repository) != found->second) __builtin_trap();
    }
  }
  return 0;
}
