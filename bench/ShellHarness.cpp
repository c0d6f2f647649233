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
//   shell_harness package   runs the application and, at the first frame
//                           of the first section, opens the package page of
//                           a repository the fixture server answers for (its
//                           GitHub record and README); exits once the page
//                           shows the record and its README view has loaded
//                           the README's page;
//   shell_harness package-rest
//                           the same, but first the pointer moves onto a
//                           package cell of the first section (as a hand
//                           brings it there: near the cell, then onto it)
//                           and rests there for 500 ms, as a user's
//                           pointing and clicking takes; the page opens
//                           after the rest;
//   shell_harness updates   runs the application and, at the first frame
//                           of the first section, shows the updates page;
//                           prints "frame_ms=" and "rss_kb=" at the first
//                           frame that shows it with a row for every tracked
//                           folder, then waits until the update records of
//                           earlier runs are read (off the main thread) and
//                           prints "records_ms=" (from main) before it exits;
//   shell_harness first-page
//   shell_harness first-page-without-readme
//                           runs the application and, once its first section
//                           has shown and the main loop has turned for a
//                           second without a gap over 50 ms (2 s at least),
//                           opens the package page of a repository with a
//                           README of 5 KB (bench/FirstPageRun.h), or of
//                           one without a README, as a click does; watches
//                           the main loop's stalls for 5 s and, with a
//                           README, when the README view has loaded its page
//                           and when the README's text shows on the screen
//                           after that (bench/ScreenWatch.h); goes back,
//                           waits as before and opens the page again, four
//                           pages in all. Prints "start_stall_ms=" (the
//                           longest stall from the first frame to the first
//                           page's opening), then for each page N (0 the
//                           first) "pageN_stall_ms=" and, with a README,
//                           "pageN_loaded_ms=" and "pageN_on_screen_ms="
//                           (from the opening; negative: not within 60 s);
//   shell_harness navigate [benchmark flags]
//                           runs the application and, once its first section
//                           is on screen, the navigation benchmarks inside it
//                           (ShellNavigationBench.cpp); then quits it.
//
// `app` and `window` print "frame_at=<that frame's CLOCK_MONOTONIC time in
// seconds>", "frame_ms=<ms from main to that frame>" and
// "rss_kb=<resident memory then>" before they exit, and write the frame's
// render nodes (GTK's text form) to the file SHELL_HARNESS_NODES names, if
// set; `package` and `package-rest` print
// "frame_ms=", then "facts_ms=", "readme_text_ms=" and "readme_ms=" (from
// the page's opening to the GitHub record's arrival, to the README's text
// handed to its view and to the README's page loaded). The caller provides the display, the home and the renderer.

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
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
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/MarkdownInlineView.h"
#include "app/Pages/RepoInfoCollectionViewItem.h"
#include "app/Pages/RepositoryInfoPageVC.h"
#include "app/Shell/ApplicationMain.h"
#include "app/Shell/ContentPageVC.h"
#include "app/Updates/PackageUpdateService.h"
#include "app/Updates/UpdateOverviewPageVC.h"
#include "bench/FirstPageRun.h"
#include "bench/ScreenWatch.h"
#include "bench/ShellHarness.h"
#include "bench/StallWatch.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/XTestInput.h"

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

const char* const packageRepository = "https://github.com/orvane/net-kit";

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


// The repository the first-page modes open: with a README, or without.
foundation::URL firstPageRepository(bool readme) {
  return *foundation::URL::withString(readme ? "https://github.com/orvane/courier" : "https://github.com/orvane/quiet-kit");
}

// The fixture server and its host redirections, for the process.
void startFixtureServer() {
  static auto* server = new wendaro::testing::HttpFixtureServer();
  const auto repository = *foundation::URL::withString(shellbench::packageRepository);
  // GitHub takes owner and name in any case; the program asks with them as
  // it shows them.
  for (const char* path : {"/repos/orvane/net-kit", "/repos/Orvane/Net-kit"}) {
    server->route(path, wendaro::testing::FixtureReply::json(
                            R"({"id": 4711, "name": "net-kit", "owner": {"login": "orvane"}, "stargazers_count": 1234,)"
                            R"( "description": "Requests, replies and retries for Swift"})"));
  }
  std::string readme = "# Net Kit\n\nRequests, replies and retries.\n\n## Usage\n\n";
  for (int i = 1; i <= 20; ++i) readme += "Step " + std::to_string(i) + " of using the kit, in a line of its own.\n\n";
  server->route(repository.rawFileBaseURL("master").appendingPathComponent("README.md").path(),
                wendaro::testing::FixtureReply::text(readme, 200, "text/plain; charset=utf-8"));
  // The first-page modes' repositories: one with a README of 5 KB, one
  // without (its README's address answers 404).
  for (const char* name : {"courier", "quiet-kit"}) {
    const std::string record = std::string(R"({"id": 4712, "name": ")") + name +
                               R"(", "owner": {"login": "orvane"}, "stargazers_count": 321,)"
                               R"( "description": "Messages over the wire, typed"})";
    std::string shown = name;
    shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
    for (const std::string& path : {"/repos/orvane/" + std::string(name), "/repos/Orvane/" + shown}) {
      server->route(path, wendaro::testing::FixtureReply::json(record));
    }
  }
  server->route(firstPageRepository(true).rawFileBaseURL("master").appendingPathComponent("README.md").path(),
                wendaro::testing::FixtureReply::text(bench::firstPageReadme(), 200, "text/plain; charset=utf-8"));
  static auto* redirects = new std::vector<std::unique_ptr<wendaro::testing::HttpFixtureServer::HostRedirection>>();
  for (const char* host : {"api.github.com", "github.com", "raw.githubusercontent.com", "avatars.githubusercontent.com",
                           "swiftpackageindex.com"}) {
    redirects->push_back(server->redirectHost(host));
  }
}

// Calls `then` once, after the first frame a window paints while `shows`
// answers true. Windows are followed from their creation, so no frame is
// missed. A frame that never comes ends the harness rather than hanging it;
// the watchdog covers only the wait for that frame, so what `then` runs
// (the navigation benchmarks) may take as long as it needs.
struct FrameWatch {
  std::function<bool()> shows;
  std::function<void()> then;
  bool done = false;
  guint watchdog = 0;
};

void afterPaint(GdkFrameClock*, gpointer data) {
  auto* watch = static_cast<FrameWatch*>(data);
  if (watch->done || !watch->shows()) return;
  watch->done = true;
  if (watch->watchdog) g_source_remove(watch->watchdog);
  watch->watchdog = 0;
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
  watch->watchdog = g_timeout_add_seconds(120, +[](gpointer) -> gboolean {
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

// Writes the render nodes of the first mapped window's content, as GTK
// serialises them, to `path`: what the frame drew, node by node.
void writeRenderNodes(const char* path) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    if (gtk_widget_get_mapped(window)) {
      GdkPaintable* paintable = gtk_widget_paintable_new(window);
      GtkSnapshot* snapshot = gtk_snapshot_new();
      gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(window), gtk_widget_get_height(window));
      if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
        GError* error = nullptr;
        if (!gsk_render_node_write_to_file(node, path, &error)) {
          std::fprintf(stderr, "shell harness: %s\n", error->message);
          g_error_free(error);
        }
        gsk_render_node_unref(node);
      }
      g_object_unref(paintable);
      g_object_unref(window);
      return;
    }
    g_object_unref(window);
  }
}

[[noreturn]] void exitAtFrame() {
  const auto now = Clock::now();
  // steady_clock is CLOCK_MONOTONIC: a parent can set it against its own
  // time of spawning the harness, which counts the loader too.
  std::printf("frame_at=%.6f\n", std::chrono::duration<double>(now.time_since_epoch()).count());
  std::printf("frame_ms=%.3f\n", std::chrono::duration<double, std::milli>(now - started).count());
  std::printf("rss_kb=%ld\n", residentKilobytes());
  std::fflush(stdout);
  if (const char* path = std::getenv("SHELL_HARNESS_NODES")) writeRenderNodes(path);
  _exit(0);
}

// Opens the package page at once and exits when both its GitHub record and
// its README page are there.
void openPackagePage() {
  const auto repository = *foundation::URL::withString(shellbench::packageRepository);
  const std::string readmePage =
      repository.repositoryBlobURL("master").appendingPathComponent("README.md").absoluteString();
  std::printf("frame_ms=%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  const auto opened = Clock::now();
  shellbench::contentNavigator()->showRepository(repository);
  struct Wait {
    foundation::URL repository;
    std::string readmePage;
    Clock::time_point opened;
    std::optional<double> factsMs, textMs, readmeMs;
  };
  auto* wait = new Wait{repository, readmePage, opened, std::nullopt, std::nullopt, std::nullopt};
  // Checked every millisecond: finer than the figures, and no busy loop
  // that would hold back the application's own work.
  g_timeout_add(1, +[](gpointer data) -> gboolean {
    auto* wait = static_cast<Wait*>(data);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - wait->opened).count();
    if (!wait->factsMs && wendaro::RepositoryInfoService::shared()->info(wait->repository).gitHubInfo) wait->factsMs = ms;
    auto navigator = shellbench::contentNavigator();
    auto page = navigator && !navigator->history().empty()
                    ? std::dynamic_pointer_cast<wendaro::RepositoryInfoPageVC>(navigator->history().back())
                    : nullptr;
    if (!wait->textMs && page && !page->readmeWeb()->markdown().empty()) wait->textMs = ms;
    if (!wait->readmeMs && page && !page->readmeWeb()->markdown().empty() && !page->readmeWeb()->isLoading() &&
        page->readmeWeb()->URL() && page->readmeWeb()->URL()->absoluteString() == wait->readmePage) {
      wait->readmeMs = ms;
    }
    if (!wait->factsMs || !wait->readmeMs) return G_SOURCE_CONTINUE;
    std::printf("facts_ms=%.3f\nreadme_text_ms=%.3f\nreadme_ms=%.3f\n", *wait->factsMs, *wait->textMs,
                *wait->readmeMs);
    std::fflush(stdout);
    _exit(0);
  }, wait);
  g_timeout_add_seconds(120, +[](gpointer) -> gboolean {
    std::fprintf(stderr, "shell harness: the package page did not show its README and record\n");
    _exit(3);
  }, nullptr);
}

// A package cell of the first section's page that is on screen; none
// when there is none.
GtkWidget* shownPackageCell() {
  auto navigator = shellbench::contentNavigator();
  if (!navigator || navigator->history().empty()) return nullptr;
  GtkWidget* found = nullptr;
  navigator->history().back()->view()->visitSubviews([&](const std::shared_ptr<appkit::NSView>& view) {
    if (found) return false;
    if (std::dynamic_pointer_cast<wendaro::RepoInfoCollectionViewItemBase::Frame>(view) && shellbench::isOnScreen(*view)) {
      found = view->peer()->widget();
      return false;
    }
    return true;
  });
  return found;
}

// The pointer onto a package cell, then the page opens 500 ms later.
void restThenOpenPackagePage() {
  static auto* input = new wendaro::testing::XTestInput();
  GtkWidget* cell = shownPackageCell();
  if (!input->isOpen() || !cell) {
    std::fprintf(stderr, "shell harness: no package cell to rest on\n");
    _exit(3);
  }
  input->moveTo(cell, 4, 4);
  input->moveToCentre(cell);
  g_timeout_add(500, +[](gpointer) -> gboolean {
    openPackagePage();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// The catalog's updates section, at any depth.
std::shared_ptr<const wendaro::CatalogSection> updatesSection(const wendaro::CatalogSections& sections) {
  for (const auto& section : sections) {
    if (section->type() == wendaro::CatalogSection::SectionType::updates) return section;
    if (auto found = updatesSection(section->subsections())) return found;
  }
  return nullptr;
}

// The updates page is on screen with a row for every tracked folder.
bool showsUpdatesPage() {
  auto navigator = shellbench::contentNavigator();
  if (!navigator || navigator->history().empty()) return false;
  auto page = std::dynamic_pointer_cast<wendaro::UpdateOverviewPageVC>(navigator->history().back());
  if (!page || !page->isViewLoaded() || !shellbench::isOnScreen(*page->view())) return false;
  auto table = page->tableView();
  const auto tracked = wendaro::PackageUpdateService::shared()->trackedPackages().size();
  if (table->numberOfRows() != tracked + 1) return false;
  auto first = tracked > 0 ? table->viewAtColumn(0, 1, false) : nullptr;
  return tracked == 0 || (first && shellbench::isOnScreen(*first));
}

// Prints the frame's figures, then exits once the records are read.
void exitOnceRecordsAreRead() {
  const auto now = Clock::now();
  std::printf("frame_ms=%.3f\n", std::chrono::duration<double, std::milli>(now - started).count());
  std::printf("rss_kb=%ld\n", residentKilobytes());
  std::fflush(stdout);
  // Checked every millisecond, as the package page's wait is.
  g_timeout_add(1, +[](gpointer) -> gboolean {
    if (!wendaro::PackageUpdateService::shared()->updateRecordsKnown()) return G_SOURCE_CONTINUE;
    std::printf("records_ms=%.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    std::fflush(stdout);
    _exit(0);
  }, nullptr);
  g_timeout_add_seconds(600, +[](gpointer) -> gboolean {
    std::fprintf(stderr, "shell harness: the update records were not read\n");
    _exit(3);
  }, nullptr);
}

// At the first section's frame: the updates page, chosen as the sidebar
// chooses it; the frame that shows it with its rows is awaited on the same
// window's clock.
void showUpdatesPage() {
  auto navigator = shellbench::contentNavigator();
  auto section = updatesSection(wendaro::CatalogService::shared()->sections());
  if (!navigator || !section) {
    std::fprintf(stderr, "shell harness: no updates section\n");
    _exit(3);
  }
  navigator->showSection(section);
  auto* watch = new FrameWatch{showsUpdatesPage, exitOnceRecordsAreRead};
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    if (gtk_widget_get_mapped(window)) g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(afterPaint), watch);
    g_object_unref(window);
  }
  watch->watchdog = g_timeout_add_seconds(120, +[](gpointer) -> gboolean {
    std::fprintf(stderr, "shell harness: the updates page did not show\n");
    _exit(3);
  }, nullptr);
}

// The package page shown now, if the navigator shows one.
std::shared_ptr<wendaro::RepositoryInfoPageVC> shownPackagePage() {
  auto navigator = shellbench::contentNavigator();
  if (!navigator || navigator->history().empty()) return nullptr;
  return std::dynamic_pointer_cast<wendaro::RepositoryInfoPageVC>(navigator->history().back());
}

// The part of the screen that shows the package page's README view.
bench::ScreenArea shownReadmeArea() {
  auto page = shownPackagePage();
  if (!page || !page->isViewLoaded()) return {};
  const auto& readme = page->readmeWeb();
  auto scroll = page->view();
  if (!readme->peer() || !scroll->peer()) return {};
  return bench::screenAreaOf(readme->peer()->widget(), scroll->peer()->widget());
}

// Opens the page as a click does and watches it for 5 s (and, with a
// README, until its text shows, at most 60 s): the main loop's longest
// stall; when the README view's page had loaded; when its text first
// showed on the screen after that (negative: never, or no README).
struct PageFigures {
  double stall = 0;
  double loaded = -1;
  double onScreen = -1;
};

PageFigures openPageAndWatch(const foundation::URL& repository, bool readme) {
  using namespace std::chrono_literals;
  static auto* screen = new bench::ScreenWatch();
  const std::string readmePage = repository.repositoryBlobURL("master").appendingPathComponent("README.md").absoluteString();
  // Text in the README's area counts once its page has loaded: before, the
  // area may show what the page's slide has not yet drawn over.
  std::atomic<bool> loaded{false};
  std::optional<Clock::time_point> loadedAt, seen;
  if (readme) {
    screen->setArea({});
    screen->start([&](const bench::ScreenPixels&, const bench::ScreenPixels& now, Clock::time_point at) {
      if (loaded && bench::showsText(now)) seen = at;
      return seen.has_value();
    });
  }
  // The area follows the README view as the page lays it out.
  GdkFrameClock* clock = nullptr;
  gulong painted = 0;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !clock; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    if (gtk_widget_get_mapped(window)) clock = gtk_widget_get_frame_clock(window);
    g_object_unref(window);
  }
  if (clock && readme) {
    painted = g_signal_connect(clock, "after-paint",
                               G_CALLBACK(+[](GdkFrameClock*, gpointer) { screen->setArea(shownReadmeArea()); }), nullptr);
  }
  // The loop turns at least every 2 ms, for the load's time.
  const guint tick = g_timeout_add(2, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  auto noteLoad = [&] {
    if (loadedAt || !readme) return;
    auto page = shownPackagePage();
    const auto& view = page ? page->readmeWeb() : nullptr;
    if (view && !view->markdown().empty() && !view->isLoading() && view->URL() &&
        view->URL()->absoluteString() == readmePage) {
      loadedAt = Clock::now();
      loaded = true;
    }
  };
  bench::StallWatch stalls;
  stalls.start();
  const auto click = Clock::now();
  shellbench::contentNavigator()->showRepository(repository);
  while (Clock::now() < click + 5s) {
    g_main_context_iteration(nullptr, TRUE);
    noteLoad();
  }
  stalls.stop();
  while (readme && !screen->ended() && Clock::now() < click + 60s) {
    g_main_context_iteration(nullptr, TRUE);
    noteLoad();
  }
  screen->stop();
  g_source_remove(tick);
  if (painted) g_signal_handler_disconnect(clock, painted);
  auto since = [&](const std::optional<Clock::time_point>& at) {
    return at ? std::chrono::duration<double, std::milli>(*at - click).count() : -1.0;
  };
  return {stalls.longestSeconds() * 1000, since(loadedAt), since(seen)};
}

// From the first section's frame: the package page opened four times, a
// wait for a quiet main loop before each, going back after each.
void measureFirstPages(bool readme) {
  using namespace std::chrono_literals;
  bench::StallWatch beforeClick;
  beforeClick.start();
  bench::spinFor(2s);
  bench::waitUntilQuiet();
  beforeClick.stop();
  std::printf("start_stall_ms=%.1f\n", beforeClick.longestSeconds() * 1000);
  for (int page = 0; page < 4; ++page) {
    const PageFigures figures = openPageAndWatch(firstPageRepository(readme), readme);
    std::printf("page%d_stall_ms=%.1f\n", page, figures.stall);
    if (readme) {
      std::printf("page%d_loaded_ms=%.1f\npage%d_on_screen_ms=%.1f\n", page, figures.loaded, page, figures.onScreen);
    }
    std::fflush(stdout);
    shellbench::contentNavigator()->goBack();
    bench::spinFor(1s);
    bench::waitUntilQuiet();
  }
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
  const bool firstPage = mode == "first-page" || mode == "first-page-without-readme";
  if (mode != "app" && mode != "window" && mode != "package" && mode != "package-rest" && mode != "updates" &&
      mode != "navigate" && !firstPage) {
    std::fprintf(stderr,
                 "usage: %s app|window|package|package-rest|updates|first-page|first-page-without-readme|navigate "
                 "[benchmark flags]\n",
                 argv[0]);
    return 2;
  }
  // The screen is read on a thread of its own.
  if (firstPage) XInitThreads();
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
  if (mode == "package") {
    watchFrames(shellbench::showsFirstSection, openPackagePage);
    return runApplication(argv[0]);
  }
  if (firstPage) {
    const bool readme = mode == "first-page";
    watchFrames(shellbench::showsFirstSection, [readme] {
      // Outside the frame clock's signal, so that the loop can run.
      g_idle_add(+[](gpointer readme) -> gboolean {
        measureFirstPages(readme != nullptr);
        return G_SOURCE_REMOVE;
      }, readme ? GINT_TO_POINTER(1) : nullptr);
    });
    return runApplication(argv[0]);
  }
  if (mode == "updates") {
    watchFrames(shellbench::showsFirstSection, showUpdatesPage);
    return runApplication(argv[0]);
  }
  if (mode == "package-rest") {
    // The first frame with a package cell on screen.
    watchFrames([] { return shellbench::showsFirstSection() && shownPackageCell(); }, restThenOpenPackagePage);
    return runApplication(argv[0]);
  }
  watchFrames([] { return true; }, exitAtFrame);
  return runEmptyWindow(argv[0]);
}
