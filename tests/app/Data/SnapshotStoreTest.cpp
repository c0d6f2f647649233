// The snapshot store on the shared display: README pages of repositories on
// the fixture server are rendered, counted at the server, handed to every
// waiting caller and kept as PNG files in the caches folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Basalt/Foundation/Md5.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/OperationQueue.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Data/SnapshotStore.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/ServiceTestSupport.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/LargePNG.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using appkit::NSImage;
using appkit::NSSize;
using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::closedPort;
using testing::RecordingLogger;
using testing::spinMainLoopUntil;

// A missing file gives an empty string, so comparing with known non-empty contents also shows that
// the file exists.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Makes the parent folder first, since the snapshots folder may not exist yet. The temporary
// stream closes at the end of its statement, so the file is complete on return.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A small PNG file that is not a rendering (10 by 10).
void writeSmallSnapshot(const fs::path& path) {
  // Renderings are 640 by 400, so the size of a picture tells whether it came from this file or
  // from a new rendering.
  fs::create_directories(path.parent_path());
  NSImage().imageByDrawing(NSSize{10, 10})->writeImageFile(path.string(), appkit::NSBitmapImageFileType::png, {});
}

// Sets access and modification time to now less the age. Call it after writing the file, because
// writing sets the time anew. A failed ASSERT here leaves only this helper, and the test goes on.
void makeOlder(const fs::path& path, std::chrono::seconds age) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= age.count();
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void writeLargePNG(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  writeFile(path, testing::largePNGBytes(width, height));
}

// Gives nullopt when no image can be made from the file. That compares unequal to every size, so a
// test can poll with it until a good picture is in place.
std::optional<NSSize> imageSizeOfFile(const fs::path& path) {
  auto image = NSImage::withContentsOf(URL::fileURLWithPath(path.string()));
  return image ? std::optional(image->size()) : std::nullopt;
}

// Compares the message alone and ignores level and values.
bool logged(const std::vector<RecordingLogger::Line>& lines, const std::string& message) {
  return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.message == message; });
}

// The service is made with recording stores, which send nothing, so the hits counted at the server
// come from page loads. The store is a reference into the service and must be declared after it.
class SnapshotStoreTest : public ::testing::Test {
 protected:
  // One call of a snapshot callback. The image is null when there was neither a usable file nor a
  // rendering.
  struct Answer {
    std::string who;
    std::string url;
    std::shared_ptr<NSImage> image;
  };

  // GTK has to be initialised before images and web pages are used. Both spellings of the
  // repository get a route, since the page is loaded from the URL as it was asked.
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    server.route("/owner/repo.git/README.md", FixtureReply::text("<html><body>readme</body></html>", 200, "text/html"));
    server.route("/owner/repo/README.md", FixtureReply::text("<html><body>readme</body></html>", 200, "text/html"));
  }

  URL repo(const std::string& suffix = ".git") const { return *URL::withString(server.url("/owner/repo" + suffix)); }
  fs::path fileOf(const URL& url) const { return SnapshotStore::snapshotFileURL(url).path(); }

  // The callback runs later from the main loop, so who is copied into it. The inner url is the one
  // the store hands back, not the argument of this method. Answers are appended in the order the
  // callbacks are called.
  void request(const URL& url, const std::string& who) {
    store.requestSnapshot(url, [this, who](const URL& url, std::shared_ptr<NSImage> image) {
      answers.push_back({who, url.absoluteString(), std::move(image)});
    });
  }
  // The count is the total since the test began: after two answers, waiting for one more means
  // passing 3. The limit is long because a rendering may first have to start a web engine process.
  bool waitForAnswers(std::size_t count) {
    return spinMainLoopUntil([&] { return answers.size() >= count; }, 120s);
  }
  // Each rendering loads its page once, so page hits stand for renderings. Both paths are added
  // because either spelling may be the one loaded.
  std::size_t renders() const { return server.hitCount("/owner/repo.git/README.md") + server.hitCount("/owner/repo/README.md"); }
  // Waits until the rendering queue is empty.
  static bool waitForRenderings() {
    // Callers can have their image before the operation has left the queue, so tests that count
    // renderings wait here as well.
    return spinMainLoopUntil([] { return foundation::OperationQueue::main()->operationCount() == 0; }, 120s);
  }

  HttpFixtureServer server;
  RecordingLogger::Installed log;
  std::shared_ptr<RepositoryInfoService> service = testing::RecordingStores().makeService();
  SnapshotStore& store = service->snapshotStore();
  std::vector<Answer> answers;
};

TEST_F(SnapshotStoreTest, FileNamesFollowTheRepositoryKey) {
  EXPECT_EQ(store.fetchSize, (NSSize{640, 400}));
  // The store is made once per service, which is what lets the fixture keep a reference to it.
  EXPECT_EQ(&service->snapshotStore(), &store);
  auto file = SnapshotStore::snapshotFileURL(*URL::withString("https://github.com/Owner/Repo.git"));
  auto caches = foundation::FileManager::default_().cachesFolderURL();
  // The expected name is built by hand from the key: lower case and without ".git", then hashed.
  // Both spellings must therefore lead to one file.
  EXPECT_EQ(file, caches.appendingPathComponent("snapshots").appendingPathComponent(
                      basalt::md5Hex("https://github.com/owner/repo") + ".png"));
  EXPECT_EQ(file, SnapshotStore::snapshotFileURL(*URL::withString("https://github.com/owner/repo")));
}

TEST_F(SnapshotStoreTest, RequestsUnderWayShareOneRendering) {
  // The clone URL and the plain one are one repository.
  request(repo(".git"), "first");
  // Asked before the main loop has run, so the first request is still under way and this one joins
  // it.
  request(repo(""), "second");
  EXPECT_EQ(store.runningFetches().size(), 1u);
  ASSERT_TRUE(waitForAnswers(2));
  ASSERT_TRUE(waitForRenderings());
  EXPECT_EQ(renders(), 1u);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].who, "first");
  EXPECT_EQ(answers[1].who, "second");
  ASSERT_TRUE(answers[0].image);
  // Compares pointers: both callers get the same image object, not two equal ones.
  EXPECT_EQ(answers[0].image, answers[1].image);
  EXPECT_EQ(answers[0].image->size(), (NSSize{640, 400}));
  EXPECT_TRUE(store.runningFetches().empty());
  // Written into a "snapshots" folder that was missing.
  EXPECT_EQ(imageSizeOfFile(fileOf(repo())), (NSSize{640, 400}));

  // The next request reads the file and renders nothing.
  request(repo(""), "third");
  ASSERT_TRUE(waitForAnswers(3));
  EXPECT_EQ(answers[2].image->size(), (NSSize{640, 400}));
  // Leaves time for an unwanted rendering to start. The count of 1 that follows is still the one
  // from the first two requests.
  testing::spinMainLoopFor(300ms);
  EXPECT_EQ(renders(), 1u);
  EXPECT_EQ(foundation::OperationQueue::main()->operationCount(), 0u);
}

TEST_F(SnapshotStoreTest, AnOutdatedFileIsHandedOverThenReplaced) {
  writeSmallSnapshot(fileOf(repo()));
  // Two days count as outdated, while the one hour used in the next test counts as fresh.
  makeOlder(fileOf(repo()), 2 * 86400s);
  request(repo(), "first");
  ASSERT_TRUE(waitForAnswers(1));
  EXPECT_EQ(answers[0].image->size(), (NSSize{10, 10}));
  // The caller already has the old picture, so the new rendering shows only in the file. The
  // answer count below confirms that the callback is not called a second time.
  ASSERT_TRUE(spinMainLoopUntil([&] { return imageSizeOfFile(fileOf(repo())) == NSSize{640, 400}; }, 120s));
  ASSERT_TRUE(waitForRenderings());
  EXPECT_EQ(renders(), 1u);
  EXPECT_EQ(answers.size(), 1u);
  auto lines = log.take();
  auto outdated = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.message == "snapshot is outdated:"; });
  ASSERT_NE(outdated, lines.end());
  ASSERT_EQ(outdated->values.size(), 2u);
  // The first value is the age in seconds as text. It is at least 172800 and may be more, as time
  // passes between setting the file's age and the request.
  EXPECT_GE(std::stol(outdated->values[0]), 2 * 86400);
  EXPECT_EQ(outdated->values[1], "Repo");
}

TEST_F(SnapshotStoreTest, AFreshFileIsHandedOverAndNothingIsRendered) {
  writeSmallSnapshot(fileOf(repo()));
  makeOlder(fileOf(repo()), 3600s);
  request(repo(), "first");
  ASSERT_TRUE(waitForAnswers(1));
  EXPECT_EQ(answers[0].image->size(), (NSSize{10, 10}));
  // Nothing signals that no rendering will come, so the test waits a little before it counts.
  testing::spinMainLoopFor(300ms);
  EXPECT_EQ(renders(), 0u);
  EXPECT_EQ(foundation::OperationQueue::main()->operationCount(), 0u);
  EXPECT_TRUE(store.runningFetches().empty());
}

// Offline (here: a host no name server knows) no page is loaded and no web
// engine process starts: a stored picture is still handed over, and kept.
TEST_F(SnapshotStoreTest, APageThatCannotBeReachedIsNeitherLoadedNorRendered) {
  // The top-level domain "invalid" is reserved and does not resolve, so the result does not depend
  // on the network.
  const URL offline = *URL::withString("https://unreachable.invalid/owner/repo");
  const URL stored = *URL::withString("https://unreachable.invalid/owner/stored");
  writeSmallSnapshot(fileOf(stored));
  // Makes the stored picture old enough to be due for replacement; a fresh one would not lead to a
  // rendering anyway.
  makeOlder(fileOf(stored), 2 * 86400s);
  const std::string storedBytes = fileBytes(fileOf(stored));
  request(offline, "offline");
  request(stored, "stored");
  ASSERT_TRUE(waitForAnswers(2));
  std::map<std::string, std::shared_ptr<NSImage>> images;
  // Looks answers up by caller, so the test does not depend on which of the two comes first.
  for (const auto& answer : answers) images[answer.who] = answer.image;
  EXPECT_FALSE(images["offline"]);
  ASSERT_TRUE(images["stored"]);
  EXPECT_EQ(images["stored"]->size(), (NSSize{10, 10}));
  std::vector<RecordingLogger::Line> lines;
  auto notRendered = [&] {
    return std::count_if(lines.begin(), lines.end(), [](const auto& line) {
      return line.message == "snapshot not rendered, its page cannot be reached:";
    });
  };
  ASSERT_TRUE(spinMainLoopUntil([&] {
    // Each take hands over only the new lines, so they are gathered across polls until both
    // requests have logged theirs.
    auto more = log.take();
    lines.insert(lines.end(), more.begin(), more.end());
    return notRendered() == 2;
  }));
  EXPECT_EQ(foundation::OperationQueue::main()->operationCount(), 0u);
  EXPECT_TRUE(store.runningFetches().empty());
  EXPECT_EQ(fileBytes(fileOf(stored)), storedBytes);
  EXPECT_FALSE(fs::exists(fileOf(offline)));
  EXPECT_EQ(testing::webEngineProcessCount(), 0);
}

TEST_F(SnapshotStoreTest, AFileThatIsNoPictureIsLoggedAndReplaced) {
  writeFile(fileOf(repo()), "not a picture");
  request(repo(), "first");
  // An outdated picture can be handed over at once, but this file holds none, so the first answer
  // is the rendering itself.
  ASSERT_TRUE(waitForAnswers(1));
  ASSERT_TRUE(answers[0].image);
  EXPECT_EQ(answers[0].image->size(), (NSSize{640, 400}));
  EXPECT_EQ(renders(), 1u);
  // The file may be written after the callers were answered, so it is polled rather than read
  // once.
  EXPECT_TRUE(spinMainLoopUntil([&] { return imageSizeOfFile(fileOf(repo())) == NSSize{640, 400}; }));
  auto lines = log.take();
  auto line = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.message == "could not load snapshot from:"; });
  ASSERT_NE(line, lines.end());
  EXPECT_EQ(line->level, basalt::LogLevel::error);
  EXPECT_EQ(line->values, std::vector<std::string>{fileOf(repo()).string()});
}

// Snapshot files are decoded with the limits of remote pictures: one
// larger than the snapshot views show is scaled down to twice the snapshot
// size; one over 8192 pixels on a side is refused (a warn line) before its
// pixels are made, and rendered anew.
TEST_F(SnapshotStoreTest, LargePicturesAreScaledAndHugeOnesRefused) {
  writeLargePNG(fileOf(repo()), 4000, 2500);
  request(repo(), "large");
  ASSERT_TRUE(waitForAnswers(1));
  ASSERT_TRUE(answers[0].image);
  // The image keeps the size of the file while its texture is reduced. Both sides are scaled by
  // 0.32: 4000 becomes 1280 and 2500 becomes 800, twice the snapshot size of 640 by 400.
  EXPECT_EQ(answers[0].image->size(), (NSSize{4000, 2500}));
  ASSERT_TRUE(answers[0].image->texture());
  EXPECT_EQ(gdk_texture_get_width(answers[0].image->texture().get()), 1280);
  EXPECT_EQ(gdk_texture_get_height(answers[0].image->texture().get()), 800);
  EXPECT_EQ(renders(), 0u);

  // Both sides are over the limit of 8192. The file has just been written, so its age is no reason
  // to render, and the hit counted below comes from the refusal.
  writeLargePNG(fileOf(repo()), 16000, 16000);
  request(repo(), "huge");
  ASSERT_TRUE(waitForAnswers(2));
  ASSERT_TRUE(answers[1].image);
  EXPECT_EQ(answers[1].image->size(), (NSSize{640, 400})) << "rendered anew";
  EXPECT_EQ(renders(), 1u);
  auto lines = log.take();
  auto line = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.message == "snapshot refused:"; });
  ASSERT_NE(line, lines.end());
  EXPECT_EQ(line->level, basalt::LogLevel::warn);
  ASSERT_EQ(line->values.size(), 2u);
  EXPECT_EQ(line->values[0], fileOf(repo()).string());
  EXPECT_NE(line->values[1].find("16000 × 16000"), std::string::npos) << line->values[1];
  // A refused picture has its own message and must not be reported as a file that failed to load.
  EXPECT_FALSE(logged(lines, "could not load snapshot from:"));
}

TEST_F(SnapshotStoreTest, AFailedWriteIsLoggedAfterTheCallersHadTheImage) {
  // A file where the "snapshots" folder should be.
  writeFile(fileOf(repo()).parent_path(), "in the way");
  request(repo(), "first");
  ASSERT_TRUE(waitForAnswers(1));
  ASSERT_TRUE(answers[0].image);
  EXPECT_EQ(answers[0].image->size(), (NSSize{640, 400}));
  // Read with no further wait, so the failure has to be logged by the time waitForAnswers returns.
  auto lines = log.take();
  auto line = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.message == "failed to write snapshot:"; });
  ASSERT_NE(line, lines.end());
  ASSERT_EQ(line->values.size(), 4u);
  // rfind from position 0 finds only a match at the very start, so this tests for a prefix. The
  // rest of the error text is left open.
  EXPECT_EQ(line->values[0].rfind("saveError(", 0), 0u) << line->values[0];
  EXPECT_EQ(line->values[1], "\n");
  EXPECT_EQ(line->values[2], " to:");
  EXPECT_EQ(line->values[3], fileOf(repo()).string());
  EXPECT_TRUE(store.runningFetches().empty());
}

TEST_F(SnapshotStoreTest, AFailedRenderingGivesNoImageKeepsTheFileAndIsTriedAgain) {
  // A numeric address needs no name server, so unlike the unresolvable host above this one gets as
  // far as a rendering, which fails because nothing listens on the port.
  URL unreachable = *URL::withString("http://127.0.0.1:" + std::to_string(closedPort()) + "/owner/gone.git");
  // The unreadable file cannot answer the requests, and its bytes show later that a failed
  // rendering leaves the file alone.
  writeFile(fileOf(unreachable), "not a picture");
  request(unreachable, "first");
  request(unreachable, "second");
  ASSERT_TRUE(waitForAnswers(2));
  EXPECT_FALSE(answers[0].image);
  EXPECT_FALSE(answers[1].image);
  EXPECT_TRUE(store.runningFetches().empty());
  EXPECT_EQ(fileBytes(fileOf(unreachable)), "not a picture");
  auto lines = log.take();
  EXPECT_TRUE(logged(lines, "snapshot error:"));

  // The failed rendering has freed the key, so this request starts another one. The earlier lines
  // were already taken, so the error found below belongs to this attempt.
  request(unreachable, "third");
  ASSERT_TRUE(waitForAnswers(3));
  EXPECT_FALSE(answers[2].image);
  EXPECT_TRUE(logged(log.take(), "snapshot error:"));
}

}  // namespace
}  // namespace wendaro
