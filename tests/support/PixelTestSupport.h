#pragma once
// Reading the pixels of a texture in tests.

#include <gdk/gdk.h>

#include <cstdint>
#include <vector>

namespace wendaro::testing {

// One pixel, premultiplied as GDK and Cairo keep it.
struct Pixel {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// The texture's pixels, rows top down; none for no texture.
class TexturePixels {
 public:
  explicit TexturePixels(GdkTexture* texture)
      : width_(texture ? gdk_texture_get_width(texture) : 0), height_(texture ? gdk_texture_get_height(texture) : 0),
        bytes_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4) {
    if (texture) gdk_texture_download(texture, bytes_.data(), static_cast<gsize>(width_) * 4);
  }
  int width() const { return width_; }
  int height() const { return height_; }
  // x from the left, y from the top; a pixel outside is clear.
  Pixel at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Pixel{};
    const std::uint8_t* p = &bytes_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4];
    return Pixel{p[2], p[1], p[0], p[3]};
  }
  // y from the bottom, as AppKit counts.
  Pixel atFromBottom(int x, int y) const { return at(x, height_ - 1 - y); }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace wendaro::testing
