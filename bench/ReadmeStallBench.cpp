// A package page while it opens a README and while the wheel turns over
// it, beside a plain window of one web view, on an Xvfb display of the
// benchmark's own with GTK's default renderer (GL: Mesa's llvmpipe under
// Xvfb; each benchmark's label names the renderer in use).
//
// ReadmeOpening/{plain,app}/{5,20,60,200}KB: a README of that size, made by
// bench/GeneratedReadme.h (headings, paragraphs with links and inline
// code, lists, Swift code blocks, tables, quotes), served by the local
// fixture server and opened 3 times in a window of 1000x800:
//   app    the package page (PackagePageDemoWindow): a reused page, cleared
//          before each opening, its README group at the bottom of the page,
//          the web engine warm; the click gives it the repository's URL;
//   plain  a plain GTK window of the same size: a header bar and one
//          WebKitWebView allocated the rest, which scrolls by itself; the
//          click fetches the README from the same server (libsoup),
//          converts it on a worker to the page the README view loads
//          (wendaro::renderReadme) and loads that with the same base URL.
// The two alternate size by size, so both see the machine as it is then.
// Each opening gives:
//   stall_ms      the main loop's longest stall from the click to 10 s after:
//                 a 1 ms timer at high priority notes the gaps between its
//                 turns (a stall that runs past the 10 s counts whole);
//                 the median of the openings, stall_max_ms the longest;
//   stalled_ms    the time in those 10 s spent in stalls over 100 ms;
//   on_screen_ms  from the click to the README's text on the screen: a
//                 thread with an X connection of its own reads the pixels
//                 of the README's area of the screen (XShmGetImage every
//                 3 ms; bench/ScreenWatch.h) until black text pixels show
//                 (GTK's own texts and spinner are grey). The area follows
//                 the README view as the page lays it out (after each frame
//                 GTK painted) and is only what shows of it (the page's
//                 scroll view clips it). What reached the screen counts,
//                 not what GTK would draw;
//   settled_ms    the last change of that area (its place or its pixels,
//                 but for a 24 px strip at its right edge, where a web
//                 view's overlay scroll bar fades by itself) before it stayed
//                 the same for a second, watched for 10 s at least: when
//                 the README stopped moving and growing on the screen.
// After each opening, 12 wheel steps: the page scrolled so that the
// README's top is at the top of what shows (as far as the page goes; the
// plain web view is at its page's top), the pointer in the middle of the
// README's area, real notches sent through XTest, 6 down then 6 up; each
// timed from sending it to the first change of the area's pixels (the
// scroll bar's strip aside), waiting at most 5 s: a step that changes
// nothing counts 5 s and as `wheel_capped`. Between steps the area stays
// the same for 200 ms and the loop turns without a gap over 50 ms.
// wheel_ms is the median of the 36 steps, wheel_max_ms the longest,
// wheel_over_250ms those over 250 ms, wheel_stall_ms the main loop's
// longest stall meanwhile.
// ShortReadmeWheel/{plain,app}: the 5 KB README opened as above (those
// figures not kept), then 200 wheel steps over it (10 down, 10 up, and so
// on, turning early after a capped step), timed as above: the median, the
// longest and the steps over 250 ms.
//
// Goals, of the app against the plain window in the same run (the table
// printed at the end gives both side by side and says which are met; the
// benchmark asserts nothing):
//   stall_ms      <= 1.5x the plain window's + 20 ms
//   stalled_ms    <= the plain window's + 100 ms
//   on_screen_ms  <= 1.5x the plain window's (settled_ms is shown beside)
//   wheel_ms      <= 1.5x the plain window's, and no step over 250 ms,
//                 also none of the short README's 200.
//
// The main loop's longest stall from the click until the README view's
// page loaded and a second more (its measurement, the frames after it):
//   (a) SmallReadme: the fixture repository's README (about 2 KB), the
//       anchor: a page whose README costs the loop next to nothing;
//   (b) FootnoteReadme: 1.2 MB of 200,000 references to one footnote
//       ("x[^a] " repeated, then "[^a]: note"), which converted as it comes
//       is a page of 48 MB; `vs_small` is its longest stall over (a)'s.
//       Goal: no stall above 100 ms (`stall_ms`, the longest of the rounds);
//   (c) LargeReadme: 4 MiB of ordinary Markdown (headings, paragraphs with
//       links, lists, code, tables), the most a README may have, whose
//       page (5.4 MB) is shown whole; `vs_small` as in (b).
//   (d) SetextReadme: 4 MiB of setext headings ("Heading", "=======" and
//       a blank line, over and over), converted whole in 5 s or so: a page
//       of 350,000 headings.
//   (e) HeadingsOnlyReadme: 4 MiB of the shortest setext headings ("a",
//       "="), whose conversion passes the converter's memory limit: the
//       README shows as plain text.
// Each of these also gives the memory a second after its page loaded, the
// highest of its rounds: `rss_mb` and `peak_rss_mb` (the peak of the
// round), the program's own (not its converter's, a process of its own
// whose data memory is limited); `web_rss_mb` and `web_peak_rss_mb`, its
// web processes'.
//
// FirstPackagePage: the first package page of a run as a user meets it,
// the program started as a user starts it (bench/FirstPageRun.h): the
// shell harness in a new home opens, as a click does, the package page of
// a repository with the 5 KB README, or of one without a README, once its
// first section has shown and its main loop is quiet, then three more
// times; beside it plain_web_view, a plain GTK program of the main window's
// size that makes and loads its first web view (the same page) on a timer.
// Each is started in a new home and again in that home (the graphics
// driver's shader cache filled by the first start), 3 times each, all in
// the same run. Its table gives the first page's longest stall in the 5 s
// from the click, its README's text on the screen, the same of the pages
// after it, and the longest stall between the first frame and the first
// page. Goals: the first page's longest stall <= 1.5x the plain program's
// first web view's + 50 ms; its README's text <= 1.5x the later pages'.
//
// Run: scripts/bench readme_stall (Release build in build-release/), or,
// built, on two quiet cores: taskset -c 6,7 build-release/bench/readme_stall
// (--benchmark_filter='ReadmeOpening|ShortReadmeWheel' for the comparison
// alone, --benchmark_filter=FirstPackagePage for the first page). A full
// run takes about 30 minutes.

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Pages/MarkdownToHTML.h"
#include "bench/DisplayBenchMain.h"
#include "bench/FirstPageRun.h"
#include "bench/GeneratedReadme.h"
#include "bench/ScreenWatch.h"
#include "bench/StallWatch.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"
#include "tests/support/HomeRemoval.h"
#include "tests/support/XTestInput.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using wendaro::testing::PackagePageServer;

namespace {

// The window of both kinds: a package page as the program shows it.
constexpr int windowWidth = 1000;
constexpr int windowHeight = 800;
// The generated READMEs' sizes, in KB of Markdown.
const std::vector<std::size_t> readmeSizes = {5, 20, 60, 200};
// Each (window, size) benchmark opens the README this often; after each
// opening, this many wheel steps, the direction turning after half of them.
constexpr int openings = 3;
constexpr int stepsPerOpening = 12;
// The short README's wheel case: its steps, turning every ten.
constexpr int shortReadmeSteps = 200;
// From the click, the time the stalls are watched; the README's text may
// take longer to show, up to the second limit.
constexpr auto openingWatch = 10s;
constexpr auto onScreenLimit = 60s;
// A wheel step that changes nothing on the screen for this long ends
// there and counts as capped.
constexpr auto wheelCap = 5s;
// A wheel step above this is too slow (the stalls that the frozen time
// adds up are those over StallWatch::longStall, 100 ms).
constexpr auto slowStep = 250ms;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::string testDataText(const std::string& relativePath) {
  std::ifstream in(std::filesystem::path(WENDARO_TEST_DATA_DIR) / relativePath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string footnoteReadme() {
  std::string text;
  text.reserve(200'000 * 6 + 16);
  for (int i = 0; i < 200'000; ++i) text += "x[^a] ";
  return text + "\n\n[^a]: note\n";
}

std::string largeReadme() {
  const std::string section =
      "## Section\n\nA paragraph with a [link](https://example.com/docs) and `code`, long enough to wrap over a "
      "line or two of the page as a real README's text does.\n\n- one item\n- another item with **bold** text\n\n"
      "```swift\nlet client = NetClient(base: URL(string: \"https://example.com\")!)\n```\n\n"
      "| Platform | Minimum |\n|---|---|\n| iOS | 13.0 |\n| macOS | 10.15 |\n\n";
  std::string text;
  while (text.size() + section.size() <= 4 * 1024 * 1024) text += section;
  return text;
}

std::string repeatedTo4MiB(const std::string& piece) {
  std::string text;
  while (text.size() + piece.size() <= 4 * 1024 * 1024) text += piece;
  return text;
}

// The resident memory ("VmRSS") or its peak ("VmHWM") of a process, in MB;
// 0 when it cannot be read.
double memoryMb(const std::string& pid, const char* field) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::strtod(line.c_str() + std::strlen(field) + 1, nullptr) / 1024.0;
  }
  return 0;
}

// The IDs of this process's descendants whose command name starts so.
std::vector<std::string> descendantsNamed(const std::string& prefix) {
  std::map<long, long> parents;
  std::map<long, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
    const std::string id = entry.path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    parents[std::stol(id)] = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    names[std::stol(id)] = stat.substr(open + 1, close - open - 1);
  }
  std::vector<std::string> found;
  for (const auto& [pid, name] : names) {
    if (!name.starts_with(prefix)) continue;
    for (long up = parents[pid]; up > 1; up = parents.count(up) ? parents[up] : 0) {
      if (up == ::getpid()) {
        found.push_back(std::to_string(pid));
        break;
      }
    }
  }
  return found;
}

struct Memory {
  double rss = 0, peak = 0, webRss = 0, webPeak = 0;
  static Memory now() {
    Memory memory{memoryMb("self", "VmRSS:"), memoryMb("self", "VmHWM:")};
    for (const auto& web : descendantsNamed("WebKitWebProces")) {
      memory.webRss += memoryMb(web, "VmRSS:");
      memory.webPeak += memoryMb(web, "VmHWM:");
    }
    return memory;
  }
  // The peaks start again from what is resident now.
  static void resetPeaks() {
    std::vector<std::string> pids = descendantsNamed("WebKitWebProces");
    pids.push_back(std::to_string(::getpid()));
    for (const auto& pid : pids) std::ofstream("/proc/" + pid + "/clear_refs") << "5";
  }
};

foundation::URL footnoteRepository() { return *foundation::URL::withString("https://github.com/orvane/footnotes"); }
foundation::URL largeRepository() { return *foundation::URL::withString("https://github.com/orvane/large"); }
foundation::URL setextRepository() { return *foundation::URL::withString("https://github.com/orvane/setext"); }
foundation::URL headingsRepository() { return *foundation::URL::withString("https://github.com/orvane/headings"); }
foundation::URL generatedRepository(std::size_t kilobytes) {
  return *foundation::URL::withString("https://github.com/orvane/courier-" + std::to_string(kilobytes) + "k");
}

std::string readmeAddress(const foundation::URL& repository) {
  return repository.repositoryBlobURL("master").appendingPathComponent("README.md").absoluteString();
}

// The local server with every repository the benchmarks open.
PackagePageServer& server() {
  static PackagePageServer* made = [] {
    auto* s = new PackagePageServer;
    s->serveFixtureRepository();
    // The lists of the page look their packages up in the package index:
    // it knows none of them.
    s->server.route("/api/search", wendaro::testing::FixtureReply::json(R"({"results": []})"));
    const std::string gitHub = testDataText("package-page/github.json");
    const std::string catalog = testDataText("package-page/repo-info.json");
    s->serve({.url = footnoteRepository(), .readme = footnoteReadme(), .gitHubReply = gitHub, .catalogDocument = catalog});
    s->serve({.url = largeRepository(), .readme = largeReadme(), .gitHubReply = gitHub, .catalogDocument = catalog});
    s->serve({.url = setextRepository(),
              .readme = repeatedTo4MiB("Heading\n=======\n\n"),
              .gitHubReply = gitHub,
              .catalogDocument = catalog});
    s->serve({.url = headingsRepository(), .readme = repeatedTo4MiB("a\n=\n"), .gitHubReply = gitHub, .catalogDocument = catalog});
    for (std::size_t size : readmeSizes) {
      s->serve({.url = generatedRepository(size),
                .readme = bench::generatedReadme(size * 1000),
                .gitHubReply = gitHub,
                .catalogDocument = catalog});
    }
    return s;
  }();
  return *made;
}

using bench::spinFor;
using bench::StallWatch;
using bench::waitUntilQuiet;

bench::ScreenWatch& screenWatch() {
  static bench::ScreenWatch watch;
  return watch;
}

wendaro::testing::XTestInput& input() {
  static wendaro::testing::XTestInput made;
  return made;
}

std::string rendererOf(GtkWidget* window) {
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  std::string name = renderer ? G_OBJECT_TYPE_NAME(renderer) : "no renderer";
  if (const char* forced = std::getenv("GSK_RENDERER")) name += std::string(" (GSK_RENDERER=") + forced + ")";
  return name;
}

// One of the windows a README shows in.
class ReadmeWindow {
 public:
  virtual ~ReadmeWindow() = default;
  virtual const char* kind() const = 0;
  virtual GtkWidget* gtkWindow() const = 0;
  // Shown, warm (a small README shown once since); hidden.
  virtual void show() = 0;
  virtual void hide() = 0;
  // The click: the README of the repository on its way.
  virtual void open(const foundation::URL& repository) = 0;
  // No README shown, as before a click.
  virtual void clear() = 0;
  // The part of the screen that shows the README, empty while none does.
  virtual bench::ScreenArea readmeArea() const = 0;
  // Scrolled so that the README's top is at the top of what shows (as far
  // as the page goes).
  virtual void scrollToReadme() = 0;
};

// Runs the loop until the window's README area shows text (at most the
// time given); false when it did not.
bool waitForReadmeText(const ReadmeWindow& window, Clock::duration limit) {
  const auto giveUp = Clock::now() + limit;
  while (Clock::now() < giveUp) {
    screenWatch().setArea(window.readmeArea());
    if (bench::showsText(screenWatch().captureNow())) return true;
    spinFor(50ms);
  }
  return false;
}

void waitUntilMapped(GtkWidget* window) {
  const auto giveUp = Clock::now() + 10s;
  while (!(gtk_widget_get_mapped(window) && gtk_widget_get_frame_clock(window)) && Clock::now() < giveUp) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

// Watches the README view's engine for the finished load of a README page.
struct FinishedLoads {
  std::string address;
  bool finished = false;
  static void changed(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto* loads = static_cast<FinishedLoads*>(data);
    const char* uri = webkit_web_view_get_uri(web);
    if (event == WEBKIT_LOAD_FINISHED && uri && loads->address == uri) loads->finished = true;
  }
};

// The package page in its window: a reused page (cleared between rounds,
// as the page stack keeps one popped package page).
class AppWindow : public ReadmeWindow {
 public:
  AppWindow() {
    // Its hosts sent to the server from here on.
    server();
    demo_ = std::make_unique<wendaro::testing::PackagePageDemoWindow>(appkit::NSSize{windowWidth, windowHeight});
  }
  const char* kind() const override { return "app"; }
  GtkWidget* gtkWindow() const override { return demo_->window->peer()->widget(); }
  void show() override {
    if (shown_) return;
    shown_ = true;
    demo_->window->makeKeyAndOrderFront(nullptr);
    waitUntilMapped(gtkWindow());
    spinFor(1s);
    // A first page, outside the figures: the web process warm.
    if (openUntilLoaded(wendaro::testing::fixtureRepository()) < 0) std::fprintf(stderr, "the warm-up README did not load\n");
    clear();
    spinFor(1s);
  }
  void hide() override {
    if (!shown_) return;
    shown_ = false;
    demo_->window->orderOut(nullptr);
    spinFor(500ms);
  }
  void open(const foundation::URL& repository) override { demo_->page->setObject(repository); }
  void clear() override { demo_->page->setObject(std::nullopt); }
  bench::ScreenArea readmeArea() const override {
    const auto& readme = demo_->page->readmeWeb();
    auto scroll = demo_->page->view();
    if (!readme->peer() || !scroll->peer()) return {};
    return bench::screenAreaOf(readme->peer()->widget(), scroll->peer()->widget());
  }
  void scrollToReadme() override {
    auto scroll = std::dynamic_pointer_cast<appkit::NSScrollView>(demo_->page->view());
    if (!scroll) return;
    auto clip = scroll->contentView();
    auto document = clip->documentView();
    const auto& readme = demo_->page->readmeWeb();
    const appkit::NSRect inDocument = readme->convertRectToView(readme->bounds(), document.get());
    const double top = document->isFlipped() ? inDocument.origin.y
                                             : document->frame().size.height - inDocument.origin.y - inDocument.size.height;
    const double most = std::max(0.0, clip->documentRect().size.height - clip->bounds().size.height);
    clip->scrollToPoint(clip->pointForOffsetFromTopLeft(appkit::NSPoint{0, std::clamp(top, 0.0, most)}));
  }

  // The longest stall from giving the page the URL until a second after
  // its README page loaded; negative when it did not load in a minute.
  double openUntilLoaded(const foundation::URL& repository) {
    auto web = demo_->page->readmeWeb();
    loads_.address = readmeAddress(repository);
    loads_.finished = false;
    StallWatch watch;
    watch.start();
    open(repository);
    const auto giveUp = Clock::now() + 1min;
    while (!loads_.finished && Clock::now() < giveUp) {
      // The engine may be made once the page asks for it, and made again
      // after the page let it go (one made anew may sit where the last
      // one was): follow it.
      if (web->hasEngine() && web->webKitWebView() != watched_) {
        watched_ = web->webKitWebView();
        g_signal_connect(watched_, "load-changed", G_CALLBACK(FinishedLoads::changed), &loads_);
        g_object_weak_ref(
            G_OBJECT(watched_), +[](gpointer watched, GObject*) { *static_cast<WebKitWebView**>(watched) = nullptr; },
            &watched_);
      }
      g_main_context_iteration(nullptr, TRUE);
    }
    if (loads_.finished) spinFor(1s);
    watch.stop();
    return loads_.finished ? watch.longestSeconds() : -1;
  }

 private:
  std::unique_ptr<wendaro::testing::PackagePageDemoWindow> demo_;
  FinishedLoads loads_;
  WebKitWebView* watched_ = nullptr;
  bool shown_ = false;
};

// A plain GTK window of the same size holding one WebKitWebView, which is
// allocated the window's visible area and scrolls by itself. A click
// fetches the README from the same server (libsoup, asynchronously),
// converts it on a worker as the program does (the same page, of
// wendaro::renderReadme) and loads the page with the same base URL.
class PlainWindow : public ReadmeWindow {
 public:
  PlainWindow() {
    server();
    window_ = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window_), "Plain web view");
    gtk_window_set_default_size(GTK_WINDOW(window_), windowWidth, windowHeight);
    // A title bar as the page's window has: the web view gets the same area
    // as the page's scroll view.
    gtk_window_set_titlebar(GTK_WINDOW(window_), gtk_header_bar_new());
    // No page scripts, as for the README view.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    g_object_unref(settings);
    gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(web_));
    session_ = soup_session_new();
  }
  const char* kind() const override { return "plain"; }
  GtkWidget* gtkWindow() const override { return window_; }
  void show() override {
    if (shown_) return;
    shown_ = true;
    gtk_window_present(GTK_WINDOW(window_));
    waitUntilMapped(window_);
    spinFor(1s);
    if (!warm_) {
      warm_ = true;
      open(wendaro::testing::fixtureRepository());
      if (!waitForReadmeText(*this, 30s)) std::fprintf(stderr, "the plain window's warm-up README did not show\n");
      clear();
      spinFor(1s);
    }
  }
  void hide() override {
    if (!shown_) return;
    shown_ = false;
    gtk_widget_set_visible(window_, FALSE);
    spinFor(500ms);
  }
  void open(const foundation::URL& repository) override {
    struct Load {
      PlainWindow* window;
      std::string base;
      SoupMessage* message;
    };
    const std::string url = server().server.url(PackagePageServer::readmePath(repository));
    auto* load = new Load{this, readmeAddress(repository), soup_message_new("GET", url.c_str())};
    soup_session_send_and_read_async(
        session_, load->message, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* load = static_cast<Load*>(data);
          GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
          gsize size = 0;
          const char* bytes = body ? static_cast<const char*>(g_bytes_get_data(body, &size)) : "";
          GTask* task = g_task_new(
              nullptr, nullptr,
              +[](GObject*, GAsyncResult* converted, gpointer data) {
                auto* load = static_cast<Load*>(data);
                auto* page = static_cast<std::string*>(g_task_propagate_pointer(G_TASK(converted), nullptr));
                webkit_web_view_load_html(load->window->web_, page->c_str(), load->base.c_str());
                delete page;
                g_object_unref(load->message);
                delete load;
              },
              load);
          g_task_set_task_data(task, new std::string(bytes, size), [](gpointer text) { delete static_cast<std::string*>(text); });
          g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer text, GCancellable*) {
            auto* page = new std::string(wendaro::renderReadme(*static_cast<std::string*>(text), false).page);
            g_task_return_pointer(task, page, [](gpointer page) { delete static_cast<std::string*>(page); });
          });
          g_object_unref(task);
          if (body) g_bytes_unref(body);
        },
        load);
  }
  void clear() override { webkit_web_view_load_html(web_, wendaro::emptyReadmePage().c_str(), nullptr); }
  bench::ScreenArea readmeArea() const override { return bench::screenAreaOf(GTK_WIDGET(web_), window_); }
  // A page loads at its top.
  void scrollToReadme() override {}

 private:
  GtkWidget* window_ = nullptr;
  WebKitWebView* web_ = nullptr;
  SoupSession* session_ = nullptr;
  bool shown_ = false;
  bool warm_ = false;
};

// The two windows, made when first asked for.
AppWindow* madeAppWindow = nullptr;
PlainWindow* madePlainWindow = nullptr;
AppWindow& appWindow() {
  if (!madeAppWindow) madeAppWindow = new AppWindow;
  return *madeAppWindow;
}
PlainWindow& plainWindow() {
  if (!madePlainWindow) madePlainWindow = new PlainWindow;
  return *madePlainWindow;
}

// Shows the window, the other one hidden (both have the screen's top left
// corner: there is no window manager).
ReadmeWindow& present(ReadmeWindow& window) {
  for (ReadmeWindow* other : std::initializer_list<ReadmeWindow*>{&appWindow(), &plainWindow()}) {
    if (other != &window) other->hide();
  }
  window.show();
  return window;
}

// Runs the loop until the area has shown the same pixels for 200 ms while
// the loop turned without a gap over 50 ms (at most 20 s): a wheel step's
// scrolling is over.
void waitUntilStill() {
  const auto giveUp = Clock::now() + 20s;
  while (Clock::now() < giveUp) {
    bench::ScreenPixels last;
    Clock::time_point changed = Clock::now();
    StallWatch loop;
    loop.start();
    screenWatch().start([&](const bench::ScreenPixels&, const bench::ScreenPixels& now, Clock::time_point at) {
      if (!bench::sameButScrollBar(now, last)) {
        last = now;
        changed = at;
      }
      return at - changed > 200ms;
    });
    while (!screenWatch().ended()) g_main_context_iteration(nullptr, TRUE);
    screenWatch().stop();
    loop.stop();
    if (loop.longest() < 50ms) return;
  }
}

struct Opening {
  double longestStall = 0;
  double stalled = 0;
  // From the click; negative: never within the limit.
  double onScreen = -1;
  double settled = -1;
};

// The click and the 10 s after it: the main loop's stalls; when the
// README's area of the screen first shows text, and when it last changed
// (its place or its pixels) before it stayed the same for a second. The
// area is watched from before the click, following the README as the page
// lays it out, frame by frame.
Opening measureOpening(ReadmeWindow& window, const foundation::URL& repository) {
  window.clear();
  waitUntilQuiet();
  auto& watch = screenWatch();
  // No README on the screen before the click.
  const auto giveUp = Clock::now() + 20s;
  for (;;) {
    watch.setArea(window.readmeArea());
    if (!bench::showsText(watch.captureNow())) break;
    if (Clock::now() > giveUp) {
      std::fprintf(stderr, "%s: the last README still shows at the click\n", window.kind());
      break;
    }
    spinFor(100ms);
  }
  std::optional<Clock::time_point> seen;
  Clock::time_point changed;
  bench::ScreenPixels last;
  const auto watched = Clock::now() + openingWatch;
  watch.setArea(window.readmeArea());
  watch.start([&](const bench::ScreenPixels&, const bench::ScreenPixels& now, Clock::time_point at) {
    if (!seen && bench::showsText(now)) {
      seen = at;
      // Its settling needs no finer time.
      watch.setInterval(20ms);
    }
    if (!bench::sameButScrollBar(now, last)) {
      last = now;
      changed = at;
    }
    return seen && at > watched && at - changed > 1s;
  });
  while (watch.captures() == 0) std::this_thread::yield();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window.gtkWindow());
  const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                            screenWatch().setArea(static_cast<ReadmeWindow*>(data)->readmeArea());
                                          }),
                                          &window);
  StallWatch stalls;
  stalls.start();
  const auto click = Clock::now();
  window.open(repository);
  while (Clock::now() < click + openingWatch) g_main_context_iteration(nullptr, TRUE);
  stalls.stop();
  while (!watch.ended() && Clock::now() < click + onScreenLimit) g_main_context_iteration(nullptr, TRUE);
  watch.stop();
  g_signal_handler_disconnect(clock, painted);
  return {stalls.longestSeconds(), stalls.stalledSeconds(), seen ? seconds(*seen - click) : -1,
          seen ? seconds(changed - click) : -1};
}

struct WheelSteps {
  std::vector<double> steps;  // seconds, a capped step at the cap
  int capped = 0;
  double longestStall = 0;
};

// Real wheel notches with the pointer in the middle of the README's area
// (the page first scrolled so the README's top shows), `run` down, `run`
// up, and so on (turning early after a capped step); each timed from
// sending it to the first change of the area's pixels.
void stepWheel(ReadmeWindow& window, int count, int run, WheelSteps& figures) {
  waitUntilQuiet();
  window.scrollToReadme();
  waitUntilQuiet();
  const bench::ScreenArea area = window.readmeArea();
  if (area.empty()) {
    std::fprintf(stderr, "%s: no README on the screen to turn the wheel over\n", window.kind());
    return;
  }
  input().moveToScreenPoint(area.x + area.width / 2, area.y + area.height / 2);
  auto& watch = screenWatch();
  watch.setArea(area);
  waitUntilStill();
  StallWatch stalls;
  stalls.start();
  unsigned button = 5;
  int inRun = 0;
  for (int i = 0; i < count; ++i) {
    std::optional<Clock::time_point> changed;
    const auto started = Clock::now();
    watch.start([&](const bench::ScreenPixels& first, const bench::ScreenPixels& now, Clock::time_point at) {
      if (!bench::sameButScrollBar(now, first)) {
        changed = at;
        return true;
      }
      return at - started > wheelCap;
    });
    while (watch.captures() == 0) std::this_thread::yield();
    const auto sent = Clock::now();
    input().wheel(button);
    while (!watch.ended()) g_main_context_iteration(nullptr, TRUE);
    watch.stop();
    if (changed) {
      figures.steps.push_back(std::max(0.0, seconds(*changed - sent)));
    } else {
      figures.steps.push_back(seconds(wheelCap));
      ++figures.capped;
    }
    if (!changed || ++inRun == run) {
      button = button == 5 ? 4 : 5;
      inRun = 0;
    }
    waitUntilStill();
  }
  stalls.stop();
  figures.longestStall = std::max(figures.longestStall, stalls.longestSeconds());
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What each (window, size) gave, in milliseconds, for the table at the end.
struct Figures {
  double stall = -1, stallMax = -1, stalled = -1, onScreen = -1, settled = -1;
  int neverShown = 0;
  double wheelMedian = -1, wheelLongest = -1, wheelStall = -1;
  int wheelOver250 = 0, wheelCapped = 0, wheelCount = 0;
  std::string renderer;
};
std::map<std::string, Figures>& results() {
  static std::map<std::string, Figures> figures;
  return figures;
}
std::string resultKey(const std::string& kind, const std::string& what) { return what + " " + kind; }

void setWheelCounters(benchmark::State& state, const WheelSteps& wheel, Figures& figures) {
  figures.wheelMedian = median(wheel.steps) * 1000;
  figures.wheelLongest = wheel.steps.empty() ? 0 : *std::max_element(wheel.steps.begin(), wheel.steps.end()) * 1000;
  figures.wheelOver250 = static_cast<int>(
      std::count_if(wheel.steps.begin(), wheel.steps.end(), [](double step) { return step > seconds(slowStep); }));
  figures.wheelCapped = wheel.capped;
  figures.wheelCount = static_cast<int>(wheel.steps.size());
  figures.wheelStall = wheel.longestStall * 1000;
  state.counters["wheel_ms"] = figures.wheelMedian;
  state.counters["wheel_max_ms"] = figures.wheelLongest;
  state.counters["wheel_over_250ms"] = figures.wheelOver250;
  state.counters["wheel_capped"] = figures.wheelCapped;
  state.counters["wheel_steps"] = figures.wheelCount;
  state.counters["wheel_stall_ms"] = figures.wheelStall;
}

// A README of the size opened `openings` times in the window, each
// opening followed by wheel steps over it.
void ReadmeOpening(benchmark::State& state, ReadmeWindow& window, std::size_t kilobytes) {
  present(window);
  std::vector<Opening> all;
  WheelSteps wheel;
  for (auto _ : state) {
    const Opening opening = measureOpening(window, generatedRepository(kilobytes));
    all.push_back(opening);
    state.SetIterationTime(opening.longestStall);
    stepWheel(window, stepsPerOpening, stepsPerOpening / 2, wheel);
  }
  Figures figures;
  std::vector<double> longest, stalled, onScreen, settled;
  for (const Opening& opening : all) {
    longest.push_back(opening.longestStall * 1000);
    stalled.push_back(opening.stalled * 1000);
    if (opening.onScreen >= 0) {
      onScreen.push_back(opening.onScreen * 1000);
      settled.push_back(opening.settled * 1000);
    } else {
      ++figures.neverShown;
    }
  }
  figures.stall = median(longest);
  figures.stallMax = longest.empty() ? 0 : *std::max_element(longest.begin(), longest.end());
  figures.stalled = median(stalled);
  // An opening whose text never showed counts as the limit.
  for (int i = 0; i < figures.neverShown; ++i) {
    onScreen.push_back(seconds(onScreenLimit) * 1000);
    settled.push_back(seconds(onScreenLimit) * 1000);
  }
  figures.onScreen = median(onScreen);
  figures.settled = median(settled);
  figures.renderer = rendererOf(window.gtkWindow());
  state.counters["stall_ms"] = figures.stall;
  state.counters["stall_max_ms"] = figures.stallMax;
  state.counters["stalled_ms"] = figures.stalled;
  state.counters["on_screen_ms"] = figures.onScreen;
  state.counters["settled_ms"] = figures.settled;
  if (figures.neverShown) state.counters["never_shown"] = figures.neverShown;
  setWheelCounters(state, wheel, figures);
  state.SetLabel(figures.renderer);
  results()[resultKey(window.kind(), std::to_string(kilobytes) + " KB")] = figures;
}

// 200 wheel steps over the short README, turning every ten.
void ShortReadmeWheel(benchmark::State& state, ReadmeWindow& window) {
  present(window);
  WheelSteps wheel;
  for (auto _ : state) {
    // Opened as above, so that the page has its final layout.
    if (measureOpening(window, generatedRepository(readmeSizes.front())).onScreen < 0) {
      state.SkipWithError("the README did not show");
      return;
    }
    stepWheel(window, shortReadmeSteps, 10, wheel);
    state.SetIterationTime(median(wheel.steps));
  }
  Figures figures;
  setWheelCounters(state, wheel, figures);
  figures.renderer = rendererOf(window.gtkWindow());
  state.SetLabel(figures.renderer);
  results()[resultKey(window.kind(), "wheel")] = figures;
}

// The cases of a README that converts into a large page: the longest stall
// until its page loaded and a second more.
double smallStall = 0;

void runLoad(benchmark::State& state, const foundation::URL& repository, double* anchor) {
  auto& app = static_cast<AppWindow&>(present(appWindow()));
  double longest = 0, total = 0;
  Memory most;
  for (auto _ : state) {
    Memory::resetPeaks();
    double stall = app.openUntilLoaded(repository);
    if (stall < 0) {
      state.SkipWithError("the README page did not load within a minute");
      break;
    }
    const Memory memory = Memory::now();
    most = {std::max(most.rss, memory.rss), std::max(most.peak, memory.peak), std::max(most.webRss, memory.webRss),
            std::max(most.webPeak, memory.webPeak)};
    state.SetIterationTime(stall);
    longest = std::max(longest, stall);
    total += stall;
    app.clear();
    spinFor(1s);
  }
  state.counters["rss_mb"] = most.rss;
  state.counters["peak_rss_mb"] = most.peak;
  state.counters["web_rss_mb"] = most.webRss;
  state.counters["web_peak_rss_mb"] = most.webPeak;
  double mean = total / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["stall_ms"] = longest * 1000;
  state.counters["mean_stall_ms"] = mean * 1000;
  if (anchor) {
    *anchor = mean;
  } else if (smallStall > 0) {
    state.counters["vs_small"] = mean / smallStall;
  }
}

void SmallReadme(benchmark::State& state) { runLoad(state, wendaro::testing::fixtureRepository(), &smallStall); }
void FootnoteReadme(benchmark::State& state) { runLoad(state, footnoteRepository(), nullptr); }
void LargeReadme(benchmark::State& state) { runLoad(state, largeRepository(), nullptr); }
void SetextReadme(benchmark::State& state) { runLoad(state, setextRepository(), nullptr); }
void HeadingsOnlyReadme(benchmark::State& state) { runLoad(state, headingsRepository(), nullptr); }

// ---- The first package page of a run

// The kinds of first page: the plain program's first web view, the
// program's first package page of a package with a README and of one
// without.
struct FirstPageKind {
  const char* name;
  const char* harnessMode;  // none: plain_web_view
  bool readme;
};
const FirstPageKind firstPageKinds[] = {{"plain", nullptr, true},
                                        {"app", "first-page", true},
                                        {"app, no README", "first-page-without-readme", false}};

// (kind, start) → the figures of each run; start 0 in a new home, 1 the
// next start in the same home.
std::map<std::pair<std::string, int>, std::vector<bench::FirstPageFigures>>& firstPageResults() {
  static std::map<std::pair<std::string, int>, std::vector<bench::FirstPageFigures>> results;
  return results;
}

// Each iteration starts each kind twice in a new home of its own: the
// first start (the graphics driver's shader cache empty, as the program's
// caches) and the next one in the same home.
void FirstPackagePage(benchmark::State& state) {
  // The programs' windows show where this one's would.
  if (madeAppWindow) madeAppWindow->hide();
  if (madePlainWindow) madePlainWindow->hide();
  const std::string page = (std::filesystem::path(std::getenv("HOME")) / "first-page.html").string();
  bench::writeFirstPage(page);
  int failed = 0;
  for (auto _ : state) {
    for (const FirstPageKind& kind : firstPageKinds) {
      const std::filesystem::path home = bench::newHome();
      for (int start = 0; start < 2; ++start) {
        const auto values = kind.harnessMode ? bench::runAsUser({SHELL_HARNESS, kind.harnessMode}, home)
                                             : bench::runAsUser({PLAIN_WEB_VIEW, page, bench::firstPageReadmeAddress}, home);
        if (auto figures = bench::FirstPageFigures::of(values, kind.readme)) {
          firstPageResults()[{kind.name, start}].push_back(*figures);
        } else {
          ++failed;
        }
      }
      wendaro::testing::removeHomeOnceUnused(home);
    }
  }
  state.counters["failed_runs"] = failed;
}

void printFirstPageTable() {
  const auto& all = firstPageResults();
  if (all.empty()) return;
  using bench::FirstPageFigures;
  std::printf("\nThe first package page of a run (app: the program's, opened as a click does once its first section\n"
              "has shown and its main loop is quiet) beside a plain program that makes and loads its first web view\n"
              "on a timer (plain), each started in a new home (new) and again in that home (next); ms, medians of\n"
              "the runs. stall: the main loop's longest in the 5 s from the click; text: the README's text on the\n"
              "screen; later: the same of the three pages opened after it in the run; start_stall: the longest\n"
              "stall from the first frame to the first page.\n");
  std::printf("%-15s %-5s %4s %6s %6s %6s %6s %11s\n", "window", "start", "runs", "stall", "later", "text", "later",
              "start_stall");
  for (int start = 0; start < 2; ++start) {
    for (const FirstPageKind& kind : firstPageKinds) {
      auto found = all.find({kind.name, start});
      if (found == all.end()) continue;
      const auto& runs = found->second;
      std::printf("%-15s %-5s %4zu %6.0f %6.0f %6.0f %6.0f %11.0f\n", kind.name, start ? "next" : "new", runs.size(),
                  bench::medianOf(runs, &FirstPageFigures::stall), bench::medianOf(runs, &FirstPageFigures::laterStall),
                  bench::medianOf(runs, &FirstPageFigures::onScreen),
                  bench::medianOf(runs, &FirstPageFigures::laterOnScreen),
                  bench::medianOf(runs, &FirstPageFigures::startStall));
    }
    auto plain = all.find({"plain", start});
    if (plain == all.end()) continue;
    const double anchor = bench::medianOf(plain->second, &FirstPageFigures::stall);
    for (const FirstPageKind& kind : firstPageKinds) {
      auto found = all.find({kind.name, start});
      if (!kind.harnessMode || found == all.end()) continue;
      const auto& runs = found->second;
      const double stall = bench::medianOf(runs, &FirstPageFigures::stall);
      std::printf("  goals, %s, %s start: stall %.0f <= 1.5 x %.0f + 50 %s", kind.name, start ? "next" : "new", stall,
                  anchor, stall <= 1.5 * anchor + 50 ? "met" : "MISSED");
      if (kind.readme) {
        const double text = bench::medianOf(runs, &FirstPageFigures::onScreen);
        const double later = bench::medianOf(runs, &FirstPageFigures::laterOnScreen);
        std::printf("; text %.0f <= 1.5 x %.0f %s", text, later, text <= 1.5 * later ? "met" : "MISSED");
      }
      std::printf("\n");
    }
  }
}

// The table of both windows, size by size, with the goals' verdicts.
void printTable() {
  printFirstPageTable();
  const auto& all = results();
  if (all.empty()) return;
  std::printf("\nThe README on the package page (app) beside a plain window of one web view (plain), same run;\n"
              "ms, medians of %d openings (stall_max: the longest of them), %d wheel steps each. A text that never\n"
              "showed counts as %lld s. settled (when the README's area last changed) has no goal.\n",
              openings, openings * stepsPerOpening,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(onScreenLimit).count()));
  std::printf("%-7s %-6s %7s %9s %8s %9s %8s %9s %9s %6s %6s\n", "README", "window", "stall", "stall_max", "stalled",
              "on_screen", "settled", "wheel_med", "wheel_max", ">250ms", "capped");
  auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
  for (std::size_t size : readmeSizes) {
    const std::string what = std::to_string(size) + " KB";
    for (const char* kind : {"plain", "app"}) {
      auto found = all.find(resultKey(kind, what));
      if (found == all.end()) continue;
      const Figures& f = found->second;
      std::printf("%-7s %-6s %7.0f %9.0f %8.0f %9.0f %8.0f %9.0f %9.0f %6d %6d\n", what.c_str(), kind, f.stall,
                  f.stallMax, f.stalled, f.onScreen, f.settled, f.wheelMedian, f.wheelLongest, f.wheelOver250,
                  f.wheelCapped);
    }
    auto app = all.find(resultKey("app", what)), plain = all.find(resultKey("plain", what));
    if (app == all.end() || plain == all.end()) continue;
    const Figures &a = app->second, &p = plain->second;
    std::printf("%-7s %-6s %7s %9s %8s %9s %8s %9s %9s %6s\n", "", "goals", verdict(a.stall <= 1.5 * p.stall + 20), "",
                verdict(a.stalled <= p.stalled + 100), verdict(a.onScreen <= 1.5 * p.onScreen), "",
                verdict(a.wheelMedian <= 1.5 * p.wheelMedian), "", verdict(a.wheelOver250 == 0));
  }
  for (const char* kind : {"plain", "app"}) {
    auto found = all.find(resultKey(kind, "wheel"));
    if (found == all.end()) continue;
    const Figures& f = found->second;
    std::printf("short README, %d wheel steps, %-5s: median %.0f ms, longest %.0f ms, %d over 250 ms (goal: none), "
                "%d capped; longest stall %.0f ms\n",
                f.wheelCount, kind, f.wheelMedian, f.wheelLongest, f.wheelOver250, f.wheelCapped, f.wheelStall);
  }
  for (const auto& [key, figures] : all) {
    std::printf("renderer: %s\n", figures.renderer.c_str());
    break;
  }
}

}  // namespace

BENCHMARK(SmallReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FootnoteReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LargeReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SetextReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HeadingsOnlyReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  // The screen watch reads pixels on a thread of its own.
  XInitThreads();
  // Read once, before the catalog service first runs.
  wendaro::testing::useFixtureRepoInfoURL();
  // First, while no window of this process is on the screen.
  benchmark::RegisterBenchmark("FirstPackagePage", FirstPackagePage)->Iterations(3)->Unit(benchmark::kMillisecond);
  // The plain window and the page alternate size by size, so that both
  // see the machine as it is at the time.
  for (std::size_t size : readmeSizes) {
    for (bool app : {false, true}) {
      const std::string name = std::string("ReadmeOpening/") + (app ? "app/" : "plain/") + std::to_string(size) + "KB";
      benchmark::RegisterBenchmark(name.c_str(), [app, size](benchmark::State& state) {
        ReadmeOpening(state, app ? static_cast<ReadmeWindow&>(appWindow()) : plainWindow(), size);
      })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(openings);
    }
  }
  for (bool app : {false, true}) {
    benchmark::RegisterBenchmark(app ? "ShortReadmeWheel/app" : "ShortReadmeWheel/plain", [app](benchmark::State& state) {
      ShortReadmeWheel(state, app ? static_cast<ReadmeWindow&>(appWindow()) : plainWindow());
    })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  return runBenchmarksOnPrivateDisplay(argc, argv, "readme_stall", false, printTable);
}
