// Fuzzes the two small documents of the catalog service: the per-repository
// document and the fallback-images document. Each input is read as JSON and
// given to both. A record must equal itself made again; merged fallback
// icons must answer their own repositories.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/CatalogRepositoryInfo.h"
#include "app/Data/CatalogService.h"
#include "tests/fuzz/OfflineCatalogService.h"
#include "tests/fuzz/SilentLogger.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  foundation::AnyValue document;
  try {
    document = foundation::JSONSerialization::jsonObject(std::span(data, size));
  } catch (const foundation::JSONSerializationError&) {
    return 0;
  }

  if (const auto* object = document.asDictionary(); object && !object->empty()) {
    if (auto record = wendaro::CatalogRepositoryInfo::withDocument(*object)) {
      (void)record->description();
      auto again = wendaro::CatalogRepositoryInfo::withDocument(*object);
      if (!again || !(*again == *record)) __builtin_trap();
    }
  }

  if (auto icons = wendaro::CatalogService::fallbackIconsFromDocument(document)) {
    auto service = makeOfflineCatalogService();
    service->mergeFallbackIcons(*icons);
    for (const auto& [key, value] : *document.asDictionary()) {
      auto repository = foundation::URL::withString(key);
      if (!repository) continue;
      auto found = icons->find(repository->repositoryKey());
      if (found != icons->end() && service->iconURL(*repository) != found->second) __builtin_trap();
      // A neighbour of the same owner goes through the owner search.
      (void)service->iconURL(repository->appendingPathComponent("neighbour"));
    }
  }
  return 0;
}
