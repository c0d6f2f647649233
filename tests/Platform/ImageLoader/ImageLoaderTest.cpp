// The image loader against pictures of the fixture server: one request per
// URL however many views wait, late pictures never reaching a reused view,
// refused bodies and schemes, the memory cache, the fetch limit and the
// scaling to the view's size.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/LargePNG.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using appkit::NSImage;
using appkit::NSImageView;
using foundation::URL;
using wendaro::images::cancelImageLoad;
using wendaro::images::loadImage;
using wendaro::images::pendingImageLoads;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;
using wendaro::testing::spinMainLoopUntil;

// A PNG file of one colour, `width` × `height` pixels.
std::string pngBytes(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

FixtureReply png(int width, int height) { return FixtureReply::text(pngBytes(width, height), 200, "image/png"); }

std::shared_ptr<NSImageView> makeView(appkit::CGFloat side = 64) {
  return appkit::make<NSImageView>(appkit::NSRect{0, 0, side, side});
}

// The pixel width of the picture the view shows; 0 for no bitmap.
int shownPixelWidth(const NSImageView& view) {
  auto image = view.image();
  auto texture = image ? image->texture() : nullptr;
  return texture ? gdk_texture_get_width(texture.get()) : 0;
}

bool allLoadsEnded() {
  return spinMainLoopUntil([] { return pendingImageLoads() == 0; });
}

class ImageLoaderTest : public ::testing::Test {
 protected:
  HttpFixtureServer server;
  std::shared_ptr<NSImage> placeholder = NSImage::withIconName("image-missing");

  URL url(const std::string& path) { return *URL::withString(server.url(path)); }
};

TEST_F(ImageLoaderTest, ViewsWaitingForOneURLShareOneRequestAndACachedURLMakesNone) {
  server.route("/icon.png", png(40, 30).withDelay(100ms));
  std::vector<std::shared_ptr<NSImageView>> views{makeView(), makeView(), makeView()};
  for (auto& view : views) {
    loadImage(view, url("/icon.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return shownPixelWidth(*views.back()) != 0; }));
  for (auto& view : views) {
    EXPECT_EQ(shownPixelWidth(*view), 40);
    // Sized like the picture itself.
    EXPECT_EQ(view->image()->size(), (appkit::NSSize{40, 30}));
  }
  EXPECT_EQ(server.hitCount("/icon.png"), 1u);

  // From the memory cache: shown at once, no request.
  auto later = makeView();
  loadImage(later, url("/icon.png"), placeholder);
  EXPECT_EQ(shownPixelWidth(*later), 40);
  EXPECT_EQ(server.hitCount("/icon.png"), 1u);
}

TEST_F(ImageLoaderTest, AReusedViewNeverShowsThePictureOfItsPreviousURL) {
  server.route("/old.png", png(10, 10).withDelay(400ms));
  server.route("/new.png", png(20, 20));
  auto view = makeView();
  auto cancelled = makeView();
  auto other = makeView();
  loadImage(view, url("/old.png"), placeholder);
  loadImage(cancelled, url("/old.png"), placeholder);
  loadImage(other, url("/old.png"), placeholder);
  loadImage(view, url("/new.png"), placeholder);
  cancelImageLoad(cancelled);

  ASSERT_TRUE(allLoadsEnded());
  EXPECT_EQ(shownPixelWidth(*view), 20);
  EXPECT_EQ(cancelled->image(), placeholder);
  // The view that still asks for the old URL gets it.
  EXPECT_EQ(shownPixelWidth(*other), 10);

  // Reused for no URL at all: the placeholder stays.
  server.route("/late.png", png(30, 30).withDelay(200ms));
  loadImage(view, url("/late.png"), placeholder);
  loadImage(view, std::nullopt, placeholder);
  ASSERT_TRUE(allLoadsEnded());
  EXPECT_EQ(view->image(), placeholder);
}

TEST_F(ImageLoaderTest, FailuresKeepThePlaceholder) {
  server.route("/huge", FixtureReply::huge(21 * 1000 * 1000));
  server.route("/wide.png", png(8193, 2));
  server.route("/garbage.png", FixtureReply::text("no picture here", 200, "image/png"));
  server.route("/missing.png", FixtureReply::empty(404));
  server.route("/error.png", FixtureReply::text(pngBytes(5, 5), 500, "image/png"));
  const std::vector<std::string> paths{"/huge", "/wide.png", "/garbage.png", "/missing.png", "/error.png"};
  std::vector<std::shared_ptr<NSImageView>> views;
  for (auto& path : paths) {
    views.push_back(makeView());
    loadImage(views.back(), url(path), placeholder);
  }
  // Other schemes are never fetched.
  auto fileView = makeView();
  auto path = (wendaro::testing::testHome() / "picture.png").string();
  auto bytes = pngBytes(4, 4);
  ASSERT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  loadImage(fileView, URL::fileURLWithPath(path), placeholder);
  EXPECT_EQ(pendingImageLoads(), static_cast<int>(paths.size()));

  ASSERT_TRUE(allLoadsEnded());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(views[i]->image(), placeholder) << paths[i];
  EXPECT_EQ(fileView->image(), placeholder);
}

TEST_F(ImageLoaderTest, PicturesAreScaledToTwiceTheViewAndFetchedSixAtATime) {
  std::vector<std::shared_ptr<NSImageView>> views;
  for (int i = 0; i < 10; ++i) {
    auto path = "/p" + std::to_string(i) + ".png";
    server.route(path, png(200, 100).withDelay(100ms));
    views.push_back(makeView(16));
    loadImage(views.back(), url(path), placeholder);
  }
  ASSERT_TRUE(allLoadsEnded());
  EXPECT_LE(server.maxConcurrentRequests(), 6);
  EXPECT_EQ(server.requests().size(), 10u);
  for (auto& view : views) {
    ASSERT_EQ(shownPixelWidth(*view), 32);
    EXPECT_EQ(gdk_texture_get_height(view->image()->texture().get()), 16);
  }

  // A smaller view takes the scaled picture; a larger one has it fetched
  // again at its own size.
  auto smaller = makeView(8);
  loadImage(smaller, url("/p0.png"), placeholder);
  EXPECT_EQ(shownPixelWidth(*smaller), 32);
  auto larger = makeView(200);
  loadImage(larger, url("/p0.png"), placeholder);
  EXPECT_EQ(larger->image(), placeholder);
  ASSERT_TRUE(spinMainLoopUntil([&] { return shownPixelWidth(*larger) == 200; }));
  EXPECT_EQ(server.hitCount("/p0.png"), 2u);
}

// Every worker of the pool may decode at once; together they stay within
// the one budget of the program, taking turns where two pictures do not fit
// beside each other (each of these takes 144 MB and its scaled copy).
TEST(DecodeBudget, DecodesOfAllThreadsStayWithinOneBudget) {
  const auto bytes = foundation::Data::fromText(wendaro::testing::largePNGBytes(6000, 6000));
  const std::size_t onePicture = std::size_t{6000} * 6000 * 4;
  wendaro::images::resetDecodeBudgetPeak();
  std::atomic<int> decoded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      auto picture = wendaro::images::decodePicture(bytes, 600, 600);
      if (picture.image && picture.image->size() == appkit::NSSize{6000, 6000}) ++decoded;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(decoded, 4);
  auto use = wendaro::images::decodeBudgetUse();
  EXPECT_EQ(use.total, std::size_t{256} << 20);
  EXPECT_EQ(use.inUse, 0u);
  EXPECT_GT(use.peak, onePicture);
  EXPECT_LE(use.peak, use.total);
}

}  // namespace
