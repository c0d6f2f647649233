#pragma once
// A test child (TEST_CHILD in TestSupport.h) started without waiting for it,
// for tests that talk to a second process while it runs: its standard
// output is collected while the caller spins the main loop, and a child
// still running when the object goes is killed.

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/TestSupport.h"

namespace wendaro::testing {

class BackgroundTestChild {
 public:
  // The child registered under `name`, with these variables added to the
  // environment.
  explicit BackgroundTestChild(const std::string& name, const std::map<std::string, std::string>& environment = {}) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    g_subprocess_launcher_setenv(launcher, "WENDARO_TEST_CHILD", name.c_str(), TRUE);
    home_ = newChildHome();
    if (!home_.empty()) g_subprocess_launcher_setenv(launcher, "WENDARO_TEST_HOME", home_.c_str(), TRUE);
    for (const auto& [key, value] : environment) g_subprocess_launcher_setenv(launcher, key.c_str(), value.c_str(), TRUE);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    process_ = g_subprocess_launcher_spawn(launcher, nullptr, self.c_str(), nullptr);
    g_object_unref(launcher);
    if (!process_) return;
    g_subprocess_communicate_utf8_async(
        process_, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<BackgroundTestChild*>(data);
          char* out = nullptr;
          g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr);
          self->output_ = out ? out : "";
          g_free(out);
          self->finished_ = true;
        },
        this);
  }
  ~BackgroundTestChild() {
    if (process_) {
      if (!finished_) {
        g_subprocess_force_exit(process_);
        spinMainLoopUntil([&] { return finished_; });
      }
      g_object_unref(process_);
    }
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }
  BackgroundTestChild(const BackgroundTestChild&) = delete;
  BackgroundTestChild& operator=(const BackgroundTestChild&) = delete;

  bool started() const { return process_ != nullptr; }
  bool finished() const { return finished_; }
  // Spins the main loop until the child has ended; false when it did not
  // in time.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return spinMainLoopUntil([&] { return finished_; }, timeout);
  }
  // The exit status once it ended normally, else -1.
  int exitStatus() const {
    return finished_ && g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  GSubprocess* process_ = nullptr;
  std::filesystem::path home_;
  bool finished_ = false;
  std::string output_;
};

}  // namespace wendaro::testing
