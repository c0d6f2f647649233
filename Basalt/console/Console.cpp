/*
 * Describes a console logger by its levels and reports failed line writes. The report goes
 * straight to standard output through stdio, not through a logger, so it cannot trigger another
 * report.
 */
#include "Basalt/console/Console.h"

#include <cstdio>

namespace basalt {

std::string ConsoleBase::description() const {
  std::string text = "<ConsoleLog: ";
  text += logLevel().description();
  if (logLevel() != stderrLogLevel) {
    text += " ";
    text += stderrLogLevel.description();
  }
  return text + ">";
}

void ConsoleBase::reportWriteFailure(const std::exception_ptr& error) {
  std::string line = "ERROR LOG WRITE FAILED: " + foundation::Error(error).description() + "\n";
  std::fwrite(line.data(), 1, line.size(), ::stdout);
  std::fflush(::stdout);
}

}  // namespace basalt
