#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // Whether the process that had the ID and start time has ended: none
  // runs with the ID, or one that started at another time (the ID was
  // given out again). A process hidden from /proc that still answers
  // signals counts as running.
  static bool hasEnded(int pid, std::uint64_t startTime);
  // What /proc tells of a running process (none for one that has ended,
  // zombies included, or cannot be seen).
  struct ProcessStatus {
    int processGroup = 0;
    int session = 0;
    std::uint64_t startTime = 0;  // as startTimeOfProcess
  };
  static std::optional<ProcessStatus> statusOfProcess(int pid);
  // The IDs of the processes this user can see (from /proc).
  static std::vector<int> runningProcessIdentifiers();
  // This boot's identity (the kernel's random boot ID): start times count
  // from the boot, so they name a process only within one.
  static const std::string& bootIdentifier();

 private:
  ProcessInfo();
  std::string processName_;
  std::string executablePath_;
};

}  // namespace foundation
