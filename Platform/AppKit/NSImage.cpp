#include "Platform/AppKit/NSImage.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace appkit {

APPKIT_DEFINE_CLASS(NSImage, NSObject)

TextureRef adoptTexture(GdkTexture* texture) {
  if (!texture) return nullptr;
  return TextureRef(texture, [](GdkTexture* t) { g_object_unref(t); });
}

namespace {
std::map<std::string, std::shared_ptr<NSImage>>& namedImages() {
  static std::map<std::string, std::shared_ptr<NSImage>> images;
  return images;
}
}  // namespace

std::shared_ptr<NSImage> NSImage::withIconName(const std::string& iconName, NSSize size) {
  auto image = make<NSImage>(size);
  image->iconName_ = iconName;
  return image;
}

std::shared_ptr<NSImage> NSImage::withContentsOfFile(const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return nullptr;
  auto image = make<NSImage>(NSSize{0, 0});
  image->filePath_ = path;
  return image;
}

std::shared_ptr<NSImage> NSImage::withContentsOf(const foundation::URL& url) {
  if (!url.isFileURL()) return nullptr;
  GError* error = nullptr;
  GdkTexture* texture = gdk_texture_new_from_filename(url.path().c_str(), &error);
  if (!texture) {
    g_clear_error(&error);
    return nullptr;
  }
  auto ref = adoptTexture(texture);
  return withTexture(ref, NSSize{static_cast<CGFloat>(gdk_texture_get_width(texture)),
                                 static_cast<CGFloat>(gdk_texture_get_height(texture))});
}

std::shared_ptr<NSImage> NSImage::withTexture(TextureRef texture, NSSize size) {
  auto image = make<NSImage>(size);
  image->texture_ = std::move(texture);
  return image;
}

std::shared_ptr<NSImage> NSImage::imageByDrawing(NSSize size) const {
  // Cairo's image surfaces end at 32767 pixels a side.
  constexpr double largest = 32767;
  double width = std::round(size.width), height = std::round(size.height);
  if (!(width >= 1 && height >= 1 && width <= largest && height <= largest)) return make<NSImage>(size);
  int w = static_cast<int>(width), h = static_cast<int>(height);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (texture_) {
    int tw = gdk_texture_get_width(texture_.get()), th = gdk_texture_get_height(texture_.get());
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    cairo_surface_flush(source);
    // GDK's default memory format is Cairo's ARGB32 layout.
    gdk_texture_download(texture_.get(), cairo_image_surface_get_data(source),
                         static_cast<gsize>(cairo_image_surface_get_stride(source)));
    cairo_surface_mark_dirty(source);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, width / tw, height / th);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // The edges take the picture's own edge pixels, not transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
  }
  cairo_surface_flush(target);
  int stride = cairo_image_surface_get_stride(target);
  GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(target), static_cast<gsize>(stride) * static_cast<gsize>(h));
  cairo_surface_destroy(target);
  auto texture = adoptTexture(gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride)));
  g_bytes_unref(bytes);
  return withTexture(std::move(texture), size);
}

std::shared_ptr<NSImage> NSImage::imageNamed(const std::string& name) {
  auto& images = namedImages();
  if (auto it = images.find(name); it != images.end()) return it->second;
  if (name == NSImageNameApplicationIcon) {
    // The desktop names an application's icon after its program.
    const char* program = g_get_prgname();
    auto icon = withIconName(program && *program ? program : "application-x-executable", {128, 128});
    icon->setName(name);
    return icon;
  }
  return nullptr;
}

bool NSImage::setName(const std::optional<std::string>& name) {
  auto& images = namedImages();
  if (name_) images.erase(*name_);
  name_ = name;
  if (name_) images[*name_] = std::static_pointer_cast<NSImage>(shared_from_this());
  return true;
}

std::shared_ptr<NSImage> NSImage::applicationIcon() { return imageNamed(NSImageNameApplicationIcon); }

// --- NSBitmapImageRep

namespace {

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Puts a "pHYs" chunk (pixels per metre) right after the PNG's header chunk,
// unless the encoder wrote one.
void addResolution(std::vector<std::uint8_t>& png, double pixelsPerPointX, double pixelsPerPointY) {
  constexpr std::size_t headerEnd = 8 + 8 + 13 + 4;  // signature, IHDR chunk
  if (png.size() < headerEnd) return;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    std::uint32_t length = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                           (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
    if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                   "pHYs"))
      return;
    at += 12 + std::size_t{length};
  }
  constexpr double pointsPerMetre = 72 / 0.0254;
  std::array<std::uint8_t, 4 + 4 + 9 + 4> chunk{};
  putBigEndian(chunk.data(), 9);
  std::copy_n("pHYs", 4, chunk.begin() + 4);
  putBigEndian(chunk.data() + 8, static_cast<std::uint32_t>(std::lround(pointsPerMetre * pixelsPerPointX)));
  putBigEndian(chunk.data() + 12, static_cast<std::uint32_t>(std::lround(pointsPerMetre * pixelsPerPointY)));
  chunk[16] = 1;  // the unit is the metre
  putBigEndian(chunk.data() + 17, crc32(chunk.data() + 4, 4 + 9));
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(headerEnd), chunk.begin(), chunk.end());
}

foundation::Data takeBytes(GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  foundation::Data result(data, size);
  g_bytes_unref(bytes);
  return result;
}

}  // namespace

NSBitmapImageRep::NSBitmapImageRep(TextureRef texture) : texture_(std::move(texture)) {
  size_ = NSSize{static_cast<CGFloat>(pixelsWide()), static_cast<CGFloat>(pixelsHigh())};
}

int NSBitmapImageRep::pixelsWide() const { return texture_ ? gdk_texture_get_width(texture_.get()) : 0; }
int NSBitmapImageRep::pixelsHigh() const { return texture_ ? gdk_texture_get_height(texture_.get()) : 0; }

std::optional<foundation::Data> NSBitmapImageRep::representationUsingType(NSBitmapImageFileType type) const {
  if (!texture_) return std::nullopt;
  switch (type) {
    case NSBitmapImageFileType::png: {
      foundation::Data png = takeBytes(gdk_texture_save_to_png_bytes(texture_.get()));
      if (size_.width > 0 && size_.height > 0) {
        addResolution(png.mutableBytes(), pixelsWide() / size_.width, pixelsHigh() / size_.height);
      }
      return png;
    }
    case NSBitmapImageFileType::tiff:
      return takeBytes(gdk_texture_save_to_tiff_bytes(texture_.get()));
    default:
      return std::nullopt;
  }
}

}  // namespace appkit
