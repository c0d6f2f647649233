#include "Platform/Foundation/ProcessInfo.h"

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
  if (pid <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return std::nullopt;
  // The command name, in parentheses, may hold blanks and parentheses: the
  // fields are counted from the last ")". The start time is field 22; the
  // state after the name is field 3.
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t at = close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (field == 3 && (line.compare(at, end - at, "Z") == 0 || line.compare(at, end - at, "X") == 0)) {
      return std::nullopt;  // ended, not yet reaped
    }
    if (field == 22) {
      std::uint64_t ticks = 0;
      auto [stop, error] = std::from_chars(line.data() + at, line.data() + end, ticks);
      if (error != std::errc() || stop != line.data() + end) return std::nullopt;
      return ticks;
    }
    at = end;
  }
  return std::nullopt;
}

}  // namespace foundation
