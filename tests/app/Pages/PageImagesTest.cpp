// The pictures the pages name are in the application's resources and draw.

#include <gtest/gtest.h>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"
#include "tests/support/PixelTestSupport.h"

namespace {

// Each picture is looked up by name, drawn into a transparent 32 by 32 canvas and judged by how
// many pixels end up mostly opaque, so a picture that loads but paints nothing still fails.
TEST(PageImages, EachNamedPictureDrawsSomething) {
  auto bundle = foundation::Bundle::withPath(WENDARO_APP_RESOURCES_DIR);
  ASSERT_TRUE(bundle);
  for (const char* name : {"ImSafari1Menu", "ImCopy11Menu", "PackageIcon", "ImCheckMark8x24"}) {
    SCOPED_TRACE(name);
    auto image = bundle->imageForResource(name);
    ASSERT_TRUE(image);
    auto canvas = std::make_shared<appkit::NSImage>(appkit::NSSize{32, 32});
    canvas->lockFocus();
    image->drawInRect(appkit::NSMakeRect(0, 0, 32, 32));
    canvas->unlockFocus();
    wendaro::testing::TexturePixels pixels(canvas->texture().get());
    int covered = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) covered += pixels.at(x, y).alpha > 128;
    }
    // Of the 1024 pixels, more than 32 must have an alpha above 128, so a few stray dots fail.
    EXPECT_GT(covered, 32) << "a picture, not an empty or broken file";
    // A picture that fills the whole square fails too.
    EXPECT_LT(covered, 32 * 32);
  }
}

}  // namespace
