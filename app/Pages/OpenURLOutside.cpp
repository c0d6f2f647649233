#include "app/Pages/OpenURLOutside.h"

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSWorkspace.h"

namespace wendaro {

bool isOpenableOutside(const foundation::URL& url) {
  auto scheme = url.scheme();
  if (!scheme) return false;
  std::string lower;
  for (unsigned char c : *scheme) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "http" || lower == "https" || lower == "mailto";
}

bool openURLOutside(const foundation::URL& url) {
  if (!isOpenableOutside(url)) {
    basalt::console::warn("not opening a URL that is no web or mail address:", url.absoluteString());
    return false;
  }
  return appkit::NSWorkspace::shared()->openURL(url);
}

}  // namespace wendaro
