// The web view's engine as the program gets it: this test program does not
// link the engine's library, so the first web view opens it from beside
// PlatformWebKit, or a call ahead of any view on a worker; a run whose
// engine cannot be opened, where every web view stays empty, fails what it
// is asked and the log says why once; and a library named by no absolute
// path or cut short is not opened.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/NSError.h"
#include "Platform/WebKit/WKWebView.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using webkit::WKNavigation;
using webkit::WKWebView;
using wendaro::testing::readFile;
using wendaro::testing::runTestChild;
using wendaro::testing::spinMainLoopUntil;

const char* mapped() {
  return readFile("/proc/self/maps").find("libwebkitgtk-6.0") != std::string::npos ? "mapped" : "not mapped";
}

std::string errorText(const foundation::Error& error) {
  auto ns = error.as<foundation::NSError>();
  return ns ? ns->domain() + " " + std::to_string(ns->code()) : error.description();
}

class Ends : public webkit::WKNavigationDelegate {
 public:
  void webView_didFinishNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&) override {
    lines.push_back("finish");
  }
  void webView_didFailProvisionalNavigation_withError(const std::shared_ptr<WKWebView>&,
                                                      const std::shared_ptr<WKNavigation>& navigation,
                                                      const foundation::Error& error) override {
    lines.push_back("fail " + errorText(error) + " " + (navigation && navigation->url() ? "with URL" : "no URL"));
  }
  std::vector<std::string> lines;
};

TEST_CHILD(engineOpenedByTheFirstView) {
  if (!gtk_init_check()) return;
  std::printf("before: %s\n", mapped());
  auto view = appkit::make<WKWebView>(appkit::NSMakeRect(0, 0, 200, 100), webkit::WKWebViewConfiguration{});
  std::printf("after: %s, %s\n", mapped(), view->hasEngine() ? "engine" : "no engine");
  auto ends = std::make_shared<Ends>();
  view->setNavigationDelegate(ends);
  view->loadHTMLString("<p>Hello</p>", std::nullopt);
  if (!spinMainLoopUntil([&] { return !ends->lines.empty(); }, 60s)) return;
  std::optional<std::string> text;
  view->evaluateJavaScript("document.body.textContent", [&](foundation::AnyValue value, std::optional<foundation::Error>) {
    text = value.asString() ? *value.asString() : "no text";
  });
  if (!spinMainLoopUntil([&] { return text.has_value(); }, 60s)) return;
  std::printf("%s: %s\n", ends->lines.front().c_str(), text->c_str());
}

TEST(WebEngineLoad, TheFirstWebViewOpensTheEngine) {
  auto result = runTestChild("engineOpenedByTheFirstView", {{"WENDARO_WEBKIT_ENGINE", std::nullopt}});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "before: not mapped\nafter: mapped, engine\nfinish: Hello\n") << result.err;
}

TEST_CHILD(engineMissing) {
  if (!gtk_init_check()) return;
  auto ends = std::make_shared<Ends>();
  std::vector<std::shared_ptr<WKWebView>> views;
  for (int i = 0; i < 2; ++i) {
    views.push_back(appkit::make<WKWebView>(appkit::NSMakeRect(0, 0, 200, 100), webkit::WKWebViewConfiguration{}));
    views.back()->setNavigationDelegate(ends);
  }
  std::printf("%s, %s, %s\n", views[0]->hasEngine() ? "engine" : "no engine", views[0]->widget() ? "a widget" : "no widget",
              webkit::WKWebViewEngine::loadFailure() ? "a reason" : "no reason");
  views[0]->loadHTMLString("<p>Hello</p>", std::nullopt);
  views[1]->loadRequest(foundation::URLRequest::withURL(*foundation::URL::withString("http://127.0.0.1:9/")));
  std::vector<std::string> answers;
  views[0]->evaluateJavaScript("1 + 1", [&](foundation::AnyValue, std::optional<foundation::Error> error) {
    answers.push_back(std::string("script ") + (error ? errorText(*error) : "answered"));
  });
  views[1]->takeSnapshotWithConfiguration({}, [&](std::shared_ptr<appkit::NSImage> image,
                                                  std::optional<foundation::Error> error) {
    answers.push_back(std::string("snapshot ") + (image ? "taken" : error ? errorText(*error) : "nothing"));
  });
  if (!spinMainLoopUntil([&] { return ends->lines.size() == 2 && answers.size() == 2; }, 10s)) return;
  for (const auto& line : ends->lines) std::printf("%s\n", line.c_str());
  for (const auto& line : answers) std::printf("%s\n", line.c_str());
  std::printf("%s, %s\n", views[1]->isLoading() ? "loading" : "not loading", mapped());
}

TEST(WebEngineLoad, WithoutTheEngineViewsStayEmptyAndLoadsFail) {
  auto result = runTestChild("engineMissing", {{"WENDARO_WEBKIT_ENGINE", "/nonexistent/libPlatformWebKitEngine.so"}});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "no engine, a widget, a reason\n"
            "fail WebKitErrorDomain 1 no URL\n"
            "fail WebKitErrorDomain 1 with URL\n"
            "script WebKitErrorDomain 1\n"
            "snapshot WebKitErrorDomain 1\n"
            "not loading, not mapped\n")
      << result.err;
  // One line says why, however many views there are.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = result.err.find("the web engine could not be loaded", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << result.err;
  EXPECT_NE(result.err.find("/nonexistent/libPlatformWebKitEngine.so"), std::string::npos) << result.err;
}

// The library opened ahead of any view, as the package page does when it
// first needs a README view's engine: the call returns at once (the
// library opens on a worker), each waiting caller hears on the main thread
// once it is open, and nothing of the engine runs until a view is made: no
// engine, no process. A missing library is heard of the same way.
TEST_CHILD(engineOpenedAhead) {
  if (!gtk_init_check()) return;
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::string> heard;
  for (const char* who : {"first", "second"}) {
    webkit::WKWebViewEngine::openLibrary([&heard, mainThread, who] {
      heard.push_back(std::string(who) + (std::this_thread::get_id() == mainThread ? " on the main thread" : " elsewhere"));
    });
  }
  std::printf("asked: %s\n", webkit::WKWebViewEngine::isLibraryKnown() ? "known" : "opening");
  if (!spinMainLoopUntil([&] { return heard.size() == 2; }, 60s)) return;
  for (const auto& line : heard) std::printf("%s\n", line.c_str());
  std::printf("then: %s, %s, %d engine processes\n", mapped(),
              webkit::WKWebViewEngine::isLoaded() ? "loaded" : webkit::WKWebViewEngine::loadFailure() ? "failed" : "unknown",
              wendaro::testing::webEngineProcessCount());
  // Once known, a caller hears at the next idle moment, not during its call.
  bool later = false;
  webkit::WKWebViewEngine::openLibrary([&] { later = true; });
  std::printf("known: %s\n", later ? "at once" : "later");
  if (!spinMainLoopUntil([&] { return later; }, 10s)) return;
  auto view = appkit::make<WKWebView>(appkit::NSMakeRect(0, 0, 200, 100), webkit::WKWebViewConfiguration{});
  std::printf("view: %s\n", view->hasEngine() ? "engine" : "no engine");
}

TEST(WebEngineLoad, TheLibraryOpensAheadOnAWorkerAndStartsNothing) {
  auto result = runTestChild("engineOpenedAhead", {{"WENDARO_WEBKIT_ENGINE", std::nullopt}});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "asked: opening\n"
            "first on the main thread\n"
            "second on the main thread\n"
            "then: mapped, loaded, 0 engine processes\n"
            "known: later\n"
            "view: engine\n")
      << result.err;
  result = runTestChild("engineOpenedAhead", {{"WENDARO_WEBKIT_ENGINE", "/nonexistent/libPlatformWebKitEngine.so"}});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "asked: opening\n"
            "first on the main thread\n"
            "second on the main thread\n"
            "then: not mapped, failed, 0 engine processes\n"
            "known: later\n"
            "view: no engine\n")
      << result.err;
}

// One view made in the folder the test names as the current one (where a
// copy of the engine's library lies).
TEST_CHILD(engineNamed) {
  if (!gtk_init_check()) return;
  if (const char* folder = std::getenv("WENDARO_TEST_CURRENT_FOLDER"); !folder || chdir(folder) != 0) return;
  auto view = appkit::make<WKWebView>(appkit::NSMakeRect(0, 0, 200, 100), webkit::WKWebViewConfiguration{});
  std::printf("%s, %s\n", view->hasEngine() ? "engine" : "no engine", mapped());
}

// The engine's library is opened by an absolute path only, and a file cut
// short is refused before it is opened (opening it ended the program with
// SIGBUS): one line says why, and views stay empty.
TEST(WebEngineLoad, OnlyAWholeLibraryByAnAbsolutePathIsOpened) {
  const std::filesystem::path folder = wendaro::testing::testHome() / "current";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(WENDARO_ENGINE_LIBRARY_FILE, folder / "libPlatformWebKitEngine.so");
  const std::filesystem::path cut = wendaro::testing::testHome() / "cut" / "libPlatformWebKitEngine.so";
  std::filesystem::create_directories(cut.parent_path());
  std::filesystem::copy_file(WENDARO_ENGINE_LIBRARY_FILE, cut);
  std::filesystem::resize_file(cut, 100'000);
  struct Case {
    std::string named;
    std::string reason;
  };
  const Case cases[] = {
      {"libPlatformWebKitEngine.so",
       "WENDARO_WEBKIT_ENGINE names \"libPlatformWebKitEngine.so\", which is not an absolute path"},
      {"./libPlatformWebKitEngine.so",
       "WENDARO_WEBKIT_ENGINE names \"./libPlatformWebKitEngine.so\", which is not an absolute path"},
      {cut.string(), cut.string() + " is not a complete ELF shared object for this machine: "},
  };
  for (const auto& [named, reason] : cases) {
    SCOPED_TRACE(named);
    auto result =
        runTestChild("engineNamed", {{"WENDARO_WEBKIT_ENGINE", named}, {"WENDARO_TEST_CURRENT_FOLDER", folder.string()}});
    ASSERT_EQ(result.exitCode, 0) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.out, "no engine, not mapped\n") << result.err;
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = result.err.find("the web engine could not be loaded", at)) != std::string::npos; ++at) {
      ++lines;
    }
    EXPECT_EQ(lines, 1u) << result.err;
    EXPECT_NE(result.err.find("web pages stay empty: " + reason), std::string::npos) << result.err;
  }
}

}  // namespace
