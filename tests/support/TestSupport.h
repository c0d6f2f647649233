#pragma once
// Helpers shared by the test programs.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wendaro::testing {

// The fresh temporary folder that HOME and the XDG folders point at.
const std::filesystem::path& testHome();

// How much longer waits may take in this build: the value of
// WENDARO_TEST_WAIT_SCALE (a number of at least 1), which the scripts set for
// instrumented builds; 1 when unset or not a number. Defined here, so that
// the tools which share the test headers have it too.
inline double waitScale() {
  static const double scale = [] {
    const char* text = std::getenv("WENDARO_TEST_WAIT_SCALE");
    if (!text) return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 1.0 && value <= 100.0 ? value : 1.0;
  }();
  return scale;
}

// A time-out scaled by waitScale(): every wait for a condition goes through
// it, so a slow build waits longer but never for anything else.
inline std::chrono::milliseconds scaledTimeout(std::chrono::milliseconds timeout) {
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(timeout.count() * waitScale()));
}

// Iterates the default GMainContext (the main thread's run loop) until the
// condition is true or the time-out (scaled by waitScale()) has passed; tells
// whether it came true. A guard against hangs, not a timing check: give
// generous time-outs.
bool spinMainLoopUntil(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the main loop for about the given time.
void spinMainLoopFor(std::chrono::milliseconds duration);

// The whole content of a file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Result of a test child: a fresh process of the same test program that runs
// one function registered with TEST_CHILD.
struct ChildResult {
  int exitCode = -1;     // exit status, or -1 when killed by a signal
  int signal = 0;        // the signal that ended it, if any
  bool timedOut = false; // killed after the time-out
  std::string out;       // standard output
  std::string err;       // standard error
};

// A new home for a test child, handed to it as WENDARO_TEST_HOME (the child
// takes it in place of one of its own): a child that is killed cannot remove
// its home, so whoever starts it removes this one once it has ended. Empty
// when none could be made (the child then makes its own).
std::filesystem::path newChildHome();

// Runs the child registered under `name` with the current environment changed
// as given (a value of none removes the variable). A child still running
// after the time-out (scaled by waitScale()), when one is given, is killed. The main loop does not
// run meanwhile.
ChildResult runTestChild(const std::string& name,
                         const std::map<std::string, std::optional<std::string>>& environment = {},
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// For a test child whose checks need file modes to count, which they do
// not for the superuser: run as root, it becomes the unprivileged user
// (nobody, without root's groups) and is given its own home, so it can
// still use and remove it. False when it stays privileged. The child can no
// longer reach the checkout or the build then (a build folder may be
// private to its owner): it reads what it needs from them before, or gets
// copies in a folder everybody can read.
bool dropPrivileges();

// Every process descended from this one (or the one given), sandboxed ones
// included, with its command name (as /proc/<pid>/comm has it, at most 15
// bytes).
struct DescendantProcess {
  long pid = 0;
  std::string name;
};
std::vector<DescendantProcess> descendantProcesses(long root = 0);
// Their names.
std::vector<std::string> descendantProcessNames(long root = 0);
// How many of them are the web engine's (web content and network
// processes).
int webEngineProcessCount(long root = 0);

namespace detail {
struct ChildRegistrar {
  ChildRegistrar(const char* name, void (*body)());
};
}  // namespace detail

}  // namespace wendaro::testing

// Defines a function run in a child process by runTestChild("name"). The
// child exits with status 0 after the body returns (standard I/O flushed).
#define TEST_CHILD(name)                                                              \
  static void name##_testChildBody();                                                 \
  static ::wendaro::testing::detail::ChildRegistrar name##_testChildRegistrar(#name,  \
                                                                              &name##_testChildBody); \
  static void name##_testChildBody()
