#pragma once
// The X screen as a test sees it from outside a program: its top-level
// windows and what is drawn on it. For tests that run a program as its own
// process on a display of the test's own (PrivateDisplay.h), where every
// window on the screen is the program's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/PixelRect.h"

typedef struct _XDisplay Display;

namespace wendaro::testing {

// The screen's pixels at one moment, rows top down, each 0xRRGGBB.
class ScreenImage {
 public:
  ScreenImage() = default;
  ScreenImage(int width, int height, std::vector<std::uint32_t> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  std::uint32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  PixelRect bounds() const { return {0, 0, width_, height_}; }

  // The number of pixels of the rectangle (clipped to the screen) whose
  // colour differs from the rectangle's first pixel by more than the
  // tolerance in a channel: 0 for one flat colour.
  int pixelsUnlike(const PixelRect& rect, int tolerance = 8) const;
  // The number of colours of the rectangle, each unlike the others found
  // before it by more than the tolerance, counted up to the limit: text
  // and pictures have many, a plain area one or two.
  int colours(const PixelRect& rect, int tolerance = 8, int limit = 16) const;
  // The share (0 to 1) of the rectangle's pixels within the tolerance of
  // the colour in every channel.
  double shareOf(const PixelRect& rect, std::uint32_t colour, int tolerance = 24) const;
  // The mean difference per channel (0 to 255) between the rectangle and
  // the picture laid over the colour, pixel by pixel; the picture is
  // width × height premultiplied ARGB32 (Cairo's layout), as big as the
  // rectangle.
  double meanDifference(const PixelRect& rect, const std::vector<std::uint32_t>& argb, std::uint32_t background) const;

  // The part of the image inside the rectangle (clipped to it).
  ScreenImage cropped(const PixelRect& rect) const;
  bool savePNG(const std::filesystem::path& file) const;
  bool operator==(const ScreenImage&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

struct ScreenWindow {
  unsigned long id = 0;
  std::string title;
  PixelRect frame;          // on the screen, as the server has it
  bool overrideRedirect = false;  // a menu or pop-up, placed by the program
};

class XScreen {
 public:
  // Opens its own connection to DISPLAY; check isOpen().
  XScreen();
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool isOpen() const { return display_ != nullptr; }

  ScreenImage capture();
  // The mapped top-level windows bigger than a pixel, bottom to top.
  std::vector<ScreenWindow> windows();
  std::optional<ScreenWindow> windowTitled(const std::string& title);

 private:
  Display* display_ = nullptr;
};

}  // namespace wendaro::testing
