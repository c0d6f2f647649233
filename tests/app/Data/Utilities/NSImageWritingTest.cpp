// Bitmap images: reading files, redrawing at another size, and the PNG
// writer with its errors.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/URL.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using appkit::NSBitmapImageFileType;
using appkit::NSImage;
using appkit::NSSize;
using foundation::URL;

// A solid opaque picture of the pixel size.
std::shared_ptr<NSImage> solidImage(int width, int height, guint32 bgra) {
  std::vector<guint32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), bgra);
  // g_bytes_new copies the pixels, so the vector may go out of scope while the texture lives on.
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size() * sizeof(guint32));
  auto texture = appkit::adoptTexture(
      gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(width) * sizeof(guint32)));
  // The texture holds its own reference to the bytes; this drops the one made here, which would
  // otherwise leak.
  g_bytes_unref(bytes);
  // The size in points equals the size in pixels, which is what makes the PNG test expect 72
  // pixels per inch.
  return NSImage::withTexture(texture, NSSize{static_cast<double>(width), static_cast<double>(height)});
}

// Downloads the whole texture into rows without padding, so pixel (x, y) sits at y * width + x.
// The coordinates must lie inside the picture, as they are not checked.
guint32 pixelAt(const NSImage& image, int x, int y) {
  GdkTexture* texture = image.texture().get();
  int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  std::vector<guint32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(width) * sizeof(guint32));
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

// Gives an empty string when the file cannot be opened.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Fully opaque, so the premultiplied alpha of the default memory format leaves the colour value
// unchanged and it can be compared exactly.
constexpr guint32 red = 0xFFFF0000;

TEST(NSImageWriting, PngRoundTripKeepsPixelsAndRecordsTheResolution) {
  fs::path file = testing::testHome() / "out" / "red.png";
  fs::create_directories(file.parent_path());
  auto image = solidImage(6, 4, red);
  image->writeImageFile(URL::fileURLWithPath(file.string()), NSBitmapImageFileType::png, {.atomic = true});

  auto read = NSImage::withContentsOf(URL::fileURLWithPath(file.string()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), (NSSize{6, 4}));
  // The last pixel of the 6 by 4 picture, index 3 * 6 + 5 = 23, would come out wrong if rows were
  // cut short.
  EXPECT_EQ(pixelAt(*read, 5, 3), red);
  // One pixel per point: 72 pixels per inch, 2835 per metre, once.
  std::string bytes = fileBytes(file);
  auto at = bytes.find("pHYs");
  ASSERT_NE(at, std::string::npos);
  // Searching on from one past the first hit finds a second resolution chunk, if the writer had
  // added its own beside an existing one.
  EXPECT_EQ(bytes.find("pHYs", at + 1), std::string::npos);
  // The chunk's data starts after its four-letter type: two four-byte numbers, each 0x0B13 = 2835,
  // and a unit byte of 1 for the metre. 72 / 0.0254 is 2834.6, rounded up. The length 9 is given
  // because the text contains zero bytes and would otherwise end at the first.
  EXPECT_EQ(bytes.substr(at + 4, 9), std::string("\x00\x00\x0B\x13\x00\x00\x0B\x13\x01", 9));
}

TEST(NSImageWriting, ErrorsNameWhatFailed) {
  fs::path folder = testing::testHome() / "errors";
  fs::create_directories(folder);
  auto image = solidImage(2, 2, red);
  // Turns a write into the name of its error: the description up to the first bracket, or "none"
  // if nothing was thrown. Any other exception type passes through and fails the test.
  auto kindOf = [](auto&& write) {
    try {
      write();
    } catch (const NSImage::WriteError& error) {
      return error.description().substr(0, error.description().find('('));
    }
    return std::string("none");
  };
  // The writer makes no folders.
  EXPECT_EQ(kindOf([&] {
              image->writeImageFile((folder / "missing" / "a.png").string(), NSBitmapImageFileType::png, {.atomic = true});
            }),
            "saveError");
  EXPECT_EQ(kindOf([&] {
              image->writeImageFile((folder / "b.jpg").string(), NSBitmapImageFileType::jpeg, {});
            }),
            "couldNotGetRepresentation");
  // A named icon has no bitmap behind it, so the write fails before any encoding, with a different
  // error from the unsupported JPEG above.
  auto icon = NSImage::withIconName("go-previous-symbolic");
  EXPECT_EQ(kindOf([&] { icon->writeImageFile((folder / "c.png").string(), NSBitmapImageFileType::png, {}); }),
            "couldNotDeriveCGImage");
  EXPECT_EQ(kindOf([&] { image->writeImageFile((folder / "d.png").string(), NSBitmapImageFileType::png, {}); }), "none");
  EXPECT_FALSE(fs::exists(folder / "b.jpg"));
  EXPECT_FALSE(fs::exists(folder / "c.png"));

  // A failed atomic write leaves the old file as it was (root writes anyway).
  if (geteuid() == 0) return;
  fs::path kept = folder / "kept.png";
  std::ofstream(kept) << "old";
  // Without write permission on the folder no new file can be created in it, which an atomic write
  // needs before it replaces the old one. The file itself stays writable, so a writer that opened
  // it directly would succeed and destroy "old".
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(kindOf([&] { image->writeImageFile(kept.string(), NSBitmapImageFileType::png, {.atomic = true}); }),
            "saveError");
  // Gives back write permission, without which the folder's entries could not be removed.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(fileBytes(kept), "old");
}

// Text under a picture's name, an empty file and an absent file all give a null image rather than
// an exception.
TEST(NSImageReading, FilesThatAreNoPictureGiveNone) {
  fs::path folder = testing::testHome() / "reading";
  fs::create_directories(folder);
  std::ofstream(folder / "text.png") << "not a picture";
  std::ofstream(folder / "empty.png");
  EXPECT_FALSE(NSImage::withContentsOf(URL::fileURLWithPath((folder / "text.png").string())));
  EXPECT_FALSE(NSImage::withContentsOf(URL::fileURLWithPath((folder / "empty.png").string())));
  EXPECT_FALSE(NSImage::withContentsOf(URL::fileURLWithPath((folder / "absent.png").string())));
}

TEST(NSImageDrawing, RedrawsTheWholePictureAtTheNewSize) {
  auto image = solidImage(64, 40, red);
  // The sizes cover shrinking, stretching to other proportions (64 by 40 into 100 by 30) and a
  // single pixel.
  for (NSSize size : {NSSize{32, 20}, NSSize{100, 30}, NSSize{1, 1}}) {
    auto drawn = image->imageByDrawing(size);
    ASSERT_TRUE(drawn->texture());
    EXPECT_EQ(drawn->size(), size);
    EXPECT_EQ(gdk_texture_get_width(drawn->texture().get()), size.width);
    EXPECT_EQ(gdk_texture_get_height(drawn->texture().get()), size.height);
    // Red in the bottom right corner shows that the picture fills the new size, with no margin
    // left to keep its proportions.
    EXPECT_EQ(pixelAt(*drawn, static_cast<int>(size.width) - 1, static_cast<int>(size.height) - 1), red);
  }
  // Nothing to draw at no size.
  EXPECT_FALSE(image->imageByDrawing(NSSize{0, 10})->texture());
}

}  // namespace
}  // namespace wendaro
