/*
 * Converts the README facts to a dictionary of coded values and back. Both directions spell out
 * the same four keys, so a key changed in one must change in the other.
 */
#include "app/Operations/FetchReadmeInfoOperation.h"

#include "Platform/Foundation/Coding.h"
#include "app/Utilities/URLCoding.h"

namespace wendaro {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::decode;
using foundation::encode;

AnyValue FetchReadmeInfoOperation::ReadmeInfo::encoded() const {
  AnyDictionary coded{
      {"badges", encode(badges)},
      {"images", encode(images)},
  };
  // An absent text leaves its key out altogether instead of writing a null.
  if (title) coded.emplace("title", encode(*title));
  if (info) coded.emplace("info", encode(*info));
  return AnyValue(std::move(coded));
}

FetchReadmeInfoOperation::ReadmeInfo FetchReadmeInfoOperation::ReadmeInfo::decoded(const AnyValue& coded) {
  const auto* container = coded.asDictionary();
  if (!container) throw foundation::DecodingError::typeMismatch("ReadmeInfo", coded);
  // The fields are read in this order, and the first failing one throws, so no partly filled value
  // is returned.
  return ReadmeInfo{
      .title = decode<std::optional<std::string>>(*container, "title"),
      .info = decode<std::optional<std::string>>(*container, "info"),
      .badges = decode<std::vector<std::string>>(*container, "badges"),
      .images = decode<std::vector<foundation::URL>>(*container, "images"),
  };
}

}  // namespace wendaro

