// What a hostile catalog, or a hostile place to start in, does to the
// program, headless: each case places its input, runs the part of the
// start-up (or of a page's request) that meets it, and checks the one log
// line it gives and the state the program is left in, with the bound that
// holds it there. Drawing and timing are the ui tests' and benchmarks'.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/OperationQueue.h"
#include "app/Data/CatalogService.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Data/SnapshotStore.h"
#include "app/Shell/PrivateCachesFolder.h"
#include "app/Shell/ShaderDiskCache.h"
#include "tests/app/Data/CatalogTestSupport.h"
#include "tests/app/Data/ServiceTestSupport.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using foundation::URL;

const URL& shippedCatalog() {
  static const URL url = *foundation::Bundle::withPath(WENDARO_APP_RESOURCES_DIR)->urlForResource("Sections", "json");
  return url;
}

// Characters, not bytes: every byte but a UTF-8 continuation byte starts one.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The texts here need no escapes.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const std::string fiveMB(5 * 1024 * 1024, 'A');
const std::string searchNode = R"({"type": "search", "needle": "json"})";

std::string section(const std::string& title, const std::string& nodes) {
  return R"({"title": )" + quoted(title) + R"(, "content": [)" + nodes + "]}";
}
std::string catalogOf(const std::string& sections) { return R"({"sidebar": [)" + sections + "]}"; }

// The cached catalog in a caches folder of its own, shown as at start; the
// catalog address is set, so the cached copy is the one shown.
std::shared_ptr<CatalogService> startWithCachedCatalog(const std::string& name, const std::string& document) {
  const fs::path cache = testing::testHome() / "caches" / name / "Sections.json";
  fs::create_directories(cache.parent_path());
  std::ofstream(cache, std::ios::binary) << document;
  auto service = CatalogService::make({.forceTemplateCopy = false,
                                       .catalogInfoURL = URL::withString("http://127.0.0.1:9/catalog"),
                                       .imageFallbackURL = std::nullopt,
                                       .repoInfoURL = std::nullopt,
                                       .cacheFileURL = URL::fileURLWithPath(cache.string()),
                                       .templateURL = shippedCatalog()});
  service->showCachedCatalog();
  return service;
}

// "title: N characters" for the first section and each of its blocks.
std::string titleLengths(const CatalogService& service) {
  if (service.sections().empty()) return "no sections";
  const auto& first = *service.sections().front();
  std::string text = "section " + std::to_string(characters(first.title()));
  for (const auto& block : first.content()) {
    text += ", block " + (block.title() ? std::to_string(characters(*block.title())) : std::string("untitled"));
  }
  return text;
}

struct Environment {
  Environment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> before_;
};

// The shader cache's switch after the start-up step, with the caches folder
// at `caches` and the switch as the user left it.
std::string shaderCacheAfterStart(const std::string& caches, std::optional<std::string> userSetting) {
  Environment cachesHome("XDG_CACHE_HOME", caches);
  Environment disable("MESA_SHADER_CACHE_DISABLE", userSetting);
  turnShaderCacheOffOnUnusableCaches();
  const char* now = std::getenv("MESA_SHADER_CACHE_DISABLE");
  return std::string("shader cache disabled: ") + (now ? now : "not set");
}

// Where the libraries keep their caches after the start-up step, with
// XDG_CACHE_HOME as given (none: unset, so the home folder's ".cache"):
// still the user's folder, or a new private one, empty and only the user's.
std::string cachesFolderAfterStart(std::optional<std::string> cachesHome) {
  Environment cachesVariable("XDG_CACHE_HOME", std::move(cachesHome));
  const std::string before = librariesCachesFolder();
  const auto made = usePrivateCachesFolderWhenUnusable();
  const std::string after = librariesCachesFolder();
  if (!made && after == before) return "the user's caches folder";
  struct stat info {};
  const bool usable = made && after == *made && ::stat(after.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                      (info.st_mode & 07777) == 0700 && info.st_uid == ::getuid() && fs::is_empty(after);
  return usable ? "a private folder" : "another folder: " + after;
}

// The same with the fixture `make` laid at a fresh path of the test's home.
std::string cachesFolderAfterStartOn(const std::string& name, const std::function<void(const fs::path&)>& make) {
  const fs::path place = testing::testHome() / "caches-places" / name;
  fs::create_directories(place.parent_path());
  make(place);
  return cachesFolderAfterStart(place.string());
}

// A snapshot page's request for the repository, answered with or without a
// picture; a picture already kept for it would come back if the file were
// read.
std::string snapshotOf(const std::string& repository) {
  auto service = testing::RecordingStores().makeService();
  const URL url = *URL::withString(repository);
  const fs::path kept = SnapshotStore::snapshotFileURL(url).path();
  fs::create_directories(kept.parent_path());
  appkit::NSImage().imageByDrawing(appkit::NSSize{10, 10})->writeImageFile(kept.string(), appkit::NSBitmapImageFileType::png, {});
  std::optional<bool> pictured;
  service->snapshotStore().requestSnapshot(url, [&](const URL&, std::shared_ptr<appkit::NSImage> image) {
    pictured = image != nullptr;
  });
  if (!testing::spinMainLoopUntil([&] { return pictured.has_value(); })) return "no answer";
  return std::string(*pictured ? "a picture" : "no picture") + ", renderings queued: " +
         std::to_string(foundation::OperationQueue::main()->operationCount());
}

TEST(HostileCatalog, EachCaseGivesOneLineAndABoundedState) {
  const std::string cut = "WARN catalog title cut to 1000 characters:";
  const std::string privateCaches = "WARN the caches folder cannot be used, this run keeps its caches in a private folder:";
  std::string thousandAccents, thousandAndOne;
  for (int i = 0; i < 1000; ++i) thousandAccents += "\u00e9";
  thousandAndOne = thousandAccents + "\U0001F600";
  struct Case {
    const char* input;
    std::vector<std::string> lines;  // "LEVEL message", values left out
    std::string state;               // the program's state after it, with its bound
    std::function<std::string()> run;
  };
  const Case cases[] = {
      {"a section title of 5 MB", {cut}, "section 1000, block untitled",
       [&] { return titleLengths(*startWithCachedCatalog("section", catalogOf(section(fiveMB, searchNode)))); }},
      {"a list title of 5 MB", {cut}, "section 5, block 1000", [&] {
         const std::string list = R"({"type": "list", "title": )" + quoted(fiveMB) +
                                  R"(, "repositories": ["https://github.com/o/r.git"]})";
         return titleLengths(*startWithCachedCatalog("list", catalogOf(section("Lists", list))));
       }},
      {"a text title of 5 MB", {cut}, "section 5, block 1000", [&] {
         const std::string text = R"({"type": "text", "title": )" + quoted(fiveMB) + R"(, "value": "Some *text*."})";
         return titleLengths(*startWithCachedCatalog("text", catalogOf(section("Texts", text))));
       }},
      {"5 MB titles in a section, a list and a text block together", {cut, cut, cut},
       "section 1000, block 1000, block 1000", [&] {
         const std::string nodes = R"({"type": "list", "title": )" + quoted(fiveMB) +
                                   R"(, "repositories": ["https://github.com/o/r.git"]}, {"type": "text", "title": )" +
                                   quoted(fiveMB) + R"(, "value": "Text."})";
         return titleLengths(*startWithCachedCatalog("all", catalogOf(section(fiveMB, nodes))));
       }},
      {"a title of 1,000 two-byte characters", {}, "section 1000, block untitled",
       [&] { return titleLengths(*startWithCachedCatalog("exact", catalogOf(section(thousandAccents, searchNode)))); }},
      {"a title of 1,001 characters, the last of four bytes", {cut}, "section 1000, block untitled",
       [&] { return titleLengths(*startWithCachedCatalog("over", catalogOf(section(thousandAndOne, searchNode)))); }},
      {"a snapshot of a file: repository address", {"WARN snapshot refused, no web address:"},
       "no picture, renderings queued: 0", [] { return snapshotOf("file:///home/someone/secret"); }},
      {"a snapshot of a javascript: address", {"WARN snapshot refused, no web address:"},
       "no picture, renderings queued: 0", [] { return snapshotOf("javascript:alert(1)"); }},
      {"a cached catalog that is no document", {"WARN showing the shipped catalog, the cached copy could not be used:"},
       "the shipped catalog", [] {
         auto service = startWithCachedCatalog("garbage", "\x01\x02 not a catalog");
         auto shipped = CatalogService::make({.forceTemplateCopy = false,
                                              .catalogInfoURL = std::nullopt,
                                              .imageFallbackURL = std::nullopt,
                                              .repoInfoURL = std::nullopt,
                                              .cacheFileURL = shippedCatalog(),
                                              .templateURL = std::nullopt});
         shipped->showCachedCatalog();
         return std::string(sectionsEqual(service->sections(), shipped->sections()) ? "the shipped catalog" : "another");
       }},
      // /proc takes no files: it stands for a full disk.
      {"a caches folder on a file system without room",
       {"WARN the caches folder's file system cannot take the GL shader cache, turned off:"},
       "shader cache disabled: true", [] { return shaderCacheAfterStart("/proc/wendaro-caches", std::nullopt); }},
      {"the same, the user's own setting kept", {}, "shader cache disabled: false",
       [] { return shaderCacheAfterStart("/proc/wendaro-caches", "false"); }},
      {"a caches folder with room", {}, "shader cache disabled: not set",
       [] { return shaderCacheAfterStart((testing::testHome() / "roomy").string(), std::nullopt); }},
      // The web engine's sandbox binds folders of the caches folder into each
      // web process's: on such a folder the first web process never starts.
      {"a caches folder that is a file", {privateCaches}, "a private folder",
       [] { return cachesFolderAfterStartOn("file", [](const fs::path& at) { std::ofstream(at) << "x"; }); }},
      {"no caches folder set, and the home folder's .cache a file", {privateCaches}, "a private folder", [] {
         const fs::path dotCache = fs::path(g_get_home_dir()) / ".cache";
         std::ofstream(dotCache) << "x";
         auto after = cachesFolderAfterStart(std::nullopt);
         fs::remove(dotCache);
         return after;
       }},
      {"a caches folder that is a link to itself", {privateCaches}, "a private folder",
       [] { return cachesFolderAfterStartOn("loop", [](const fs::path& at) { fs::create_symlink(at, at); }); }},
      {"a caches folder not made yet, behind a dangling link", {}, "the user's caches folder", [] {
         return cachesFolderAfterStartOn("dangling", [](const fs::path& at) { fs::create_symlink(at.string() + "-x/y", at); });
       }},
      {"a read-only caches folder", {}, "the user's caches folder", [] {
         return cachesFolderAfterStartOn("read-only", [](const fs::path& at) {
           fs::create_directory(at);
           fs::permissions(at, fs::perms::owner_read | fs::perms::owner_exec);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    testing::RecordingLogger::Installed logger;
    EXPECT_EQ(c.run(), c.state);
    std::vector<std::string> lines;
    for (const auto& line : logger.take()) {
      if (!(basalt::LogLevel::warn < line.level)) lines.push_back(testing::levelName(line.level) + " " + line.message);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// A caches folder the user cannot enter, as a user (the superuser enters
// any folder): the start-up step gives the libraries a private folder, and
// the process takes it with it when it exits.
TEST_CHILD(privateCachesOnAFolderNotToBeEntered) {
  if (!testing::dropPrivileges()) {
    std::printf("still privileged\n");
    return;
  }
  const fs::path closed = testing::testHome() / "closed-caches";
  fs::create_directory(closed);
  fs::permissions(closed, fs::perms::none);
  setenv("XDG_CACHE_HOME", closed.c_str(), 1);
  const auto made = usePrivateCachesFolderWhenUnusable();
  std::printf("private caches folder %s: %s\n", made ? made->c_str() : "none",
              made && fs::is_directory(*made) ? "made" : "missing");
  fs::permissions(closed, fs::perms::owner_all);
  // Ends as the program ends, through its exit handlers.
  std::exit(0);
}

TEST(HostileCatalog, ACachesFolderTheUserCannotEnterGivesWayToAPrivateOneUntilTheProcessEnds) {
  auto result = testing::runTestChild("privateCachesOnAFolderNotToBeEntered", {{"LOGLEVEL", "warn"}});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.out.find("still privileged"), std::string::npos) << result.out;
  const std::string said = "WARN:  the caches folder cannot be used, this run keeps its caches in a private folder: ";
  EXPECT_NE(result.out.find(said), std::string::npos) << result.out;
  const std::string marker = "private caches folder ";
  const auto at = result.out.find(marker);
  ASSERT_NE(at, std::string::npos) << result.out;
  std::string made = result.out.substr(at + marker.size());
  made = made.substr(0, made.find(": "));
  EXPECT_NE(result.out.find("/closed-caches (Permission denied), " + made + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(made + ": made"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(made)) << "left behind: " << made;
}

// The one line names the node and tells how long its title was; the cached
// catalog's line tells why it gave way.
TEST(HostileCatalog, TheLinesNameWhatTheyAreAbout) {
  testing::RecordingLogger::Installed logger;
  startWithCachedCatalog("named", catalogOf(section(fiveMB, R"({"type": "text", "title": "T)" +
                                                                   std::string(1200, 'x') + R"(", "value": "v"})")));
  auto lines = logger.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].values, (std::vector<std::string>{"\"text\" node \"T" + std::string(39, 'x') + "\u2026\"",
                                                       "(1201 characters)"}));
  EXPECT_EQ(lines[1].values,
            (std::vector<std::string>{"section \"" + std::string(40, 'A') + "\u2026\"", "(5242880 characters)"}));

  startWithCachedCatalog("why", "[1, 2]");
  lines = logger.take();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].values.size(), 2u);
  EXPECT_EQ(lines[0].values[0], (testing::testHome() / "caches" / "why" / "Sections.json").string());
  EXPECT_EQ(lines[0].values[1], "could not process catalog info: [1, 2]");
}

}  // namespace
}  // namespace wendaro
