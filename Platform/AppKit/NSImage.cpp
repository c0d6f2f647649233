#include "Platform/AppKit/NSImage.h"

#include <glib.h>

#include <map>

namespace appkit {

APPKIT_DEFINE_CLASS(NSImage, NSObject)

namespace {
std::map<std::string, std::shared_ptr<NSImage>>& namedImages() {
  static std::map<std::string, std::shared_ptr<NSImage>> images;
  return images;
}
}  // namespace

std::shared_ptr<NSImage> NSImage::withIconName(const std::string& iconName, NSSize size) {
  auto image = make<NSImage>(size);
  image->iconName_ = iconName;
  return image;
}

std::shared_ptr<NSImage> NSImage::withContentsOfFile(const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return nullptr;
  auto image = make<NSImage>(NSSize{0, 0});
  image->filePath_ = path;
  return image;
}

std::shared_ptr<NSImage> NSImage::imageNamed(const std::string& name) {
  auto& images = namedImages();
  if (auto it = images.find(name); it != images.end()) return it->second;
  if (name == NSImageNameApplicationIcon) {
    // The desktop names an application's icon after its program.
    const char* program = g_get_prgname();
    auto icon = withIconName(program && *program ? program : "application-x-executable", {128, 128});
    icon->setName(name);
    return icon;
  }
  return nullptr;
}

bool NSImage::setName(const std::optional<std::string>& name) {
  auto& images = namedImages();
  if (name_) images.erase(*name_);
  name_ = name;
  if (name_) images[*name_] = std::static_pointer_cast<NSImage>(shared_from_this());
  return true;
}

std::shared_ptr<NSImage> NSImage::applicationIcon() { return imageNamed(NSImageNameApplicationIcon); }

}  // namespace appkit
