// plain_web_view PAGE BASE_URL: a plain GTK 4 program that makes and loads
// its first web view on a timer, the anchor of readme_stall's first package
// page of a run. A window of the main window's size (1134x856) with a
// header bar and a label shows; once it has drawn its first frame and its
// main loop has turned for a second without a gap over 50 ms (2 s at least),
// a timer makes one WebKitWebView of the window's content size (page
// scripts off, as in the README view), puts it in the label's place and
// loads the HTML of the file PAGE with the base URL, as a user's click
// would. The main loop's stalls are watched for 5 s, the load until it
// has finished, and the screen until the page's text shows after that
// (bench/ScreenWatch.h); then, after an empty page and a quiet loop, the
// same page is loaded three times more in the same view. Prints
// "start_stall_ms=" (the longest stall from the first frame to the first
// load) and for each load N (0 the first) "pageN_stall_ms=",
// "pageN_loaded_ms=" and "pageN_on_screen_ms=" (negative: not within
// 60 s), the shell harness's first-page figures' names.

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "bench/ScreenWatch.h"
#include "bench/StallWatch.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

GtkWidget* window = nullptr;
WebKitWebView* web = nullptr;

struct PageFigures {
  double stall = 0;
  double loaded = -1;
  double onScreen = -1;
};

// Loads the page (made now, the first time) and watches the loop and the
// screen as the shell harness watches a package page.
PageFigures loadAndWatch(const std::string& page, const std::string& base) {
  static auto* screen = new bench::ScreenWatch();
  static std::atomic<bool> loaded{false};
  static std::optional<Clock::time_point> loadedAt;
  loaded = false;
  loadedAt.reset();
  std::optional<Clock::time_point> seen;
  screen->setArea({});
  screen->start([&](const bench::ScreenPixels&, const bench::ScreenPixels& now, Clock::time_point at) {
    if (loaded && bench::showsText(now)) seen = at;
    return seen.has_value();
  });
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                                            if (web) screen->setArea(bench::screenAreaOf(GTK_WIDGET(web), window));
                                          }),
                                          nullptr);
  bench::StallWatch stalls;
  stalls.start();
  const auto click = Clock::now();
  struct Load {
    const std::string* page;
    const std::string* base;
  } load{&page, &base};
  g_timeout_add(
      0,
      +[](gpointer data) -> gboolean {
        auto* load = static_cast<Load*>(data);
        if (!web) {
          WebKitSettings* settings = webkit_settings_new();
          webkit_settings_set_enable_javascript_markup(settings, FALSE);
          web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
          g_object_unref(settings);
          gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(web));
          g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer base) {
                             const char* uri = webkit_web_view_get_uri(view);
                             if (event != WEBKIT_LOAD_FINISHED || !uri || *static_cast<std::string*>(base) != uri) return;
                             if (!loadedAt) loadedAt = Clock::now();
                             loaded = true;
                           }),
                           const_cast<std::string*>(load->base));
        }
        webkit_web_view_load_html(web, load->page->c_str(), load->base->c_str());
        return G_SOURCE_REMOVE;
      },
      &load);
  while (Clock::now() < click + 5s) g_main_context_iteration(nullptr, TRUE);
  stalls.stop();
  const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!screen->ended() && Clock::now() < click + 60s) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  screen->stop();
  g_signal_handler_disconnect(clock, painted);
  auto since = [&](const std::optional<Clock::time_point>& at) {
    return at ? std::chrono::duration<double, std::milli>(*at - click).count() : -1.0;
  };
  return {stalls.longestSeconds() * 1000, since(loadedAt), since(seen)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PAGE BASE_URL\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string base = argv[2];
  if (page.empty()) {
    std::fprintf(stderr, "%s: no page in %s\n", argv[0], argv[1]);
    return 2;
  }
  // The screen is read on a thread of its own.
  XInitThreads();
  gtk_init();
  window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Plain web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 1134, 856);
  gtk_window_set_titlebar(GTK_WINDOW(window), gtk_header_bar_new());
  gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("A plain window"));
  bool painted = false;
  gtk_window_present(GTK_WINDOW(window));
  while (!gtk_widget_get_mapped(window) || !gtk_widget_get_frame_clock(window)) g_main_context_iteration(nullptr, TRUE);
  const gulong first = g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                                        G_CALLBACK(+[](GdkFrameClock*, gpointer done) { *static_cast<bool*>(done) = true; }),
                                        &painted);
  while (!painted) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(gtk_widget_get_frame_clock(window), first);

  bench::StallWatch beforeLoad;
  beforeLoad.start();
  bench::spinFor(2s);
  bench::waitUntilQuiet();
  beforeLoad.stop();
  std::printf("start_stall_ms=%.1f\n", beforeLoad.longestSeconds() * 1000);
  for (int round = 0; round < 4; ++round) {
    const PageFigures figures = loadAndWatch(page, base);
    std::printf("page%d_stall_ms=%.1f\npage%d_loaded_ms=%.1f\npage%d_on_screen_ms=%.1f\n", round, figures.stall, round,
                figures.loaded, round, figures.onScreen);
    std::fflush(stdout);
    webkit_web_view_load_html(web, "<!DOCTYPE html><html><body></body></html>", nullptr);
    bench::spinFor(1s);
    bench::waitUntilQuiet();
  }
  return 0;
}
