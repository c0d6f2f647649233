// Image files in and out: GIF animations through giflib, PNG and TIFF, the
// frame properties of a bitmap, and the system's template images.

#include <gtest/gtest.h>

#include "Platform/AppKit/Graphics/GIFCodec.h"
#include "Platform/AppKit/NSImage.h"
#include "tests/support/PixelTestSupport.h"

using namespace appkit;

namespace {

// A w × h frame of one colour with a transparent top-left pixel.
gif::Frame solidFrame(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, double duration) {
  // The buffer is sized for four bytes a pixel with rows of w × 4 bytes and no padding, which is
  // also the layout the comparisons below index into.
  gif::Frame frame{w, h, w * 4, std::vector<std::uint8_t>(std::size_t(w * h * 4)), duration};
  for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
    frame.rgba[i] = r, frame.rgba[i + 1] = g, frame.rgba[i + 2] = b, frame.rgba[i + 3] = 255;
  }
  // Byte 3 is the first pixel's alpha. Its colour bytes stay set, so only the alpha says that it
  // is transparent.
  frame.rgba[3] = 0;
  return frame;
}

TEST(ImageCoding, GIFAnimationsKeepFramesDelaysAndTransparency) {
  // GIF stores delays in hundredths of a second. These are 10, 25 and 150 of them, so they survive
  // the trip unchanged and can be compared closely.
  std::vector<gif::Frame> frames = {solidFrame(5, 3, 200, 10, 10, 0.1), solidFrame(5, 3, 10, 200, 10, 0.25),
                                    solidFrame(5, 3, 10, 10, 200, 1.5)};
  auto file = gif::encode(frames, 0);
  ASSERT_TRUE(file);
  auto image = NSImage::withData(*file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (NSSize{5, 3}));
  auto rep = std::dynamic_pointer_cast<NSBitmapImageRep>(image->representations().at(0));
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->valueForProperty(NSImageFrameCount).signedInteger(), 3);
  EXPECT_EQ(rep->valueForProperty(NSImageLoopCount).signedInteger(), 0);
  for (int i = 0; i < 3; ++i) {
    // The current frame is state of the representation: the duration and the pixels read next
    // belong to the frame chosen here, so it has to be set first.
    rep->setProperty(NSImageCurrentFrame, i);
    // A missing duration turns into -1, which matches none of the frames.
    EXPECT_DOUBLE_EQ(rep->valueForProperty(NSImageCurrentFrameDuration).asDouble().value_or(-1), frames[i].duration);
    auto pixels = rep->bitmapData();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->at(3), 0) << "frame " << i;
    // The comparison skips the first pixel, because GIF keeps no colour for a transparent one and
    // only its alpha can be expected back.
    std::vector<std::uint8_t> rest(pixels->begin() + 4, pixels->end());
    EXPECT_EQ(rest, std::vector<std::uint8_t>(frames[i].rgba.begin() + 4, frames[i].rgba.end())) << "frame " << i;
  }
  // A frame index out of range is refused.
  rep->setProperty(NSImageCurrentFrame, 7);
  // The loop left frame 2 selected, and the refused index must not change that.
  EXPECT_EQ(rep->valueForProperty(NSImageCurrentFrame).signedInteger(), 2);
}

TEST(ImageCoding, ManyColoursAreReducedNotRefused) {
  // Red and green each take 32 values, which gives 1024 different colours, four times what a GIF
  // colour table can hold.
  gif::Frame frame{32, 32, 32 * 4, std::vector<std::uint8_t>(32 * 32 * 4), 0};
  for (int i = 0; i < 32 * 32; ++i) {
    frame.rgba[std::size_t(i) * 4] = std::uint8_t(i % 32 * 8);
    frame.rgba[std::size_t(i) * 4 + 1] = std::uint8_t(i / 32 * 8);
    frame.rgba[std::size_t(i) * 4 + 2] = 128;
    frame.rgba[std::size_t(i) * 4 + 3] = 255;
  }
  auto file = gif::encode({frame}, 0);
  ASSERT_TRUE(file);
  auto decoded = gif::decode(file->span());
  ASSERT_TRUE(decoded);
  const auto& pixels = decoded->frames.at(0).rgba;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // Red may shift by up to 40 through the reduction, but no pixel may turn transparent. The
    // number printed on failure is the pixel's index.
    ASSERT_NEAR(pixels[i], frame.rgba[i], 40) << i / 4;
    ASSERT_EQ(pixels[i + 3], 255);
  }
}

TEST(ImageCoding, BrokenOrHugeGIFsAreNoPictures) {
  auto file = gif::encode({solidFrame(8, 8, 1, 2, 3, 0), solidFrame(8, 8, 4, 5, 6, 0)}, 0);
  ASSERT_TRUE(file);
  // Half the file keeps a valid header, so the decoder has to notice that the data runs out.
  std::vector<std::uint8_t> cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(file->size() / 2));
  EXPECT_FALSE(NSImage::withData(foundation::Data(std::span<const std::uint8_t>(cut))));
  // A logical screen of 65535 × 65535 is more than we hold.
  std::vector<std::uint8_t> huge(file->begin(), file->end());
  // Bytes 6 to 9, right after the six-byte signature, hold the screen's width and height, two
  // bytes each. The frames behind them stay intact, so the size alone must cause the refusal; at
  // four bytes a pixel it would take about 17 GB.
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
  std::string error;
  EXPECT_FALSE(gif::decode(huge, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(NSImage::withData(foundation::Data::fromText("GIF89a")));
  EXPECT_FALSE(NSImage::withData(foundation::Data::fromText("not a picture")));
  // Frames of different sizes cannot share one file.
  EXPECT_FALSE(gif::encode({solidFrame(2, 2, 0, 0, 0, 0), solidFrame(3, 2, 0, 0, 0, 0)}, 0));
  EXPECT_FALSE(gif::encode({}, 0));
}

TEST(ImageCoding, PNGTIFFAndGIFOfABitmapReadBack) {
  auto frame = solidFrame(6, 4, 30, 60, 90, 0);
  // g_bytes_new copies the pixels and the texture takes its own reference to them, so ours is
  // released right after. The row length of 24 is 6 pixels of 4 bytes.
  GBytes* bytes = g_bytes_new(frame.rgba.data(), frame.rgba.size());
  auto texture = adoptTexture(gdk_memory_texture_new(6, 4, GDK_MEMORY_R8G8B8A8, bytes, 24));
  g_bytes_unref(bytes);
  NSBitmapImageRep rep(texture);
  for (auto type : {NSBitmapImageFileType::png, NSBitmapImageFileType::tiff, NSBitmapImageFileType::gif}) {
    auto file = rep.representationUsingType(type);
    ASSERT_TRUE(file) << static_cast<int>(type);
    auto back = NSImage::withData(*file);
    ASSERT_TRUE(back) << static_cast<int>(type);
    wendaro::testing::TexturePixels pixels(back->texture().get());
    EXPECT_EQ(pixels.at(0, 0).alpha, 0);
    // The last pixel of a 6 × 4 picture, so a wrong size or row length would show here. A single
    // colour fits a GIF table, so all three formats must return it exactly.
    auto p = pixels.at(5, 3);
    EXPECT_EQ((std::array<int, 4>{p.red, p.green, p.blue, p.alpha}), (std::array<int, 4>{30, 60, 90, 255}));
  }
  EXPECT_FALSE(rep.representationUsingType(NSBitmapImageFileType::jpeg2000));
  auto image = NSImage::withTexture(texture, {6, 4});
  EXPECT_TRUE(image->TIFFRepresentation());
  // An image that has a size but no picture in it has nothing to write.
  EXPECT_FALSE(make<NSImage>(NSSize{6, 4})->TIFFRepresentation());
}

TEST(ImageCoding, SystemTemplateImagesAreSymbolicIcons) {
  const std::pair<std::string, std::string> names[] = {
      {NSImageNameStopProgressFreestandingTemplate, "process-stop-symbolic"},
      {NSImageNameAddTemplate, "list-add-symbolic"},
      {NSImageNameRemoveTemplate, "list-remove-symbolic"},
      {NSImageNameGoLeftTemplate, "go-previous-symbolic"},
      {NSImageNameShareTemplate, "send-to-symbolic"},
      {NSImageNameEnterFullScreenTemplate, "view-fullscreen-symbolic"},
  };
  for (const auto& [name, icon] : names) {
    auto image = NSImage::imageNamed(name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->iconName(), icon);
    EXPECT_TRUE(image->isTemplate()) << name;
    // The image keeps the name it was asked for, not that of the icon that stands behind it.
    EXPECT_EQ(image->name(), name);
  }
  EXPECT_FALSE(NSImage::imageNamed("NSNoSuchImageTemplate"));
}

}  // namespace
