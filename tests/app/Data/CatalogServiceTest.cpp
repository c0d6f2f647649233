/*
 * Drives CatalogService against a local HTTP fixture server and real cache files, and checks which
 * sections it shows, what it logs, what it leaves on disk and how often it tells its listeners.
 * Most tests walk a table of cases: a case gets a cache file of its own, a service built from a
 * configuration, and a LogWatch opened just before the call under test. Expected sections are
 * parsed straight from the expected text and compared with those of the service. Replies are
 * handled on the main loop, so tests spin that loop until a log line or a callback shows up.
 * Checks that need other process state, such as fewer privileges or changed user defaults, run in
 * a child process that reports through its standard output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Basalt/Foundation/Md5.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/CatalogService.h"
#include "tests/app/Data/DataTestSupport.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/CatalogTestSupport.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using foundation::AnyValue;
using foundation::Data;
using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::RecordingLogger;

using testing::url;

using testing::readFile;

// Creates the parent folders first, because an ofstream does not. Binary mode keeps bytes such as
// \x01\x02 as given. The stream is a temporary that closes at the end of the statement, so the
// content is in the file when the function returns, and a service made afterwards can read it.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Both lookups are dereferenced without a check: the resources folder has to exist and hold
// Sections.json before any of these tests can run.
URL shippedTemplate() { return *foundation::Bundle::withPath(WENDARO_APP_RESOURCES)->urlForResource("Sections", "json"); }

// A fresh caches folder per name, with its "Sections.json".
fs::path cacheFile(const std::string& name) { return testing::testHome() / "caches" / name / "Sections.json"; }

// Gives every endpoint an address on the server; a test that wants one unset resets that member
// afterwards. Passing std::nullopt as the template overrides the default and stands for an
// application that ships none. The repository info address ends in a slash because the name of the
// document is appended to it. Only addresses are taken from the server, so the caller keeps it
// alive for as long as requests should be answered.
CatalogService::Configuration configuration(const HttpFixtureServer& server, const fs::path& cache,
                                            std::optional<URL> templateURL = shippedTemplate()) {
  // Designated initializers have to follow the order in which Configuration declares its members,
  // so a reordering there must be repeated here.
  return {
      .forceTemplateCopy = false,
      .catalogInfoURL = url(server.url("/catalog")),
      .imageFallbackURL = url(server.url("/fallback")),
      .repoInfoURL = url(server.url("/repo-info/")),
      .cacheFileURL = URL::fileURLWithPath(cache.string()),
      .templateURL = std::move(templateURL),
  };
}

// Takes both shapes a catalog can have, a bare list like newCatalog or an object with a "sidebar"
// like goodCatalog. One of the two must be present, as the result is dereferenced. The expected
// sections go through the section parser as well, so a comparison tells which document the service
// chose, not whether sections are parsed correctly.
CatalogSections sectionsOf(const std::string& document) {
  const AnyValue value = testing::json(document);
  const foundation::AnyArray* sidebar = value.asArray() ? value.asArray() : value["sidebar"].asArray();
  return CatalogSection::sectionsWithDocuments(*sidebar);
}

std::vector<std::string> titles(const CatalogSections& sections) {
  std::vector<std::string> list;
  for (const auto& section : sections) list.push_back(section->title());
  return list;
}

// Keeps every line of a run and waits for one.
struct LogWatch {
  // Recording begins when the watch is constructed, so its place in a test matters: lines logged
  // before it, for instance while tables are loaded, are not part of what the test compares.
  RecordingLogger::Installed logger;
  // Lines are appended in log order and stay for the life of the watch, so waiting for one line
  // does not take it away from a later find() or messages().
  std::vector<RecordingLogger::Line> seen;

  // Call this before reading seen directly, since lines logged after the last call are still held
  // by the logger.
  void collect() {
    for (auto& line : logger.take()) seen.push_back(std::move(line));
  }
  // Returns the earliest recorded line whose message is any one of the given texts; the order of
  // the set plays no part, nor do level and values. The pointer leads into seen, so a later
  // collect(), also one made through find(), waitFor() or messages(), can invalidate it. Use it
  // before the next call.
  const RecordingLogger::Line* find(const std::set<std::string>& messages) {
    collect();
    for (const auto& line : seen) {
      if (messages.contains(line.message)) return &line;
    }
    return nullptr;
  }
  // Turns the main loop while it waits, because the replies that cause the lines are handled
  // there. A line recorded earlier satisfies it at once. The result must be checked, as a line
  // that does not come gives false and a find() after it would return null.
  bool waitFor(const std::set<std::string>& messages) {
    return testing::spinMainLoopUntil([&] { return find(messages) != nullptr; });
  }
  // "LEVEL message", values left out.
  std::vector<std::string> messages() {
    collect();
    std::vector<std::string> list;
    for (const auto& line : seen) list.push_back(testing::levelName(line.level) + " " + line.message);
    return list;
  }
};

// Two list elements without the brackets around them, so that a case can place them after a
// section that gets dropped or inside a document that breaks off.
const std::string goodSections = R"(
  {"title": "Good", "image": "ImDiscover", "content": [{"type": "search", "needle": "good"}]},
  {"title": "Updates", "type": "update-overview"})";
// Built from goodSections, so it has to stay below it: constants of one source file are
// initialized in the order they are declared.
const std::string goodCatalog = R"({"sidebar": [)" + goodSections + "]}";
// Written as a bare list, so the tests that use it also cover a catalog without the "sidebar"
// object.
const std::string newCatalog = R"([{"title": "New", "content": [{"type": "list", "repositories": ["https://github.com/n/n.git"]}]}])";
// How the single placeholder section describes itself. It is what a launch shows when the cached
// catalog, or the template used in its place, yields no section.
const std::string discover = "<Section: \"Discover\" image=ImDiscover EMPTY>";

TEST(CatalogService, StartShowsTheCachedCatalog) {
  HttpFixtureServer server;
  const std::string templateText = readFile(shippedTemplate().path());
  const CatalogSections templateSections = sectionsOf(templateText);
  // With an empty expectation the cases that show the template could pass without showing
  // anything.
  ASSERT_FALSE(templateSections.empty());
  const CatalogSections good = sectionsOf(goodCatalog);
  // Encodes the good catalog as a property list, so those cases can expect the very sections the
  // JSON text gives. JSON is tried first, which is why both of them expect one "invalid JSON" line
  // although the catalog is then shown.
  const auto plist = [](foundation::PropertyListSerialization::PropertyListFormat format) {
    return std::string(foundation::PropertyListSerialization::data(testing::json(goodCatalog), format).textView());
  };

  struct Case {
    const char* name;
    std::optional<std::string> cached;  // none: no file
    bool force = false;
    std::optional<URL> templateURL;
    // The whole log of the call in order, as "LEVEL message". A line too many fails a case just as
    // a missing one does.
    std::vector<std::string> log;
    std::optional<CatalogSections> shown;  // none: the placeholder
    std::optional<std::string> fileAfter;  // the cache file afterwards, when checked
  };
  const URL shipped = shippedTemplate();
  // A valid address of a file that does not exist. Unlike std::nullopt it makes the service try
  // the copy and log that it failed.
  const URL missing = URL::fileURLWithPath((testing::testHome() / "no-such-template.json").string());
  // With a template to turn to, this one warning stands for all that was wrong with the cached
  // copy. Without one, the single parse errors are logged instead, as the case "unusable, and no
  // template" shows.
  const std::string unusable = "WARN showing the shipped catalog, the cached copy could not be used:";
  // An unusable document and an empty one are told apart. Text that does not parse, or has no
  // proper list of sections, gives way to the template. A well-formed catalog that has no
  // sections, or whose sections are all dropped, counts as the catalog's own answer and leads to
  // the placeholder. The inputs nested 100,000 deep must be rejected by the parsers with the usual
  // warning; plain recursion to that depth could exhaust the stack.
  const Case cases[] = {
      {"first launch", std::nullopt, false, shipped, {"LOG bootstrapping sections from template:"}, templateSections, templateText},
      {"cache kept", goodCatalog, false, shipped, {}, good, goodCatalog},
      {"forced template copy", goodCatalog, true, shipped, {"WARN Force pushing template to cache"}, templateSections, templateText},
      {"forced without template: the cache stays", goodCatalog, true, std::nullopt, {"WARN Force pushing template to cache"}, good,
       goodCatalog},
      {"forced with an unreadable template: the cache stays", goodCatalog, true, missing,
       {"WARN Force pushing template to cache", "ERROR failed to copy template:"}, good, goodCatalog},
      {"XML property list", plist(foundation::PropertyListSerialization::PropertyListFormat::xml), false, shipped,
       {"ERROR invalid JSON:"}, good, std::nullopt},
      {"binary property list", plist(foundation::PropertyListSerialization::PropertyListFormat::binary), false, shipped,
       {"ERROR invalid JSON:"}, good, std::nullopt},
      {"no cache, no template", std::nullopt, false, std::nullopt,
       {"LOG bootstrapping sections from template:", "ERROR could not load:",
        "WARN no catalog content detect, add fallback ..."},
       std::nullopt, std::nullopt},
      // A cached copy that cannot be used gives way to the shipped one, and
      // stays for the next download to replace.
      {"rejected document", R"({"message": "Not Found"})", false, shipped,
       {unusable}, templateSections, R"({"message": "Not Found"})"},
      {"unreadable bytes", "\x01\x02garbage", false, shipped, {unusable},
       templateSections, "\x01\x02garbage"},
      {"binary list nested 100,000 deep", std::string(testing::deepBinaryPropertyList(100'000).textView()), false, shipped,
       {unusable}, templateSections, std::nullopt},
      {"JSON nested 100,000 deep", std::string(100'000, '[') + std::string(100'000, ']'), false, shipped,
       {unusable}, templateSections, std::nullopt},
      {"unusable, and no template", "\x01\x02garbage", false, std::nullopt,
       {"ERROR invalid JSON:", "ERROR invalid plist:", "WARN no catalog content detect, add fallback ..."}, std::nullopt,
       std::nullopt},
      {"empty sidebar", R"({"sidebar": []})", false, shipped, {"WARN no catalog content detect, add fallback ..."}, std::nullopt,
       std::nullopt},
      {"only dropped sections", R"([{"title": "T"}])", false, shipped,
       {"ERROR catalog section w/o content:", "WARN no catalog content detect, add fallback ..."}, std::nullopt, std::nullopt},
      // The sections are read one at a time, apart from the rest of the
      // document; what is shown and logged is as for the whole tree.
      {"the tables' lines before the sections'",
       R"({"sidebar": [{"title": "T"}, )" + goodSections + R"(], "icons": {"not a URL": "https://h/i.png"}})", false,
       shipped, {"LOG could not parse key URL for key:", "ERROR catalog section w/o content:"}, good, std::nullopt},
      {"a sidebar element that is no object", R"({"sidebar": [{"title": "T"}, 5]})", false, shipped,
       {unusable}, templateSections, std::nullopt},
      // Sections made before the text breaks off tell nothing.
      {"a document cut short after its sections", R"({"sidebar": [{"title": "T"}, )" + goodSections + "], ", false,
       shipped, {unusable}, templateSections, std::nullopt},
      {"a sidebar that a later member replaces", R"({"sidebar": [{"title": "T"}], "sidebar": 5})", false, shipped,
       {unusable}, templateSections, std::nullopt},
      {"the later of two sidebars", R"({"sidebar": [{"title": "T"}], "sidebar": [)" + goodSections + "]}", false, shipped,
       {}, good, std::nullopt},
  };
  // Gives each case a folder of its own, start-0, start-1 and so on, so that no case finds the
  // cache file of the one before.
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path cache = cacheFile("start-" + std::to_string(index++));
    // A case without cached text leaves the file missing altogether, which is a first launch and
    // not the same as an empty file.
    if (c.cached) writeFile(cache, *c.cached);
    auto config = configuration(server, cache, c.templateURL);
    config.forceTemplateCopy = c.force;
    auto service = CatalogService::make(config);
    int told = 0;
    // Registered before the catalog is shown, so that the notification from showing it is counted.
    service->onChange([&](const std::monostate&) { ++told; });

    LogWatch log;
    // Calls showCachedCatalog() and not start(), which would go on to request the catalog and add
    // lines of its own to the log.
    service->showCachedCatalog();
    // The log also shows which sections were given up. In "the later of two sidebars" the first
    // list holds a section "T" without content, which by itself would log an error; the expected
    // log is empty, so the lines of a replaced sidebar have to vanish with it.
    EXPECT_EQ(log.messages(), c.log);
    // One notification per launch, also when the cached copy is rejected first and the template or
    // the placeholder is shown after it.
    EXPECT_EQ(told, 1);
    if (c.shown) {
      EXPECT_TRUE(sectionsEqual(service->sections(), *c.shown)) << titles(service->sections()).size();
    } else {
      // Asserted because the next check indexes the first element. A failure here leaves the whole
      // test, so the cases after it do not run.
      ASSERT_EQ(service->sections().size(), 1u);
      EXPECT_EQ(service->sections()[0]->description(), discover);
    }
    if (c.fileAfter) {
      EXPECT_EQ(readFile(cache), *c.fileAfter);
    }
  }
}

// LogWatch::messages() leaves out values, so the table above cannot see which path the line
// carries. Checked here: it is the path of the cache file, although the message speaks of the
// template.
TEST(CatalogService, BootstrapLineNamesTheCacheFile) {
  HttpFixtureServer server;
  const fs::path cache = cacheFile("bootstrap");
  auto service = CatalogService::make(configuration(server, cache));
  LogWatch log;
  service->showCachedCatalog();
  // Asserts that the line is there before the next statement dereferences the pointer to it.
  ASSERT_NE(log.find({"bootstrapping sections from template:"}), nullptr);
  EXPECT_EQ(log.find({"bootstrapping sections from template:"})->values, std::vector<std::string>{cache.string()});
}

// Without a catalog URL only the template ever writes the cache, so a cache
// that differs from it is an older release's template: an upgrade shows its
// own. With a URL the cache holds the last download and stays.
TEST(CatalogService, UpgradesSeeTheShippedCatalog) {
  HttpFixtureServer server;
  const std::string templateText = readFile(shippedTemplate().path());
  const std::string replaced = "LOG replacing cached sections with the shipped ones:";
  struct Case {
    const char* name;
    std::string cached;
    // False removes the catalog address from the configuration, which makes the cache count as a
    // copy of a template and not as a download.
    bool catalogURL;
    bool shipsTemplate;
    std::vector<std::string> log;
    std::string fileAfter;
  };
  // Without a catalog address a cached text that differs from the template is overwritten, damaged
  // or not, and the damaged one logs no complaint besides the replacement line. An identical copy
  // logs nothing. With no template there is nothing to replace it with, so the good catalog stays.
  // With an address set, the same difference is taken for a newer download and kept.
  const Case cases[] = {
      {"no catalog URL, an older template cached", goodCatalog, false, true, {replaced}, templateText},
      {"no catalog URL, damaged cache", "\x01garbage", false, true, {replaced}, templateText},
      {"no catalog URL, the same template cached", templateText, false, true, {}, templateText},
      {"no catalog URL, no template shipped", goodCatalog, false, false, {}, goodCatalog},
      {"catalog URL set: the last download stays", goodCatalog, true, true, {}, goodCatalog},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path cache = cacheFile("upgrade-" + std::to_string(index++));
    writeFile(cache, c.cached);
    auto config = configuration(server, cache, c.shipsTemplate ? std::optional(shippedTemplate()) : std::nullopt);
    // The helper fills in a catalog address each time, so the cases without one take it out again.
    if (!c.catalogURL) config.catalogInfoURL.reset();
    auto service = CatalogService::make(config);
    LogWatch log;
    service->showCachedCatalog();
    EXPECT_EQ(log.messages(), c.log);
    EXPECT_EQ(readFile(cache), c.fileAfter);
    // The expectation is parsed from the text the file should hold afterwards, so the shown
    // catalog and the cache on disk have to agree.
    EXPECT_TRUE(sectionsEqual(service->sections(), sectionsOf(c.fileAfter)));
  }
}

// The shipped catalog is always there to fall back on: when the cached copy
// cannot be written (the caches folder is a file, not writable, or on a
// read-only folder) or read, the window shows the shipped one, and the log
// says which it shows.
TEST_CHILD(showCatalogInCachesFolder) {
  // The folder modes below do not stop the superuser.
  if (!testing::dropPrivileges()) {
    // Goes to the output that the parent compares, so a child that keeps its privileges fails the
    // test and cannot pass unnoticed.
    std::printf("cannot drop privileges\n");
    return;
  }
  // The two paths come from the environment because the child is a process of its own and sees no
  // variable of the test that started it; both have to be set. All endpoints are unset, so the run
  // depends on no server.
  auto service = CatalogService::make({
      .forceTemplateCopy = false,
      .catalogInfoURL = std::nullopt,
      .imageFallbackURL = std::nullopt,
      .repoInfoURL = std::nullopt,
      .cacheFileURL = URL::fileURLWithPath(std::getenv("CATALOG_CACHE_FILE")),
      .templateURL = URL::fileURLWithPath(std::getenv("CATALOG_TEMPLATE")),
  });
  LogWatch log;
  service->start();
  // Compares with the template file itself and not with the cache, which in these cases cannot
  // hold a copy.
  const bool shipped = sectionsEqual(service->sections(), sectionsOf(readFile(std::getenv("CATALOG_TEMPLATE"))));
  // The parent builds its expected text in this order: first the catalog shown, then one line for
  // each log message.
  std::printf("%s\n", shipped ? "the shipped catalog" : "another catalog");
  for (const auto& message : log.messages()) std::printf("%s\n", message.c_str());
}

TEST(CatalogService, ShippedCatalogWhenTheCacheCannotBeWritten) {
  // A folder the unprivileged user can enter; the test home is private.
  char pattern[] = "/tmp/wendaro-caches-XXXXXX";
  // mkdtemp writes the generated name into its argument, so the pattern has to be a modifiable
  // array. The folder it makes is open to its owner only, which the next step changes.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  fs::permissions(root, fs::perms(0755));
  // The shipped catalog where the unprivileged child can read it: the
  // checkout may lie in a folder only its owner can enter.
  const fs::path shipped = root / "Sections.json";
  fs::copy_file(shippedTemplate().path(), shipped);
  // A copied file can take over the modes of its source. Setting 0644 lets the child read the
  // template whatever modes the checkout uses.
  fs::permissions(shipped, fs::perms(0644));
  const std::string written = "WARN showing the shipped catalog, the cached copy could not be written:";
  // The same log is expected for all three obstacles. The copy into the cache fails, the shipped
  // catalog is shown from the template directly, and start() then reports the endpoints that are
  // not set.
  const std::vector<std::string> log = {"LOG bootstrapping sections from template:", "ERROR failed to copy template:", written,
                                        "INFO no fallback images URL set (ImageFallbackURL), using the catalog's icons only",
                                        "INFO no catalog URL set (CatalogInfoURL), showing the shipped catalog"};
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& folder)> prepare;  // gives the cache file
  };
  const Case cases[] = {
      {"the caches folder is a file",
       [](const fs::path& folder) {
         // A regular file stands where the service needs a folder, so neither creating the folder
         // nor opening a file below it can work.
         writeFile(folder / "Wendaro", "");
         return folder / "Wendaro" / "Sections.json";
       }},
      {"the caches folder is not writable",
       [](const fs::path& folder) {
         fs::create_directories(folder / "Wendaro");
         // Set after the folder is created. Mode 0500 lets the owner list and enter it but create
         // nothing in it, and gives other users no access at all.
         fs::permissions(folder / "Wendaro", fs::perms(0500));
         return folder / "Wendaro" / "Sections.json";
       }},
      {"the caches home is read-only",
       [](const fs::path& folder) {
         // Nobody without special rights can create an entry in a 0555 folder, so here the failure
         // already comes when "Wendaro" itself should be made.
         fs::permissions(folder, fs::perms(0555));
         return folder / "Wendaro" / "Sections.json";
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / std::to_string(index++);
    fs::create_directories(folder);
    // Set explicitly, because the modes of a newly created folder are cut by the umask. The child
    // may run as another user; with 0777 it could write here, so a failure is due to the obstacle
    // that prepare() sets up next.
    fs::permissions(folder, fs::perms(0777));
    const fs::path cache = c.prepare(folder);
    // Run in a child because privileges once dropped are gone for the rest of a process, and the
    // other tests still need theirs.
    auto result = testing::runTestChild("showCatalogInCachesFolder",
                                        {{"CATALOG_CACHE_FILE", cache.string()}, {"CATALOG_TEMPLATE", shipped.string()}});
    std::string expected = "the shipped catalog\n";
    for (const auto& line : log) expected += line + "\n";
    EXPECT_EQ(result.out, expected) << result.err;
  }
  // Removing an entry needs write permission on the folder that holds it, so the modes are opened
  // again before remove_all().
  for (int i = 0; i < index; ++i) fs::permissions(root / std::to_string(i), fs::perms(0777));
  // "1" is the position of the case "the caches folder is not writable" in the table. Moving or
  // inserting cases means adjusting this number, as the call throws for a path that does not
  // exist.
  fs::permissions(root / "1" / "Wendaro", fs::perms(0777));
  fs::remove_all(root);
}

// A damaged cached catalog while the catalog's host does not answer: every
// launch shows the shipped catalog, not the placeholder, until it answers.
TEST(CatalogService, ShippedCatalogWhileTheCacheIsDamagedAndTheHostSilent) {
  const CatalogSections shipped = sectionsOf(readFile(shippedTemplate().path()));
  const fs::path cache = cacheFile("damaged");
  // Breaks off inside the first section, so it is neither valid JSON nor an empty catalog.
  writeFile(cache, "{\"sidebar\": [{\"title\": ");
  HttpFixtureServer server;
  auto config = configuration(server, cache);
  // A port nothing listens on.
  config.catalogInfoURL = url("http://127.0.0.1:9/catalog");
  // Leaves the catalog request as the only one that start() makes.
  config.imageFallbackURL.reset();
  // The second launch meets the same damaged file, for showing the shipped catalog does not repair
  // it. That is why the warning is expected in both rounds.
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    auto service = CatalogService::make(config);
    LogWatch log;
    service->start();
    // Checked before the main loop turns, so it covers what start() shows by itself; the same
    // check after the failed request proves that the failure takes nothing away.
    EXPECT_TRUE(sectionsEqual(service->sections(), shipped));
    ASSERT_TRUE(log.waitFor({"failed to fetch catalog info:"}));
    EXPECT_TRUE(sectionsEqual(service->sections(), shipped));
    EXPECT_NE(log.find({"showing the shipped catalog, the cached copy could not be used:"}), nullptr);
  }
}

// A fresh install has no catalog hosts: it runs from the shipped catalog,
// requests nothing and says so once per document.
TEST(CatalogService, UnsetEndpointsRequestNothing) {
  auto service = CatalogService::make({
      .forceTemplateCopy = false,
      .catalogInfoURL = std::nullopt,
      .imageFallbackURL = std::nullopt,
      .repoInfoURL = std::nullopt,
      .cacheFileURL = URL::fileURLWithPath(cacheFile("unset").string()),
      .templateURL = shippedTemplate(),
  });
  LogWatch log;
  service->start();
  EXPECT_TRUE(sectionsEqual(service->sections(), sectionsOf(readFile(shippedTemplate().path()))));
  bool called = false;
  const URL repository = url("https://github.com/apple/swift-nio.git");
  EXPECT_FALSE(service->repositoryInfoURL(repository));
  // Asked twice on purpose: the notice about the unset address may appear once only in the log
  // compared at the end. With no address there is no task to return, and the handler is not
  // called.
  EXPECT_EQ(service->fetchRepositoryInfo(repository, [&](auto) { called = true; }), nullptr);
  EXPECT_EQ(service->fetchRepositoryInfo(repository, [&](auto) { called = true; }), nullptr);
  // Any request would end in an error line of its own.
  testing::spinMainLoopFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(called);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "LOG bootstrapping sections from template:",
                                "INFO no fallback images URL set (ImageFallbackURL), using the catalog's icons only",
                                "INFO no catalog URL set (CatalogInfoURL), showing the shipped catalog",
                                "INFO no repository info URL set (RepoInfoURL), package pages show no catalog details",
                            }));
}

// The application's instance takes its addresses from the settings.
TEST_CHILD(sharedCatalogFetchesRepositoryInfo) {
  // Stored before the first use of shared(), so the instance finds the setting however early it
  // reads it. Without the environment variable the run stands for an installation that has no
  // address set.
  if (const char* base = std::getenv("REPO_INFO_URL")) {
    foundation::UserDefaults::standard()->set(AnyValue(base), "RepoInfoURL");
  }
  const auto& service = CatalogService::shared();
  // A value that no record describes itself with, so the wait below can tell by it whether the
  // handler has run.
  std::string received = "nothing";
  auto task = service->fetchRepositoryInfo(url("https://github.com/apple/swift-nio.git"),
                                           [&](auto info) { received = info->description(); });
  // With no task no reply can come, so there is nothing to wait for.
  if (task) testing::spinMainLoopUntil([&] { return received != "nothing"; });
  std::printf("task=%d received=%s\n", task != nullptr, received.c_str());
}

TEST(CatalogService, SharedInstanceFetchesRepositoryInfoOnlyWhenSet) {
  HttpFixtureServer server;
  // The name is the MD5 of the address in lower case and without ".git", while the child asks for
  // the address with ".git". Both have to lead to this one document.
  const std::string name = basalt::md5Hex("https://github.com/apple/swift-nio") + ".json";
  server.route("/docs/" + name, FixtureReply::json(R"({"url": "https://github.com/apple/swift-nio.git"})"));

  // The run without the address goes first, so nothing that the other child puts into its defaults
  // can reach it. Each child is a new process and so has a shared instance of its own.
  auto unset = testing::runTestChild("sharedCatalogFetchesRepositoryInfo");
  EXPECT_EQ(unset.out, "task=0 received=nothing\n");
  auto set = testing::runTestChild("sharedCatalogFetchesRepositoryInfo", {{"REPO_INFO_URL", server.url("/docs/")}});
  EXPECT_EQ(set.out, "task=1 received=<CRI: Apple/Swift-nio https://github.com/apple/swift-nio.git>\n");
  EXPECT_EQ(server.hitCount("/docs/" + name), 1u);
}

// Each reply meets a launch that showed a good catalog; a second launch on
// the same caches folder shows what the first one left there.
TEST(CatalogService, CatalogRepliesAndTheNextLaunch) {
  HttpFixtureServer server;
  // start() requests the fallback images too. An empty object brings no icons, so the
  // notifications counted below come from the catalog reply alone.
  server.route("/fallback", FixtureReply::json("{}"));
  const CatalogSections good = sectionsOf(goodCatalog);
  const CatalogSections fresh = sectionsOf(newCatalog);
  // The good catalog passed through the serializer: the text may differ from what is cached while
  // the sections stay equal. The case that uses it expects the new text on disk but no
  // notification.
  const std::string reformatted = std::string(foundation::JSONSerialization::data(testing::json(goodCatalog)).textView());
  const std::string newPlist = std::string(
      foundation::PropertyListSerialization::data(testing::json(newCatalog), foundation::PropertyListSerialization::PropertyListFormat::xml)
          .textView());
  FixtureReply cutOff = FixtureReply::resetMidBody();
  cutOff.body = newCatalog;  // what did arrive parses as a catalog

  struct Case {
    const char* name;
    FixtureReply reply;
    std::string outcome;  // the first line of the reply's handling
    std::optional<CatalogSections> shown;  // none: the sidebar is empty
    // Counts notifications caused by the reply; the one from showing the cached catalog is reset
    // before.
    int told;
    std::optional<std::string> written;  // none: the good catalog stays on disk
    std::optional<CatalogSections> nextLaunch;  // none: the placeholder
  };
  // The status and a complete transfer come before the content: a valid catalog sent with status
  // 500, or over a connection that breaks, changes nothing. A JSON object without a sidebar is
  // logged as loaded, yet it is not written and the sections stay. An empty sidebar is taken at
  // its word: it is written and empties the running window, and the next launch turns the same
  // file into the placeholder.
  const Case cases[] = {
      {"new catalog", FixtureReply::json(newCatalog), "loaded catalog from:", fresh, 1, newCatalog, fresh},
      {"new catalog as property list", FixtureReply::text(newPlist, 200, "application/x-plist"), "loaded catalog from:", fresh, 1,
       newPlist, fresh},
      {"equal catalog: written, nobody told", FixtureReply::json(reformatted), "loaded catalog from:", good, 0, reformatted, good},
      {"empty sidebar", FixtureReply::json(R"({"sidebar": []})"), "loaded catalog from:", std::nullopt, 1,
       R"({"sidebar": []})", std::nullopt},
      {"object without sidebar", FixtureReply::json(R"({"message": "API rate limit exceeded"})"), "loaded catalog from:", good, 0,
       std::nullopt, good},
      {"HTML 404", FixtureReply::text("<html><body>Not Found</body></html>", 404, "text/html"), "failed to fetch catalog info:",
       good, 0, std::nullopt, good},
      {"500 with a valid catalog", FixtureReply::json(newCatalog, 500), "failed to fetch catalog info:", good, 0, std::nullopt, good},
      {"HTML 200", FixtureReply::text("<html><body>Maintenance</body></html>", 200, "text/html"), "invalid catalog info:", good,
       0, std::nullopt, good},
      {"body cut off", cutOff, "failed to fetch catalog info:", good, 0, std::nullopt, good},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A path for each case, so a request can only be answered with the reply of its own case.
    const std::string path = "/catalog/" + std::to_string(index);
    server.route(path, c.reply);
    const fs::path cache = cacheFile("reply-" + std::to_string(index++));
    writeFile(cache, goodCatalog);
    auto config = configuration(server, cache);
    config.catalogInfoURL = url(server.url(path));

    auto first = CatalogService::make(config);
    int told = 0;
    first->onChange([&](const std::monostate&) { ++told; });
    LogWatch log;
    first->start();
    ASSERT_TRUE(sectionsEqual(first->sections(), good));
    // Drops the notification from showing the cached catalog, which happened inside start(). The
    // reply cannot have been counted yet, as the main loop has not turned since.
    told = 0;
    // Waits for whichever of the three outcomes comes first, so a wrong outcome fails the
    // comparison below with its message and not as a wait that ran out.
    ASSERT_TRUE(log.waitFor({"loaded catalog from:", "failed to fetch catalog info:", "invalid catalog info:"}));
    const auto* outcome = log.find({"loaded catalog from:", "failed to fetch catalog info:", "invalid catalog info:"});
    EXPECT_EQ(outcome->message, c.outcome);
    if (c.shown) {
      EXPECT_TRUE(sectionsEqual(first->sections(), *c.shown)) << titles(first->sections()).size();
    } else {
      // Empty and not the placeholder: a reply without sections is shown as it is, whereas a
      // launch puts the placeholder in its place.
      EXPECT_TRUE(first->sections().empty());
    }
    EXPECT_EQ(told, c.told);
    if (c.written) {
      // The write runs beside the apply; wait for it.
      EXPECT_TRUE(testing::spinMainLoopUntil([&] { return readFile(cache) == *c.written; }));
    } else {
      // Nothing was queued: the decision came before the apply.
      EXPECT_EQ(readFile(cache), goodCatalog);
    }

    // The second service only reads the cache and is not started, so what it shows must come from
    // the file the first one left and not from another reply.
    auto second = CatalogService::make(config);
    second->showCachedCatalog();
    if (c.nextLaunch) {
      EXPECT_TRUE(sectionsEqual(second->sections(), *c.nextLaunch));
    } else {
      ASSERT_EQ(second->sections().size(), 1u);
      EXPECT_EQ(second->sections()[0]->description(), discover);
    }
  }
}

// The tables compare messages without their values. This test covers what they leave out: a 503
// has to appear as "server(503)" in the line, and at error level.
TEST(CatalogService, RejectedRepliesAreLoggedWithTheirReason) {
  HttpFixtureServer server;
  server.route("/fallback", FixtureReply::json("{}"));
  server.route("/catalog", FixtureReply::text("<html></html>", 503, "text/html"));
  auto service = CatalogService::make(configuration(server, cacheFile("reasons")));
  LogWatch log;
  service->start();
  ASSERT_TRUE(log.waitFor({"failed to fetch catalog info:"}));
  EXPECT_EQ(log.find({"failed to fetch catalog info:"})->values, std::vector<std::string>{"server(503)"});
  EXPECT_EQ(log.find({"failed to fetch catalog info:"})->level, basalt::LogLevel::error);
}

// The catalog is requested like any page: a reply the HTTP rules let the
// shared URL cache keep serves the next launch without a request.
TEST(CatalogService, CatalogRequestsUseTheSharedURLCache) {
  HttpFixtureServer server;
  server.route("/fallback", FixtureReply::json("{}"));
  // A max-age of 3600 seconds keeps the reply fresh for an hour, far longer than the two launches
  // take.
  server.route("/catalog", FixtureReply::json(newCatalog).withHeader("Cache-Control", "max-age=3600"));
  // The shared cache belongs to the whole process, so the previous one is kept here and put back
  // at the end for the tests that follow.
  auto previous = foundation::URLCache::shared();
  // 1 << 20 is 1,048,576 and 1 << 24 is 16,777,216, much more than the small replies need, so none
  // is refused for its size.
  auto cache = foundation::URLCache::withMemoryCapacity(1 << 20, 1 << 24, (testing::testHome() / "HTTPCache").string());
  foundation::URLCache::setShared(cache);

  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    // Each launch gets a different catalog file. With a common one, the second launch could show
    // the new catalog from the file the first had written, and the check would say nothing about
    // the URL cache.
    auto service = CatalogService::make(configuration(server, cacheFile("url-cache-" + std::to_string(launch))));
    LogWatch log;
    service->start();
    ASSERT_TRUE(log.waitFor({"loaded catalog from:"}));
    EXPECT_TRUE(sectionsEqual(service->sections(), sectionsOf(newCatalog)));
    cache->flush();
  }
  // Two launches both logged a loaded catalog, yet the server was asked once, so the second reply
  // came from the URL cache.
  EXPECT_EQ(server.hitCount("/catalog"), 1u);
  foundation::URLCache::setShared(previous);
}

CatalogService::URLMap icons(std::initializer_list<std::pair<std::string, std::string>> entries) {
  CatalogService::URLMap map;
  for (const auto& [repository, icon] : entries) map.insert_or_assign(url(repository).repositoryKey(), url(icon));
  return map;
}

std::string text(const std::optional<URL>& icon) { return icon ? icon->absoluteString() : "none"; }

TEST(CatalogService, IconLookup) {
  HttpFixtureServer server;
  auto service = CatalogService::make(configuration(server, cacheFile("icons")));
  int told = 0;
  service->onChange([&](const std::monostate&) { ++told; });
  // Handed over directly, without a request. Entries whose key or value is no URL are dropped one
  // by one while their neighbours stay, as the lookups of h/hard and h/other below show.
  service->processCatalogInfo(testing::json(R"({"sidebar": [], "icons": {"https://github.com/h/Hard.git": "https://img.test/hard.png"},
      "snapshot-images": {"https://github.com/h/hard": "https://img.test/hard-readme.png", "not a url": "https://img.test/x.png",
                          "https://github.com/h/other": "bad url"}})"));
  EXPECT_EQ(told, 0);  // tables alone tell nobody
  // Opened only now, so the complaints about the bad URLs above stay out of the trace lines
  // compared further down.
  LogWatch log;
  const URL tool = url("https://github.com/someone/tool.git");
  const URL lonely = url("https://github.com/lonely/app.git");

  EXPECT_EQ(text(service->iconURL(url("https://github.com/H/hard"))), "https://img.test/hard.png");
  EXPECT_EQ(text(service->iconURL(tool)), "none");
  EXPECT_TRUE(service->orgIcons().empty());
  // A miss is not remembered while no fallback icons have arrived. Otherwise the tool would stay
  // without an icon after the merge that brings one for its owner.
  EXPECT_TRUE(service->fallbackFails().empty());
  EXPECT_EQ(text(service->snapshotImageURL(url("https://github.com/h/hard.git"))), "https://img.test/hard-readme.png");
  EXPECT_EQ(text(service->snapshotImageURL(url("https://github.com/h/other"))), "none");

  // The keys test the search by owner. "someone/other-tool" can lend its icon to "someone/tool".
  // The entry for "slash/" serves "slash/app", but "lonely" without a slash at its end does not
  // serve "lonely/app": the match needs the slash after the owner.
  service->mergeFallbackIcons(icons({{"https://github.com/someone/other-tool", "https://img.test/other.png"},
                                     {"https://github.com/lonely", "https://img.test/lonely.png"},
                                     {"https://github.com/slash/", "https://img.test/slash.png"},
                                     {"https://github.com/x/y", "https://img.test/y.png"}}));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(text(service->iconURL(url("https://github.com/X/Y.git"))), "https://img.test/y.png");
  EXPECT_EQ(text(service->iconURL(tool)), "https://img.test/other.png");
  // The same question again, because it takes another path: the first answer comes from the owner
  // search, the second from the stored owner icon. The two lookups of the lonely repository do the
  // same for a remembered miss.
  EXPECT_EQ(text(service->iconURL(tool)), "https://img.test/other.png");
  EXPECT_EQ(text(service->iconURL(lonely)), "none");
  EXPECT_EQ(text(service->iconURL(lonely)), "none");
  EXPECT_EQ(text(service->iconURL(url("https://github.com/slash/app"))), "https://img.test/slash.png");

  std::vector<std::string> traced;
  log.collect();
  for (const auto& line : log.seen) {
    EXPECT_EQ(line.level, basalt::LogLevel::trace) << line.message;
    // Joins message and values with spaces, so one comparison covers both.
    std::string entry = line.message;
    for (const auto& value : line.values) entry += " " + value;
    traced.push_back(entry);
  }
  // One line for each icon lookup above, in order, and none for the snapshot images. The two
  // lookups of the tool and of the lonely repository give different lines, which shows that the
  // second is answered from memory. "#icons: 4" counts the four entries merged so far.
  EXPECT_EQ(traced, (std::vector<std::string>{
                        "using hardcoded icon for URL: https://github.com/H/hard",
                        "got no fallback icons yet ...",
                        "using fallback icon for URL: https://github.com/X/Y.git",
                        "using icon of https://github.com/someone/other-tool for URL: https://github.com/someone/tool.git",
                        "using fallback org icon for URL: https://github.com/someone/tool.git",
                        "did not find icon for URL: https://github.com/lonely/app.git \n  key: https://github.com/lonely/app "
                        "\n  #icons: 4",
                        "is failback fail: https://github.com/lonely/app.git",
                        "using icon of https://github.com/slash/ for URL: https://github.com/slash/app",
                    }));

  // An equal merge changes nothing; a merge with new icons forgets what the
  // owner search found and missed for them.
  service->mergeFallbackIcons(icons({{"https://github.com/x/y", "https://img.test/y.png"}}));
  EXPECT_EQ(told, 1);
  service->mergeFallbackIcons(icons({{"https://github.com/lonely/app", "https://img.test/app.png"},
                                     {"https://github.com/someone/tool", "https://img.test/tool.png"}}));
  EXPECT_EQ(told, 2);
  // The remembered miss has to go, or it would hide the icon that was just merged for this
  // repository. In the same way the borrowed owner icon of the tool must make room for the tool's
  // own.
  EXPECT_FALSE(service->fallbackFails().contains(lonely.repositoryKey()));
  EXPECT_FALSE(service->orgIcons().contains(tool.repositoryKey()));
  EXPECT_EQ(text(service->iconURL(lonely)), "https://img.test/app.png");
  EXPECT_EQ(text(service->iconURL(tool)), "https://img.test/tool.png");
  // Four entries from the first merge and two from the last; the equal merge between them added
  // none.
  EXPECT_EQ(service->fallbackIcons().size(), 6u);

  // An icons table with a number among its values leaves the icons as they are.
  service->processCatalogInfo(testing::json(R"({"sidebar": [], "icons": {"https://github.com/h/hard": 5}})"));
  EXPECT_EQ(text(service->iconURL(url("https://github.com/h/hard"))), "https://img.test/hard.png");
  // A table whose values are all texts takes effect again, so the rejected one before it left
  // nothing behind that blocks later updates.
  service->processCatalogInfo(testing::json(R"({"sidebar": [], "icons": {"https://github.com/h/hard": "https://img.test/new.png"}})"));
  EXPECT_EQ(text(service->iconURL(url("https://github.com/h/hard"))), "https://img.test/new.png");
}

TEST(CatalogService, FallbackImagesReplies) {
  HttpFixtureServer server;
  struct Case {
    const char* name;
    FixtureReply reply;
    std::vector<std::string> log;  // the fallback fetch's error lines, values joined: their beginnings
    int told;
  };
  // Bad entries are reported one by one and the good one is still merged, which gives one
  // notification. A value that is no text rejects the table as a whole, with a single line. If no
  // entry is usable, nothing is merged and nobody is told. The two lines of the first case do not
  // follow the order of the document, where "not a url" stands before "c/d".
  const Case cases[] = {
      {"one invalid key, one invalid icon",
       FixtureReply::json(R"({"https://github.com/a/b": "https://img.test/b.png", "not a url": "https://img.test/x.png",
                              "https://github.com/c/d": "bad url"})"),
       {"image-fallback contains invalid URLs:\n   repo: https://github.com/c/d \n  icon: bad url",
        "image-fallback contains invalid URLs:\n   repo: not a url \n  icon: https://img.test/x.png"},
       1},
      {"not an object of texts", FixtureReply::json(R"({"https://github.com/a/b": 1})"), {"unexpected fallback images formats: "}, 0},
      {"nothing usable", FixtureReply::json(R"({"bad key": "bad value"})"),
       {"image-fallback contains invalid URLs:\n   repo: bad key \n  icon: bad value"}, 0},
      {"404", FixtureReply::empty(404), {"failed to fetch fallback images: "}, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/fallback/" + std::to_string(index);
    server.route(path, c.reply);
    server.route("/catalog", FixtureReply::json(goodCatalog));
    const fs::path cache = cacheFile("fallback-" + std::to_string(index++));
    // The cached text equals the catalog reply, so that reply causes no notification and whatever
    // is counted comes from the fallback images.
    writeFile(cache, goodCatalog);
    auto config = configuration(server, cache);
    config.imageFallbackURL = url(server.url(path));
    auto service = CatalogService::make(config);
    int told = 0;
    service->onChange([&](const std::monostate&) { ++told; });
    LogWatch log;
    service->start();
    told = 0;  // the cached catalog shown
    // The catalog reply is the good catalog again: it tells nobody. Wait for
    // it and for the fallback reply's last line or merge.
    ASSERT_TRUE(log.waitFor({"loaded catalog from:"}));
    // The catalog and the fallback reply can come in either order, so the log alone does not tell
    // when both are done. The condition asks for the expected number of error lines and of
    // notifications together; if either is not reached, the message prints what was seen.
    ASSERT_TRUE(testing::spinMainLoopUntil([&] {
      log.collect();
      std::size_t lines = 0;
      for (const auto& line : log.seen) lines += line.level == basalt::LogLevel::error;
      return lines == c.log.size() && told == c.told;
    })) << ::testing::PrintToString(log.messages()) << " told " << told;
    // Turns the loop a little longer, so that a surplus line or notification has time to appear
    // and fail the checks below.
    testing::spinMainLoopFor(std::chrono::milliseconds(50));
    std::vector<std::string> errors;
    for (const auto& line : log.seen) {
      if (line.level != basalt::LogLevel::error) continue;
      std::string entry = line.message;
      for (const auto& value : line.values) entry += " " + value;
      errors.push_back(entry);
    }
    // Asserted first, because the loop after it uses one index for both lists.
    ASSERT_EQ(errors.size(), c.log.size());
    // Only the beginning is compared, as some lines end in error details that the table does not
    // spell out.
    for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_TRUE(errors[i].starts_with(c.log[i])) << errors[i];
    EXPECT_EQ(told, c.told);
    if (c.told) {
      EXPECT_EQ(text(service->iconURL(url("https://github.com/a/b.git"))), "https://img.test/b.png");
    }
  }
}

TEST(CatalogService, PerRepositoryDocuments) {
  HttpFixtureServer server;
  auto service = CatalogService::make(configuration(server, cacheFile("repo-info")));
  const URL upper = url("https://github.com/Someone/Tool.git");
  // Lower case and no ".git" before hashing, so different spellings of one repository lead to the
  // same document.
  const std::string name = basalt::md5Hex("https://github.com/someone/tool") + ".json";
  EXPECT_EQ(service->repositoryInfoURL(upper)->absoluteString(), server.url("/repo-info/" + name));
  EXPECT_EQ(service->repositoryInfoURL(url("https://github.com/someone/tool")), service->repositoryInfoURL(upper));

  // The additional key "unknown" must not make the record invalid. The first entry of "branches"
  // is the one expected as default branch below.
  server.route("/repo-info/" + name,
               FixtureReply::json(R"({"url": "https://github.com/someone/tool.git", "branches": ["main", "dev"], "unknown": 1})"));
  std::shared_ptr<const CatalogRepositoryInfo> received;
  // Remembers where the handler ran. The test spins the main loop on its own thread, so equal ids
  // show that the record was delivered there.
  std::thread::id thread;
  auto task = service->fetchRepositoryInfo(upper, [&](std::shared_ptr<const CatalogRepositoryInfo> info) {
    received = std::move(info);
    thread = std::this_thread::get_id();
  });
  ASSERT_TRUE(task);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return received != nullptr; }));
  EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_EQ(received->description(), "<CRI: Someone/Tool https://github.com/someone/tool.git>");
  EXPECT_EQ(received->defaultBranch, "main");

  struct Case {
    const char* name;
    FixtureReply reply;
    std::vector<std::string> log;
  };
  // The cases fail at different stages: the reply does not arrive, is no JSON, has the wrong
  // shape, or is an object without an address. The handler is not called in any of them. The delay
  // of 3000 ms in the last case leaves the cancel plenty of time to come before the reply.
  const Case cases[] = {
      {"empty object", FixtureReply::json("{}"), {"ERROR unexpected repo info format:"}},
      {"list", FixtureReply::json(R"([{"url": "https://github.com/a/b"}])"), {"ERROR unexpected repo info format:"}},
      {"no url", FixtureReply::json(R"({"name": "x"})"), {"ERROR invalid URL in JSON:", "ERROR could not map repo info format:"}},
      {"not JSON", FixtureReply::text("<html></html>", 200, "text/html"),
       {"ERROR could not parse JSON data (#13:", "ERROR failed to fetch repo info URL:"}},
      {"404", FixtureReply::empty(404), {"ERROR failed to fetch repo info URL:"}},
      {"cancelled", FixtureReply::json(R"({"url": "https://github.com/a/b"})").withDelay(std::chrono::milliseconds(3000)),
       {"ERROR failed to fetch repo info URL:"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A repository for each case, r0, r1 and so on, so every case has a route of its own on the
    // one server.
    const URL repository = url("https://github.com/case/r" + std::to_string(index++) + ".git");
    server.route(service->repositoryInfoURL(repository)->path(), c.reply);
    bool called = false;
    LogWatch log;
    auto running = service->fetchRepositoryInfo(repository, [&](auto) { called = true; });
    // Selected by the name of the case, so renaming it in the table would leave the request
    // running.
    if (std::string(c.name) == "cancelled") running->cancel();
    // Cuts the level off, since LogWatch compares messages without it: "ERROR failed to fetch repo
    // info URL:" becomes "failed to fetch repo info URL:". The last expected line is the one to
    // wait for, because the others are logged before it.
    const std::string last = c.log.back().substr(c.log.back().find(' ') + 1);
    ASSERT_TRUE(log.waitFor({last}));
    // Gives a handler that is called by mistake, or an additional line, time to show up.
    testing::spinMainLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(log.messages(), c.log);
    EXPECT_FALSE(called);
    if (c.log.back() == "ERROR failed to fetch repo info URL:") {
      const auto& values = log.find({last})->values;
      // Asserted before the values are read by position: index 3 holds the address of the document
      // and index 6 the repository as the caller gave it.
      ASSERT_EQ(values.size(), 7u);
      EXPECT_EQ(values[3], service->repositoryInfoURL(repository)->absoluteString());
      EXPECT_EQ(values[6], repository.absoluteString());
    }
  }
}

TEST(CatalogService, ACancelAfterTheReplyStillKeepsTheRecordAway) {
  HttpFixtureServer server;
  auto service = CatalogService::make(configuration(server, cacheFile("repo-info")));
  const URL repository = url("https://github.com/late/cancel.git");
  server.route(service->repositoryInfoURL(repository)->path(), FixtureReply::json(R"({"url": "https://github.com/late/cancel"})"));
  bool called = false;
  auto task = service->fetchRepositoryInfo(repository, [&](auto) { called = true; });
  // The main loop does not turn while the reply arrives, so the record
  // waits for it; the cancel comes in between.
  for (int i = 0; i < 1000 && task->state() != foundation::URLSessionTask::State::completed; ++i) {
    // Sleeps and does not spin, as spinning would deliver the record before the cancel. The loop
    // waits at most 1000 times 10 ms, about ten seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Makes sure the loop ended because the reply was complete and not because the time ran out;
  // otherwise the cancel would merely stop a running request, which the test above covers.
  ASSERT_EQ(task->state(), foundation::URLSessionTask::State::completed);
  task->cancel();
  // Now the waiting delivery gets its turn on the main loop and has to notice the cancel.
  testing::spinMainLoopFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(called);

  // Not cancelled, the same reply arrives.
  auto kept = service->fetchRepositoryInfo(repository, [&](auto) { called = true; });
  // The flag is still false from the check above, so the same variable can show that this delivery
  // arrives.
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return called; }));
}

// Counts the sections below and including these, and collects what the
// template's nodes hold.
struct TemplateFacts {
  // Counted from the raw JSON without the catalog parser, so a section that the parser drops shows
  // up as a difference from countSections().
  int sections = 0;
  bool nestedSections = false;
  // The type of a node, extended where one type has two forms: a small-list becomes "small-list
  // needle" or "small-list repositories", a snapshot-list gets " needle" added only if it has one.
  std::set<std::string> nodeKinds;
  std::vector<std::string> repositories;

  // Adds to the totals and calls itself for subsections, so one call with the sidebar covers every
  // depth. It expects well-formed input: each node needs a text as "type" and each repository has
  // to be a text, since both are dereferenced.
  void visit(const foundation::AnyArray& list) {
    for (const auto& section : list) {
      ++sections;
      const auto* content = section["content"].asArray();
      // A section may come without content; the empty list stands in for it, and the section
      // itself is still counted.
      for (const auto& node : content ? *content : foundation::AnyArray{}) {
        std::string kind = *node["type"].asString();
        if (kind == "small-list") kind += node["needle"].asString() ? " needle" : " repositories";
        if (kind == "snapshot-list" && node["needle"].asString()) kind += " needle";
        nodeKinds.insert(kind);
        if (const auto* texts = node["repositories"].asArray()) {
          for (const auto& repository : *texts) repositories.push_back(*repository.asString());
        }
      }
      if (const auto* subsections = section["subsections"].asArray()) {
        nestedSections = true;
        visit(*subsections);
      }
    }
  }
};

// Counts a section as one plus everything below it: a section with two subsections that have none
// themselves gives 1 + (1 + 1) = 3.
int countSections(const CatalogSections& sections) {
  int count = 0;
  for (const auto& section : sections) count += 1 + countSections(section->subsections());
  return count;
}

// Every content section, at any depth, opens with a text block that says
// what it gathers; collects the repositories of the list blocks by key.
void checkShippedSections(const CatalogSections& sections, std::set<std::string>& repositories) {
  for (const auto& section : sections) {
    if (section->type() == CatalogSection::SectionType::content) {
      // Two blocks at least, the introducing text and something it introduces.
      EXPECT_GE(section->content().size(), 2u) << section->title();
      EXPECT_EQ(section->content().front().kind(), CatalogContent::Case::text) << section->title();
    }
    for (const auto& block : section->content()) {
      if (block.kind() == CatalogContent::Case::text) continue;
      if (block.dataSource().kind() == CatalogContent::DataSource::Case::search) {
        EXPECT_FALSE(block.dataSource().needle().empty()) << section->title();
      }
      // Collected by key, so a repository that appears in several sections, or in different
      // spellings, counts once.
      for (const auto& repository : block.dataSource().urls()) repositories.insert(repository.repositoryKey());
    }
    checkShippedSections(section->subsections(), repositories);
  }
}

TEST(CatalogService, ShippedTemplateLoadsClean) {
  const URL templateURL = shippedTemplate();
  auto document = templateURL.loadJSON();
  ASSERT_TRUE(document);
  ASSERT_TRUE(document->asDictionary());

  // A first launch without a catalog URL: the template is all there is.
  auto config = configuration(HttpFixtureServer(), cacheFile("template"));
  // With no address left to ask, the server that configuration() was given may already be gone; it
  // lived only for that statement.
  config.catalogInfoURL.reset();
  auto service = CatalogService::make(config);
  LogWatch log;
  service->showCachedCatalog();
  // The exact comparison is the test that the template is well formed: a dropped section or an
  // address that does not parse would add an error line.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"LOG bootstrapping sections from template:"});

  TemplateFacts facts;
  facts.visit(*(*document)["sidebar"].asArray());
  EXPECT_EQ(countSections(service->sections()), facts.sections);
  EXPECT_TRUE(facts.nestedSections);
  // Equality works both ways: the template has to use each of these kinds at least once, and a new
  // kind has to be added here.
  EXPECT_EQ(facts.nodeKinds, (std::set<std::string>{"list", "search", "small-list needle", "small-list repositories",
                                                     "snapshot-list", "snapshot-list needle", "text"}));
  ASSERT_FALSE(facts.repositories.empty());
  for (const auto& text : facts.repositories) {
    auto repository = URL::withString(text);
    ASSERT_TRUE(repository) << text;
    EXPECT_EQ(repository->scheme(), "https") << text;
    EXPECT_EQ(repository->host(), "github.com") << text;
    // The root slash counts as a component: "/apple/swift-nio.git" gives "/", "apple" and
    // "swift-nio.git". Three therefore means exactly an owner and a name.
    EXPECT_EQ(repository->pathComponents().size(), 3u) << text;
    EXPECT_EQ(repository->pathExtension(), "git") << text;
  }

  // About a dozen sections to browse, each with its image, the updates
  // overview last; well over a hundred packages.
  const CatalogSections& sections = service->sections();
  EXPECT_GE(sections.size(), 12u);
  for (const auto& section : sections) {
    EXPECT_TRUE(section->image() && !section->image()->empty()) << section->title();
    // Compares two truths, so it demands both that the last section is the updates overview and
    // that no section before it is one.
    EXPECT_EQ(section->type() == CatalogSection::SectionType::updates, section == sections.back()) << section->title();
  }
  EXPECT_EQ(sections.back()->title(), "Package Updates");
  EXPECT_EQ(sections.front()->image(), "ImDiscover");
  std::set<std::string> repositories;
  checkShippedSections(sections, repositories);
  // Distinct repositories of the whole tree, as the set leaves out repetitions between sections.
  EXPECT_GE(repositories.size(), 100u);

  // The application's resources in the build tree hold the same file.
  EXPECT_EQ(readFile(WENDARO_BUILT_APP_RESOURCES "/Sections.json"), readFile(templateURL.path()));
}

}  // namespace
}  // namespace wendaro
