// Off-screen page snapshots on the shared display, against pages of the
// fixture server: the picture's size and content, page dialogs, failures,
// and the limits that end a load that never ends.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Data/Operations/SnapWKOperation.h"
#include "app/Data/SnapshotStore.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using appkit::NSSize;
using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::closedPort;
using testing::spinMainLoopUntil;

// A red page under a blue layer that the clean-up script removes.
const std::string coveredPage =
    "<html><body style='margin:0;background:#ff0000'>"
    "<div class='signup-prompt-bg' style='position:fixed;left:0;top:0;width:100%;height:100%;background:#0000ff'>"
    "</div></body></html>";

// Pixels are compared as whole 32-bit numbers with alpha in the top byte, then red, green and
// blue. That is how GDK's default download format reads as a native-endian integer. Both colours
// are opaque, so premultiplied alpha leaves them unchanged.
constexpr guint32 red = 0xFFFF0000;
constexpr guint32 blue = 0xFF0000FF;

FixtureReply html(std::string body) { return FixtureReply::text(std::move(body), 200, "text/html; charset=utf-8"); }

// Downloads the whole texture and picks the pixel at row height/2, column width/2. For 640 by 400
// that is index 200 * 640 + 320 = 128320. The texture must not be empty, or the index falls
// outside the vector.
guint32 centrePixel(const appkit::NSImage& image) {
  GdkTexture* texture = image.texture().get();
  int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  std::vector<guint32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  // The last argument is the row stride in bytes, four per pixel. It has to match the tightly
  // packed vector, or rows would land at the wrong offsets.
  gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(width) * 4);
  return pixels[static_cast<size_t>(height / 2) * static_cast<size_t>(width) + static_cast<size_t>(width / 2)];
}

// Measures the texture itself, so a test can tell the real pixel count apart from the size the
// image reports.
NSSize pixelSize(const appkit::NSImage& image) {
  return NSSize{static_cast<double>(gdk_texture_get_width(image.texture().get())),
                static_cast<double>(gdk_texture_get_height(image.texture().get()))};
}

class SnapWKOperationTest : public ::testing::Test {
 protected:
  // Without a display gtk_init_check returns false instead of ending the process. A fatal failure
  // in SetUp keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(gtk_init_check()); }

  // Leaving out the script argument means the clean-up script runs; a test that wants the
  // untouched page must pass nullopt for it explicitly.
  std::shared_ptr<SnapWKOperation> make(const std::string& path, std::optional<NSSize> scale = std::nullopt,
                                        std::optional<std::string> script = SnapshotStore::cleanupScript) {
    return std::make_shared<SnapWKOperation>(*URL::withString(server.url(path)), scale, script, NSSize{640, 400});
  }

  // Runs the operation on the main operation queue until it finishes.
  static void run(const std::shared_ptr<SnapWKOperation>& op) {
    // The main queue needs the main loop, so this spins the loop rather than blocking. A failed
    // ASSERT here returns from this helper alone and the calling test goes on, which is why
    // callers check the output or error themselves.
    foundation::OperationQueue::main()->addOperation(op);
    ASSERT_TRUE(spinMainLoopUntil([&] { return op->isFinished(); }, 120s)) << op->url.absoluteString();
  }

  // Gives "none" when there is no error, so the text can serve both as a value to compare and as
  // the message of a failed check.
  static std::string failure(const SnapWKOperation& op) {
    auto error = op.error();
    return error ? error->description() : "none";
  }

  // GoogleTest builds a new fixture object for each test, so routes and recorded requests never
  // carry over from one test to the next.
  HttpFixtureServer server;
};

TEST_F(SnapWKOperationTest, PhotographsThePageAtTheRenderingSizeAfterTheCleanUp) {
  server.route("/page", html(coveredPage));
  auto op = make("/page");
  run(op);
  ASSERT_EQ(failure(*op), "none");
  auto image = *op->output();
  EXPECT_EQ(image->size(), (NSSize{640, 400}));
  EXPECT_EQ(pixelSize(*image), (NSSize{640, 400}));
  // Red can show at the centre only if the blue layer was removed before the picture was taken.
  EXPECT_EQ(centrePixel(*image), red);
  auto agent = server.requests().at(0).header("User-Agent");
  EXPECT_NE(agent.value_or("").find("Catalog"), std::string::npos) << agent.value_or("");

  // Done: the web view and window are gone and are not made again.
  EXPECT_TRUE(op->released());
  EXPECT_FALSE(op->snapshotWebView());
  EXPECT_FALSE(op->snapshotWindow());
  // A late navigation notice changes nothing.
  op->webView_didFinishNavigation(nullptr, nullptr);
  testing::spinMainLoopFor(200ms);
  EXPECT_EQ(*op->output(), image);
}

// A red page under full-page layers of the given classes, later ones on top.
std::string pageUnder(const std::vector<std::string>& classes) {
  // All layers cover the full page at the same position, so a single one left behind turns the
  // centre blue; red means that every layer went.
  std::string page = "<html><body style='margin:0;background:#ff0000'>";
  for (const auto& name : classes) {
    page += "<div class='" + name +
            "' style='position:fixed;left:0;top:0;width:100%;height:100%;background:#0000ff'></div>";
  }
  return page + "</body></html>";
}

TEST_F(SnapWKOperationTest, TheCleanUpScriptRemovesPageClutter) {
  struct Row {
    std::vector<std::string> classes;
    guint32 expected;
  };
  // In the third row the background lies on top and is removed, but the prompt below it stays and
  // is blue as well. In the fourth, one of two equal layers goes and the other still covers the
  // page.
  const Row rows[] = {
      {{"signup-prompt"}, red},
      {{"reponav-wrapper", "blob_contributors_box"}, red},
      // The prompt itself goes only when there is no background to remove.
      {{"signup-prompt", "signup-prompt-bg"}, blue},
      // One element of each class.
      {{"reponav-wrapper", "reponav-wrapper"}, blue},
  };
  int index = 0;
  for (const auto& row : rows) {
    // A path per row keeps the pages apart and names the failing row in the message.
    std::string path = "/clutter" + std::to_string(index++);
    server.route(path, html(pageUnder(row.classes)));
    auto op = make(path);
    run(op);
    ASSERT_TRUE(op->output()) << failure(*op);
    EXPECT_EQ(centrePixel(**op->output()), row.expected) << path;
  }
}

TEST_F(SnapWKOperationTest, WithoutAScriptThePageIsTakenAsItIs) {
  server.route("/page", html(coveredPage));
  auto op = make("/page", std::nullopt, std::nullopt);
  // The configuration can be inspected without running anything; the second operation here is
  // never queued.
  EXPECT_TRUE(op->makeConfiguration().userContentController->userScripts().empty());
  EXPECT_EQ(make("/page")->makeConfiguration().userContentController->userScripts().size(), 1u);
  run(op);
  ASSERT_TRUE(op->output());
  // Blue proves that the layer really covers the page when no script runs, which gives the red
  // results of the other tests their meaning.
  EXPECT_EQ(centrePixel(**op->output()), blue);
}

TEST_F(SnapWKOperationTest, OutputSizes) {
  server.route("/page", html(coveredPage));
  struct Case {
    NSSize scale;
    NSSize expected;
  };
  // The last case has other proportions than the 640 by 400 page and still expects exactly 100 by
  // 300: the picture takes the requested size rather than being fitted inside it.
  for (auto [scale, expected] : {Case{{640, 400}, {640, 400}}, Case{{320, 200}, {320, 200}}, Case{{100, 300}, {100, 300}}}) {
    auto op = make("/page", scale);
    // A requested size equal to the rendering size is not kept as a scale, so the first case has
    // no value here and the other two do.
    EXPECT_EQ(op->scaleSize.has_value(), (scale != NSSize{640, 400}));
    run(op);
    ASSERT_TRUE(op->output()) << failure(*op);
    EXPECT_EQ((*op->output())->size(), expected);
    EXPECT_EQ(pixelSize(**op->output()), expected);
    EXPECT_EQ(centrePixel(**op->output()), red);
  }
}

TEST_F(SnapWKOperationTest, DialogsAreAnsweredAtOnce) {
  // The script reports its answers through the query of an image address. The image is written
  // while the page is still being parsed, so it belongs to the load. A dialog left open would
  // block the script before that request is made.
  server.route("/dialogs", html("<html><body style='background:#ff0000'><script>"
                                "alert('hello');"
                                "var c = confirm('sure?');"
                                "var p = prompt('name?', 'someone');"
                                "document.write('<img src=\"/answer?confirm=' + c + '&prompt=' + p + '\">');"
                                "</script></body></html>"));
  server.route("/answer", FixtureReply::empty());
  auto op = make("/dialogs");
  run(op);
  EXPECT_TRUE(op->output()) << failure(*op);
  // Without this count the loop below would pass even if the request had never arrived.
  ASSERT_EQ(server.hitCount("/answer"), 1u);
  for (const auto& request : server.requests()) {
    if (request.path == "/answer") {
      // Both dialogs answer as if cancelled: prompt gives null, not its suggested text "someone".
      EXPECT_EQ(request.query, "confirm=false&prompt=null");
    }
  }
}

TEST_F(SnapWKOperationTest, FailedLoadsFailWithNavigation) {
  // A missing page loads like any other page.
  auto missing = make("/missing");
  run(missing);
  EXPECT_TRUE(missing->output()) << failure(*missing);

  // Built directly because make() always addresses the fixture server, while this load needs a
  // port where nothing listens.
  auto unreachable = std::make_shared<SnapWKOperation>(
      *URL::withString("http://127.0.0.1:" + std::to_string(closedPort()) + "/page"), std::nullopt, std::nullopt,
      NSSize{640, 400});
  run(unreachable);
  EXPECT_FALSE(unreachable->output());
  ASSERT_TRUE(unreachable->error());
  auto* error = unreachable->error()->as<SnapWKOperation::SnapshotError>();
  ASSERT_TRUE(error) << failure(*unreachable);
  EXPECT_EQ(error->kind(), SnapWKOperation::SnapshotError::Case::navigation);
  EXPECT_TRUE(unreachable->released());
}

// Only web pages are photographed: a page of this computer, a script or a
// page made of the address itself fails before anything loads, whatever the
// scheme's case; an upper-case web scheme is a web address.
TEST_F(SnapWKOperationTest, OnlyWebAddressesAreLoaded) {
  server.route("/page", html(coveredPage));
  const std::string page = (testing::testHome() / "secret.html").string();
  // The file really exists with content, so the failure cannot come from a missing file.
  std::ofstream(page) << coveredPage;
  for (const std::string& address : {"file://" + page, "FILE://" + page, std::string("javascript:alert(1)"),
                                    std::string("data:text/html,made"), std::string("about:blank")}) {
    SCOPED_TRACE(address);
    auto url = URL::withString(address);
    ASSERT_TRUE(url);
    auto op = std::make_shared<SnapWKOperation>(*url, std::nullopt, std::nullopt, NSSize{640, 400});
    run(op);
    EXPECT_FALSE(op->output());
    const auto stored = op->error();
    auto* error = stored ? stored->as<SnapWKOperation::SnapshotError>() : nullptr;
    ASSERT_TRUE(error) << failure(*op);
    // The errors are nested: the outer one is the operation's, and the one inside it tells why the
    // page was not loaded.
    auto* reason = error->error()->as<SnapWKOperation::PageLoadError>();
    ASSERT_TRUE(reason) << failure(*op);
    EXPECT_EQ(reason->kind(), SnapWKOperation::PageLoadError::Case::notAWebAddress);
    EXPECT_TRUE(op->released());
  }
  // Cuts the four letters "http" from the server's address and puts "HTTP" in front; the rest
  // stays the same.
  auto upper = std::make_shared<SnapWKOperation>(*URL::withString("HTTP" + server.url("/page").substr(4)), std::nullopt,
                                                 std::nullopt, NSSize{640, 400});
  run(upper);
  EXPECT_TRUE(upper->output()) << failure(*upper);
}

// Each load that would never end is given up; the next operation on the
// main operation queue still runs.
TEST_F(SnapWKOperationTest, LoadsThatNeverEndAreGivenUp) {
  using Case = SnapWKOperation::PageLoadError::Case;
  server.route("/silent", FixtureReply::noReply());
  // The first piece arrives at once and lets the load commit; the ten minutes before the next
  // exceed every limit set here, so it cannot finish by itself.
  server.route("/endless", FixtureReply::chunked({"<html><body>start", "</body></html>"}, 10min, "text/html"));
  server.route("/page", html(coveredPage));
  struct Row {
    std::string path;
    SnapWKOperation::Limits limits;
    bool kill;
    Case expected;
  };
  // The limit under test is short and the other is 60 seconds, so the expected case shows which
  // one fired. The last row keeps the default limits and ends by the kill instead.
  const Row rows[] = {
      {"/silent", {.commit = 1500ms, .overall = 60s}, false, Case::notCommitted},
      {"/endless", {.commit = 60s, .overall = 3s}, false, Case::notFinished},
      {"/endless", {}, true, Case::webContentProcessTerminated},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // Two rows use "/endless", and the wait below needs a hit count that starts from zero for each
    // row.
    server.clearRecords();
    auto op = make(row.path);
    op->setLimitsForTesting(row.limits);
    auto next = make("/page");
    foundation::OperationQueue::main()->addOperation(op);
    foundation::OperationQueue::main()->addOperation(next);
    if (row.kill) {
      // Once the server has seen the request the load is under way, so the web view exists and its
      // process is ended in the middle of loading.
      ASSERT_TRUE(spinMainLoopUntil([&] { return server.hitCount(row.path) == 1; }, 60s));
      auto webView = op->snapshotWebView();
      ASSERT_TRUE(webView);
      webkit_web_view_terminate_web_process(webView->webKitWebView());
    }
    // Waits for the second operation alone; the first must be finished by then, which shows that
    // it gave way in the queue.
    ASSERT_TRUE(spinMainLoopUntil([&] { return next->isFinished(); }, 120s));
    ASSERT_TRUE(op->isFinished());
    EXPECT_FALSE(op->output());
    auto* error = op->error() ? op->error()->as<SnapWKOperation::SnapshotError>() : nullptr;
    ASSERT_TRUE(error) << failure(*op);
    ASSERT_EQ(error->kind(), SnapWKOperation::SnapshotError::Case::navigation);
    auto* reason = error->error()->as<SnapWKOperation::PageLoadError>();
    ASSERT_TRUE(reason) << failure(*op);
    EXPECT_EQ(reason->kind(), row.expected) << failure(*op);
    EXPECT_TRUE(op->released());
    // The operation behind must also deliver a picture, so a load given up, or even a killed web
    // process, does not spoil the one after it.
    EXPECT_TRUE(next->output()) << failure(*next);
  }
}

}  // namespace
}  // namespace wendaro
