/*
 * Checks how the table of repository records is saved to its cache file and loaded back. Some
 * cases call writeRepositoryInfoCache and readRepositoryInfoCache directly and compare records,
 * file bytes and log lines. Others go through a RepositoryInfoService, where a change starts a
 * delayed save and the write itself runs on cacheWriteQueue(), so they spin the main loop until
 * the queue is empty. Taking the logger's lines also clears them, so a count covers what was
 * logged since the last take.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Basalt/Foundation/DataCompression.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/RepositoryInfoCache.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "tests/app/Data/DataTestSupport.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/ServiceTestSupport.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using foundation::Data;
using foundation::Date;
using foundation::URL;
using testing::RecordingLogger;
using testing::RecordingStores;
using PackageInfo = RepositoryInfo::PackageInfo;

using testing::url;

fs::path cacheFile() { return repositoryInfoCacheURL().path(); }

// Reads the file unchanged; a file that cannot be opened gives an empty string.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's content and makes its folder first, since SetUp has removed it. The
// temporary stream is closed when the statement ends, so a load right after sees all the bytes.
void writeBytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Packs hand-written JSON the way a save does, so a case can get past decompression and fail at a
// later stage.
std::string compressed(std::string_view json) {
  auto bytes = basalt::applyingCompression(Data::fromText(json).span(), basalt::OvCompressionAlgorithm::lzfse,
                                           basalt::OvCompressionOperation::compress);
  return std::string(bytes->textView());
}

// A record with package, README and GitHub parts, some of their optional fields left unset.
RepositoryInfo fullRecord(const std::string& name) {
  const URL at = url("https://github.com/o/" + name + ".git");
  auto record = RepositoryInfo::withURL(at, PackageInfo{at, name, "summary of " + name});
  record.setReadmeInfo({"T", std::nullopt, {"a-b-c", "x-y"}, {url("https://h/" + name + ".png")}});
  record.setGitHubInfo({.id = 9, .name = name, .owner = "o", .license = "MIT", .stars = 12, .summary = std::nullopt});
  // Set after setGitHubInfo, which fills the part. The fraction makes a round trip that rounds
  // timestamps fail the comparison.
  record.gitHubInfo->timestamp = Date::withTimeIntervalSinceReferenceDate(700000000.123456789);
  return record;
}

// Copies the records into shared constant ones, so later changes to the originals do not reach the
// snapshot.
RepositoryInfoCacheSnapshot snapshotOf(const std::vector<RepositoryInfo>& records) {
  RepositoryInfoCacheSnapshot snapshot;
  for (const auto& record : records) snapshot.push_back(std::make_shared<const RepositoryInfo>(record));
  return snapshot;
}

// Keeps the lines in logged order, which lets callers check them by index.
const std::vector<RecordingLogger::Line> linesWith(const std::vector<RecordingLogger::Line>& lines, std::string_view prefix) {
  std::vector<RecordingLogger::Line> found;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
               [&](const auto& line) { return line.message.starts_with(prefix); });
  return found;
}

bool hasErrorLine(const std::vector<RecordingLogger::Line>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const auto& line) { return line.level == basalt::LogLevel::error; });
}

// Every case starts without a caches folder.
class RepositoryInfoCache : public ::testing::Test {
 protected:
  // Removing a folder that does not exist is no error, so this also works before the first save.
  void SetUp() override { fs::remove_all(cacheFile().parent_path()); }
};

TEST_F(RepositoryInfoCache, RoundTripThroughACompressedFile) {
  RecordingLogger::Installed logger;
  // Three shapes of record: one with its parts filled, one with a URL alone, and one on another
  // host with package information made from its URL.
  std::vector<RepositoryInfo> records{fullRecord("a"), RepositoryInfo::withURL(url("https://github.com/o/bare")),
                                      RepositoryInfo::withURL(url("https://gitlab.com/g/p"), PackageInfo::withURL(url("https://gitlab.com/g/p")))};
  // The caches folder does not exist yet: the first save makes it.
  ASSERT_FALSE(fs::exists(cacheFile().parent_path()));
  writeRepositoryInfoCache(snapshotOf(records));
  ASSERT_TRUE(fs::exists(cacheFile()));

  // LZFSE around the compact JSON array, nothing else.
  std::string bytes = fileBytes(cacheFile());
  // LZFSE blocks begin with "bvx" and a fourth byte that tells the kind of block, so three bytes
  // are compared.
  EXPECT_EQ(bytes.substr(0, 3), "bvx");
  auto json = basalt::decompressed(Data::fromText(bytes).span(), basalt::OvCompressionAlgorithm::lzfse);
  ASSERT_TRUE(json);
  std::string text(json->textView());
  EXPECT_TRUE(text.starts_with("[{")) << text;
  // "summary" has 7 characters, so find("summary of") + 7 is the blank after it. The first blank
  // or line break in the text must be that one, which rules out pretty-printed JSON.
  EXPECT_EQ(text.find_first_of(" \n"), text.find("summary of") + 7) << text;  // the only blanks are the summaries'
  auto saved = logger.take();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].message, "saved cache #3");
  ASSERT_EQ(saved[0].values.size(), 4u);
  EXPECT_EQ(saved[0].values[0], "size:");
  // The size in the file comes first, then the size of the JSON before compression.
  EXPECT_EQ(saved[0].values[1], std::to_string(bytes.size()));
  EXPECT_EQ(saved[0].values[2], std::to_string(text.size()));
  EXPECT_TRUE(saved[0].values[3].starts_with("duration: ") && saved[0].values[3].ends_with("ms"));

  auto read = readRepositoryInfoCache();
  EXPECT_EQ(read, records);  // file order is table order here; timestamps exact
  auto loaded = logger.take();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].level, basalt::LogLevel::log);
  EXPECT_EQ(loaded[0].message, "loaded cache #3");
  ASSERT_EQ(loaded[0].values.size(), 2u);
  EXPECT_TRUE(loaded[0].values[0].starts_with("duration: ") && loaded[0].values[0].ends_with("ms:\n"));
  EXPECT_EQ(loaded[0].values[1], cacheFile().string());
}

TEST_F(RepositoryInfoCache, ReadsPlainJSONAndBothSlashForms) {
  RecordingLogger::Installed logger;
  // In a raw string the backslashes reach the file as they stand, so the first URL holds JSON's
  // escaped slashes and the second plain ones.
  writeBytes(cacheFile(), R"([{"url":"https:\/\/github.com\/o\/a"},{"url":"https://github.com/o/b"}])");
  auto read = readRepositoryInfoCache();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].url.absoluteString(), "https://github.com/o/a");
  EXPECT_EQ(read[1].url.absoluteString(), "https://github.com/o/b");
  // The decompressor says it could not decompress; the load still counts.
  auto lines = logger.take();
  EXPECT_EQ(linesWith(lines, "loaded cache #2").size(), 1u);
}

TEST_F(RepositoryInfoCache, UnusableFilesGiveAnEmptyTableAndStayUntilASave) {
  // A fixed seed gives the same noise on every run.
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string valid = compressed(R"([{"url":"https://github.com/o/a"},{"url":"https://github.com/o/b"}])");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The inputs fail at different stages: some cannot be decompressed or parsed, while "an object"
  // is sound JSON without the array around it. The brackets of "too deep" are balanced, so its 600
  // levels are what gets it rejected, not its syntax.
  const Case cases[] = {
      {"empty", ""},
      {"random", noise},
      {"cut short", valid.substr(0, valid.size() / 2)},
      {"an object", compressed(R"({"url":"https://github.com/o/a"})")},
      {"not JSON", "url = https://github.com/o/a"},
      {"too deep", std::string(600, '[') + std::string(600, ']')},
  };
  for (const auto& c : cases) {
    // Installed anew for each case, so one case's lines do not count towards the next.
    RecordingLogger::Installed logger;
    writeBytes(cacheFile(), c.bytes);
    RecordingStores stores;
    auto service = stores.makeService();
    service->loadCache();
    EXPECT_TRUE(service->snapshot().empty()) << c.name;
    // A load must not schedule a save: the empty table would then replace the file, whose bytes
    // are compared below.
    EXPECT_FALSE(service->workItem()) << c.name;
    auto lines = logger.take();
    // The decompressor's line names the file it could not decompress.
    for (const auto& line : linesWith(lines, "compression failed with error:")) {
      EXPECT_EQ(line.values, (std::vector<std::string>{"-1", cacheFile().string()})) << c.name;
    }
    // The line is required for the noise alone; for the other inputs it is checked if it appears.
    if (c.bytes == noise) {
      EXPECT_EQ(linesWith(lines, "compression failed with error:").size(), 1u);
    }
    auto failed = linesWith(lines, "failed to decode repo cache:");
    ASSERT_EQ(failed.size(), 1u) << c.name;
    EXPECT_EQ(failed[0].level, basalt::LogLevel::log);
    ASSERT_EQ(failed[0].values.size(), 3u);
    EXPECT_EQ(failed[0].values[0], cacheFile().string());
    EXPECT_EQ(failed[0].values[1], "\n  error:");
    EXPECT_EQ(fileBytes(cacheFile()), c.bytes) << c.name;
  }
  // The next save replaces the file.
  RecordingStores stores;
  auto service = stores.makeService();
  // Asking for an unknown repository adds a record to the table, which gives the save something to
  // write.
  service->info(url("https://github.com/o/new"));
  service->saveCache();
  // saveCache() puts the write on a queue, so the file is read back once that queue is empty.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service->cacheWriteQueue()->operationCount() == 0; }));
  ASSERT_EQ(readRepositoryInfoCache().size(), 1u);
}

// A missing file is the normal state of a first launch: one line at the ordinary log level, an
// empty table and no save scheduled.
TEST_F(RepositoryInfoCache, MissingFile) {
  RecordingLogger::Installed logger;
  RecordingStores stores;
  auto service = stores.makeService();
  service->loadCache();
  EXPECT_TRUE(service->snapshot().empty());
  EXPECT_FALSE(service->workItem());
  auto lines = logger.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, basalt::LogLevel::log);
  EXPECT_EQ(lines[0].message, "no repo cache found:");
  EXPECT_EQ(lines[0].values, std::vector<std::string>{cacheFile().string()});
}

TEST_F(RepositoryInfoCache, BadElementsCostOnlyThemselves) {
  RecordingLogger::Installed logger;
  auto good = fullRecord("good");
  std::string goodJSON(foundation::JSONSerialization::data(good.encoded()).textView());
  // Five elements: 0 is good, 1 has no URL, 2 has a GitHub part whose value lacks fields, 3 is a
  // number and 4 is good. Elements 0 and 4 remain.
  writeBytes(cacheFile(), compressed("[" + goodJSON + R"(,{"name":"no url"},{"url":"https://github.com/o/x",)" +
                                     R"("gitHubInfo":{"timestamp":1,"value":{"id":1}}},7,{"url":"https://github.com/o/last"}])"));
  auto read = readRepositoryInfoCache();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], good);
  EXPECT_EQ(read[1].url.absoluteString(), "https://github.com/o/last");
  auto lines = logger.take();
  auto skipped = linesWith(lines, "skipped undecodable repo cache entry:");
  ASSERT_EQ(skipped.size(), 3u);
  for (const auto& line : skipped) {
    EXPECT_EQ(line.level, basalt::LogLevel::warn);
    ASSERT_EQ(line.values.size(), 3u);
    EXPECT_EQ(line.values[0], cacheFile().string());
  }
  // The logged index is the element's position in the file counted from 0, so skipped elements
  // still count.
  EXPECT_EQ(skipped[0].values[1], "1");
  EXPECT_EQ(skipped[1].values[1], "2");
  EXPECT_EQ(skipped[2].values[1], "3");
  EXPECT_NE(skipped[0].values[2].find("url"), std::string::npos) << skipped[0].values[2];
  EXPECT_EQ(linesWith(lines, "loaded cache #2").size(), 1u);
  EXPECT_FALSE(hasErrorLine(lines));
}

// Later means later in the file, not by timestamp. The two URLs differ in case and in ".git" but
// name one repository, and the second record's GitHub part shows which of them was kept.
TEST_F(RepositoryInfoCache, LoadKeepsTheLaterOfTwoRecordsOfARepository) {
  RecordingLogger::Installed logger;
  auto earlier = RepositoryInfo::withURL(url("https://github.com/o/r.git"));
  auto later = RepositoryInfo::withURL(url("https://github.com/O/R"));
  later.setGitHubInfo({.id = 1, .name = "R", .owner = "O", .license = {}, .stars = 5, .summary = {}});
  writeRepositoryInfoCache(snapshotOf({earlier, later}));
  RecordingStores stores;
  auto service = stores.makeService();
  service->loadCache();
  EXPECT_FALSE(service->workItem());
  auto table = service->snapshot();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(*table[0], later);
  EXPECT_FALSE(hasErrorLine(logger.take()));
}

TEST_F(RepositoryInfoCache, EmptyTableWritesAnEmptyArray) {
  RecordingLogger::Installed logger;
  RecordingStores stores;
  auto service = stores.makeService();
  // Called directly, as no change has started a timer; an empty table is written all the same and
  // is compressed like a full one.
  service->saveCache();
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service->cacheWriteQueue()->operationCount() == 0; }));
  std::string bytes = fileBytes(cacheFile());
  EXPECT_EQ(bytes.substr(0, 3), "bvx");
  EXPECT_EQ(basalt::decompressed(Data::fromText(bytes).span(), basalt::OvCompressionAlgorithm::lzfse)->textView(), "[]");
  auto saved = linesWith(logger.take(), "saved cache #");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].message, "saved cache #0");
}

TEST_F(RepositoryInfoCache, FailedWritesLeaveTheOldFile) {
  RecordingLogger::Installed logger;
  writeRepositoryInfoCache(snapshotOf({fullRecord("old")}));
  const std::string old = fileBytes(cacheFile());
  // Drops the line of the successful save, so the first failure finds its own line alone.
  logger.take();

  // An ASSERT that fails in here leaves the lambda, not the test, so the remaining checks still
  // run.
  auto expectFailure = [&](const URL& file) {
    writeRepositoryInfoCache(snapshotOf({fullRecord("new")}), file);
    auto lines = logger.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
    EXPECT_EQ(lines[0].message, "failed to write cache data:");
    ASSERT_EQ(lines[0].values.size(), 3u);
    EXPECT_EQ(lines[0].values[0], file.path());
    EXPECT_EQ(lines[0].values[1], "\n  error:");
  };
  // A folder that cannot be made: a file stands where it should be.
  fs::path blocker = testing::testHome() / "blocker";
  writeBytes(blocker, "x");
  // "blocker" is a regular file, so the folder "sub" cannot be made below it.
  expectFailure(URL::fileURLWithPath((blocker / "sub" / "repositories.cache").string()));
  // A folder that exists but takes no files, even from root.
  expectFailure(URL::fileURLWithPath("/proc/repositories.cache"));
  EXPECT_EQ(fileBytes(cacheFile()), old);
  // The cache's own folder made read-only (root writes regardless).
  if (geteuid() != 0) {
    // Without write permission on the folder no file can be created in it, though the existing one
    // could still be opened for writing. A save that wrote straight into the old file would
    // succeed and fail this check.
    fs::permissions(cacheFile().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    expectFailure(repositoryInfoCacheURL());
    // Restored before the next case, whose SetUp could not delete the folder's files otherwise.
    fs::permissions(cacheFile().parent_path(), fs::perms::owner_all);
    EXPECT_EQ(fileBytes(cacheFile()), old);
  }
}

TEST_F(RepositoryInfoCache, SavesWaitForTheChangesToPause) {
  RecordingLogger::Installed logger;
  RecordingStores stores;
  auto service = stores.makeService();
  const auto delay = 300ms;
  service->setSaveDelayForTesting(dispatch::DispatchTimeInterval::milliseconds(delay.count()));
  // Each call clears the logged lines, so the counts have to be added up in `written`.
  auto saves = [&] { return linesWith(logger.take(), "saved cache #").size(); };

  std::size_t written = 0;
  // Ten changes 50 ms apart take about 500 ms, longer than the 300 ms delay. A timer that the
  // changes did not restart would fire within this loop.
  for (int i = 0; i < 10; ++i) {
    service->info(url("https://github.com/o/r" + std::to_string(i)));
    testing::spinMainLoopFor(delay / 6);
    written += saves();
  }
  // Nothing is written before the delay has passed after the last change.
  testing::spinMainLoopFor(delay / 2);
  written += saves();
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    written += saves();
    return written > 0;
  }));
  EXPECT_FALSE(service->workItem());
  // Two more delays of quiet would bring out a second save if one were still pending.
  testing::spinMainLoopFor(delay * 2);
  written += saves();
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(readRepositoryInfoCache().size(), 10u);
}

TEST_F(RepositoryInfoCache, AChangeDuringAWriteGivesASecondWrite) {
  RecordingLogger::Installed logger;
  RecordingStores stores;
  auto service = stores.makeService();
  service->setSaveDelayForTesting(dispatch::DispatchTimeInterval::milliseconds(20));
  // Hold the writes back, as a slow disk would.
  service->cacheWriteQueue()->setSuspended(true);
  service->info(url("https://github.com/o/first"));
  // The work item is the pending save timer; once it is gone, the timer has fired and its write is
  // in the queue.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !service->workItem(); }));
  EXPECT_EQ(service->cacheWriteQueue()->operationCount(), 1u);
  // Comes while the first write is still queued: it must start a timer of its own, as that write
  // already holds its snapshot.
  service->info(url("https://github.com/o/second"));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !service->workItem(); }));
  EXPECT_EQ(service->cacheWriteQueue()->operationCount(), 2u);
  service->cacheWriteQueue()->setSuspended(false);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return service->cacheWriteQueue()->operationCount() == 0; }));
  auto saved = linesWith(logger.take(), "saved cache #");
  ASSERT_EQ(saved.size(), 2u);
  // Each write holds the table as it was when its timer fired.
  EXPECT_EQ(saved[0].message, "saved cache #1");
  EXPECT_EQ(saved[1].message, "saved cache #2");
  // The writes run in the order they were queued, so the file ends up with the newer table of two
  // records.
  EXPECT_EQ(readRepositoryInfoCache().size(), 2u);
}

}  // namespace
}  // namespace wendaro
