// The built program started as a user starts it, on a caches folder whose
// file system is full: a small tmpfs in a sandbox of the program's own,
// filled before the program starts. The GL driver's shader cache would end
// it with SIGBUS at its first frame; it shows the shipped catalog instead,
// read through the accessibility bus as a screen reader reads it, says why
// in one warn line, and quits normally.
// Screenshot: build/tests/artifacts/full-caches-launch.png.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/JSONSerialization.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XScreen.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Set inside the network namespace the case runs itself in.
constexpr const char* ownNetworkVariable = "WENDARO_FULL_CACHES_OWN_NETWORK";

// A process of the test's own, its output in files; ended when the object goes.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
          const fs::path& output) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    for (const auto& [name, value] : environment) g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    g_subprocess_launcher_unsetenv(launcher, ownNetworkVariable);
    g_subprocess_launcher_set_stdout_file_path(launcher, (output.string() + ".out").c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher, (output.string() + ".err").c_str());
    std::vector<const char*> args;
    for (const auto& word : argv) args.push_back(word.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
    g_object_unref(launcher);
    if (!process_) {
      error_ = error->message;
      g_error_free(error);
      return;
    }
    g_subprocess_wait_async(
        process_, nullptr, [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, exited_.get());
  }
  ~Process() {
    if (!process_) return;
    if (!*exited_) {
      g_subprocess_force_exit(process_);
      spinMainLoopUntil([&] { return *exited_; }, 10s);
    }
    g_object_unref(process_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return process_ != nullptr; }
  const std::string& error() const { return error_; }
  bool exited() const { return *exited_; }
  bool waitForExit() { return spinMainLoopUntil([&] { return *exited_; }, 20s); }
  // The exit status once exited normally, else -1; the signal that ended it, else 0.
  int exitStatus() const { return g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_) : -1; }
  int signal() const { return g_subprocess_get_if_signaled(process_) ? g_subprocess_get_term_sig(process_) : 0; }

 private:
  GSubprocess* process_ = nullptr;
  std::string error_;
  // Shared with the wait's callback, which may come after the object went.
  std::shared_ptr<bool> exited_ = std::make_shared<bool>(false);
};

std::vector<std::string> shippedSectionTitles() {
  auto document = foundation::JSONSerialization::jsonObject(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"));
  std::vector<std::string> titles;
  for (const auto& section : *document["sidebar"].asArray()) titles.push_back(*section["title"].asString());
  return titles;
}

// Runs this case again in a network namespace of its own, so the program
// reaches no host but 127.0.0.1; true when this process is the outer one,
// which only reports the inner one's result. Nothing of the file system is
// hidden: the clone, the build and the test's home stay where they are.
bool rerunInOwnNetwork() {
  return rerunCaseInSandbox(ownNetworkVariable, {"--dev-bind", "/", "/", "--unshare-net", "--die-with-parent"});
}

TEST(FullCachesUiTest, TheProgramShowsTheShippedCatalogOnAFullCachesFileSystem) {
  if (rerunInOwnNetwork()) return;
  ASSERT_TRUE(usePrivateDisplay()) << "no Xvfb display";
  XScreen screen;
  ASSERT_TRUE(screen.isOpen());

  const fs::path socket = testHome() / "session-bus";
  const std::string busAddress = "unix:path=" + socket.string();
  Process bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress},
              {{"DBUS_SESSION_BUS_ADDRESS", busAddress}}, testHome() / "bus");
  ASSERT_TRUE(bus.started()) << bus.error();
  ASSERT_TRUE(spinMainLoopUntil([&] { return fs::exists(socket) || bus.exited(); }, 10s) && !bus.exited());

  // A 1 MiB file system for the caches folder, filled to the last byte by
  // the sandbox's shell before the program replaces it.
  const fs::path caches = testHome() / "caches-on-full-disk";
  const fs::path pidFile = testHome() / "program.pid";
  const fs::path output = testHome() / "wendaro";
  fs::create_directories(caches);
  Process program({"bwrap", "--dev-bind", "/", "/", "--size", "1048576", "--tmpfs", caches.string(), "--die-with-parent",
                   "/bin/sh", "-c",
                   "head -c 2097152 /dev/zero > \"$XDG_CACHE_HOME/fill\" 2>/dev/null; echo $$ > \"$0\"; exec \"$1\"",
                   pidFile.string(), WENDARO_PROGRAM},
                  {{"XDG_CACHE_HOME", caches.string()},
                   {"DBUS_SESSION_BUS_ADDRESS", busAddress},
                   {"GDK_BACKEND", "x11"},
                   {"LOGLEVEL", "warn"},
                   {"LOGLEVEL_LAYOUT", "warn"}},
                  output);
  ASSERT_TRUE(program.started()) << program.error();

  // Every shipped section in the sidebar of the main window.
  const std::vector<std::string> titles = shippedSectionTitles();
  ASSERT_GT(titles.size(), 1u);
  AccessibilityBus accessibility(busAddress);
  ASSERT_TRUE(accessibility.connected()) << accessibility.error();
  std::string application;
  AccessibleTree tree;
  std::vector<std::string> missing;
  ASSERT_TRUE(spinMainLoopUntil(
      [&] {
        if (program.exited()) return true;
        if (application.empty()) {
          const std::string pid = readFile(pidFile);
          if (pid.empty()) return false;
          application = accessibility.applicationOf(std::stoi(pid)).value_or("");
          if (application.empty()) return false;
        }
        tree = accessibility.tree(application);
        int frame = tree.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, "Wendaro"));
        if (frame < 0) return false;
        missing.clear();
        for (const auto& title : titles) {
          if (tree.first(frame, hasRoleAndName(ATSPI_ROLE_LABEL, title)) < 0) missing.push_back(title);
        }
        return missing.empty();
      },
      60s))
      << "missing sections: " << missing.size() << "\n" << tree.dump();
  ASSERT_FALSE(program.exited()) << "exit status " << program.exitStatus() << ", signal " << program.signal() << "\n"
                                 << readFile(output.string() + ".err");
  EXPECT_TRUE(screen.capture().savePNG(fs::path(WENDARO_ARTIFACTS_DIR) / "full-caches-launch.png"));

  // Ended as a desktop ends it; the sandbox passes its exit status on.
  ASSERT_EQ(::kill(std::stoi(readFile(pidFile)), SIGTERM), 0);
  ASSERT_TRUE(program.waitForExit());
  EXPECT_EQ(program.signal(), 0);
  EXPECT_EQ(program.exitStatus(), 0);

  std::istringstream lines(readFile(output.string() + ".out"));
  int shaderLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("WARN:  the caches folder's file system cannot take the GL shader cache, turned off: " +
                         (caches / "Wendaro").string() + " no room")) {
      ++shaderLines;
    }
    EXPECT_EQ(line.find("ambiguous layout"), std::string::npos) << line;
  }
  EXPECT_EQ(shaderLines, 1) << readFile(output.string() + ".out");
  const std::string errors = readFile(output.string() + ".err");
  for (const char* fault : {"Gtk-CRITICAL", "GLib-CRITICAL", "Gtk-WARNING", "ambiguous layout"}) {
    EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace wendaro::testing
