// A README shown in a warm README view, on an Xvfb display of the
// benchmark's own: from setting `markdown` to the view's finished load
// (conversion on a worker, the page loaded in the web process), beside
// webkit_web_view_load_html of the same page bytes in a warm bare
// WebKitWebView until its load-changed FINISHED. Both views are in shown
// windows of the same size (the README view at its default height while
// it loads; its measurement and the frames after each load are waited
// for outside the timing); texts alternate between two so each round
// loads anew. READMEs of 20 KB and 200 KB (a prefix of the generated one,
// tests/app/Data/fixtures/MakeLargeReadme.cmake). `vs_bare` is the view's
// time over the bare one's. Goal: <= 1.2.
//
// Run: scripts/bench readme_view_load (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Pages/MarkdownInlineView.h"
#include "app/Pages/MarkdownToHTML.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

using Clock = std::chrono::steady_clock;

namespace {

std::string readmeOfSize(std::size_t bytes) {
  static const std::string text = [] {
    std::ifstream file(LARGE_README);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }();
  std::string prefix = text.substr(0, std::min(bytes, text.size()));
  return prefix.substr(0, prefix.rfind('\n') + 1);
}

// The README's pictures are on the web: both views' sessions send every
// request to a closed local port, so they fail at once, alike.
void keepOffTheNetwork(WebKitWebView* web) {
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", nullptr);
  webkit_network_session_set_proxy_settings(webkit_web_view_get_network_session(web), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                            proxy);
  webkit_network_proxy_settings_free(proxy);
}

// Runs the main loop until the flag is set.
void spinUntil(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// Lets what follows a load (the README's measurement, the frames drawn at
// the new size) finish outside the timing.
void settle() {
  bool done = false;
  g_timeout_add(
      300, +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &done);
  spinUntil(done);
}

class TimedReadmeView : public wendaro::MarkdownInlineView {
 public:
  using MarkdownInlineView::MarkdownInlineView;
  void webView_didFinishNavigation(const std::shared_ptr<webkit::WKWebView>& view,
                                   const std::shared_ptr<webkit::WKNavigation>& navigation) override {
    MarkdownInlineView::webView_didFinishNavigation(view, navigation);
    finished = true;
  }
  bool finished = false;
};

std::shared_ptr<TimedReadmeView>& readmeView() {
  static std::shared_ptr<TimedReadmeView> view;
  static std::shared_ptr<appkit::NSWindow> window;
  if (!view) {
    window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 600, 500), appkit::NSWindowStyleMaskTitled,
                                            appkit::NSBackingStoreType::buffered, false);
    view = appkit::make<TimedReadmeView>(appkit::NSMakeRect(0, 0, 600, 500));
    keepOffTheNetwork(view->webKitWebView());
    view->setBaseURL(foundation::URL::withString("https://github.com/o/r/blob/master/README.md"));
    spinUntil(view->finished);
    // As on the package page: the view is as tall as its README, inside a
    // page that shows part of it.
    auto content = appkit::make<appkit::NSView>(appkit::NSMakeRect(0, 0, 600, 500));
    window->setContentView(content);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
    appkit::NSLayoutConstraint::activateConstraints({
        view->leadingAnchor()->constraintEqualToAnchor(content->leadingAnchor()),
        view->trailingAnchor()->constraintEqualToAnchor(content->trailingAnchor()),
        view->topAnchor()->constraintEqualToAnchor(content->topAnchor()),
    });
    window->makeKeyAndOrderFront(nullptr);
    // A window's first frames (its renderer, its GL context, the shaders)
    // take about a second under Xvfb; one README at the timed base URL
    // brings up the web process the timed loads use.
    settle();
    view->finished = false;
    view->setMarkdown(readmeOfSize(1000));
    spinUntil(view->finished);
    while (view->heightUpdate()) g_main_context_iteration(nullptr, TRUE);
    settle();
  }
  return view;
}

struct BareView {
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  bool finished = false;
};

BareView& bareView() {
  static BareView bare;
  if (!bare.web) {
    bare.window = gtk_window_new();
    bare.web = WEBKIT_WEB_VIEW(webkit_web_view_new());
    keepOffTheNetwork(bare.web);
    gtk_window_set_default_size(GTK_WINDOW(bare.window), 600, 500);
    gtk_window_set_child(GTK_WINDOW(bare.window), GTK_WIDGET(bare.web));
    g_signal_connect(bare.web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<BareView*>(data)->finished = true;
                     }),
                     &bare);
    gtk_window_present(GTK_WINDOW(bare.window));
    webkit_web_view_load_html(bare.web, "<html></html>", nullptr);
    spinUntil(bare.finished);
    // Warmed as the README view is: frames drawn, one page at the base URL.
    settle();
    bare.finished = false;
    webkit_web_view_load_html(bare.web, wendaro::makeReadmePageOfMarkdown(readmeOfSize(1000), false).c_str(),
                              "https://github.com/o/r/blob/master/README.md");
    spinUntil(bare.finished);
    settle();
  }
  return bare;
}

std::map<std::int64_t, double> bareSeconds;

void ReadmeView(benchmark::State& state) {
  auto& view = readmeView();
  const std::string texts[2] = {readmeOfSize(state.range(0)), readmeOfSize(state.range(0)) + "\nOne more line.\n"};
  double total = 0;
  for (auto _ : state) {
    view->finished = false;
    auto start = Clock::now();
    // Always a text other than the one shown, also across runs.
    view->setMarkdown(view->markdown() == texts[0] ? texts[1] : texts[0]);
    spinUntil(view->finished);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    // The height measurement that follows is not part of the load.
    while (view->heightUpdate()) g_main_context_iteration(nullptr, TRUE);
    settle();
  }
  double mean = total / static_cast<double>(state.iterations());
  state.counters["ms"] = mean * 1000;
  if (bareSeconds[state.range(0)] > 0) state.counters["vs_bare"] = mean / bareSeconds[state.range(0)];
}

void BareWebView(benchmark::State& state) {
  auto& bare = bareView();
  const std::string pages[2] = {
      wendaro::makeReadmePage(wendaro::readmeFragment(readmeOfSize(state.range(0))), false),
      wendaro::makeReadmePage(wendaro::readmeFragment(readmeOfSize(state.range(0)) + "\nOne more line.\n"), false)};
  int round = 0;
  double total = 0;
  for (auto _ : state) {
    bare.finished = false;
    auto start = Clock::now();
    webkit_web_view_load_html(bare.web, pages[round++ % 2].c_str(), "https://github.com/o/r/blob/master/README.md");
    spinUntil(bare.finished);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    settle();
  }
  bareSeconds[state.range(0)] = total / static_cast<double>(state.iterations());
  state.counters["ms"] = bareSeconds[state.range(0)] * 1000;
}

}  // namespace

BENCHMARK(BareWebView)->Arg(20 * 1000)->Arg(200 * 1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(ReadmeView)->Arg(20 * 1000)->Arg(200 * 1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "readme_view_load", false); }
