// The image lookup that AppKit adds to bundles.

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"

namespace foundation {

std::shared_ptr<appkit::NSImage> Bundle::imageForResource(const std::string& name) const {
  std::optional<std::string> path;
  auto slash = name.rfind('/');
  auto dot = name.rfind('.');
  bool hasExtension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  if (hasExtension) {
    path = pathForResource(name, "");
  } else {
    path = pathForResource(name, "png");
    if (!path) path = pathForResource(name, "svg");
    for (const char* type : {"svg", "png"}) {
      if (!path) path = pathForResource(name + "-symbolic", type);
    }
  }
  if (!path) return nullptr;
  auto image = appkit::NSImage::withContentsOfFile(*path);
  // The desktop's mark of a picture drawn in the text's colour (its own
  // colours only say where it covers): AppKit's template image.
  if (image && std::filesystem::path(*path).stem().string().ends_with("-symbolic")) image->setTemplate(true);
  return image;
}

}  // namespace foundation
