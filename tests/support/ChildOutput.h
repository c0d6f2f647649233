#pragma once
// The error output of a child program as the program wrote it.

#include <cstddef>
#include <string>

namespace wendaro::testing {

// Without the table that LeakSanitizer appends when it hid leaks of the
// libraries scripts/sanitize names (font configuration, for the tools that
// lay out text): a line of dashes, "Suppressions used:", the entries, a line
// of dashes and an empty line. Everything else is kept as it is.
inline std::string withoutLeakSuppressionTable(std::string err) {
  const std::size_t title = err.find("\nSuppressions used:\n");
  if (title == std::string::npos) return err;
  const std::size_t before = title == 0 ? std::string::npos : err.rfind('\n', title - 1);
  const std::size_t ruleStart = before == std::string::npos ? 0 : before + 1;
  if (err.compare(ruleStart, 5, "-----") != 0) return err;
  const std::size_t closing = err.find("\n-----", title + 1);
  if (closing == std::string::npos) return err;
  std::size_t end = err.find('\n', closing + 1);
  end = end == std::string::npos ? err.size() : end + 1;
  if (end < err.size() && err[end] == '\n') ++end;
  err.erase(ruleStart, end - ruleStart);
  return err;
}

}  // namespace wendaro::testing
