// The real application on the shared display, with every request at the
// fixture server: closing its only window quits it (a test child, no
// session bus), and installed into a temporary prefix it is started by a
// session bus of the test's own for a desktop-service call.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/MainWC.h"
#include "tests/app/Shell/AppLaunchFixture.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

gboolean closeTheMainWindowOnceShown(gpointer) {
  auto app = appkit::NSApplication::shared();
  if (!app->isRunning() || !WendaroServiceProvider::shared()->isRegistered()) return G_SOURCE_CONTINUE;
  std::printf("launched\n");
  WendaroApp::shared().mainWC()->window()->performClose(nullptr);
  return G_SOURCE_REMOVE;
}

TEST_CHILD(closeTheOnlyWindow) {
  HttpFixtureServer server;
  prepareQuietLaunch(server);
  g_timeout_add(20, closeTheMainWindowOnceShown, nullptr);
  std::string program = "wendaro";
  char* argv[] = {program.data(), nullptr};
  int status = applicationMain(1, argv);
  std::printf("status %d\n", status);
}

TEST(WendaroLaunchUiTest, ClosingTheMainWindowQuits) {
  auto result = runTestChild("closeTheOnlyWindow", {}, 120s);
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.out, "launched\nstatus 0\n") << result.err;
}

// Runs a command to its end; its output (both streams) and whether it
// exited with 0.
bool runCommand(const std::vector<std::string>& command, std::string& output) {
  std::vector<const gchar*> argv;
  for (const auto& word : command) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE),
      &error);
  if (!process) {
    output = error->message;
    g_error_free(error);
    return false;
  }
  gchar* out = nullptr;
  bool ran = g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, nullptr, &error);
  output = out ? out : (error ? error->message : "");
  g_free(out);
  g_clear_error(&error);
  bool succeeded = ran && g_subprocess_get_successful(process);
  g_object_unref(process);
  return succeeded;
}

// A session bus of the test's own (dbus-daemon), whose service folder is
// the given one; the programs it starts get the test's environment.
class ServiceFolderBus {
 public:
  explicit ServiceFolderBus(const fs::path& serviceFolder) {
    const fs::path folder = testHome() / "service-bus";
    fs::create_directories(folder);
    address_ = "unix:path=" + (folder / "socket").string();
    const fs::path config = folder / "session.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>" << address_ << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <servicedir>" << serviceFolder.string() << "</servicedir>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    // What it starts talks to it as its session bus.
    g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
    std::string configArgument = "--config-file=" + config.string();
    daemon_ = g_subprocess_launcher_spawn(launcher, nullptr, "dbus-daemon", configArgument.c_str(), "--nofork",
                                          "--nopidfile", nullptr);
    g_object_unref(launcher);
    if (daemon_) spinMainLoopUntil([&] { return fs::exists(folder / "socket"); }, 10s);
  }
  ~ServiceFolderBus() {
    if (!daemon_) return;
    g_subprocess_send_signal(daemon_, SIGTERM);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
  }
  ServiceFolderBus(const ServiceFolderBus&) = delete;
  ServiceFolderBus& operator=(const ServiceFolderBus&) = delete;

  bool started() const { return daemon_ != nullptr; }
  const std::string& address() const { return address_; }

 private:
  GSubprocess* daemon_ = nullptr;
  std::string address_;
};

// The installed program, started by the bus for a ShowPackage call to its
// unowned name: it launches first (its window shown), then answers; its
// settings and cached catalog send every request to the fixture server.
TEST(WendaroLaunchUiTest, ABusCallStartsTheInstalledProgram) {
  const fs::path prefix = testHome() / "prefix";
  std::string log;
  ASSERT_TRUE(runCommand({WENDARO_CMAKE_COMMAND, "--install", WENDARO_BUILD_DIR, "--prefix", prefix.string()}, log))
      << log;
  HttpFixtureServer server;
  prepareQuietLaunch(server);

  ServiceFolderBus bus(prefix / WENDARO_INSTALL_DATADIR / "dbus-1" / "services");
  ASSERT_TRUE(bus.started());
  ServiceBusClient client(bus.address());
  ASSERT_TRUE(client.connected()) << client.connectError();
  auto owned = [&] { return client.callBus("NameHasOwner", g_variant_new("(s)", applicationIdentifier)); };
  EXPECT_EQ(owned(), "(false,)");

  EXPECT_EQ(client.callService("ShowPackage", "abc"), "()");
  EXPECT_EQ(owned(), "(true,)");
  EXPECT_EQ(client.callService("GetPackageURL", "log"), "('https://github.com/apple/swift-log.git',)");
  std::set<std::string> paths;
  for (const auto& request : server.requests()) paths.insert(request.path);
  EXPECT_EQ(paths, (std::set<std::string>{"/Sections.json", "/api/search"}))
      << "the catalog from its setting, the package index from its own";

  // The program quits on SIGTERM and gives up its name.
  unsigned pid = 0;
  std::sscanf(client.callBus("GetConnectionUnixProcessID", g_variant_new("(s)", applicationIdentifier)).c_str(),
              "(%u,)", &pid);
  ASSERT_GT(pid, 0u);
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_TRUE(spinMainLoopUntil([&] { return owned() == "(false,)"; }, 20s));
}

}  // namespace
}  // namespace wendaro::testing
