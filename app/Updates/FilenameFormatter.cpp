#include "app/Updates/FilenameFormatter.h"

#include <glib.h>

#include "Platform/Foundation/FileManager.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(FilenameFormatter, appkit::NSFormatter)

namespace {

// A home folder that is a prefix of the path up to a "/" (or the whole
// path) becomes "~"; "/home/ann" leaves "/home/anna" alone.
std::string abbreviatingHome(const std::string& path, std::string home) {
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.empty() || home == "/" || !path.starts_with(home)) return path;
  if (path.size() == home.size()) return "~";
  if (path[home.size()] != '/') return path;
  return "~" + path.substr(home.size());
}

}  // namespace

FilenameFormatter::NameAndFolder FilenameFormatter::nameAndFolder(const foundation::URL& url) {
  return nameAndFolder(url, g_get_home_dir());
}

FilenameFormatter::NameAndFolder FilenameFormatter::nameAndFolder(const foundation::URL& url, const std::string& home) {
  if (!url.isFileURL()) return {url.absoluteString(), std::nullopt};
  // From the path's bytes: a folder's name need not be UTF-8.
  const auto& files = foundation::FileManager::default_();
  std::string name = files.displayNameAtPath(url.fileSystemRepresentation());
  std::string parent = url.deletingLastPathComponent().fileSystemRepresentation();
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  if (parent.empty() || parent == "/") return {std::move(name), std::nullopt};
  return {std::move(name), foundation::FileManager::displayPath(abbreviatingHome(parent, home))};
}

std::optional<std::string> FilenameFormatter::stringForObjectValue(const foundation::AnyValue& value) const {
  if (value.isNil()) return std::nullopt;
  if (const std::string* text = value.asString()) return *text;
  if (auto url = value.object<foundation::URL>()) {
    auto [name, folder] = nameAndFolder(*url);
    return folder ? name + " \xE2\x80\x94 " + *folder : name;  // em dash
  }
  return value.description();
}

}  // namespace wendaro
