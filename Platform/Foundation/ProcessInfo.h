#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace foundation {

class ProcessInfo {
 public:
  static ProcessInfo& processInfo();
  // The executable's file name.
  const std::string& processName() const { return processName_; }
  // The running executable's path, symbolic links resolved.
  const std::string& executablePath() const { return executablePath_; }
  int processIdentifier() const;
  // When the process started, in clock ticks since the system booted (as
  // /proc tells it); with the process ID it names one process for good, as
  // an ID alone may be reused after the process ended. None for a process
  // that does not run (or cannot be seen).
  static std::optional<std::uint64_t> startTimeOfProcess(int pid);

 private:
  ProcessInfo();
  std::string processName_;
  std::string executablePath_;
};

}  // namespace foundation
