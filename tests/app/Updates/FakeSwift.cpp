// fake-swift: stands in for the `swift` tool in the tests (no toolchain is
// installed; Debian's `swift` is something else). The tests put it first on
// PATH under the name `swift`. It does what "fake-swift.json" in its working
// folder says, so a package folder and its copy carry their own behaviour:
//
//   "log": "/abs/path"        append one JSON line: argv (without argv[0]),
//                             cwd (and its bytes as "cwd_base64"), PWD,
//                             GIT_TERMINAL_PROMPT, what standard input gave
//                             ("eof", "data", "error"), pid, pgid, sid, what
//                             opening /dev/tty gave ("opened" or the errno
//                             name), the folder's entries by type, every
//                             item below it ("tree": relative path to type,
//                             links not followed; "allocated": relative path
//                             of each file to its allocated bytes), and the
//                             pids of the grandchild, the sleeper and the
//                             setsid child. Process IDs are those the
//                             system's /proc shows, also from inside a PID
//                             namespace of its own.
//   "write_through": true     first, writes through every path it finds
//                             below the working folder, links followed as a
//                             careless tool would: appends a line to every
//                             regular file (Package.resolved aside), creates
//                             the target of every dangling link and a new
//                             file "swift-was-here" in every folder reached
//   "resolved": value|text    then written to ./Package.resolved (a plain,
//                             non-atomic write, through a link too)
//   "child_sleep_ms": N       a child of its own that sleeps N ms with its
//                             standard output and error closed (its pid is
//                             logged as "sleeper")
//   "setsid_child_ms": N      a child that leaves the process group and the
//                             session (setsid), with its standard output and
//                             error closed, and sleeps N ms ("setsid_child")
//   "stdout", "stderr":       "text", {"base64": "..."} or {"filler": N}
//                             (N bytes of "x"); stdout is written first
//   "grandchild_ms": N        a grandchild that holds stdout and stderr open
//                             and sleeps N ms
//   "forge_record": {"victim": PID, "start": N, "paths": [...],
//                    "into_files_in": "/abs/folder"}
//                             writes a process record as a forger would: the
//                             victim's ID and process group, the start time
//                             N, this boot, and the digest of this run's own
//                             token (so only the token in the victim's
//                             environment can tell); appended to each path
//                             (made if missing) and to every file of the
//                             folder (once it holds one)
//   "ignore_sigterm": true    SIGTERM ignored (also by the grandchild)
//   "delay_ms": N             sleep before ending
//   "exit": N | "signal": N   how it ends (default exit 0)

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

std::string bytesOf(const json& spec) {
  if (spec.is_string()) return spec.get<std::string>();
  if (spec.is_object() && spec.contains("base64")) {
    gsize length = 0;
    guchar* decoded = g_base64_decode(spec["base64"].get<std::string>().c_str(), &length);
    std::string bytes(reinterpret_cast<const char*>(decoded), length);
    g_free(decoded);
    return bytes;
  }
  if (spec.is_object() && spec.contains("filler")) return std::string(spec["filler"].get<std::size_t>(), 'x');
  return {};
}

void sleepMilliseconds(long long milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

const char* typeName(mode_t mode) {
  if (S_ISLNK(mode)) return "link";
  if (S_ISDIR(mode)) return "dir";
  if (S_ISREG(mode)) return "file";
  if (S_ISFIFO(mode)) return "fifo";
  if (S_ISSOCK(mode)) return "socket";
  return "other";
}

json folderEntries() {
  json entries = json::object();
  DIR* folder = ::opendir(".");
  if (!folder) return entries;
  while (struct dirent* entry = ::readdir(folder)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (::lstat(name.c_str(), &info) == 0) entries[name] = typeName(info.st_mode);
  }
  ::closedir(folder);
  return entries;
}

void appendLine(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | flags, 0644);
  if (fd < 0) return;
  writeAll(fd, "written by swift\n");
  ::close(fd);
}

// Every folder once (links may lead back up); devices, FIFOs and sockets are
// never opened.
void writeThrough(const std::string& folder, std::set<std::pair<dev_t, ino_t>>& seen) {
  struct stat self;
  if (::stat(folder.c_str(), &self) != 0 || !seen.insert({self.st_dev, self.st_ino}).second) return;
  appendLine(folder + "/swift-was-here", O_CREAT);
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (struct dirent* entry = ::readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "swift-was-here") names.push_back(name);
    }
    ::closedir(listing);
  }
  for (const auto& name : names) {
    const std::string path = folder + "/" + name;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      struct stat link;
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) appendLine(path, O_CREAT);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      writeThrough(path, seen);
    } else if (S_ISREG(info.st_mode) && name != "Package.resolved") {
      appendLine(path, 0);
    }
  }
}

// This process's ID as /proc shows it: in a PID namespace of its own,
// getpid() gives the namespace's number, which means nothing outside.
long long ownProcessID() {
  char buffer[32];
  const ssize_t length = ::readlink("/proc/self", buffer, sizeof buffer - 1);
  if (length <= 0) return ::getpid();
  buffer[length] = '\0';
  return std::atoll(buffer);
}

// The process group and the session, as /proc shows them: (pgrp, session).
std::pair<long long, long long> groupAndSession() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return {::getpgrp(), ::getsid(0)};
  std::istringstream fields(line.substr(close + 2));
  std::string state;
  long long parent = 0, group = 0, session = 0;
  fields >> state >> parent >> group >> session;
  return {group, session};
}

// Forks a child that runs `body` and never returns; answers its ID as
// /proc shows it.
long long forkChild(const std::function<void()>& body) {
  int report[2];
  if (::pipe(report) != 0) return 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    const std::string id = std::to_string(ownProcessID());
    writeAll(report[1], id);
    ::close(report[1]);
    body();
    ::_exit(0);
  }
  ::close(report[1]);
  char buffer[32] = {};
  ssize_t length = 0;
  while (pid > 0) {
    length = ::read(report[0], buffer, sizeof buffer - 1);
    if (length >= 0 || errno != EINTR) break;
  }
  ::close(report[0]);
  return length > 0 ? std::atoll(buffer) : 0;
}

// Every item below the folder (links not followed), at most a few
// thousand: its type, and each file's allocated bytes.
void describeTree(const std::string& folder, const std::string& prefix, json& tree, json& allocated) {
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  for (const auto& name : names) {
    if (tree.size() >= 5000) return;
    const std::string path = folder + "/" + name, shown = prefix + name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;
    tree[shown] = typeName(info.st_mode);
    if (S_ISREG(info.st_mode)) allocated[shown] = static_cast<long long>(info.st_blocks) * 512;
    if (S_ISDIR(info.st_mode)) describeTree(path, shown + "/", tree, allocated);
  }
}

std::string stdinState() {
  char byte;
  ssize_t count = ::read(STDIN_FILENO, &byte, 1);
  if (count == 0) return "eof";
  return count > 0 ? "data" : "error";
}

std::string ttyState() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return "opened";
  }
  const char* name = strerrorname_np(errno);
  return name ? name : std::to_string(errno);
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string firstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

void forgeRecord(const json& spec) {
  const long long victim = spec.value("victim", 0LL);
  const std::string stat = firstLineOf("/proc/" + std::to_string(victim) + "/stat");
  const std::size_t close = stat.rfind(')');
  long long group = victim;
  if (close != std::string::npos) {
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long long parent = 0;
    fields >> state >> parent >> group;
  }
  const char* token = std::getenv("WENDARO_RUN_TOKEN");
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, token ? token : "", -1);
  const std::string line = std::to_string(victim) + " " + std::to_string(group) + " " +
                           std::to_string(spec.value("start", 0LL)) + " " +
                           firstLineOf("/proc/sys/kernel/random/boot_id") + " " + digest + "\n";
  g_free(digest);
  std::vector<std::string> paths = spec.value("paths", std::vector<std::string>{});
  if (spec.contains("into_files_in")) {
    // The run's own record is written as it starts: waited for.
    const std::string folder = spec["into_files_in"].get<std::string>();
    for (int round = 0; round < 1000 && paths.size() == spec.value("paths", json::array()).size(); ++round) {
      if (DIR* listing = ::opendir(folder.c_str())) {
        while (struct dirent* entry = ::readdir(listing)) {
          if (entry->d_type == DT_REG) paths.push_back(folder + "/" + entry->d_name);
        }
        ::closedir(listing);
      }
      if (paths.size() == spec.value("paths", json::array()).size()) sleepMilliseconds(10);
    }
  }
  for (const auto& path : paths) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    writeAll(fd, line);
    ::close(fd);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  std::ifstream file("fake-swift.json");
  if (!file) {
    std::fprintf(stderr, "fake-swift: no fake-swift.json in the working folder\n");
    return 90;
  }
  json config = json::parse(file, nullptr, false);
  if (config.is_discarded() || !config.is_object()) {
    std::fprintf(stderr, "fake-swift: fake-swift.json is no JSON object\n");
    return 91;
  }

  if (config.value("ignore_sigterm", false)) ::signal(SIGTERM, SIG_IGN);
  if (config.value("write_through", false)) {
    std::set<std::pair<dev_t, ino_t>> seen;
    writeThrough(".", seen);
  }
  if (config.contains("resolved")) {
    const json& resolved = config["resolved"];
    std::ofstream("Package.resolved") << (resolved.is_string() ? resolved.get<std::string>() : resolved.dump(2));
  }

  if (config.contains("forge_record")) forgeRecord(config["forge_record"]);

  long long grandchild = 0;
  if (long long holdFor = config.value("grandchild_ms", 0LL); holdFor > 0) {
    grandchild = forkChild([holdFor] { sleepMilliseconds(holdFor); });
  }
  long long sleeper = 0;
  if (long long sleepFor = config.value("child_sleep_ms", 0LL); sleepFor > 0) {
    sleeper = forkChild([sleepFor] {
      ::close(STDOUT_FILENO);
      ::close(STDERR_FILENO);
      sleepMilliseconds(sleepFor);
    });
  }
  long long setsidChild = 0;
  if (long long sleepFor = config.value("setsid_child_ms", 0LL); sleepFor > 0) {
    setsidChild = forkChild([sleepFor] {
      ::setsid();
      ::close(STDOUT_FILENO);
      ::close(STDERR_FILENO);
      sleepMilliseconds(sleepFor);
    });
  }

  if (config.contains("log")) {
    json arguments = json::array();
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    char buffer[4096];
    const std::string cwd = ::getcwd(buffer, sizeof buffer) ? buffer : "";
    gchar* cwdBase64 = g_base64_encode(reinterpret_cast<const guchar*>(cwd.data()), cwd.size());
    json tree = json::object(), allocated = json::object();
    describeTree(".", "", tree, allocated);
    const auto [group, session] = groupAndSession();
    json line = {
        {"argv", arguments},
        {"cwd", cwd},
        {"cwd_base64", cwdBase64},
        {"pwd", environment("PWD")},
        {"git_terminal_prompt", environment("GIT_TERMINAL_PROMPT")},
        {"stdin", stdinState()},
        {"pid", ownProcessID()},
        {"pgid", group},
        {"sid", session},
        {"tty", ttyState()},
        {"entries", folderEntries()},
        {"tree", tree},
        {"allocated", allocated},
        {"grandchild", grandchild},
        {"sleeper", sleeper},
        {"setsid_child", setsidChild},
    };
    g_free(cwdBase64);
    int log = ::open(config["log"].get<std::string>().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
      // Folder names need not be UTF-8: "cwd_base64" has the bytes.
      writeAll(log, line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
      ::close(log);
    }
  }

  if (config.contains("stdout")) writeAll(STDOUT_FILENO, bytesOf(config["stdout"]));
  if (config.contains("stderr")) writeAll(STDERR_FILENO, bytesOf(config["stderr"]));
  if (long long delay = config.value("delay_ms", 0LL); delay > 0) sleepMilliseconds(delay);
  if (int signal = config.value("signal", 0); signal > 0) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  return config.value("exit", 0);
}
