#pragma once
// Benchmarks that read or write settings run in a home of their own: a fresh
// temporary folder with its XDG folders, a runtime folder as a user's session
// has one, and no session or system bus. The home goes once the benchmark
// and every process started in the home have ended.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/HomeRemoval.h"

// Points HOME and the XDG folders at a new temporary folder; call it before
// anything reads them. The home is removed after the benchmark has ended
// unless `removedAfterExit` is false (the caller removes it). Exits when
// the folder cannot be made.
inline std::filesystem::path isolatedHome(bool removedAfterExit = true) {
  char pattern[] = "/tmp/wendaro-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  std::filesystem::path home(made);
  if (removedAfterExit) wendaro::testing::removeHomeAfterThisProcess(home);
  setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    std::filesystem::path folder = home / name;
    std::filesystem::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  // Without one, the program makes a private runtime folder in /tmp that it
  // removes at exit; the shell harness ends through _exit and would leave it.
  const std::filesystem::path runtime = home / "XDG_RUNTIME_DIR";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
  return home;
}
