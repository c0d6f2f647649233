#pragma once

#include <string>

namespace foundation {

class ProcessInfo {
 public:
  static ProcessInfo& processInfo();
  // The executable's file name.
  const std::string& processName() const { return processName_; }
  // The running executable's path, symbolic links resolved.
  const std::string& executablePath() const { return executablePath_; }

 private:
  ProcessInfo();
  std::string processName_;
  std::string executablePath_;
};

}  // namespace foundation
