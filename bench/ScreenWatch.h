#pragma once
// What is on the screen, seen from outside the program: a thread of its own
// with an X connection of its own reads an area of the screen's pixels
// (XShmGetImage of the root window; XGetImage where the server shares no
// memory) every few milliseconds, whatever the program's main loop is
// doing, until a test of the pixels answers true. This is what reached the
// screen, not what GTK would draw: a frame GTK has not presented, or a main
// loop that stands still, shows as nothing new. A sighting is timed when
// its capture returned, so it is late by at most the interval and one
// capture (3 ms, and about 1 ms for a 1000x750 area). The process calls
// XInitThreads before GTK opens its display.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// An area of the screen and the 0xRRGGBB pixels it held, rows top down.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const ScreenArea&) const = default;
};

struct ScreenPixels {
  ScreenArea area;
  std::vector<std::uint32_t> pixels;
};

// The part of a widget that shows on the screen: its bounds within the
// widget `within` (a scrolled view around it, or its window) on the screen,
// or an empty area when it is not shown.
inline ScreenArea screenAreaOf(GtkWidget* widget, GtkWidget* within) {
  GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
  if (!native || !gtk_widget_get_mapped(widget)) return {};
  graphene_rect_t bounds, visible;
  if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds) ||
      !gtk_widget_compute_bounds(within, GTK_WIDGET(native), &visible) ||
      !graphene_rect_intersection(&bounds, &visible, &bounds)) {
    return {};
  }
  // The surface may hold more than the window's widget (client-side
  // borders); the window's place on the screen comes from the server.
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  GdkSurface* surface = gtk_native_get_surface(native);
  ::Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int rootX = 0, rootY = 0;
  ::Window child;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &rootX, &rootY,
                        &child);
  const int left = static_cast<int>(std::ceil(bounds.origin.x + dx)) + rootX;
  const int top = static_cast<int>(std::ceil(bounds.origin.y + dy)) + rootY;
  const int right = static_cast<int>(std::floor(bounds.origin.x + bounds.size.width + dx)) + rootX;
  const int bottom = static_cast<int>(std::floor(bounds.origin.y + bounds.size.height + dy)) + rootY;
  return {left, top, right - left, bottom - top};
}

class ScreenWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Answers true when the watch may end: the first capture of this watch,
  // the latest and when it returned.
  using Test = std::function<bool(const ScreenPixels& first, const ScreenPixels& now, Clock::time_point at)>;

  ScreenWatch() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    ::Window root = DefaultRootWindow(display_);
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, root, &attributes);
    screen_ = {0, 0, attributes.width, attributes.height};
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    // The server writes the pixels into memory shared with this process
    // (no copy through the socket), when it can.
    if (XShmQueryExtension(display_)) {
      shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(screen_.width) * screen_.height * 4, IPC_CREAT | 0600);
      if (shm_.shmid >= 0) {
        shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        if (shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &shm_)) {
          XSync(display_, False);
          shared_ = true;
        }
        // Gone once both sides have let it go.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
      }
    }
  }
  ~ScreenWatch() {
    stop();
    if (!display_) return;
    if (shared_) {
      XShmDetach(display_, &shm_);
      XSync(display_, False);
      shmdt(shm_.shmaddr);
    }
    XCloseDisplay(display_);
  }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool isOpen() const { return display_ != nullptr; }

  // The area to read from the next capture on; it may change while a watch
  // runs (as the widget moves).
  void setArea(const ScreenArea& area) {
    std::lock_guard lock(mutex_);
    area_ = area;
  }

  // Starts a watch: captures until the test answers true or stop(), one
  // every 3 ms unless the test sets another interval.
  void start(Test test) {
    stop();
    interval_ = 3;
    captures_ = 0;
    ended_ = false;
    stopping_ = false;
    thread_ = std::thread([this, test = std::move(test)] {
      ScreenPixels first;
      while (!stopping_) {
        ScreenPixels now = capture();
        const Clock::time_point at = Clock::now();
        if (captures_++ == 0) first = now;
        if (test(first, now, at)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_));
      }
      ended_ = true;
    });
  }
  void setInterval(std::chrono::milliseconds interval) { interval_ = static_cast<int>(interval.count()); }
  // The captures of the running (or last) watch so far.
  int captures() const { return captures_; }
  // The test answered true, or the watch was stopped.
  bool ended() const { return ended_; }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // One capture, on the calling thread, while no watch runs.
  ScreenPixels captureNow() { return capture(); }

 private:
  ScreenPixels capture() {
    ScreenPixels shot;
    {
      std::lock_guard lock(mutex_);
      shot.area = area_;
    }
    // Within the screen, or the server refuses the request.
    const int right = std::min(shot.area.x + shot.area.width, screen_.width);
    const int bottom = std::min(shot.area.y + shot.area.height, screen_.height);
    shot.area.x = std::max(shot.area.x, 0);
    shot.area.y = std::max(shot.area.y, 0);
    shot.area.width = right - shot.area.x;
    shot.area.height = bottom - shot.area.y;
    if (!display_ || shot.area.empty()) return {};
    XImage* image = nullptr;
    if (shared_) {
      image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, shm_.shmaddr, &shm_,
                              static_cast<unsigned>(shot.area.width), static_cast<unsigned>(shot.area.height));
      if (image && !XShmGetImage(display_, DefaultRootWindow(display_), image, shot.area.x, shot.area.y, AllPlanes)) {
        XDestroyImage(image);
        image = nullptr;
      }
    } else {
      image = XGetImage(display_, DefaultRootWindow(display_), shot.area.x, shot.area.y,
                        static_cast<unsigned>(shot.area.width), static_cast<unsigned>(shot.area.height), AllPlanes,
                        ZPixmap);
    }
    if (!image) return {};
    shot.pixels.resize(static_cast<std::size_t>(shot.area.width) * shot.area.height);
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff && image->byte_order == LSBFirst;
    for (int y = 0; y < shot.area.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
      for (int x = 0; x < shot.area.width; ++x) {
        shot.pixels[static_cast<std::size_t>(y) * shot.area.width + x] =
            (direct ? row[x] : static_cast<std::uint32_t>(XGetPixel(image, x, y))) & 0xffffff;
      }
    }
    // A shared image's destruction leaves its memory alone.
    XDestroyImage(image);
    return shot;
  }

  ::Display* display_ = nullptr;
  ScreenArea screen_;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  XShmSegmentInfo shm_{};
  bool shared_ = false;
  std::mutex mutex_;
  ScreenArea area_;
  std::thread thread_;
  std::atomic<int> captures_{0};
  std::atomic<int> interval_{3};
  std::atomic<bool> ended_{true};
  std::atomic<bool> stopping_{false};
};

// A README's text on the screen: black pixels (its letters' cores) in a
// few rows at least. GTK's own texts and symbols (labels, buttons, a
// spinner) are a dark grey, never black.
inline bool showsText(const ScreenPixels& shot) {
  int dark = 0;
  int rows = 0;
  for (int y = 0; y < shot.area.height; ++y) {
    int inRow = 0;
    for (int x = 0; x < shot.area.width; ++x) {
      const std::uint32_t p = shot.pixels[static_cast<std::size_t>(y) * shot.area.width + x];
      inRow += ((p >> 16) & 0xff) < 20 && ((p >> 8) & 0xff) < 20 && (p & 0xff) < 20;
    }
    dark += inRow;
    rows += inRow > 0;
  }
  return dark >= 300 && rows >= 8;
}

// Whether two captures show the same but for a strip along the right edge,
// where a web view's overlay scroll bar shows while it scrolls and fades out
// by itself for a few seconds after.
inline bool sameButScrollBar(const ScreenPixels& a, const ScreenPixels& b) {
  constexpr int scrollBarStrip = 24;
  if (a.area != b.area || a.pixels.size() != b.pixels.size()) return false;
  const int compared = std::max(0, a.area.width - scrollBarStrip);
  for (int y = 0; y < a.area.height; ++y) {
    const auto row = static_cast<std::ptrdiff_t>(y) * a.area.width;
    if (!std::equal(a.pixels.begin() + row, a.pixels.begin() + row + compared, b.pixels.begin() + row)) return false;
  }
  return true;
}

}  // namespace bench
