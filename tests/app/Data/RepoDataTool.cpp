// repo-data-tool: runs a file through the parsing the repository-data
// operations use and prints the resulting value's coded form as JSON on
// standard output. A file the parsing rejects gives the operation's log line
// on standard error and exit status 1; usage errors give status 2.
//
//   build/tests/repo-data-tool github FILE          a GitHub repository reply
//   build/tests/repo-data-tool package-index FILE   a package-index search reply
//   build/tests/repo-data-tool readme FILE          a README (its badges and pictures)

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/Operations/FetchReadmeInfoOperation.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/Operations/QueryGitHubOperation.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using Bytes = std::span<const std::uint8_t>;

int print(const AnyValue& value) {
  std::string text = foundation::JSONSerialization::jsonString(value, {.prettyPrinted = true, .withoutEscapingSlashes = true});
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

// What the JSON fetch does with a body: a value, or its parse error.
std::optional<AnyValue> parseReply(Bytes bytes) {
  try {
    return foundation::JSONSerialization::jsonObject(bytes);
  } catch (const foundation::JSONSerializationError& error) {
    basalt::console::error("could not parse JSON data:", error);
    return std::nullopt;
  }
}

int runGitHub(Bytes bytes) {
  auto reply = parseReply(bytes);
  if (!reply) return 1;
  auto output = wendaro::QueryGitHubOperation::outputOfReply(*reply);
  if (!output) return 1;
  return print(output->parsed.encoded());
}

int runPackageIndex(Bytes bytes) {
  auto reply = parseReply(bytes);
  if (!reply) return 1;
  auto output = wendaro::QueryBrixAndMottOperation::outputOfReply(*reply);
  if (!output) return 1;
  AnyArray packages;
  for (const auto& package : output->parsed) {
    AnyDictionary coded{{"id", package.id}, {"name", package.name}, {"owner", package.owner}, {"summary", package.summary}};
    // The repository the package feeds; absent when owner and name form no URL.
    if (auto url = package.gitHubURL()) coded.emplace("url", url->absoluteString());
    packages.emplace_back(std::move(coded));
  }
  return print(AnyValue(std::move(packages)));
}

// README parsing looks at the text alone, as for any repository.
int runReadme(Bytes bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return print(wendaro::FetchReadmeInfoOperation::parseReadme(text).encoded());
}

struct Command {
  const char* name;
  int (*run)(Bytes bytes);
};

const Command commands[] = {
    {"github", runGitHub},
    {"package-index", runPackageIndex},
    {"readme", runReadme},
};

int usage() {
  std::string names;
  for (const auto& command : commands) names += std::string(names.empty() ? "" : "|") + command.name;
  std::fprintf(stderr, "usage: repo-data-tool %s FILE\n", names.c_str());
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return usage();
  for (const auto& command : commands) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    foundation::Data bytes;
    try {
      bytes = wendaro::readFileContents(argv[2]);
    } catch (const wendaro::FileError& error) {
      std::fprintf(stderr, "%s\n", error.description().c_str());
      return 2;
    }
    return command.run(bytes);
  }
  return usage();
}
