#include "app/Operations/FetchReadmeInfoOperation.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Description.h"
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
  if (title) coded.emplace("title", encode(*title));
  if (info) coded.emplace("info", encode(*info));
  return AnyValue(std::move(coded));
}

FetchReadmeInfoOperation::ReadmeInfo FetchReadmeInfoOperation::ReadmeInfo::decoded(const AnyValue& coded) {
  const auto* container = coded.asDictionary();
  if (!container) throw foundation::DecodingError::typeMismatch("ReadmeInfo", coded);
  return ReadmeInfo{
      .title = decode<std::optional<std::string>>(*container, "title"),
      .info = decode<std::optional<std::string>>(*container, "info"),
      .badges = decode<std::vector<std::string>>(*container, "badges"),
      .images = decode<std::vector<foundation::URL>>(*container, "images"),
  };
}

std::string FetchReadmeInfoOperation::ReadmeInfo::description() const {
  std::vector<std::string> imageTexts;
  for (const auto& image : images) imageTexts.push_back(image.absoluteString());
  return "ReadmeInfo(title: " + (title ? foundation::quoted(*title) : "nil") +
         ", info: " + (info ? foundation::quoted(*info) : "nil") + ", badges: " + foundation::describe(badges) +
         ", images: " + foundation::describe(imageTexts) + ")";
}

}  // namespace wendaro

