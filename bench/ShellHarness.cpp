// The shell harness, a bench-only program (the application has no flag for
// any of this). Every mode first starts the fixture server on 127.0.0.1 and
// sends the hosts the application may ask to it (unrouted paths answer 404,
// as an unreachable service would fail), and initialises GTK:
//
//   shell_harness app       runs the application through its library entry
//                           and exits at the first frame of the main window
//                           that shows the catalog's first section;
//   shell_harness window    runs a bare GtkApplication of the same id that
//                           opens an empty window of the main window's size,
//                           and exits at its first frame;
//   shell_harness navigate [benchmark flags]
//                           runs the application and, once its first section
//                           is on screen, the navigation benchmarks inside it
//                           (ShellNavigationBench.cpp); then quits it.
//
// `app` and `window` print "frame_ms=<ms from main to that frame>" and
// "rss_kb=<resident memory then>" before they exit. The caller provides the display, the home and the renderer.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "app/Data/CatalogService.h"
#include "app/Shell/ApplicationMain.h"
#include "app/Shell/ContentPageVC.h"
#include "bench/ShellHarness.h"
#include "tests/support/HttpFixtures.h"

using Clock = std::chrono::steady_clock;

namespace shellbench {

std::shared_ptr<wendaro::MainWC> mainWC() {
  for (const auto& window : appkit::NSApplication::shared()->windows()) {
    if (auto controller = std::dynamic_pointer_cast<wendaro::MainWC>(window->windowController())) return controller;
  }
  return nullptr;
}

std::shared_ptr<wendaro::MainVC> mainVC() {
  auto controller = mainWC();
  return controller ? std::dynamic_pointer_cast<wendaro::MainVC>(controller->contentViewController()) : nullptr;
}

std::shared_ptr<wendaro::ContentNavigatingVC> contentNavigator() {
  auto main = mainVC();
  return main ? main->childViewControllerOfClass<wendaro::ContentNavigatingVC>() : nullptr;
}

bool isOnScreen(const appkit::NSView& view) {
  GtkWidget* widget = view.peer() ? view.peer()->widget() : nullptr;
  return widget && gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0 &&
         gtk_widget_get_height(widget) > 0;
}

bool showsFirstSection() {
  const auto& sections = wendaro::CatalogService::shared()->sections();
  auto navigator = contentNavigator();
  if (sections.empty() || !navigator || navigator->history().empty()) return false;
  auto page = std::dynamic_pointer_cast<wendaro::ContentPageVC>(navigator->history().back());
  return page && page->object() && page->object()->get() == sections.front().get() && page->isViewLoaded() &&
         isOnScreen(*page->view());
}

}  // namespace shellbench

namespace {

const Clock::time_point started = Clock::now();

// The fixture server and its host redirections, for the process.
void startFixtureServer() {
  static auto* server = new wendaro::testing::HttpFixtureServer();
  static auto* redirects = new std::vector<std::unique_ptr<wendaro::testing::HttpFixtureServer::HostRedirection>>();
  for (const char* host : {"api.github.com", "github.com", "raw.githubusercontent.com", "avatars.githubusercontent.com",
                           "swiftpackageindex.com"}) {
    redirects->push_back(server->redirectHost(host));
  }
}

// Calls `then` once, after the first frame a window paints while `shows`
// answers true. Windows are followed from their creation, so no frame is
// missed.
struct FrameWatch {
  std::function<bool()> shows;
  std::function<void()> then;
  bool done = false;
};

void afterPaint(GdkFrameClock*, gpointer data) {
  auto* watch = static_cast<FrameWatch*>(data);
  if (watch->done || !watch->shows()) return;
  watch->done = true;
  watch->then();
}

void windowMapped(GtkWidget* window, gpointer data) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (!clock || g_object_get_data(G_OBJECT(clock), "shell-harness-watched")) return;
  g_object_set_data(G_OBJECT(clock), "shell-harness-watched", GINT_TO_POINTER(1));
  g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), data);
}

void toplevelsChanged(GListModel* toplevels, guint position, guint, guint added, gpointer data) {
  for (guint i = position; i < position + added; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    g_signal_connect_after(window, "map", G_CALLBACK(windowMapped), data);
    g_object_unref(window);
  }
}

void watchFrames(std::function<bool()> shows, std::function<void()> then) {
  auto* watch = new FrameWatch{std::move(shows), std::move(then)};
  g_signal_connect(gtk_window_get_toplevels(), "items-changed", G_CALLBACK(toplevelsChanged), watch);
  // A harness that never sees its frame ends rather than hangs.
  g_timeout_add_seconds(120, +[](gpointer) -> gboolean {
    std::fprintf(stderr, "shell harness: no frame showed what was awaited\n");
    _exit(3);
  }, nullptr);
}

// The resident memory now, in kilobytes (VmRSS).
long residentKilobytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmRSS: %ld", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes;
}

[[noreturn]] void exitAtFrame() {
  std::printf("frame_ms=%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  std::printf("rss_kb=%ld\n", residentKilobytes());
  std::fflush(stdout);
  _exit(0);
}

int runApplication(const char* program) {
  char* args[] = {const_cast<char*>(program), nullptr};
  return wendaro::applicationMain(1, args);
}

int runEmptyWindow(const char* program) {
  GtkApplication* app = gtk_application_new(wendaro::applicationIdentifier, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* application, gpointer) {
                     GtkWidget* window = gtk_application_window_new(application);
                     gtk_window_set_default_size(GTK_WINDOW(window), 1134, 856);
                     gtk_window_present(GTK_WINDOW(window));
                   }),
                   nullptr);
  char* args[] = {const_cast<char*>(program), nullptr};
  return g_application_run(G_APPLICATION(app), 1, args);
}

int runNavigationBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  watchFrames(shellbench::showsFirstSection, [] {
    // Outside the frame clock's signal, so the benchmarks can run the loop.
    g_idle_add(+[](gpointer) -> gboolean {
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      appkit::NSApplication::shared()->terminate(nullptr);
      return G_SOURCE_REMOVE;
    }, nullptr);
  });
  return runApplication(argv[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "app" && mode != "window" && mode != "navigate") {
    std::fprintf(stderr, "usage: %s app|window|navigate [benchmark flags]\n", argv[0]);
    return 2;
  }
  startFixtureServer();
  if (!gtk_init_check()) {
    std::fprintf(stderr, "shell harness: no display\n");
    return 1;
  }
  if (mode == "navigate") {
    // The benchmark flags follow the mode.
    argv[1] = argv[0];
    return runNavigationBenchmarks(argc - 1, argv + 1);
  }
  if (mode == "app") {
    watchFrames(shellbench::showsFirstSection, exitAtFrame);
    return runApplication(argv[0]);
  }
  watchFrames([] { return true; }, exitAtFrame);
  return runEmptyWindow(argv[0]);
}
