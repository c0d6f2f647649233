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
// - without XDG_RUNTIME_DIR and on a full caches file system, where GLib
//   would put the runtime folder in the caches folder and the web engine's
//   sandbox could not write there: it shows the shipped catalog, says why in
//   one warn line, quits with Ctrl+Q, and leaves neither its private runtime
//   folder nor any process behind.
// Screenshots: build/tests/artifacts/full-caches-launch.png,
// caches-file-launch.png, no-runtime-folder-launch.png.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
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

// The case's own session bus, which the accessibility bus comes with.
class CaseSessionBus {
 public:
  CaseSessionBus()
      : socket_(testHome() / "session-bus"),
        address("unix:path=" + socket_.string()),
        daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
                childEnvironment({{"DBUS_SESSION_BUS_ADDRESS", address}}, fullCachesOwnNetworkVariable), testHome() / "bus.out",
                testHome() / "bus.err") {}
  // Once its socket is there.
  bool ready() {
    return daemon_.started() && spinMainLoopUntil([&] { return fs::exists(socket_) || daemon_.exited(); }, 10s) &&
           !daemon_.exited();
  }
  std::string error() const { return daemon_.error() + readFile(testHome() / "bus.err"); }

 private:
  const fs::path socket_;

 public:
  const std::string address;

 private:
  ChildProcess daemon_;
};

// The case's own display, with input, and session bus.
struct CaseDesktop {
  const bool display = usePrivateDisplay();
  XScreen screen;
  XTestInput input;
  CaseSessionBus bus;

  ::testing::AssertionResult ready() {
    if (!display) return ::testing::AssertionFailure() << "no Xvfb display";
    if (!screen.isOpen() || !input.isOpen()) return ::testing::AssertionFailure() << "no screen or XTEST";
    if (!bus.ready()) return ::testing::AssertionFailure() << bus.error();
    return ::testing::AssertionSuccess();
  }
};

// The program on a caches folder whose file system is full: a 1 MiB tmpfs
// of a sandbox of its own, filled to the last byte by the sandbox's shell
// before the program replaces it. The shell writes the program's process
// id to `pidFile`.
std::unique_ptr<ChildProcess> startOnFullCaches(const CaseSessionBus& bus, const fs::path& pidFile, const fs::path& output,
                                                std::map<std::string, std::optional<std::string>> environment) {
  const fs::path caches = testHome() / "caches-on-full-disk";
  fs::create_directories(caches);
  // The driver's shader cache where a user's is, in the full caches folder
  // (not the tests' shared one).
  environment.insert({{"XDG_CACHE_HOME", caches.string()},
                      {"MESA_SHADER_CACHE_DIR", std::nullopt},
                      {"DBUS_SESSION_BUS_ADDRESS", bus.address},
                      {"GDK_BACKEND", "x11"},
                      {"LOGLEVEL", "warn"},
                      {"LOGLEVEL_LAYOUT", "warn"}});
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"bwrap", "--dev-bind", "/", "/", "--size", "1048576", "--tmpfs", caches.string(), "--die-with-parent",
                               "/bin/sh", "-c",
                               "head -c 2097152 /dev/zero > \"$XDG_CACHE_HOME/fill\" 2>/dev/null; echo $$ > \"$0\"; exec \"$1\"",
                               pidFile.string(), WENDARO_PROGRAM},
      childEnvironment(environment, fullCachesOwnNetworkVariable), output.string() + ".out", output.string() + ".err");
}

// Waits until the main window of the program (its process id from `pid`,
// 0 while unknown) shows every shipped section in its sidebar, as a screen
// reader reads it; keeps the program's name on the accessibility bus in
// `application`. Fails when the program ends first.
::testing::AssertionResult showsShippedSections(AccessibilityBus& accessibility, const ChildProcess& program,
                                                const std::function<int()>& pid, std::string& application,
                                                const fs::path& errors) {
  const std::vector<std::string> titles = shippedSectionTitles();
  if (titles.size() < 2) return ::testing::AssertionFailure() << "the shipped catalog has fewer than two sections";
  AccessibleTree tree;
  std::vector<std::string> missing = titles;
  bool shown = spinMainLoopUntil(
      [&] {
        if (program.exited()) return true;
        if (application.empty() && pid() > 0) application = accessibility.applicationOf(pid()).value_or("");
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
      60s);
  if (program.exited()) {
    return ::testing::AssertionFailure() << "exit status " << program.exitStatus() << ", signal " << program.signal() << "\n"
                                         << readFile(errors);
  }
  if (!shown) return ::testing::AssertionFailure() << "missing sections: " << missing.size() << "\n" << tree.dump();
  return ::testing::AssertionSuccess();
}

int processIdIn(const fs::path& pidFile) {
  const std::string pid = readFile(pidFile);
  return pid.empty() ? 0 : std::stoi(pid);
}

TEST(FullCachesUiTest, TheProgramShowsTheShippedCatalogOnAFullCachesFileSystem) {
  if (rerunInOwnNetwork()) return;
  CaseDesktop desktop;
  ASSERT_TRUE(desktop.ready());

  const fs::path caches = testHome() / "caches-on-full-disk";
  const fs::path pidFile = testHome() / "program.pid";
  const fs::path output = testHome() / "wendaro";
  auto program = startOnFullCaches(desktop.bus, pidFile, output, {});
  ASSERT_TRUE(program->started()) << program->error();

  // Every shipped section in the sidebar of the main window.
  AccessibilityBus accessibility(desktop.bus.address);
  ASSERT_TRUE(accessibility.connected()) << accessibility.error();
  std::string application;
  ASSERT_TRUE(showsShippedSections(accessibility, *program, [&] { return processIdIn(pidFile); }, application,
                                   output.string() + ".err"));
  EXPECT_TRUE(desktop.screen.capture().savePNG(fs::path(WENDARO_ARTIFACTS_DIR) / "full-caches-launch.png"));

  // Ended as a desktop ends it; the sandbox passes its exit status on.
  ASSERT_EQ(::kill(processIdIn(pidFile), SIGTERM), 0);
  ASSERT_TRUE(program->waitForExit(20s));
  EXPECT_EQ(program->signal(), 0);
  EXPECT_EQ(program->exitStatus(), 0);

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
  CaseDesktop desktop;
  ASSERT_TRUE(desktop.ready());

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
                                         {"DBUS_SESSION_BUS_ADDRESS", desktop.bus.address},
                                         {"GDK_BACKEND", "x11"},
                                         {"LOGLEVEL", "info"},
                                         {"LOGLEVEL_LAYOUT", "warn"}},
                                        fullCachesOwnNetworkVariable),
                       output.string() + ".out", output.string() + ".err");
  ASSERT_TRUE(program.started()) << program.error();

  // Every shipped section in the sidebar of the main window.
  AccessibilityBus accessibility(desktop.bus.address);
  ASSERT_TRUE(accessibility.connected()) << accessibility.error();
  std::string application;
  ASSERT_TRUE(showsShippedSections(accessibility, program, [&] { return program.pid(); }, application, output.string() + ".err"));
  AccessibleTree tree;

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
  auto window = desktop.screen.windowTitled("Wendaro");
  auto extents = accessibility.extents(application, {tree.nodes[frame].path, tree.nodes[fixtureSection].path});
  ASSERT_TRUE(window && extents[0] && extents[1]);
  // Window coordinates start inside the border the X window draws round
  // the frame (the same all round: no window manager).
  const int left = window->frame.x + (window->frame.width - extents[0]->width) / 2;
  const int top = window->frame.y + (window->frame.height - extents[0]->height) / 2;
  desktop.input.focusWindow(window->id);
  desktop.input.moveToScreenPoint(left + extents[1]->centreX(), top + extents[1]->centreY());
  desktop.input.click();

  // The snapshot the web engine took of the server's page, in the window.
  double share = 0;
  ScreenImage shot;
  EXPECT_TRUE(spinMainLoopUntil(
      [&] {
        if (program.exited()) return true;
        shot = desktop.screen.capture();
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
  ASSERT_TRUE(desktop.input.key("q", GDK_CONTROL_MASK));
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

// A file of /proc; empty when its process has gone.
std::string readProcFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

// The processes of this machine as (process id, parent id, state, what it
// runs), read from /proc.
struct ProcessEntry {
  pid_t pid;
  pid_t parent;
  char state;
  std::string command;
};
std::vector<ProcessEntry> runningProcesses() {
  std::vector<ProcessEntry> processes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (name) S ppid ...": the name may hold blanks and parentheses.
    const std::string stat = readProcFile(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    ProcessEntry process{std::stoi(name), 0, '?', stat.substr(0, close + 1)};
    rest >> process.state >> process.parent;
    std::string command = readProcFile(entry.path() / "cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (!command.empty()) process.command = command;
    processes.push_back(std::move(process));
  }
  return processes;
}

std::set<pid_t> childrenOfThisProcess() {
  std::set<pid_t> children;
  for (const auto& process : runningProcesses()) {
    if (process.parent == ::getpid()) children.insert(process.pid);
  }
  return children;
}

// What runs under this process and did not come from a child it had before
// (`before`). As the subreaper of its descendants, this process adopts
// whatever a program it started leaves running; those that ended are
// reaped here.
std::vector<ProcessEntry> processesLeftBeside(const std::set<pid_t>& before) {
  const auto processes = runningProcesses();
  std::map<pid_t, pid_t> parentOf;
  for (const auto& process : processes) parentOf[process.pid] = process.parent;
  std::vector<ProcessEntry> left;
  for (const auto& process : processes) {
    // The child of this process it descends from, if any.
    pid_t child = process.pid;
    while (parentOf.count(child) && parentOf[child] != ::getpid() && parentOf[child] > 1) child = parentOf[child];
    if (!parentOf.count(child) || parentOf[child] != ::getpid() || before.count(child)) continue;
    if (process.state == 'Z') {
      if (process.parent == ::getpid()) ::waitpid(process.pid, nullptr, WNOHANG);
      continue;
    }
    left.push_back(process);
  }
  return left;
}

TEST(FullCachesUiTest, TheProgramStartsAndEndsWithoutARuntimeFolderOnAFullCachesFileSystem) {
  if (rerunInOwnNetwork()) return;
  // What the program leaves running comes to this process.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  CaseDesktop desktop;
  ASSERT_TRUE(desktop.ready());
  AccessibilityBus accessibility(desktop.bus.address);
  ASSERT_TRUE(accessibility.connected()) << accessibility.error();

  const fs::path pidFile = testHome() / "program.pid";
  const fs::path output = testHome() / "wendaro";
  auto program = startOnFullCaches(desktop.bus, pidFile, output, {{"XDG_RUNTIME_DIR", std::nullopt}});
  ASSERT_TRUE(program->started()) << program->error();
  std::string application;
  ASSERT_TRUE(showsShippedSections(accessibility, *program, [&] { return processIdIn(pidFile); }, application,
                                   output.string() + ".err"));
  // The session's services (the accessibility registry) have come to this
  // process by now; what comes later is what the program leaves.
  const std::set<pid_t> before = childrenOfThisProcess();
  auto window = desktop.screen.windowTitled("Wendaro");
  ASSERT_TRUE(window);
  EXPECT_TRUE(desktop.screen.capture().savePNG(fs::path(WENDARO_ARTIFACTS_DIR) / "no-runtime-folder-launch.png"));

  // Quit as a user quits.
  desktop.input.focusWindow(window->id);
  ASSERT_TRUE(desktop.input.key("q", GDK_CONTROL_MASK));
  ASSERT_TRUE(program->waitForExit(30s)) << "Ctrl+Q quits";
  EXPECT_EQ(program->signal(), 0);
  EXPECT_EQ(program->exitStatus(), 0) << readFile(output.string() + ".err");

  // Nothing of it stays: the web engine's processes and their sandboxes end
  // a moment after it.
  std::vector<ProcessEntry> left;
  spinMainLoopUntil([&] { return (left = processesLeftBeside(before)).empty(); }, 30s);
  for (const auto& process : left) {
    ADD_FAILURE() << "left running: " << process.pid << " " << process.command;
    ::kill(process.pid, SIGKILL);
  }

  std::istringstream lines(readFile(output.string() + ".out"));
  std::vector<std::string> runtimeLines;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("runtime folder") != std::string::npos) runtimeLines.push_back(line);
  }
  ASSERT_EQ(runtimeLines.size(), 1u) << readFile(output.string() + ".out");
  const std::string said = "WARN:  the runtime folder cannot be used, this run keeps its runtime files in a private folder: "
                           "XDG_RUNTIME_DIR (not set), /tmp/Wendaro-runtime-";
  EXPECT_TRUE(runtimeLines[0].starts_with(said)) << runtimeLines[0];
  const std::string made = runtimeLines[0].substr(runtimeLines[0].rfind(' ') + 1);
  EXPECT_FALSE(fs::exists(made)) << made;
  const std::string errors = readFile(output.string() + ".err");
  for (const char* fault : {"bwrap:", "dbus-proxy", "Gtk-CRITICAL", "GLib-CRITICAL", "Gtk-WARNING"}) {
    EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace wendaro::testing
