// Pictures looked up in bundles by name, and how file images are read.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using appkit::NSImage;
using appkit::NSMakeRect;
using wendaro::testing::TexturePixels;

// A 10 × 10 picture whose left half is black and right half clear.
const char* const halfBlackSVG =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
    "<rect x='0' y='0' width='5' height='10' fill='#000'/></svg>";

void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

void writePNG(const std::filesystem::path& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 4);
  gdk_pixbuf_fill(pixbuf, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
}

class BundleImageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = wendaro::testing::testHome() / "bundle-images";
    std::filesystem::create_directories(folder_);
    writePNG(folder_ / "Both.png");
    writeText(folder_ / "Both.svg", halfBlackSVG);
    writeText(folder_ / "Vector.svg", halfBlackSVG);
    writeText(folder_ / "Glyph-symbolic.svg", halfBlackSVG);
    writeText(folder_ / "Vector-symbolic.svg", halfBlackSVG);
    writeText(folder_ / "Broken.png", "no picture at all");
    bundle_ = foundation::Bundle::withPath(folder_.string());
    ASSERT_TRUE(bundle_);
  }
  std::filesystem::path folder_;
  std::shared_ptr<foundation::Bundle> bundle_;
};

// Draws the image into a bitmap of side × side pixels and gives its pixels.
std::shared_ptr<NSImage> drawnAt(const std::shared_ptr<NSImage>& image, double side) {
  auto canvas = std::make_shared<NSImage>(appkit::NSSize{side, side});
  canvas->lockFocus();
  image->drawInRect(NSMakeRect(0, 0, side, side));
  canvas->unlockFocus();
  return canvas;
}

TEST_F(BundleImageFolder, NamesFindPNGBeforeSVGAndExtensionsAsGiven) {
  // A symbolic picture (the desktop's "-symbolic" files) is a template;
  // the plain name's picture comes first.
  struct Case {
    const char* name;
    const char* file;  // nullptr: no image
    bool isTemplate = false;
  } cases[] = {
      {"Both", "Both.png"},
      {"Vector", "Vector.svg"},
      {"Both.svg", "Both.svg"},
      {"Glyph", "Glyph-symbolic.svg", true},
      {"Glyph-symbolic", "Glyph-symbolic.svg", true},
      {"Missing", nullptr},
      {"", nullptr},
      {"../bundle-images/Both", nullptr},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = bundle_->imageForResource(c.name);
    if (!c.file) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->filePath(), (folder_ / c.file).string());
    EXPECT_EQ(image->isTemplate(), c.isTemplate);
    // Lazy: nothing is read until the image is shown.
    EXPECT_FALSE(image->texture());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(BundleImageFolder, ScalablePicturesAreReadAtTheSizeDrawnAt) {
  auto image = bundle_->imageForResource("Vector");
  ASSERT_TRUE(image);
  // Read at 48 pixels, the half edge falls sharply between pixels 23 and 24;
  // a 10-pixel bitmap stretched would blur it over several pixels.
  auto canvas = drawnAt(image, 48);
  TexturePixels pixels(canvas->texture().get());
  EXPECT_EQ(pixels.at(22, 20).alpha, 255);
  EXPECT_EQ(pixels.at(23, 20).alpha, 255);
  EXPECT_EQ(pixels.at(24, 20).alpha, 0);
  EXPECT_EQ(pixels.at(25, 20).alpha, 0);
}

TEST_F(BundleImageFolder, AnUnreadablePictureDrawsNothingAndWarnsOnce) {
  auto image = bundle_->imageForResource("Broken");
  ASSERT_TRUE(image);
  testing::internal::CaptureStderr();
  auto first = drawnAt(image, 16);
  auto second = drawnAt(image, 32);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(TexturePixels(first->texture().get()).at(8, 8).alpha, 0);
  EXPECT_EQ(TexturePixels(second->texture().get()).at(8, 8).alpha, 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find((folder_ / "Broken.png").string()), std::string::npos) << log;
}

TEST_F(BundleImageFolder, APictureReadAheadIsTheOneDrawnAndIsKeptForItsSize) {
  auto image = bundle_->imageForResource("Vector");
  ASSERT_TRUE(image);
  image->readFileTextureAhead(48, 48);
  auto ahead = image->fileTexture(48, 48);
  ASSERT_TRUE(ahead);
  EXPECT_EQ(gdk_texture_get_width(ahead.get()), 48);
  TexturePixels pixels(ahead.get());
  EXPECT_EQ(pixels.at(23, 20).alpha, 255);
  EXPECT_EQ(pixels.at(24, 20).alpha, 0);
  // Drawn again at that size, the picture is not read again; another size
  // is read at that size, and drawing at both by turns (a cell's icon and a
  // card's placeholder) reads neither again.
  EXPECT_EQ(image->fileTexture(48, 48), ahead);
  auto smaller = image->fileTexture(24, 24);
  ASSERT_TRUE(smaller);
  EXPECT_EQ(gdk_texture_get_width(smaller.get()), 24);
  EXPECT_EQ(image->fileTexture(48, 48), ahead);
  EXPECT_EQ(image->copy()->fileTexture(24, 24), smaller);
  // A few sizes are kept, the least recently drawn goes first.
  for (int size : {30, 31, 32}) EXPECT_EQ(gdk_texture_get_width(image->fileTexture(size, size).get()), size);
  EXPECT_EQ(image->fileTexture(32, 32), image->fileTexture(32, 32));
  EXPECT_NE(image->fileTexture(48, 48), ahead);
}

TEST_F(BundleImageFolder, AnUnreadablePictureReadAheadWarnsOnceWhenDrawn) {
  auto image = bundle_->imageForResource("Broken");
  ASSERT_TRUE(image);
  testing::internal::CaptureStderr();
  image->readFileTextureAhead(16, 16);
  EXPECT_FALSE(image->fileTexture(16, 16));
  EXPECT_FALSE(image->fileTexture(32, 32));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find((folder_ / "Broken.png").string()), std::string::npos) << log;
}

TEST(NamedImages, RegisteredNamesComeBeforeMainBundlePictures) {
  // The test program's main bundle holds "MainBundleTestPicture.svg".
  auto found = NSImage::imageNamed("MainBundleTestPicture");
  ASSERT_TRUE(found);
  EXPECT_NE(found->filePath()->find("MainBundleTestPicture.svg"), std::string::npos);
  // Found once, it is kept under its name.
  EXPECT_EQ(NSImage::imageNamed("MainBundleTestPicture"), found);

  auto registered = std::make_shared<NSImage>(appkit::NSSize{3, 3});
  registered->setName("MainBundleTestPicture");
  EXPECT_EQ(NSImage::imageNamed("MainBundleTestPicture"), registered);
  registered->setName(std::nullopt);
  EXPECT_FALSE(NSImage::imageNamed("NoSuchPictureAnywhere"));
}

}  // namespace
