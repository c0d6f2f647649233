// The image lookup that AppKit adds to bundles.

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
  }
  if (!path) return nullptr;
  return appkit::NSImage::withContentsOfFile(*path);
}

}  // namespace foundation
