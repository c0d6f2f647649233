#include <mutex>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"

namespace foundation {

std::shared_ptr<appkit::NSImage> Bundle::ApplicationInfo::icon() const {
  // The main bundle's icon file becomes the application's icon once; without
  // one the desktop's icon of the program stands in.
  static std::once_flag registered;
  std::call_once(registered, [] {
    auto url = Bundle::main()->applicationIconURL();
    if (!url) return;
    if (auto image = appkit::NSImage::withContentsOfFile(url->path())) {
      appkit::NSApplication::shared()->setApplicationIconImage(image);
    }
  });
  return appkit::NSImage::applicationIcon();
}

}  // namespace foundation
