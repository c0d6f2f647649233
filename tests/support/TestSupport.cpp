#include "tests/support/TestSupport.h"

#include <gio/gio.h>
#include <glib.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/support/HomeRemoval.h"

extern char** environ;

namespace wendaro::testing {
namespace {

std::map<std::string, void (*)()>& childRegistry() {
  static auto* registry = new std::map<std::string, void (*)()>();
  return *registry;
}

// A new, empty home folder in /tmp that only the user can enter; empty when
// none could be made.
std::filesystem::path makeTestHome() {
  char pattern[] = "/tmp/wendaro-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

std::filesystem::path& homeSlot() {
  static auto* home = new std::filesystem::path();
  return *home;
}

}  // namespace

const std::filesystem::path& testHome() { return homeSlot(); }

namespace detail {
// Test programs link the tests of a whole folder: two children of one name
// would silently run the wrong body, so the second one stops the program.
ChildRegistrar::ChildRegistrar(const char* name, void (*body)()) {
  if (!childRegistry().emplace(name, body).second) {
    std::fprintf(stderr, "two test children are named %s\n", name);
    std::abort();
  }
}

// Called by the test main before anything touches GLib, which caches these
// folders on first use.
void isolateEnvironment() {
  // A test child takes the home its parent made for it (and removes after
  // it), else this process makes its own.
  std::filesystem::path home;
  const char* given = std::getenv("WENDARO_TEST_CHILD") ? std::getenv("WENDARO_TEST_HOME") : nullptr;
  std::error_code error;
  if (given && *given && std::filesystem::is_directory(given, error)) {
    home = given;
  } else if ((home = makeTestHome()).empty()) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  unsetenv("WENDARO_TEST_HOME");
  homeSlot() = home;
  auto folder = [&](const char* name) {
    auto path = home / name;
    std::filesystem::create_directories(path);
    return path.string();
  };
  // Leave no XDG setting of the caller in place.
  std::vector<std::string> xdg;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "XDG_", 4) == 0) xdg.emplace_back(*entry, std::strchr(*entry, '=') - *entry);
  }
  for (const auto& name : xdg) unsetenv(name.c_str());
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", folder("config").c_str(), 1);
  setenv("XDG_DATA_HOME", folder("data").c_str(), 1);
  setenv("XDG_CACHE_HOME", folder("cache").c_str(), 1);
  setenv("XDG_STATE_HOME", folder("state").c_str(), 1);
  auto runtime = folder("runtime");
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The system folders: what a fresh installation has, nothing of the caller's.
  setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
  setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  // The GL shaders that Mesa compiles, kept for the next test process: in
  // a fresh cache folder every process that draws with GL on the software
  // renderer would compile each of its shaders again (about 2 s of CPU for
  // a window of the program). The folder is in the build tree and the
  // runner's own; processes that run as another user cannot write to it and
  // compile as before.
  if (!std::getenv("MESA_SHADER_CACHE_DIR")) setenv("MESA_SHADER_CACHE_DIR", WENDARO_BUILD_DIR "/tests/shader-cache", 1);
  // Only the keyring tests get a session bus (their own private one).
  if (!std::getenv("WENDARO_TEST_PRIVATE_BUS")) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-session-bus").string()).c_str(), 1);
  }
  // Removed at exit, and once more by a process of its own when nothing
  // runs in it any more (the web engine's processes end a moment after
  // this one and may write into it until then).
  removeHomeAfterThisProcess(home);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(homeSlot(), ignored);
  });
}

// Runs the registered child named by WENDARO_TEST_CHILD, if any; never returns then.
void runChildIfRequested() {
  const char* name = std::getenv("WENDARO_TEST_CHILD");
  if (!name) return;
  auto it = childRegistry().find(name);
  if (it == childRegistry().end()) {
    std::fprintf(stderr, "no test child named %s\n", name);
    std::_Exit(3);
  }
  it->second();
  std::fflush(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(homeSlot(), ignored);
  std::_Exit(0);
}
}  // namespace detail

bool dropPrivileges() {
  if (geteuid() != 0) return true;
  constexpr uid_t nobody = 65534;
  constexpr gid_t nogroup = 65534;
  std::error_code error;
  bool given = lchown(homeSlot().c_str(), nobody, nogroup) == 0;
  for (auto it = std::filesystem::recursive_directory_iterator(homeSlot(), error);
       given && !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    given = lchown(it->path().c_str(), nobody, nogroup) == 0;
  }
  return given && !error && setgroups(0, nullptr) == 0 && setgid(nogroup) == 0 && setuid(nobody) == 0;
}

bool spinMainLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + scaledTimeout(timeout);
  // A short repeating timer wakes the blocking iteration to re-test the
  // condition. It has the lowest priority: a condition that takes longer to
  // test than the timer's period (a slow build, a big view tree) would
  // otherwise find it ready on every iteration, and GTK's layout and drawing
  // (of lower priority than the default) would never run.
  guint tick = g_timeout_add_full(G_PRIORITY_LOW, 5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  bool met = condition();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    met = condition();
  }
  g_source_remove(tick);
  return met;
}

void spinMainLoopFor(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  spinMainLoopUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, duration + std::chrono::seconds(1));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path newChildHome() { return makeTestHome(); }

ChildResult runTestChild(const std::string& name, const std::map<std::string, std::optional<std::string>>& environment,
                         std::optional<std::chrono::milliseconds> timeout) {
  const std::filesystem::path home = newChildHome();
  struct RemovedAtEnd {
    std::filesystem::path folder;
    ~RemovedAtEnd() {
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
  } removed{home};
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (eq) env[std::string(*entry, eq - *entry)] = eq + 1;
  }
  for (const auto& [key, value] : environment) {
    if (value) {
      env[key] = *value;
    } else {
      env.erase(key);
    }
  }
  env["WENDARO_TEST_CHILD"] = name;
  if (!home.empty()) env["WENDARO_TEST_HOME"] = home.string();
  std::vector<std::string> envStrings;
  for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const char* argv[] = {self.c_str(), nullptr};

  ChildResult result;
  GSubprocessLauncher* launcher =
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  g_subprocess_launcher_set_environ(launcher, envp.data());
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv, &error);
  g_object_unref(launcher);
  if (!child) {
    result.err = error ? error->message : "spawn failed";
    g_clear_error(&error);
    return result;
  }

  // Both pipes are read to the end on a context of our own, so the caller's
  // main loop stays as it was.
  struct Outcome {
    bool done = false;
    GBytes* out = nullptr;
    GBytes* err = nullptr;
  } outcome;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  g_subprocess_communicate_async(
      child, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* done = static_cast<Outcome*>(data);
        g_subprocess_communicate_finish(G_SUBPROCESS(source), res, &done->out, &done->err, nullptr);
        done->done = true;
      },
      &outcome);
  struct Deadline {
    GSubprocess* child;
    bool passed = false;
  } deadline{child};
  GSource* timer = nullptr;
  if (timeout) {
    timer = g_timeout_source_new(static_cast<guint>(scaledTimeout(*timeout).count()));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          auto* deadline = static_cast<Deadline*>(data);
          deadline->passed = true;
          g_subprocess_force_exit(deadline->child);
          return G_SOURCE_REMOVE;
        },
        &deadline, nullptr);
    g_source_attach(timer, context);
  }
  while (!outcome.done) g_main_context_iteration(context, TRUE);
  if (timer) {
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  auto text = [](GBytes* bytes) {
    if (!bytes) return std::string();
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string copy(data ? data : "", size);
    g_bytes_unref(bytes);
    return copy;
  };
  result.out = text(outcome.out);
  result.err = text(outcome.err);
  if (g_subprocess_get_if_exited(child)) {
    result.exitCode = g_subprocess_get_exit_status(child);
  } else if (g_subprocess_get_if_signaled(child)) {
    result.signal = g_subprocess_get_term_sig(child);
  }
  result.timedOut = deadline.passed;
  g_object_unref(child);
  return result;
}

std::vector<DescendantProcess> descendantProcesses(long root) {
  // Every process's parent, from /proc/<pid>/stat (the name in parentheses
  // may hold spaces: the fields follow its last ')').
  std::vector<std::pair<long, long>> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
    parents.emplace_back(std::stol(name), parent);
  }
  std::vector<long> tree{root > 0 ? root : static_cast<long>(getpid())};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (std::find(tree.begin(), tree.end(), parent) != tree.end() &&
          std::find(tree.begin(), tree.end(), pid) == tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
    }
  }
  std::vector<DescendantProcess> found;
  for (std::size_t i = 1; i < tree.size(); ++i) {
    std::ifstream in("/proc/" + std::to_string(tree[i]) + "/comm");
    std::string name;
    if (std::getline(in, name)) found.push_back({tree[i], name});
  }
  return found;
}

std::vector<std::string> descendantProcessNames(long root) {
  std::vector<std::string> names;
  for (auto& process : descendantProcesses(root)) names.push_back(std::move(process.name));
  return names;
}

int webEngineProcessCount(long root) {
  int count = 0;
  for (const auto& name : descendantProcessNames(root)) count += name.starts_with("WebKit");
  return count;
}

}  // namespace wendaro::testing
