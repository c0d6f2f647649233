// strings-tool FILE: parses one ".strings" file with the bundles' parser and
// prints its table as one JSON object with sorted keys; for a malformed file
// it prints "FILE:LINE: reason" on standard error and exits with status 1.
// Bad arguments or a file that cannot be read (no regular file, more than
// 64 MiB): one line on standard error and exit status 2.

#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <span>

#include "Platform/Foundation/StringsFile.h"
#include "tests/support/ToolInput.h"

int main(int argc, char** argv) {
  constexpr const char* tool = "strings-tool";
  if (argc != 2) return wendaro::tools::failWith(wendaro::tools::badInput, tool, "usage: strings-tool FILE");
  auto contents = wendaro::tools::readInputFile(tool, argv[1]);
  if (!contents) return wendaro::tools::badInput;
  try {
    auto table = foundation::parseStringsFile(std::span(reinterpret_cast<const std::uint8_t*>(contents->data()), contents->size()));
    nlohmann::json object(std::map<std::string, std::string>(table.begin(), table.end()));
    std::cout << object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } catch (const foundation::StringsFileError& parseError) {
    std::cerr << parseError.describeIn(argv[1]) << "\n";
    return wendaro::tools::refusedInput;
  }
  return 0;
}
