// The README of a package page after a click, on an Xvfb display of the
// benchmark's own: a reused page (shown, cleared between rounds, as the page
// stack keeps one popped package page) gets the repository's URL as its
// object, until its README view's load of the README page finishes
// (WebKit's load-changed FINISHED of the page at the README's base URL).
// In that time the page fetches the README from the local fixture server,
// converts it and loads the page; its other fetches (record, catalog
// document) run alongside, as after a real click. Beside it, in the same
// run: one libsoup GET of the same README from the same server plus
// webkit_web_view_load_html of the same page bytes in a warm bare
// WebKitWebView until its FINISHED. `vs_bare` is the page's time over the
// bare one's. Goals: vs_bare <= 1.5 and <= 100 ms warm. AfterHostileReadmes: the
// same README, each time after eight package pages whose READMEs (200 KB
// of quote marks each, minutes of the converter's time) were opened and
// left once their conversions had started; `vs_alone` is its time over
// PackagePageReadme's. Goal: at most 1.5 (leaving a page ends its
// conversion; nothing waits for it).
//
// FirstPackagePageReadme: the first package page of a run as a user meets
// it (bench/FirstPageRun.h): the program started as a user starts it, in a
// new home, opens a package page with a README of 5 KB once its first
// section has shown, then three more; `first_ms` is the first page's time
// from the click until its README view has loaded the README's page,
// `later_ms` the median of the three after it, `plain_first_ms` and
// `plain_later_ms` the same of a plain GTK program that makes its first web
// view on a timer and loads the same page (no fetch); medians of 5 runs.
// `first_vs_later` is first_ms over later_ms.
//
// Run: scripts/bench package_page_readme (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "Platform/WebKit/WebKitEngine.h"
#include "app/Pages/MarkdownToHTML.h"
#include "bench/DisplayBenchMain.h"
#include "bench/FirstPageRun.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"
#include "tests/support/HomeRemoval.h"

using Clock = std::chrono::steady_clock;

namespace {

void spinUntil(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// Lets what follows a load (the README's measurement, the page's other
// replies, the frames drawn) finish outside the timing.
void settle(int milliseconds = 300) {
  bool done = false;
  g_timeout_add(
      milliseconds,
      +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &done);
  spinUntil(done);
}

std::string fixtureReadme() {
  std::ifstream file(std::string(WENDARO_TEST_DATA_DIR) + "/package-page/README.md");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

const std::string& readmeBaseURL() {
  static const std::string url =
      wendaro::testing::fixtureRepository().repositoryBlobURL("master").appendingPathComponent("README.md").absoluteString();
  return url;
}

// Watches a web view for the finished load of the README page.
struct FinishedLoads {
  bool finished = false;
  static void changed(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    const char* uri = webkit_web_view_get_uri(web);
    if (event == WEBKIT_LOAD_FINISHED && uri && readmeBaseURL() == uri) static_cast<FinishedLoads*>(data)->finished = true;
  }
};

struct Scene {
  wendaro::testing::PackagePageServer server;
  std::unique_ptr<wendaro::testing::PackagePageDemoWindow> demo;
  FinishedLoads loads;
  WebKitWebView* watched = nullptr;

  // The README view's engine, followed: the page makes it when first asked
  // for one, and again after it let it go while it waited for reuse (a
  // new one may sit where the last one was).
  void followEngine() {
    auto web = demo->page->readmeWeb();
    if (!web->hasEngine() || web->webKitWebView() == watched) return;
    watched = web->webKitWebView();
    g_signal_connect(watched, "load-changed", G_CALLBACK(FinishedLoads::changed), &loads);
    g_object_weak_ref(
        G_OBJECT(watched), +[](gpointer watched, GObject*) { *static_cast<WebKitWebView**>(watched) = nullptr; },
        &watched);
  }

  // Shows the URL on the page and waits for its README page; `fetched`
  // is when the README text reached the view.
  double showOnce(double* fetched = nullptr) {
    loads.finished = false;
    auto start = Clock::now();
    demo->page->setObject(wendaro::testing::fixtureRepository());
    std::optional<Clock::time_point> arrived;
    while (!loads.finished) {
      followEngine();
      g_main_context_iteration(nullptr, TRUE);
      if (!arrived && !demo->page->readmeWeb()->markdown().empty()) arrived = Clock::now();
    }
    auto end = Clock::now();
    if (fetched) *fetched = std::chrono::duration<double>(arrived.value_or(end) - start).count();
    return std::chrono::duration<double>(end - start).count();
  }
  // Pops the page as the page stack does: cleared, its README view empty.
  void clear() {
    demo->page->setObject(std::nullopt);
    settle();
  }
};

foundation::URL hostileRepository(int index) {
  return *foundation::URL::withString("https://github.com/orvane/quotes-" + std::to_string(index));
}

Scene& scene() {
  static Scene* made = [] {
    auto* s = new Scene;
    s->server.serveFixtureRepository();
    std::string quotes;
    while (quotes.size() < 200'000) quotes += "\"'";
    for (int i = 0; i < 8; ++i) {
      s->server.serve({.url = hostileRepository(i), .readme = quotes, .gitHubReply = {}, .catalogDocument = {}});
    }
    s->demo = std::make_unique<wendaro::testing::PackagePageDemoWindow>();
    s->demo->window->makeKeyAndOrderFront(nullptr);
    settle(1000);
    // A first page, outside the figures: the web process warm.
    s->showOnce();
    settle(1000);
    s->clear();
    return s;
  }();
  return *made;
}

struct Bare {
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  SoupSession* session = nullptr;
  FinishedLoads loads;
};

Bare& bare() {
  static Bare* made = [] {
    auto* b = new Bare;
    b->session = soup_session_new();
    b->window = gtk_window_new();
    b->web = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_window_set_default_size(GTK_WINDOW(b->window), 1000, 760);
    gtk_window_set_child(GTK_WINDOW(b->window), GTK_WIDGET(b->web));
    g_signal_connect(b->web, "load-changed", G_CALLBACK(FinishedLoads::changed), &b->loads);
    gtk_window_present(GTK_WINDOW(b->window));
    // Warmed as the page's view is: frames drawn, one README page loaded.
    webkit_web_view_load_html(b->web, wendaro::makeReadmePageOfMarkdown(fixtureReadme(), false).c_str(),
                              readmeBaseURL().c_str());
    spinUntil(b->loads.finished);
    settle(1000);
    return b;
  }();
  return *made;
}

double bareSeconds = 0;

void BareFetchAndLoad(benchmark::State& state) {
  auto& s = scene();
  auto& b = bare();
  const std::string readmeURL = s.server.server.url(wendaro::testing::PackagePageServer::readmePath(
      wendaro::testing::fixtureRepository()));
  double total = 0;
  for (auto _ : state) {
    b.loads.finished = false;
    auto start = Clock::now();
    SoupMessage* message = soup_message_new("GET", readmeURL.c_str());
    GBytes* body = soup_session_send_and_read(b.session, message, nullptr, nullptr);
    gsize size = 0;
    const char* data = body ? static_cast<const char*>(g_bytes_get_data(body, &size)) : "";
    std::string page = wendaro::makeReadmePageOfMarkdown(std::string(data, size), false);
    webkit_web_view_load_html(b.web, page.c_str(), readmeBaseURL().c_str());
    spinUntil(b.loads.finished);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (body) g_bytes_unref(body);
    g_object_unref(message);
    state.SetIterationTime(seconds);
    total += seconds;
    settle();
  }
  bareSeconds = total / static_cast<double>(state.iterations());
  state.counters["ms"] = bareSeconds * 1000;
}

double aloneSeconds = 0;

void PackagePageReadme(benchmark::State& state) {
  auto& s = scene();
  // Warm, outside the figures: the page's README view lets its engine go
  // after 30 s without a README (as while the bare view's figures ran).
  s.showOnce();
  settle();
  s.clear();
  double total = 0, fetchTotal = 0;
  for (auto _ : state) {
    double fetched = 0;
    double seconds = s.showOnce(&fetched);
    state.SetIterationTime(seconds);
    total += seconds;
    fetchTotal += fetched;
    settle();
    s.clear();
  }
  double mean = total / static_cast<double>(state.iterations());
  aloneSeconds = mean;
  state.counters["ms"] = mean * 1000;
  // Of that, until the README text reached the view.
  state.counters["fetch_ms"] = fetchTotal / static_cast<double>(state.iterations()) * 1000;
  if (bareSeconds > 0) state.counters["vs_bare"] = mean / bareSeconds;
}

void AfterHostileReadmes(benchmark::State& state) {
  auto& s = scene();
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bool started = true;
    for (int i = 0; i < 8 && started; ++i) {
      s.demo->page->setObject(hostileRepository(i));
      const auto giveUp = Clock::now() + std::chrono::minutes(1);
      while (s.demo->page->readmeWeb()->converterProcessIdentifier() == 0 && Clock::now() < giveUp) {
        g_main_context_iteration(nullptr, FALSE);
      }
      started = s.demo->page->readmeWeb()->converterProcessIdentifier() != 0;
      s.clear();
    }
    if (!started) {
      state.SkipWithError("a hostile README's conversion did not start within a minute");
      break;
    }
    state.ResumeTiming();
    double seconds = s.showOnce();
    state.SetIterationTime(seconds);
    total += seconds;
    settle();
    s.clear();
  }
  double mean = total / static_cast<double>(state.iterations());
  state.counters["ms"] = mean * 1000;
  if (aloneSeconds > 0) state.counters["vs_alone"] = mean / aloneSeconds;
}

// The first package page of a run, from the program's start in a new home,
// beside the plain program's first web view.
void FirstPackagePageReadme(benchmark::State& state) {
  const std::string page = (std::filesystem::path(std::getenv("HOME")) / "first-page.html").string();
  bench::writeFirstPage(page);
  std::vector<bench::FirstPageFigures> app, plain;
  for (auto _ : state) {
    for (bool program : {true, false}) {
      const std::filesystem::path home = bench::newHome();
      const auto values = program ? bench::runAsUser({SHELL_HARNESS, "first-page"}, home)
                                  : bench::runAsUser({PLAIN_WEB_VIEW, page, bench::firstPageReadmeAddress}, home);
      wendaro::testing::removeHomeOnceUnused(home);
      auto figures = bench::FirstPageFigures::of(values, true);
      if (!figures) {
        state.SkipWithError(program ? "the program's first package page did not show its README"
                                    : "the plain program's page did not show");
        return;
      }
      (program ? app : plain).push_back(*figures);
      if (program) state.SetIterationTime(figures->loaded / 1000);
    }
  }
  using bench::FirstPageFigures;
  const double first = bench::medianOf(app, &FirstPageFigures::loaded);
  const double later = bench::medianOf(app, &FirstPageFigures::laterLoaded);
  state.counters["first_ms"] = first;
  state.counters["later_ms"] = later;
  state.counters["first_vs_later"] = later > 0 ? first / later : 0;
  state.counters["plain_first_ms"] = bench::medianOf(plain, &FirstPageFigures::loaded);
  state.counters["plain_later_ms"] = bench::medianOf(plain, &FirstPageFigures::laterLoaded);
}

}  // namespace

BENCHMARK(FirstPackagePageReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BareFetchAndLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(PackagePageReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(AfterHostileReadmes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  // Read once, before the catalog service first runs.
  wendaro::testing::useFixtureRepoInfoURL();
  return runBenchmarksOnPrivateDisplay(argc, argv, "package_page_readme", false);
}
