/*
 * Tests a URL's scheme before the desktop sees it: a refused URL is logged and gives false,
 * otherwise the workspace's own answer is returned.
 */
#include "app/Pages/OpenURLOutside.h"

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSWorkspace.h"

namespace wendaro {

namespace {

// Folds ASCII letters only, whatever the locale; a URL without a scheme gives an empty text, which
// isOpenableOutside refuses.
std::string lowercaseScheme(const foundation::URL& url) {
  std::string lower;
  if (auto scheme = url.scheme()) {
    for (unsigned char c : *scheme) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return lower;
}

}  // namespace

bool isOpenableOutside(const foundation::URL& url) {
  auto scheme = lowercaseScheme(url);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool openURLOutside(const foundation::URL& url) {
  if (!isOpenableOutside(url)) {
    basalt::console::warn("not opening a URL that is no web or mail address:", url.absoluteString());
    return false;
  }
  return appkit::NSWorkspace::shared()->openURL(url);
}

}  // namespace wendaro
