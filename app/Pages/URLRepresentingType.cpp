/*
 * Carries out copy, share and open for whatever URL the conformer reports, and decides whether the
 * items that send these actions are enabled. Each action asks representedURL afresh when it runs,
 * and logs and stops if there is none, so it does not depend on validation having run before.
 */
#include "app/Pages/URLRepresentingType.h"

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/NSSharingService.h"
#include "Platform/AppKit/NSToolbar.h"
#include "app/Pages/OpenURLOutside.h"

namespace wendaro {

namespace {

std::shared_ptr<appkit::NSPasteboardItem> pasteboardItem(const std::string& text, const appkit::NSPasteboardType& type) {
  auto item = appkit::make<appkit::NSPasteboardItem>();
  item->setString(text, type);
  return item;
}

}  // namespace

// The three kinds of sender are tried in turn, since they have no common type here that offers
// action().
std::optional<appkit::Selector> actionOfItem(const std::shared_ptr<appkit::NSObject>& item) {
  if (auto menuItem = std::dynamic_pointer_cast<appkit::NSMenuItem>(item)) return menuItem->action();
  if (auto control = std::dynamic_pointer_cast<appkit::NSControl>(item)) return control->action();
  if (auto toolbarItem = std::dynamic_pointer_cast<appkit::NSToolbarItem>(item)) return toolbarItem->action();
  return std::nullopt;
}

void URLRepresentingType::copy(const std::shared_ptr<appkit::NSObject>&) {
  auto url = representedURL();
  if (!url) {
    basalt::console::error("no repo URL for copy!");
    return;
  }
  auto pasteboard = appkit::NSPasteboard::generalPasteboard();
  // The old contents have to go before the write, or the new items would not replace them.
  pasteboard->clearContents();
  pasteboard->writeObjects({pasteboardItem(url->absoluteString(), appkit::NSPasteboardTypeURL),
                            pasteboardItem(url->absoluteString(), appkit::NSPasteboardTypeString)});
}

// Expects the kind of item that makeSharingMenu builds: a menu item whose represented object is
// the sharing service. Any other sender is logged and nothing is shared.
void URLRepresentingType::share(const std::shared_ptr<appkit::NSObject>& sender) {
  auto url = representedURL();
  if (!url) {
    basalt::console::error("no repo URL for pasteboard!");
    return;
  }
  auto item = std::dynamic_pointer_cast<appkit::NSMenuItem>(sender);
  if (!item) {
    basalt::console::error("unexpected share sender:", sender);
    return;
  }
  auto service = item->representedObject().object<appkit::NSSharingService>();
  if (!service) {
    basalt::console::error("menu item has no sharing service:", item);
    return;
  }
  // The URL is wrapped just as it is when makeSharingMenu asks which services accept it.
  service->performWithItems({foundation::AnyValue(std::make_shared<foundation::URL>(*url))});
}

void URLRepresentingType::openInBrowser(const std::shared_ptr<appkit::NSObject>&) {
  auto url = representedURL();
  if (!url) {
    basalt::console::error("no repo URL to open!");
    return;
  }
  openURLOutside(*url);
}

bool URLRepresentingType::validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) {
  auto action = actionOfItem(item);
  if (!action) return true;
  // These names must match the ones addURLActions registers; a renamed action would fall through
  // to the return below and stay enabled without a URL.
  if (*action == "openInBrowser:" || *action == "share:" || *action == "copy:") return representedURL().has_value();
  return true;
}

}  // namespace wendaro
