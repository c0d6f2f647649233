// The settings of the sanitizer run (scripts/sanitize exports them, and every
// program a test starts inherits them) still report leaks of this project:
// neither the suppressions nor the way they have GTK set up GL on the display
// may hide one. A child that draws a window with GL leaks two blocks of its
// own, one from its own code and one from a signal handler that GTK calls;
// the test fails unless LeakSanitizer reports both, each with the function
// that leaked it. Built only where AddressSanitizer looks for leaks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;
using wendaro::testing::ChildResult;
using wendaro::testing::runTestChild;
using wendaro::testing::spinMainLoopUntil;

namespace {

// Sizes no other block of the child has, to find each report by.
constexpr std::size_t codeBlockSize = 1301;
constexpr std::size_t handlerBlockSize = 2609;

// Out of line, so that each report names the function that leaked.
[[gnu::noinline]] void leakFromOurCode() {
  char* volatile block = new char[codeBlockSize];
  block[0] = 1;
}

[[gnu::noinline]] void leakFromMapHandler(GtkWidget*, gpointer) {
  char* volatile block = new char[handlerBlockSize];
  block[0] = 1;
}

// LeakSanitizer scans the stack from where its check runs, in the exit
// handlers, which lie deeper than the calls that leaked: a copy of a leaked
// pointer that one of them left on the stack would keep its block
// reachable. Overwrites that part of the stack.
[[gnu::noinline]] void clearStackBelow() {
  volatile char area[256 * 1024];
  for (auto& byte : area) byte = 0;
}

// The report of a direct leak of `size` bytes, up to the blank line after
// its stack; empty when there is none.
std::string leakReport(const std::string& errors, std::size_t size) {
  const std::string head = "Direct leak of " + std::to_string(size) + " byte(s)";
  const auto start = errors.find(head);
  if (start == std::string::npos) return {};
  const auto end = errors.find("\n\n", start);
  return errors.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TEST_CHILD(leakAfterDrawingWithGL) {
  if (!gtk_init_check()) {
    std::fprintf(stderr, "no display\n");
    std::_Exit(4);
  }
  GError* error = nullptr;
  if (!gdk_display_prepare_gl(gdk_display_get_default(), &error)) {
    std::fprintf(stderr, "no GL: %s\n", error->message);
    std::_Exit(5);
  }
  std::printf("GL ready\n");
  GtkWidget* window = gtk_window_new();
  g_signal_connect(window, "map", G_CALLBACK(leakFromMapHandler), nullptr);
  gtk_window_present(GTK_WINDOW(window));
  if (!spinMainLoopUntil([&] { return gtk_widget_get_mapped(window); })) {
    std::fprintf(stderr, "the window never mapped\n");
    std::_Exit(6);
  }
  gtk_window_destroy(GTK_WINDOW(window));
  leakFromOurCode();
  clearStackBelow();
  std::fflush(nullptr);
  // exit, not the test child's _Exit: the leak check runs at exit.
  std::exit(0);
}

TEST(SanitizerSettings, LeaksOfOurOwnAreReported) {
  ChildResult child = runTestChild("leakAfterDrawingWithGL", {}, 120s);
  ASSERT_FALSE(child.timedOut);
  ASSERT_THAT(child.out, ::testing::HasSubstr("GL ready")) << child.err;
  EXPECT_THAT(child.err, ::testing::HasSubstr("ERROR: LeakSanitizer: detected memory leaks"));
  EXPECT_NE(child.exitCode, 0) << "a process that leaked ended well";
  const struct {
    std::size_t size;
    const char* function;
  } leaks[] = {{codeBlockSize, "leakFromOurCode"}, {handlerBlockSize, "leakFromMapHandler"}};
  for (const auto& leak : leaks) {
    EXPECT_THAT(leakReport(child.err, leak.size), ::testing::HasSubstr(leak.function))
        << "the leak of " << leak.function << " was not reported:\n"
        << child.err;
  }
}
