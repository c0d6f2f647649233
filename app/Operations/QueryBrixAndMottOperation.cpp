#include "app/Operations/QueryBrixAndMottOperation.h"

#include <algorithm>
#include <string_view>

#include "app/Utilities/RepositoryURLs.h"

namespace wendaro {

namespace {

// What GitHub allows in owner and repository names, and never a path step.
bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

}  // namespace

std::optional<foundation::URL> QueryBrixAndMottOperation::Package::gitHubURL() const {
  if (!isPlainName(owner) || !isPlainName(name)) return std::nullopt;
  return foundation::URL::withString("https://" + std::string(hosts::gitHubWeb) + "/" + owner + "/" + name + ".git");
}

}  // namespace wendaro
