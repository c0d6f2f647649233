// strings-tool FILE: parses one ".strings" file with the bundles' parser and
// prints its table as one JSON object with sorted keys; for a malformed file
// it prints "FILE:LINE: reason" on standard error and exits with status 1.

#include <glib.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <span>

#include "Platform/Foundation/StringsFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: strings-tool FILE\n";
    return 2;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(argv[1], &contents, &length, &error)) {
    std::cerr << argv[1] << ": " << error->message << "\n";
    g_error_free(error);
    return 1;
  }
  int status = 0;
  try {
    auto table = foundation::parseStringsFile(std::span(reinterpret_cast<const std::uint8_t*>(contents), length));
    nlohmann::json object(std::map<std::string, std::string>(table.begin(), table.end()));
    std::cout << object.dump(2) << "\n";
  } catch (const foundation::StringsFileError& parseError) {
    std::cerr << parseError.describeIn(argv[1]) << "\n";
    status = 1;
  }
  g_free(contents);
  return status;
}
