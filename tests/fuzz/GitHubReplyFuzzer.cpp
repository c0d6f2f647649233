// Fuzzes the GitHub reply rules: any facts they take from a reply must write
// and read back as the same facts, as the repository cache will do.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/Operations/QueryGitHubOperation.h"
#include "tests/fuzz/SilentLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  foundation::AnyValue reply;
  try {
    reply = foundation::JSONSerialization::jsonObject(std::span(data, size));
  } catch (const foundation::JSONSerializationError&) {
    return 0;
  }
  auto output = wendaro::QueryGitHubOperation::outputOfReply(reply);
  if (!output) return 0;
  const auto& info = output->parsed;
  if (info.name.empty() || info.owner.empty()) __builtin_trap();
  if ((info.license && info.license->empty()) || (info.summary && info.summary->empty())) __builtin_trap();
  auto text = foundation::JSONSerialization::data(info.encoded());
  if (!(wendaro::QueryGitHubOperation::GitHubInfo::decoded(foundation::JSONSerialization::jsonObject(text)) == info)) {
    __builtin_trap();
  }
  return 0;
}
