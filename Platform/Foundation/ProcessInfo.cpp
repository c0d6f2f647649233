/*
 * Looks up facts about this process and others in Linux's /proc. The singleton holds this
 * program's path and name, settled once in the constructor, while the static lookups read /proc
 * afresh, apart from the boot ID, which is kept. statusOfProcess does the parsing;
 * startTimeOfProcess takes its result from there, and hasEnded compares that with a remembered
 * start time to notice a reused ID.
 */
#include "Platform/Foundation/ProcessInfo.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace foundation {

ProcessInfo& ProcessInfo::processInfo() {
  static ProcessInfo& info = *new ProcessInfo();  // lives for the process
  return info;
}

ProcessInfo::ProcessInfo() {
  // With an error code, a link that cannot be read gives an empty path instead of an exception,
  // and the name then comes from the C library.
  std::error_code error;
  executablePath_ = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (!executablePath_.empty()) {
    processName_ = std::filesystem::path(executablePath_).filename().string();
  } else {
    processName_ = program_invocation_short_name;
  }
}

int ProcessInfo::processIdentifier() const { return static_cast<int>(::getpid()); }

std::optional<std::uint64_t> ProcessInfo::startTimeOfProcess(int pid) {
  auto status = statusOfProcess(pid);
  if (!status) return std::nullopt;
  return status->startTime;
}

bool ProcessInfo::hasEnded(int pid, std::uint64_t startTime) {
  // kill takes 0 and negative numbers as process groups, so such an ID must not get that far.
  if (pid <= 0) return false;
  if (auto running = startTimeOfProcess(pid)) return *running != startTime;
  // Not seen in /proc: ended, unless it runs hidden from us.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::optional<ProcessInfo::ProcessStatus> ProcessInfo::statusOfProcess(int pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return std::nullopt;
  // The command name, in parentheses, may hold blanks and parentheses: the
  // fields are counted from the last ")". The state is field 3, the process
  // group 5, the session 6 and the start time 22.
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // In "42 (a) b) S 1 42 40" the count starts after the second ")": "S" is field 3, 1 is field 4,
  // 42 the group and 40 the session.
  std::size_t at = close + 1;
  ProcessStatus status;
  for (int field = 3; field <= 22; ++field) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    const char* first = line.data() + at;
    const char* last = line.data() + end;
    bool parsed = true;
    if (field == 3 && (line.compare(at, end - at, "Z") == 0 || line.compare(at, end - at, "X") == 0)) {
      return std::nullopt;  // ended, not yet reaped
    } else if (field == 5) {
      auto [stop, error] = std::from_chars(first, last, status.processGroup);
      // The whole field must be a number. A line that ends early leaves an empty field, which
      // fails here as well.
      parsed = error == std::errc() && stop == last;
    } else if (field == 6) {
      auto [stop, error] = std::from_chars(first, last, status.session);
      parsed = error == std::errc() && stop == last;
    } else if (field == 22) {
      auto [stop, error] = std::from_chars(first, last, status.startTime);
      parsed = error == std::errc() && stop == last;
    }
    if (!parsed) return std::nullopt;
    at = end;
  }
  return status;
}

std::vector<int> ProcessInfo::runningProcessIdentifiers() {
  std::vector<int> pids;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    int pid = 0;
    auto [stop, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // "1234" is taken; "self" holds no number and "12ab" stops before its end, so both are passed
    // over.
    if (failure == std::errc() && stop == name.data() + name.size() && pid > 0) pids.push_back(pid);
  }
  return pids;
}

const std::string& ProcessInfo::bootIdentifier() {
  static const std::string& identifier = *new std::string([] {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string line;
    // If the file cannot be read, the identifier is empty and stays so until the process ends.
    std::getline(file, line);
    return line;
  }());
  return identifier;
}

}  // namespace foundation
