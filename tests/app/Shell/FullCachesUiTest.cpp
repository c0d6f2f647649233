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
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XScreen.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Set inside the network namespace the case runs itself in.
constexpr const char* fullCachesOwnNetworkVariable = "WENDARO_FULL_CACHES_OWN_NETWORK";

std::vector<std::string> shippedSectionTitles() {
  auto document = foundation::JSONSerialization::jsonObject(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"));
  std::vector<std::string> titles;
  for (const auto& section : *document["sidebar"].asArray()) titles.push_back(*section["title"].asString());
  return titles;
}

// Runs this case again in a network namespace of its own, so the program
// reaches no host but 127.0.0.1; true when this process is the outer one,
// which only reports the inner one's result. Of /tmp only the clone and
// the build stay in sight.
bool rerunInOwnNetwork() {
  // A /tmp of its own too: an X server in another network namespace finds
  // the displays of the servers outside free (their sockets there are out of
  // its reach), takes one and replaces its socket file, and the sandboxed
  // web processes of every other test on that display could no longer reach
  // their server.
  std::vector<std::string> sandbox{"--dev-bind", "/", "/"};
  for (auto& argument : privateTmpArguments()) sandbox.push_back(std::move(argument));
  sandbox.insert(sandbox.end(), {"--unshare-net", "--die-with-parent"});
  return rerunCaseInSandbox(fullCachesOwnNetworkVariable, sandbox);
}

TEST(FullCachesUiTest, TheProgramShowsTheShippedCatalogOnAFullCachesFileSystem) {
  if (rerunInOwnNetwork()) return;
  ASSERT_TRUE(usePrivateDisplay()) << "no Xvfb display";
  XScreen screen;
  ASSERT_TRUE(screen.isOpen());

  const fs::path socket = testHome() / "session-bus";
  const std::string busAddress = "unix:path=" + socket.string();
  ChildProcess bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress},
                   childEnvironment({{"DBUS_SESSION_BUS_ADDRESS", busAddress}}, fullCachesOwnNetworkVariable), testHome() / "bus.out",
                   testHome() / "bus.err");
  ASSERT_TRUE(bus.started()) << bus.error();
  ASSERT_TRUE(spinMainLoopUntil([&] { return fs::exists(socket) || bus.exited(); }, 10s) && !bus.exited());

  // A 1 MiB file system for the caches folder, filled to the last byte by
  // the sandbox's shell before the program replaces it.
  const fs::path caches = testHome() / "caches-on-full-disk";
  const fs::path pidFile = testHome() / "program.pid";
  const fs::path output = testHome() / "wendaro";
  fs::create_directories(caches);
  ChildProcess program({"bwrap", "--dev-bind", "/", "/", "--size", "1048576", "--tmpfs", caches.string(), "--die-with-parent",
                   "/bin/sh", "-c",
                   "head -c 2097152 /dev/zero > \"$XDG_CACHE_HOME/fill\" 2>/dev/null; echo $$ > \"$0\"; exec \"$1\"",
                   pidFile.string(), WENDARO_PROGRAM},
                       childEnvironment({{"XDG_CACHE_HOME", caches.string()},
                                         {"DBUS_SESSION_BUS_ADDRESS", busAddress},
                                         {"GDK_BACKEND", "x11"},
                                         {"LOGLEVEL", "warn"},
                                         {"LOGLEVEL_LAYOUT", "warn"}},
                                        fullCachesOwnNetworkVariable),
                       output.string() + ".out", output.string() + ".err");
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
  ASSERT_TRUE(program.waitForExit(20s));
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
