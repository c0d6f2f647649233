#pragma once
// Programs a test starts beside itself (a session bus, the built program),
// watched from the test's main loop.

#include <gio/gio.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace wendaro::testing {

// The environment of a program the test starts: the test's (the fresh
// home, the display), without the test's own variables (and `leaveOut`),
// changed as given.
inline std::vector<std::string> childEnvironment(const std::map<std::string, std::optional<std::string>>& changes,
                                                 const std::string& leaveOut = {}) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    std::string name = text.substr(0, eq);
    if (name.rfind("WENDARO_TEST", 0) == 0 || name.rfind("GTEST_", 0) == 0 || (!leaveOut.empty() && name == leaveOut)) continue;
    env[name] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> list;
  for (const auto& [name, value] : env) list.push_back(name + "=" + value);
  return list;
}

// A program the test starts, its output and errors in files; asked to end
// (SIGTERM, then SIGKILL) when the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::filesystem::path& output, const std::filesystem::path& errors) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    std::vector<const gchar*> envp;
    for (const auto& entry : environment) envp.push_back(entry.c_str());
    envp.push_back(nullptr);
    g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(envp.data()));
    g_subprocess_launcher_set_stdout_file_path(launcher, output.c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher, errors.c_str());
    std::vector<const gchar*> args;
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
    pid_ = std::stoi(g_subprocess_get_identifier(process_));
    g_subprocess_wait_async(
        process_, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, exited_.get());
  }
  ~ChildProcess() {
    if (!process_) return;
    if (!*exited_) {
      g_subprocess_send_signal(process_, SIGTERM);
      spinMainLoopUntil([&] { return *exited_; }, std::chrono::seconds(10));
      if (!*exited_) g_subprocess_force_exit(process_);
      spinMainLoopUntil([&] { return *exited_; }, std::chrono::seconds(10));
    }
    g_object_unref(process_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  const std::string& error() const { return error_; }
  int pid() const { return pid_; }
  bool exited() const { return *exited_; }
  // The exit status once exited normally; -1 otherwise.
  int exitStatus() const {
    return *exited_ && g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_) : -1;
  }
  // The signal that ended it; 0 otherwise.
  int signal() const { return *exited_ && g_subprocess_get_if_signaled(process_) ? g_subprocess_get_term_sig(process_) : 0; }
  bool waitForExit(std::chrono::milliseconds timeout) {
    return spinMainLoopUntil([&] { return *exited_; }, timeout);
  }

 private:
  GSubprocess* process_ = nullptr;
  std::string error_;
  int pid_ = 0;
  // Shared with the wait's callback, which may come after the object went.
  std::shared_ptr<bool> exited_ = std::make_shared<bool>(false);
};

}  // namespace wendaro::testing
