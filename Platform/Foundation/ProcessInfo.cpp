#include "Platform/Foundation/ProcessInfo.h"

#include <cerrno>
#include <filesystem>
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

}  // namespace foundation
