// Measuring remote images: pixel sizes from the fixture server's images, the
// failures that are logged and left out, and cancelling.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Operations/FetchRemoteImageInfosOperation.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using appkit::NSSize;
using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::RecordingLogger;
using testing::spinMainLoopUntil;

std::string pngOfSize(int width, int height) {
  auto image = appkit::NSImage().imageByDrawing(NSSize{static_cast<double>(width), static_cast<double>(height)});
  auto data = appkit::NSBitmapImageRep(image->texture()).representationUsingType(appkit::NSBitmapImageFileType::png);
  return std::string(data->textView());
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string bigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A PNG header claiming a picture of 100,000 by 100,000 pixels (40 GB
// decoded), followed by a little of its data.
std::string hugePngHeader() {
  std::string ihdr = "IHDR" + bigEndian(100000) + bigEndian(100000) + std::string("\x08\x06\x00\x00\x00", 5);
  std::string idat = "IDAT" + std::string(64, '\0');
  return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + ihdr + bigEndian(crc32(ihdr)) + bigEndian(64) + idat +
         bigEndian(crc32(idat));
}

class FetchRemoteImageInfosOperationTest : public ::testing::Test {
 protected:
  std::shared_ptr<FetchRemoteImageInfosOperation> make(const std::vector<std::string>& paths) {
    std::vector<URL> urls;
    for (const auto& path : paths) urls.push_back(*URL::withString(server.url(path)));
    return std::make_shared<FetchRemoteImageInfosOperation>(urls, foundation::URLSession::shared());
  }
  void start(const std::shared_ptr<FetchRemoteImageInfosOperation>& op) { queue->addOperation(op); }
  static void waitFor(const std::shared_ptr<FetchRemoteImageInfosOperation>& op) {
    ASSERT_TRUE(spinMainLoopUntil([&] { return op->isFinished(); }, 60s));
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& line : log.take()) {
      std::string text = line.message;
      for (const auto& value : line.values) text += " " + value;
      out.push_back(text);
    }
    return out;
  }

  HttpFixtureServer server;
  RecordingLogger::Installed log;
  std::shared_ptr<foundation::OperationQueue> queue = foundation::OperationQueue::make();
};

TEST_F(FetchRemoteImageInfosOperationTest, NoURLsGiveAnEmptyList) {
  auto op = make({});
  start(op);
  waitFor(op);
  ASSERT_TRUE(op->output());
  EXPECT_TRUE(op->output()->empty());
  EXPECT_FALSE(op->error());
}

TEST_F(FetchRemoteImageInfosOperationTest, OnlyMeasuredImagesArePaired) {
  server.route("/a.png", FixtureReply::text(pngOfSize(3, 2), 200, "image/png"));
  server.route("/notes.txt", FixtureReply::text("plain words, no picture"));
  auto op = make({"/notes.txt", "/a.png"});
  start(op);
  waitFor(op);
  ASSERT_TRUE(op->output());
  ASSERT_EQ(op->output()->size(), 1u);
  EXPECT_EQ(op->output()->at(0).first.absoluteString(), server.url("/a.png"));
  EXPECT_EQ(op->output()->at(0).second, (NSSize{3, 2}));
  EXPECT_FALSE(op->error());
  EXPECT_TRUE(op->tasks().empty());
  auto lines = messages();
  EXPECT_THAT(lines, ::testing::Contains("size 3x2: " + server.url("/a.png")));
  EXPECT_THAT(lines, ::testing::Contains("could not load image: " + server.url("/notes.txt")));
  EXPECT_THAT(lines, ::testing::Contains("could not load image data #23: " + server.url("/notes.txt")));
}

TEST_F(FetchRemoteImageInfosOperationTest, FailuresAreLoggedOncePerURLAndLeaveNoOutput) {
  server.route("/missing.png", FixtureReply::text("not here", 404));
  server.route("/empty.png", FixtureReply::empty());
  server.route("/cut.png", FixtureReply::text(hugePngHeader().substr(0, 20), 200, "image/png"));
  auto op = make({"/missing.png", "/empty.png", "/cut.png"});
  start(op);
  waitFor(op);
  EXPECT_FALSE(op->output());
  EXPECT_FALSE(op->error());
  EXPECT_EQ(op->processed(), 3u);
  auto lines = messages();
  EXPECT_THAT(lines, ::testing::Contains("URL fetch failed: 404 " + server.url("/missing.png")));
  EXPECT_THAT(lines, ::testing::Contains("URL fetch failed: " + server.url("/empty.png") + " <nil>"));
  EXPECT_THAT(lines, ::testing::Contains("could not extract properties of image: " + server.url("/cut.png")));
  EXPECT_THAT(lines, ::testing::Contains("could not load image data #20: " + server.url("/cut.png")));
}

// Only web addresses are downloaded: a picture named by a file: address (a
// file of this computer, here a real one) is neither read nor measured, and
// counts as done with one warn line for the address.
TEST_F(FetchRemoteImageInfosOperationTest, OtherAddressesAreRefusedUnread) {
  const auto file = testing::testHome() / "local-picture.png";
  {
    std::ofstream out(file, std::ios::binary);
    out << pngOfSize(5, 5);
  }
  server.route("/a.png", FixtureReply::text(pngOfSize(3, 2), 200, "image/png"));
  const URL local = *URL::withString("file://" + file.string());
  for (const std::vector<URL>& urls : {std::vector<URL>{local, *URL::withString(server.url("/a.png"))},
                                       std::vector<URL>{local, *URL::withString("ftp://pictures.test/b.png")}}) {
    auto op = std::make_shared<FetchRemoteImageInfosOperation>(urls, foundation::URLSession::shared());
    start(op);
    waitFor(op);
    EXPECT_EQ(op->processed(), 2u);
    EXPECT_FALSE(op->error());
    std::vector<std::string> measured;
    for (const auto& [url, size] : op->output().value_or(std::vector<RemoteImageInfo>{})) {
      measured.push_back(url.absoluteString());
    }
    const bool web = urls[1].scheme() == "http";
    EXPECT_EQ(measured, web ? std::vector<std::string>{server.url("/a.png")} : std::vector<std::string>{});
  }
  std::vector<std::string> refusals;
  for (const auto& line : log.take()) {
    if (line.level == basalt::LogLevel::warn) refusals.push_back(line.message + " " + line.values.at(0));
  }
  // The file's address once, though both lists named it.
  EXPECT_EQ(refusals, (std::vector<std::string>{"fetch refused, no web address: " + local.absoluteString(),
                                                "fetch refused, no web address: ftp://pictures.test/b.png"}));
}

TEST_F(FetchRemoteImageInfosOperationTest, AHugePictureIsMeasuredFromItsHeader) {
  auto size = FetchRemoteImageInfosOperation::imageSize(foundation::Data::fromText(hugePngHeader()),
                                                        *URL::withString("http://example.invalid/huge.png"));
  EXPECT_EQ(size, (NSSize{100000, 100000}));
}

TEST_F(FetchRemoteImageInfosOperationTest, CancellingEndsEveryDownload) {
  server.route("/slow1.png", FixtureReply::noReply());
  server.route("/slow2.png", FixtureReply::noReply());
  auto op = make({"/slow1.png", "/slow2.png"});
  start(op);
  ASSERT_TRUE(spinMainLoopUntil([&] { return server.hitCount("/slow1.png") + server.hitCount("/slow2.png") == 2; }));
  op->cancel();
  waitFor(op);
  EXPECT_FALSE(op->output());
  EXPECT_EQ(op->processed(), 2u);
  EXPECT_TRUE(op->tasks().empty());
  auto lines = messages();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("URL fetch failed:"); }), 2);
}

}  // namespace
}  // namespace wendaro
