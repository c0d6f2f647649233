// Proves the unit test environment: every test process has its own home and
// XDG folders, as GLib sees them, and no session bus of the user's.

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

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
