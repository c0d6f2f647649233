// Fuzzes the package-index reply rules: every package has a name and an
// owner, and a clone URL made from reply texts always names one repository
// on the GitHub web host, two path steps deep.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/RepositoryInfo.h"
#include "app/Data/Utilities/RepositoryURLs.h"
#include "tests/fuzz/SilentLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  foundation::AnyValue reply;
  try {
    reply = foundation::JSONSerialization::jsonObject(std::span(data, size));
  } catch (const foundation::JSONSerializationError&) {
    return 0;
  }
  auto output = wendaro::QueryBrixAndMottOperation::outputOfReply(reply);
  if (!output) return 0;
  if (!output->json.asArray() || output->json.asArray()->size() < output->parsed.size()) __builtin_trap();
  for (const auto& package : output->parsed) {
    if (package.name.empty() || package.owner.empty() || package.id.empty()) __builtin_trap();
    auto url = package.gitHubURL();
    if (!url) continue;
    if (url->host() != std::string(wendaro::hosts::gitHubWeb)) __builtin_trap();
    if (url->pathComponents().size() != 3) __builtin_trap();  // "/", owner, name.git
    auto info = wendaro::RepositoryInfo::PackageInfo::withPackage(package);
    if (!info || info->url.repositoryKey().empty()) __builtin_trap();
  }
  return 0;
}
