// Every reader of a file the program did not write itself, over files it
// must refuse at once: a link to /dev/zero, a FIFO without a writer, a
// folder and a file one byte over the reader's limit. Each gives what it
// gives for a missing or broken file, promptly and without reading the file
// whole, and the readers of the application say so in one warn line that
// names the file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyListFile.h"
#include "app/Data/CatalogService.h"
#include "app/Data/QueryStore.h"
#include "app/Data/RepositoryInfoCache.h"
#include "app/Updates/PackagePins.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/ServiceTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using foundation::FileManager;
using foundation::URL;
using testing::HostileFile;

struct Reader {
  const char* name;
  std::size_t limit;
  // Reads the file at the path (which it may first move to where the
  // reader looks); what it gave.
  std::function<std::string(fs::path& file)> read;
};

std::vector<Reader> readers() {
  const URL shipped = *foundation::Bundle::withPath(WENDARO_APP_RESOURCES)->urlForResource("Sections", "json");
  return {
      {"catalog cache", FileManager::documentReadLimit,
       [shipped](fs::path& file) {
         auto service = CatalogService::make({.forceTemplateCopy = false,
                                              .catalogInfoURL = URL::withString("http://127.0.0.1:9/catalog"),
                                              .imageFallbackURL = std::nullopt,
                                              .repoInfoURL = std::nullopt,
                                              .cacheFileURL = URL::fileURLWithPath(file.string()),
                                              .templateURL = shipped});
         service->showCachedCatalog();
         auto shown = CatalogService::make({.forceTemplateCopy = false,
                                            .catalogInfoURL = std::nullopt,
                                            .imageFallbackURL = std::nullopt,
                                            .repoInfoURL = std::nullopt,
                                            .cacheFileURL = shipped,
                                            .templateURL = std::nullopt});
         shown->showCachedCatalog();
         return std::string(sectionsEqual(service->sections(), shown->sections()) ? "the shipped catalog" : "another catalog");
       }},
      {"query cache", FileManager::documentReadLimit,
       [](fs::path& file) {
         testing::RecordingStores stores;
         auto store = QueryStore::make(stores.makeService(), "hostile");
         const fs::path cache = store->cacheURL()->path();
         fs::create_directories(cache.parent_path());
         fs::remove_all(cache);
         fs::rename(file, cache);
         file = cache;
         return std::string(store->loadCachedResults() ? "results" : "nothing");
       }},
      {"repository cache", FileManager::documentReadLimit,
       [](fs::path& file) {
         return std::string(readRepositoryInfoCache(URL::fileURLWithPath(file.string())).empty() ? "nothing" : "records");
       }},
      {"Package.resolved", PackagePins::fileReadLimit,
       [](fs::path& file) {
         return std::string(PackagePins::load(URL::fileURLWithPath(file.string())) ? "pins" : "nothing");
       }},
      {"snapshot file", FileManager::documentReadLimit,
       [](fs::path& file) {
         return std::string(appkit::NSImage::withContentsOf(URL::fileURLWithPath(file.string())) ? "a picture" : "nothing");
       }},
      {"settings", FileManager::documentReadLimit,
       [](fs::path& file) {
         foundation::PropertyListFile settings(file.string());
         bool empty = settings.contents().empty();
         // A settings file that cannot be read is never written over.
         bool written = settings.update([](foundation::AnyDictionary& values) { values["key"] = foundation::AnyValue(1); });
         return std::string(empty ? "nothing" : "values") + (written ? ", written over" : ", kept");
       }},
  };
}

// Runs every reader over every kind of file: one line each, "reader, kind:
// outcome", and "warned" for each warn line of the application that named
// the file (so once for its one line).
TEST_CHILD(readHostileFiles) {
  testing::RecordingLogger::Installed logger;
  int index = 0;
  for (const Reader& reader : readers()) {
    for (HostileFile kind : testing::hostileFiles) {
      fs::path file = testing::testHome() / "hostile" / std::to_string(index++) / "file";
      testing::placeHostileFile(file, kind, reader.limit);
      std::string outcome = reader.read(file);
      for (const auto& line : logger.take()) {
        // "refused to read:", or the line that tells why the catalog cache
        // gave way to the shipped catalog, with the refusal in it.
        if (line.level == basalt::LogLevel::warn && !line.values.empty() && line.values[0] == file.string()) {
          outcome += ", warned";
        }
      }
      std::printf("%s, %s: %s\n", reader.name, testing::nameOf(kind), outcome.c_str());
    }
  }
}

TEST(HostileFiles, EveryReaderRefusesThemAtOnce) {
  std::string expected;
  const std::vector<std::pair<const char*, const char*>> outcomes = {
      {"catalog cache", "the shipped catalog, warned"}, {"query cache", "nothing, warned"},
      {"repository cache", "nothing, warned"},          {"Package.resolved", "nothing, warned"},
      // The platform's readers log their own lines, on standard error.
      {"snapshot file", "nothing"},                      {"settings", "nothing, kept"},
  };
  for (const auto& [reader, outcome] : outcomes) {
    for (HostileFile kind : testing::hostileFiles) {
      expected += std::string(reader) + ", " + testing::nameOf(kind) + ": " + outcome + "\n";
    }
  }
  // A reader that waits or reads /dev/zero on would never end: the child
  // gets a minute.
  auto result = testing::runTestChild("readHostileFiles", {}, std::chrono::seconds(60));
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.out, expected) << result.err;
}

}  // namespace
}  // namespace wendaro
