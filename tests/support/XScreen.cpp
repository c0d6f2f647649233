/*
 * Takes pixel snapshots of an X display's root window, lists the windows on it, and measures or
 * saves the snapshots. A capture copies the server's image into a row-major vector with red, green
 * and blue in the low 24 bits, so an image stays usable after the connection closes. The measuring
 * methods read those pixels back and share one per-channel comparison. Without a display, captures
 * and listings come back empty instead of failing.
 */
#include "tests/support/XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace wendaro::testing {

namespace {

// Largest gap in any one channel, not the sum; the top byte is ignored. 0x102030 against 0x122530
// differs by 2, 5 and 0, giving 5. The casts to int come before the subtraction, which would wrap
// if unsigned.
int channelDifference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  }
  return most;
}

}  // namespace

// The reference is the top-left pixel of the clipped area, so a stray pixel there makes the rest
// count as unlike. An area wholly outside the image gives 0, the same as a uniform one.
int ScreenImage::pixelsUnlike(const PixelRect& rect, int tolerance) const {
  PixelRect area = rect.intersected(bounds());
  if (area.empty()) return 0;
  const std::uint32_t first = at(area.x, area.y);
  int unlike = 0;
  for (int y = area.y; y < area.bottom(); ++y) {
    for (int x = area.x; x < area.right(); ++x) unlike += channelDifference(at(x, y), first) > tolerance;
  }
  return unlike;
}

// Each pixel is compared with the colours kept so far, so scan order matters: with tolerance 10,
// greys 0, 8, 16 count as 2, but 8, 0, 16 as 1. Stopping at the limit also bounds the search
// through the kept colours.
int ScreenImage::colours(const PixelRect& rect, int tolerance, int limit) const {
  PixelRect area = rect.intersected(bounds());
  std::vector<std::uint32_t> found;
  for (int y = area.y; y < area.bottom(); ++y) {
    for (int x = area.x; x < area.right(); ++x) {
      std::uint32_t colour = at(x, y);
      if (std::none_of(found.begin(), found.end(), [&](std::uint32_t c) { return channelDifference(c, colour) <= tolerance; })) {
        found.push_back(colour);
        if (static_cast<int>(found.size()) >= limit) return limit;
      }
    }
  }
  return static_cast<int>(found.size());
}

// The share is of the clipped area: parts of the rectangle outside the image do not lower it.
double ScreenImage::shareOf(const PixelRect& rect, std::uint32_t colour, int tolerance) const {
  PixelRect area = rect.intersected(bounds());
  if (area.empty()) return 0;
  int alike = 0;
  for (int y = area.y; y < area.bottom(); ++y) {
    for (int x = area.x; x < area.right(); ++x) alike += channelDifference(at(x, y), colour) <= tolerance;
  }
  return static_cast<double>(alike) / (area.width * area.height);
}

double ScreenImage::meanDifference(const PixelRect& rect, const std::vector<std::uint32_t>& argb,
                                   std::uint32_t background) const {
  // Nothing is clipped here, since the picture's pixels must match the rectangle one to one. A
  // mismatch gives 255, as far off as black from white, so it cannot pass for a close match.
  if (rect.empty() || !bounds().contains(rect) || argb.size() != static_cast<std::size_t>(rect.width * rect.height)) {
    return 255;
  }
  double total = 0;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      std::uint32_t p = argb[static_cast<std::size_t>(y) * rect.width + x];
      int alpha = static_cast<int>(p >> 24);
      std::uint32_t shown = at(rect.x + x, rect.y + y);
      // With alpha 128, a channel of 64 over a background of 255 gives 64 + 255 * 127 / 255 = 191.
      for (int shift : {0, 8, 16}) {
        // Premultiplied: the picture's channel plus what shows through.
        int over = static_cast<int>((p >> shift) & 0xff) + ((background >> shift) & 0xff) * (255 - alpha) / 255;
        total += std::abs(over - static_cast<int>((shown >> shift) & 0xff));
      }
    }
  }
  return total / (3.0 * rect.width * rect.height);
}

// The result may be smaller than asked for, and its coordinates start again at 0, 0.
ScreenImage ScreenImage::cropped(const PixelRect& rect) const {
  const PixelRect area = rect.intersected(bounds());
  if (area.empty()) return {};
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(area.width) * area.height);
  for (int y = area.y; y < area.bottom(); ++y) {
    const auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_;
    pixels.insert(pixels.end(), row + area.x, row + area.right());
  }
  return ScreenImage(area.width, area.height, std::move(pixels));
}

bool ScreenImage::savePNG(const std::filesystem::path& file) const {
  if (empty()) return false;
  // RGB24 also holds a pixel in 32 bits with the top byte unused, so rows can be copied
  // unconverted.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height_; ++y) {
    // The stride counts bytes, so it is applied before the cast.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::copy_n(&pixels_[static_cast<std::size_t>(y) * width_], width_, row);
  }
  // Tells cairo that the pixels were changed behind its back.
  cairo_surface_mark_dirty(surface);
  std::filesystem::create_directories(file.parent_path());
  bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

namespace {

// Windows come and go between a listing and a look at them: a request about
// one that has gone fails, which is no fault of the test's (Xlib's default
// handler would end the process).
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XScreen::XScreen() {
  display_ = XOpenDisplay(nullptr);
  // The handler applies to the whole process, not just this connection.
  if (display_) XSetErrorHandler(ignoreError);
}

XScreen::~XScreen() {
  if (display_) XCloseDisplay(display_);
}

ScreenImage XScreen::capture() {
  if (!display_) return {};
  Window root = DefaultRootWindow(display_);
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, root, &attributes);
  XImage* image = XGetImage(display_, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(attributes.width) * attributes.height);
  // Only this layout can be read as whole words; others go through the slower XGetPixel.
  const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff && image->byte_order == LSBFirst;
  for (int y = 0; y < attributes.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
    for (int x = 0; x < attributes.width; ++x) {
      pixels[static_cast<std::size_t>(y) * attributes.width + x] =
          (direct ? row[x] : static_cast<std::uint32_t>(XGetPixel(image, x, y))) & 0xffffff;
    }
  }
  // Frees the pixel data too, so the copy must be finished by now.
  XDestroyImage(image);
  return ScreenImage(attributes.width, attributes.height, std::move(pixels));
}

// Only direct children of the root are listed, in stacking order from the bottom up.
std::vector<ScreenWindow> XScreen::windows() {
  std::vector<ScreenWindow> found;
  if (!display_) return found;
  Window root = DefaultRootWindow(display_), parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A window that has gone since the listing fails here and is skipped, as are unmapped and
    // one-pixel-wide or -high ones.
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 1 || attributes.height <= 1) {
      continue;
    }
    ScreenWindow window;
    window.id = children[i];
    window.frame = {attributes.x, attributes.y, attributes.width, attributes.height};
    window.overrideRedirect = attributes.override_redirect != 0;
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) && name) {
      window.title = name;
      XFree(name);
    }
    found.push_back(std::move(window));
  }
  if (children) XFree(children);
  return found;
}

// The title must match exactly; among several matches the lowest in the stack wins.
std::optional<ScreenWindow> XScreen::windowTitled(const std::string& title) {
  for (auto& window : windows()) {
    if (window.title == title && !window.overrideRedirect) return window;
  }
  return std::nullopt;
}

}  // namespace wendaro::testing
