/*
 * Drives a RepositoryInfoService against recording stores and checks which fetches, cancels, log
 * lines, listener calls and saves an operation causes. RecordingStores builds the service and
 * collects the calls its info, readme and gitHub stores get, an installed RecordingLogger collects
 * the log lines, and a pending workItem() shows that a save is scheduled. Both recorders are
 * emptied by take(), so a test drains them after its setup and then sees only what the next step
 * caused. Refresh ages come from settings that must be stored before their first read, so those
 * cases run as child tests and the parent compares the call counts they print.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/RepositoryInfoService.h"
#include "tests/app/Data/DataTestSupport.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/ServiceTestSupport.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using foundation::AnyValue;
using foundation::Date;
using foundation::URL;
using testing::RecordingLogger;
using testing::RecordingStores;
using Mode = RepositoryInfoService::RefreshMode;
using PackageInfo = RepositoryInfo::PackageInfo;
using Lines = std::vector<std::string>;
using Calls = std::vector<std::string>;

using testing::url;

const URL serviceRepo = url("https://github.com/o/repo.git");
// The text a recording store notes when it is asked for serviceRepo in this spelling. Stores get
// the URL as the caller wrote it, so a refresh under another spelling of the same repository needs
// another expected string.
const std::string fetchRepo = "fetch " + serviceRepo.absoluteString();

// Equal arguments give equal values. The repeat checks rely on this to send an update that moves
// nothing but the timestamp.
PackageInfo package(const URL& at, const std::string& name, std::optional<std::string> info = "S") {
  return PackageInfo{at, name, std::move(info)};
}

// Title and summary stay absent, so two samples differ only by their badge.
RepositoryInfo::ReadmeInfo sampleReadme(const std::string& badge = "b-c-d") { return {std::nullopt, std::nullopt, {badge}, {}}; }

// Only the star count varies: samples with 5 and 6 stars count as a change, two samples with the
// same count do not.
RepositoryInfo::GitHubInfo sampleGitHub(std::int64_t stars = 1) {
  return {.id = 1, .name = "repo", .owner = "o", .license = std::nullopt, .stars = stars, .summary = std::nullopt};
}

// "level message value value"
Lines logLines(RecordingLogger::Installed& logger) {
  Lines texts;
  // take() empties the recorder, so each call returns only the lines logged since the one before.
  for (const auto& line : logger.take()) {
    std::string text(line.level.description());
    text += " " + line.message;
    for (const auto& value : line.values) text += " " + value;
    texts.push_back(text);
  }
  return texts;
}

// A record of `serviceRepo` whose parts were obtained the given seconds ago (none: absent).
RepositoryInfo agedRecord(std::optional<double> packageAge, std::optional<double> readmeAge, std::optional<double> gitHubAge) {
  // A positive age lies in the past: 60 gives the moment one minute before now.
  auto stamp = [](double age) { return Date::now().addingTimeInterval(-age); };
  auto record = RepositoryInfo::withURL(serviceRepo);
  // Value and timestamp are put in directly. setPackageInfo would stamp the part with the current
  // time, and no aged part could be made that way.
  if (packageAge) record.packageInfo.emplace(package(serviceRepo, "repo"), stamp(*packageAge));
  if (readmeAge) record.readmeInfo.emplace(sampleReadme(), stamp(*readmeAge));
  if (gitHubAge) record.gitHubInfo.emplace(sampleGitHub(), stamp(*gitHubAge));
  return record;
}

// Puts the records in the service's table the way a launch does: through
// the cache file.
void load(RepositoryInfoService& service, const std::vector<RepositoryInfo>& records) {
  RepositoryInfoCacheSnapshot snapshot;
  for (const auto& record : records) snapshot.push_back(std::make_shared<const RepositoryInfo>(record));
  // The file has to be written before loadCache() reads it.
  writeRepositoryInfoCache(snapshot);
  service.loadCache();
}

TEST(RepositoryInfoService, RefreshAsksForStaleParts) {
  struct Case {
    const char* name;
    std::optional<double> packageAge, readmeAge, gitHubAge;
    Mode mode;
    Calls info, readme, gitHub;
    // The name in a fetch or "still current" line is the record's title, not the asked address:
    // "Repo", the capitalised last path part, while there is no package part, and "repo", the
    // package's name, once there is one.
    Lines log;
  };
  // The stores get the URL as the refresh was asked for.
  const std::string asked = "fetch https://github.com/O/Repo";
  // Mode none looks at the package and README parts only and writes no line about the GitHub part;
  // reload and reloadIfAvailable look at all three. A part younger than its refresh age gives a
  // trace line instead of a fetch: 60 seconds is below the default ages, 172'800 seconds (two
  // days) is above them.
  const Case cases[] = {
      {"no parts, none", {}, {}, {}, Mode::none, {asked}, {asked}, {},
       {"log fetching package info: Repo", "log RIS: fetching package readme things: Repo"}},
      {"no parts, reload", {}, {}, {}, Mode::reload, {asked}, {asked}, {asked},
       {"log fetching package info: Repo", "log RIS: fetching package readme things: Repo",
        "log RIS: fetching package GH things: Repo"}},
      {"fresh, none", 60, 60, 60, Mode::none, {}, {}, {},
       {"trace package info is still current: repo", "trace RIS: readme info is still current: repo"}},
      {"fresh, reloadIfAvailable", 60, 60, 60, Mode::reloadIfAvailable, {}, {}, {},
       {"trace package info is still current: repo", "trace RIS: readme info is still current: repo",
        "trace RIS: GH info is still current: repo"}},
      {"two days old, reload", 172'800, 172'800, 172'800, Mode::reload, {asked}, {asked}, {asked},
       {"log fetching package info: repo", "log RIS: fetching package readme things: repo",
        "log RIS: fetching package GH things: repo"}},
      {"only the README stale", 60, 172'800, 60, Mode::none, {}, {asked}, {},
       {"trace package info is still current: repo", "log RIS: fetching package readme things: repo"}},
  };
  for (const auto& c : cases) {
    RecordingStores stores;
    auto service = stores.makeService();
    load(*service, {agedRecord(c.packageAge, c.readmeAge, c.gitHubAge)});
    // Installed after load(), so the expected lines are those of refresh() alone.
    RecordingLogger::Installed logger;
    // The record is stored as /o/repo.git and asked for as /O/Repo: the lookup goes by repository
    // key, while the stores and their recorded calls get the asked spelling.
    service->refresh(url("https://github.com/O/Repo"), c.mode);
    EXPECT_EQ(stores.info->take(), c.info) << c.name;
    EXPECT_EQ(stores.readme->take(), c.readme) << c.name;
    EXPECT_EQ(stores.gitHub->take(), c.gitHub) << c.name;
    EXPECT_EQ(logLines(logger), c.log) << c.name;
    // Asking the stores changes no record by itself, so there is nothing to save until a result
    // comes in.
    EXPECT_FALSE(service->workItem()) << c.name;
  }

  // A record at an address that is no web address: no store is asked, and
  // one warn line names the address, once.
  for (const char* address : {"file:///home/someone/private", "ftp://files.test/o/r.git"}) {
    RecordingStores stores;
    auto service = stores.makeService();
    // refresh() does nothing without a record, so info() makes one first; otherwise the refusal
    // would not be reached.
    service->info(url(address));
    RecordingLogger::Installed logger;
    // Two refreshes in different modes run on one service, yet a single line is expected for both
    // refusals.
    for (Mode mode : {Mode::none, Mode::reload}) service->refresh(url(address), mode);
    EXPECT_TRUE(stores.info->calls.empty() && stores.readme->calls.empty() && stores.gitHub->calls.empty()) << address;
    EXPECT_EQ(logLines(logger), Lines{std::string("warn fetch refused, no web address: ") + address});
  }

  // Without a record: nothing at all.
  RecordingStores stores;
  auto service = stores.makeService();
  RecordingLogger::Installed logger;
  // Even the most demanding mode does not make a record; info(), addListener() and the update
  // methods do.
  service->refresh(url("https://github.com/o/unknown"), Mode::reload);
  EXPECT_TRUE(stores.info->calls.empty() && stores.readme->calls.empty() && stores.gitHub->calls.empty());
  EXPECT_TRUE(logLines(logger).empty());
  EXPECT_FALSE(service->hasInfo(url("https://github.com/o/unknown")));
}

// Refreshes a record with the given part ages under settings stored before
// they are first read, and prints the calls the stores got.
void refreshUnderSettings(const std::vector<std::pair<const char*, long long>>& settings, std::optional<double> packageAge,
                          std::optional<double> readmeAge, std::optional<double> gitHubAge, Mode mode) {
  // Must come before the service is made and refreshed. The standard defaults are shared by the
  // whole process, so this function belongs in child tests, where the stored ages cannot reach
  // other tests.
  for (const auto& [key, value] : settings) foundation::UserDefaults::standard()->set(AnyValue(value), key);
  RecordingStores stores;
  auto service = stores.makeService();
  load(*service, {agedRecord(packageAge, readmeAge, gitHubAge)});
  service->refresh(serviceRepo, mode);
  // RefreshFollowsTheSettings compares this output as text, so a change to the format, the newline
  // included, must be made there too.
  std::printf("info=%zu readme=%zu gitHub=%zu\n", stores.info->calls.size(), stores.readme->calls.size(),
              stores.gitHub->calls.size());
}

// 40'000'000 seconds is more than the 30'758'400 a missing part reports as its age, so comparing
// ages alone would fetch nothing in the first call. All three fetches there show that absence is
// enough. In the second call the parts are 172'800 seconds old, below the limit, and even reload
// asks for nothing.
TEST_CHILD(refreshWithLongAges) {
  std::vector<std::pair<const char*, long long>> settings{{"BrixInfoRefreshAgeInSeconds", 40'000'000},
                                                          {"ReadmeInfoRefreshAgeInSeconds", 40'000'000}};
  refreshUnderSettings(settings, {}, {}, {}, Mode::reload);
  refreshUnderSettings(settings, 172'800, 172'800, 172'800, Mode::reload);
}

// With a README limit of 3'600 seconds, the GitHub part at 7'200 is stale and the README at 60 is
// not. The package part is also 7'200 seconds old but stays, since the README setting does not
// apply to it. The second call drops the GitHub fetch because mode none leaves that part out.
TEST_CHILD(refreshWithShortReadmeAge) {
  std::vector<std::pair<const char*, long long>> settings{{"ReadmeInfoRefreshAgeInSeconds", 3'600}};
  refreshUnderSettings(settings, 7'200, 60, 7'200, Mode::reload);
  refreshUnderSettings(settings, 7'200, 60, 7'200, Mode::none);
}

TEST(RepositoryInfoService, RefreshFollowsTheSettings) {
  // An absent part is fetched whatever the refresh age; present parts follow it.
  EXPECT_EQ(testing::runTestChild("refreshWithLongAges").out,
            "info=1 readme=1 gitHub=1\n"
            "info=0 readme=0 gitHub=0\n");
  // The GitHub part shares the README's age; the package part keeps its own.
  EXPECT_EQ(testing::runTestChild("refreshWithShortReadmeAge").out,
            "info=0 readme=0 gitHub=1\n"
            "info=0 readme=0 gitHub=0\n");
}

TEST(RepositoryInfoService, UpdatesCreateChangeOrRepeatAPart) {
  RecordingStores stores;
  auto service = stores.makeService();
  std::vector<RepositoryInfo> heard;
  // Subscribes under another spelling than serviceRepo, so the calls heard below also show that
  // listeners are found by repository key. The false keeps the refresh that comes with subscribing
  // away from the GitHub store.
  auto handle = service->addListener(url("https://github.com/O/Repo"), false, [&](const RepositoryInfo& r) { heard.push_back(r); });
  stores.info->take();
  stores.readme->take();
  // Installed only now, so that lines from subscribing do not mix with those of the updates.
  RecordingLogger::Installed logger;
  const URL other = url("https://github.com/o/other.git");

  // A package result for a URL without record creates it.
  auto created = service->updatePackageInfo(other, package(other, "other"));
  EXPECT_EQ(created.title(), "other");
  // Creating logs one line without a flag, unlike the update lines below, which end in true or
  // false.
  EXPECT_EQ(logLines(logger), Lines{"trace create repo for: " + other.absoluteString()});
  ASSERT_TRUE(service->workItem());

  // A changed part tells the listeners; an equal one only moves the timestamp.
  auto changed = service->updatePackageInfo(serviceRepo, package(serviceRepo, "repo"));
  ASSERT_EQ(heard.size(), 1u);
  // Records with different timestamps are unequal, so this also shows that the listener got the
  // very state the call returned, new timestamp included.
  EXPECT_EQ(heard.back(), changed);
  EXPECT_EQ(service->info(serviceRepo), changed);
  // Keeps the pending save reachable, so that its cancellation can be checked after the service
  // has replaced it.
  auto pending = service->workItem();
  auto repeated = service->updatePackageInfo(serviceRepo, package(serviceRepo, "repo"));
  EXPECT_EQ(heard.size(), 1u);
  // Not strictly greater, because two calls this close together may read the same moment from the
  // clock.
  EXPECT_GE(repeated.packageInfo->timestamp, changed.packageInfo->timestamp);
  EXPECT_EQ(repeated.packageInfo->value, changed.packageInfo->value);
  // The repeat saves too: the pending save was replaced by a new one.
  EXPECT_TRUE(pending->isCancelled());
  EXPECT_TRUE(service->workItem() && service->workItem() != pending);
  // The flag at the end tells whether the value changed: true for the first package part, false
  // for its repeat.
  EXPECT_EQ(logLines(logger), (Lines{"trace update repo for: " + serviceRepo.absoluteString() + " true",
                                  "trace update repo for: " + serviceRepo.absoluteString() + " false"}));

  // README and GitHub results alike.
  service->updateReadmeInfo(serviceRepo, sampleReadme());
  service->updateReadmeInfo(serviceRepo, sampleReadme());
  service->updateGitHubInfo(serviceRepo, sampleGitHub(5));
  service->updateGitHubInfo(serviceRepo, sampleGitHub(6));
  // One call from the package part, one from the first README and two from the GitHub results with
  // 5 and 6 stars make 4; the repeated README adds none.
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard.back().stars(), 6);
  EXPECT_EQ(logLines(logger), (Lines{"trace update repo readme for: " + serviceRepo.absoluteString() + " true",
                                  "trace update repo readme for: " + serviceRepo.absoluteString() + " false",
                                  "trace update repo GHinfo for: " + serviceRepo.absoluteString() + " true",
                                  "trace update repo GHinfo for: " + serviceRepo.absoluteString() + " true"}));

  // For a URL without record they create it, silently, and tell its listeners.
  const URL fresh = url("https://github.com/o/fresh");
  int freshHeard = 0;
  service->addListener(fresh, false, [&](const RepositoryInfo&) { ++freshHeard; });
  const URL unseen = url("https://github.com/o/unseen");
  // Drops whatever subscribing to `fresh` logged, so that the silence checked below belongs to the
  // two updates.
  logger.take();
  EXPECT_EQ(service->updateGitHubInfo(unseen, sampleGitHub(9)).stars(), 9);
  EXPECT_EQ(service->updateReadmeInfo(url("https://github.com/o/unseen2"), sampleReadme()).badges(), Lines{"b-c-d"});
  // Only a package result logs the creation of a record; README and GitHub results make one
  // without a line.
  EXPECT_TRUE(logLines(logger).empty());
  EXPECT_TRUE(service->hasInfo(unseen));
  // Subscribing made the record of `fresh`, so this result changes it.
  service->updateReadmeInfo(fresh, sampleReadme());
  EXPECT_EQ(freshHeard, 1);
  service->removeListener(handle);
}

TEST(RepositoryInfoService, BatchOfPackageResults) {
  RecordingStores stores;
  auto service = stores.makeService();
  const URL a = url("https://github.com/o/a.git");
  const URL b = url("https://github.com/o/b.git");
  service->addListener(url("https://github.com/O/A"), false, [](const RepositoryInfo&) {});
  // The fetch was started for /O/A and is found under the key of /o/a.git, because both spellings
  // share one repository key.
  ASSERT_EQ(stores.info->running.count(a.repositoryKey()), 1u);
  stores.info->take();

  // Repository a comes twice in the batch. Results are applied in the given order and not merged,
  // so "a2" is what the table holds at the end.
  auto records = service->updatePackageInfos({package(a, "a"), package(b, "b"), package(a, "a2")});
  // Each result first cancels a fetch of its repository that would be running.
  EXPECT_EQ(stores.info->take(), (Calls{"cancel " + a.absoluteString(), "cancel " + b.absoluteString(),
                                        "cancel " + a.absoluteString()}));
  // The fetch started by subscribing to a was still running until the first cancel ended it. The
  // cancel for b is sent although nothing was running for b.
  EXPECT_TRUE(stores.info->running.empty());
  ASSERT_EQ(records.size(), 3u);
  // Each returned record shows the state just after its own result: this one still reads "a"
  // although the stored record has moved on to "a2".
  EXPECT_EQ(records[0].title(), "a");
  EXPECT_EQ(records[1].title(), "b");
  EXPECT_EQ(records[2].title(), "a2");
  EXPECT_EQ(service->info(a).title(), "a2");
  // The record keeps the URL it was first made with.
  EXPECT_EQ(service->info(a).url.absoluteString(), "https://github.com/O/A");
  EXPECT_TRUE(service->updatePackageInfos({}).empty());
}

TEST(RepositoryInfoService, Subscriptions) {
  RecordingStores stores;
  auto service = stores.makeService();
  Lines heard;
  // Subscribing makes an empty record, tells nobody, and refreshes.
  auto first = service->addListener(serviceRepo, false, [&](const RepositoryInfo& r) { heard.push_back("first " + r.title()); });
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(service->hasInfo(serviceRepo));
  // The new empty record is itself something to save, before any result has come in.
  EXPECT_TRUE(service->workItem());
  EXPECT_EQ(stores.info->take(), Calls{fetchRepo});
  EXPECT_EQ(stores.readme->take(), Calls{fetchRepo});
  // The false given on subscribing leaves the GitHub store out; the second subscription passes
  // true and reaches it.
  EXPECT_TRUE(stores.gitHub->take().empty());
  auto second = service->addListener(url("https://github.com/O/REPO"), true,
                                     [&](const RepositoryInfo& r) { heard.push_back("second " + r.title()); });
  // The store gets the second subscriber's spelling, though the record was made under the first
  // one.
  EXPECT_EQ(stores.gitHub->take(), Calls{"fetch https://github.com/O/REPO"});

  service->updatePackageInfo(serviceRepo, package(serviceRepo, "one"));
  // Both listeners hear one update, in the order they subscribed, although they used different
  // spellings.
  EXPECT_EQ(heard, (Lines{"first one", "second one"}));

  // Handles that are gone, foreign, or none change nothing.
  service->removeListener(first);
  service->removeListener(first);
  // The kind of handle a data source gives out, which this service never registered.
  service->removeListener(std::make_shared<StaticRepositoryInfoDataSource::NoListener>());
  service->removeListener(nullptr);
  service->updatePackageInfo(serviceRepo, package(serviceRepo, "two"));
  EXPECT_EQ(heard, (Lines{"first one", "second one", "second two"}));

  // notifyListeners hands on the stored record; nothing for a key without listeners.
  service->notifyListeners(url("https://github.com/o/repo"));
  // The text equals that of the last update, so the size check is what proves the call: three
  // entries before, four now.
  EXPECT_EQ(heard.back(), "second two");
  EXPECT_EQ(heard.size(), 4u);
  service->notifyListeners(url("https://github.com/o/nobody"));
  service->removeListener(second);
}

TEST(RepositoryInfoService, Reload) {
  RecordingStores stores;
  auto service = stores.makeService();
  // All parts are one minute old, so a plain refresh would keep them; what is fetched after
  // reload() is due to reload() alone.
  load(*service, {agedRecord(60, 60, 60)});
  int heard = 0;
  service->addListener(serviceRepo, true, [&](const RepositoryInfo&) { ++heard; });
  stores.info->take();
  stores.readme->take();
  stores.gitHub->take();
  // The record was loaded, not made, and its parts are fresh, so subscribing leaves nothing to
  // save.
  EXPECT_FALSE(service->workItem());

  service->reload(serviceRepo);
  EXPECT_EQ(stores.info->take(), (Calls{"cancel " + serviceRepo.absoluteString(), fetchRepo}));
  EXPECT_EQ(stores.readme->take(), (Calls{"cancel " + serviceRepo.absoluteString(), fetchRepo}));
  EXPECT_EQ(stores.gitHub->take(), Calls{fetchRepo});  // a running GitHub fetch is left alone
  // Emptying the record is silent; listeners are called when the first new result arrives.
  EXPECT_EQ(heard, 0);
  RepositoryInfo emptied = service->info(serviceRepo);
  EXPECT_FALSE(emptied.packageInfo || emptied.readmeInfo || emptied.gitHubInfo);
  EXPECT_TRUE(service->workItem());

  // A GitHub result that arrives afterwards goes into the new record.
  service->updateGitHubInfo(serviceRepo, sampleGitHub(3));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(service->info(serviceRepo).stars(), 3);
  // The GitHub result fills its own part only, and the discarded package part does not come back.
  EXPECT_FALSE(service->info(serviceRepo).packageInfo);
}

TEST(RepositoryInfoService, OneRecordForEveryFormOfAURL) {
  RecordingStores stores;
  auto service = stores.makeService();
  EXPECT_FALSE(service->hasInfo(std::nullopt));
  EXPECT_FALSE(service->hasInfo(url("https://github.com/o/net-kit")));
  // Asking whether a record exists must not make one, and no pending save shows that it did not.
  EXPECT_FALSE(service->workItem());

  auto first = service->info(url("https://github.com/o/net-kit.git"));
  EXPECT_TRUE(service->workItem());
  auto again = service->info(url("https://github.com/O/Net-Kit"));
  EXPECT_EQ(again, first);
  // info() finds the existing record and keeps the spelling it was first made with.
  EXPECT_EQ(again.url.absoluteString(), "https://github.com/o/net-kit.git");
  // The key ignores letter case and drops a .json ending as it does .git.
  EXPECT_TRUE(service->hasInfo(url("https://github.com/o/NET-KIT.json")));
  EXPECT_EQ(service->snapshot().size(), 1u);
  // Other schemes and trailing slashes are other repositories.
  service->info(url("http://github.com/o/net-kit"));
  service->info(url("https://github.com/o/net-kit/"));
  // One record for the https forms above, one for http and one for the trailing slash.
  EXPECT_EQ(service->snapshot().size(), 3u);

  // createInfo replaces the record and tells the listeners.
  service->updatePackageInfo(first.url, package(first.url, "net-kit"));
  int heard = 0;
  // The listener checks the record it is handed: the package part stored just before must be gone.
  service->addListener(first.url, false, [&](const RepositoryInfo& r) {
    ++heard;
    EXPECT_FALSE(r.packageInfo);
  });
  auto replaced = service->createInfo(url("https://github.com/o/Net-Kit"));
  EXPECT_EQ(heard, 1);
  // Unlike info(), createInfo() takes over the spelling it is given.
  EXPECT_EQ(replaced.url.absoluteString(), "https://github.com/o/Net-Kit");
}

TEST(RepositoryInfoService, DataSourceForURLs) {
  RecordingStores stores;
  auto service = stores.makeService();
  // No addresses means no records, so the call also leaves no save behind.
  EXPECT_TRUE(service->dataSourceForURLs({})->arrangedObjects().empty());
  EXPECT_FALSE(service->workItem());

  const URL a = url("https://github.com/o/a.git");
  service->updatePackageInfo(a, package(a, "a"));
  int aHeard = 0;
  service->addListener(a, false, [&](const RepositoryInfo&) { ++aHeard; });
  const URL unseen = url("https://github.com/o/new");
  // The list keeps the given order and does not drop duplicates: the last two addresses name one
  // repository and both appear.
  auto source = service->dataSourceForURLs({unseen, a, url("https://github.com/O/A")});
  const auto& list = source->arrangedObjects();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].url, unseen);
  EXPECT_FALSE(list[0].packageInfo);
  EXPECT_TRUE(service->hasInfo(unseen));
  EXPECT_EQ(list[1], list[2]);
  EXPECT_EQ(list[1].title(), "a");
  // Looking up a record for the source is no change to it, so the listeners of a hear nothing.
  EXPECT_EQ(aHeard, 0);

  // The list of addresses is fixed, its records are the table's: a later
  // change shows at the next read (under every spelling of the address),
  // and nobody is called back.
  bool called = false;
  auto handle = source->onChange([&](const std::vector<RepositoryInfo>&) { called = true; });
  // The source reports no changes, so the handle only gives the caller something to pass to
  // removeListener().
  EXPECT_TRUE(std::dynamic_pointer_cast<StaticRepositoryInfoDataSource::NoListener>(handle));
  service->updatePackageInfo(a, package(a, "changed"));
  EXPECT_EQ(source->arrangedObjects()[1].title(), "changed");
  EXPECT_EQ(source->arrangedObjects()[2].title(), "changed");
  // No result came in for this address, so the title is still made from its last path part, "new"
  // with a capital.
  EXPECT_EQ(source->arrangedObjects()[0].title(), "New");
  EXPECT_FALSE(called);
  source->removeListener(handle);
  source->removeListener(nullptr);
  EXPECT_EQ(source->arrangedObjects().size(), 3u);
}

}  // namespace
}  // namespace wendaro
