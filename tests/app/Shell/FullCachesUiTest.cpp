// The built program started as a user starts it, on caches folders it
// cannot use, in a sandbox of the test's own (its own network, /tmp, display
// and session bus):
// - on a caches folder whose file system is full: a small tmpfs in a sandbox
//   of the program's own, filled before the program starts. The GL driver's
//   shader cache would end it with SIGBUS at its first frame; it shows the
//   shipped catalog instead, read through the accessibility bus as a screen
//   reader reads it, says why in one warn line, and quits normally.
// - on a caches folder that is a regular file: the web engine's sandbox
//   could not bind the folders it keeps in it and the first web process
//   ended the program. It shows the shipped catalog's sections and a
//   snapshot its web engine rendered, says why in one warn line, quits with
//   Ctrl+Q and leaves no private caches folder behind.
// Screenshots: build/tests/artifacts/full-caches-launch.png,
// caches-file-launch.png.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/JSONSerialization.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XScreen.h"
#include "tests/support/XTestInput.h"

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

// The colour of the page the server gives the snapshot to render: no
// page of the program uses it.
constexpr std::uint32_t cachesFilePageColour = 0x4e9a06;
constexpr const char* cachesFileSettingsDomain = "org.orvane.kit.tove1.apps.Wendaro";

constexpr const char* cachesFileSectionTitle = "Fixture pages";

// The shipped catalog as the program's catalog document, with one section
// more, last: a row of snapshots of a repository on the server. The sidebar
// shows the section once the program has the document.
std::string shippedCatalogWithSnapshotOf(const std::string& repository) {
  auto catalog = nlohmann::json::parse(readFile(fs::path(WENDARO_APP_RESOURCES_DIR) / "Sections.json"));
  catalog["sidebar"].push_back(
      {{"title", cachesFileSectionTitle},
       {"content", {{{"type", "snapshot-list"}, {"title", "Pages"}, {"repositories", {repository}}}}}});
  return catalog.dump();
}

TEST(FullCachesUiTest, TheProgramShowsItsCatalogAndWebViewsWhenTheCachesFolderIsAFile) {
  if (rerunInOwnNetwork()) return;
  ASSERT_TRUE(usePrivateDisplay()) << "no Xvfb display";
  XScreen screen;
  XTestInput input;
  ASSERT_TRUE(screen.isOpen() && input.isOpen());

  const fs::path socket = testHome() / "session-bus";
  const std::string busAddress = "unix:path=" + socket.string();
  ChildProcess bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress},
                   childEnvironment({{"DBUS_SESSION_BUS_ADDRESS", busAddress}}, fullCachesOwnNetworkVariable),
                   testHome() / "bus.out", testHome() / "bus.err");
  ASSERT_TRUE(bus.started()) << bus.error();
  ASSERT_TRUE(spinMainLoopUntil([&] { return fs::exists(socket) || bus.exited(); }, 10s) && !bus.exited());

  // The catalog comes from the server, and the snapshot's page with it: a
  // web process has to render it.
  HttpFixtureServer server;
  const std::string repository = server.url("/fixture-owner/fixture-package");
  server.route("/catalog.json", FixtureReply::json(shippedCatalogWithSnapshotOf(repository)));
  server.route("/fixture-owner/fixture-package/README.md",
               FixtureReply::text("<html><body style=\"margin: 0; background: #4e9a06\"><div style=\"height: 2000px\">"
                                  "</div></body></html>",
                                  200, "text/html; charset=utf-8"));
  const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / cachesFileSettingsDomain /
                            (std::string(cachesFileSettingsDomain) + ".plist");
  fs::create_directories(settings.parent_path());
  std::ofstream(settings) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                             "  <key>CatalogInfoURL</key>\n  <string>"
                          << server.url("/catalog.json") << "</string>\n</dict>\n</plist>\n";

  const fs::path cachesFile = testHome() / "caches-file";
  std::ofstream(cachesFile) << "not a folder";
  const fs::path output = testHome() / "wendaro";
  ChildProcess program({WENDARO_PROGRAM},
                       childEnvironment({{"XDG_CACHE_HOME", cachesFile.string()},
                                         {"DBUS_SESSION_BUS_ADDRESS", busAddress},
                                         {"GDK_BACKEND", "x11"},
                                         {"LOGLEVEL", "info"},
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
        if (application.empty()) application = accessibility.applicationOf(program.pid()).value_or("");
        if (application.empty()) return false;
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

  // The section of the catalog from the server, chosen as a user chooses it.
  int fixtureSection = -1;
  ASSERT_TRUE(spinMainLoopUntil(
      [&] {
        if (program.exited()) return true;
        tree = accessibility.tree(application);
        fixtureSection = tree.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_LABEL, cachesFileSectionTitle));
        return fixtureSection >= 0;
      },
      60s) && !program.exited())
      << "the catalog from the server is shown:\n" << tree.dump();
  const int frame = tree.first(AccessibleTree::root, hasRoleAndName(ATSPI_ROLE_FRAME, "Wendaro"));
  auto window = screen.windowTitled("Wendaro");
  auto extents = accessibility.extents(application, {tree.nodes[frame].path, tree.nodes[fixtureSection].path});
  ASSERT_TRUE(window && extents[0] && extents[1]);
  // Window coordinates start inside the border the X window draws round
  // the frame (the same all round: no window manager).
  const int left = window->frame.x + (window->frame.width - extents[0]->width) / 2;
  const int top = window->frame.y + (window->frame.height - extents[0]->height) / 2;
  input.focusWindow(window->id);
  input.moveToScreenPoint(left + extents[1]->centreX(), top + extents[1]->centreY());
  input.click();

  // The snapshot the web engine took of the server's page, in the window.
  double share = 0;
  ScreenImage shot;
  EXPECT_TRUE(spinMainLoopUntil(
      [&] {
        if (program.exited()) return true;
        shot = screen.capture();
        share = shot.shareOf(window->frame, cachesFilePageColour, 8);
        return share > 0.02;
      },
      60s) && !program.exited())
      << readFile(output.string() + ".out") << "the snapshot's colour covers " << share << " of the window; exit status "
      << program.exitStatus() << ", signal " << program.signal() << "\n"
      << readFile(output.string() + ".err");
  EXPECT_TRUE(shot.savePNG(fs::path(WENDARO_ARTIFACTS_DIR) / "caches-file-launch.png"));
  ASSERT_FALSE(program.exited());

  // Quit as a user quits.
  ASSERT_TRUE(input.key("q", GDK_CONTROL_MASK));
  ASSERT_TRUE(program.waitForExit(30s)) << "Ctrl+Q quits";
  EXPECT_EQ(program.signal(), 0);
  EXPECT_EQ(program.exitStatus(), 0);

  std::istringstream lines(readFile(output.string() + ".out"));
  std::vector<std::string> warnings;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("WARN:")) warnings.push_back(line);
  }
  ASSERT_EQ(warnings.size(), 1u) << readFile(output.string() + ".out");
  const std::string said = "WARN:  the caches folder cannot be used, this run keeps its caches in a private folder: " +
                           cachesFile.string() + " (Not a directory), /tmp/Wendaro-caches-";
  EXPECT_TRUE(warnings[0].starts_with(said)) << warnings[0];
  // The private folder (in this sandbox's own /tmp) went with the program,
  // and the web engine's processes, which end a moment after it, made
  // nothing of it again.
  spinMainLoopUntil([] { return false; }, 3s);
  const std::string made = warnings[0].substr(warnings[0].rfind(' ') + 1);
  std::string leftOver;
  std::error_code listing;
  for (fs::recursive_directory_iterator entry(made, listing), end; !listing && entry != end; entry.increment(listing)) {
    leftOver += "\n  " + entry->path().string();
  }
  EXPECT_FALSE(fs::exists(made)) << made << leftOver;
  EXPECT_TRUE(fs::is_regular_file(cachesFile)) << "the user's file stays as it was";
  const std::string errors = readFile(output.string() + ".err");
  for (const char* fault : {"bwrap:", "readPIDFromPeer", "Gtk-CRITICAL", "GLib-CRITICAL", "Gtk-WARNING", "ambiguous layout"}) {
    EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace wendaro::testing
