// Proves the unit test environment: every test process has its own home and
// XDG folders, as GLib sees them, and no session bus of the user's; a home
// goes once its test and every process started in it have ended.

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/HomeRemoval.h"
#include "tests/support/TestSupport.h"

using wendaro::testing::testHome;

TEST(UnitSmoke, HomeAndXdgFoldersAreTheTestsOwn) {
  std::string home = testHome().string();
  ASSERT_FALSE(home.empty());
  EXPECT_EQ(std::string(g_get_home_dir()), home);
  for (const char* folder : {g_get_user_config_dir(), g_get_user_data_dir(), g_get_user_cache_dir(), g_get_user_state_dir(),
                             g_get_user_runtime_dir()}) {
    EXPECT_EQ(std::string(folder).rfind(home + "/", 0), 0u) << folder;
  }
  struct stat info {};
  ASSERT_EQ(stat(g_get_user_runtime_dir(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(UnitSmoke, NoSessionBusIsReachable) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_EQ(bus, nullptr);
  g_clear_error(&error);
  if (bus) g_object_unref(bus);
}

// Leaves behind a process that writes into the child's home until the child
// has ended, and once more after, as the web engine's network process does
// when the program it served ends; prints its pid and the home.
TEST_CHILD(LeavesAWriterInItsHome) {
  // By number: the writer may start after the child has gone.
  const std::string script = "while kill -0 " + std::to_string(::getpid()) +
                             " 2>/dev/null; do mkdir -p \"$HOME/data/records\"; done; mkdir -p \"$HOME/data/records\"";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  GPid writer = 0;
  // Not on the child's output, which its parent reads to the end.
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr, &writer, nullptr)) return;
  std::printf("%d %s\n", writer, testHome().c_str());
}

TEST(UnitSmoke, AHomeIsRemovedOnceNothingRunsInIt) {
  const auto child = wendaro::testing::runTestChild("LeavesAWriterInItsHome");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  std::istringstream printed(child.out);
  pid_t writer = 0;
  std::string home;
  ASSERT_TRUE(printed >> writer >> home) << child.out;
  // Once the writer has ended nothing makes the home again.
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil(
      [&] { return wendaro::testing::processEnded(writer) && !std::filesystem::exists(home); }))
      << home;
}
