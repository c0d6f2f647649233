/*
 * Offers one way to share a list of URLs and texts, a new mail. sharingServicesForItems builds a
 * service around openMail, and performWithItems later runs that stored function on the items it is
 * given. Offering and writing both go through sharingTextOfItem, so what is offered can also be
 * written. A test hook, when set, replaces the offered list.
 */
#include "Platform/AppKit/NSSharingService.h"

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/URL.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSSharingService, NSObject)

namespace {

NSSharingService::ServicesHook& servicesHook() {
  static NSSharingService::ServicesHook hook;
  return hook;
}

// A mail whose body holds the items, one a line. The scheme is the
// service's own, so it goes straight to the desktop.
void openMail(const foundation::AnyArray& items) {
  std::string body;
  for (const auto& item : items) {
    auto text = sharingTextOfItem(item);
    if (!text) continue;
    if (!body.empty()) body += '\n';
    body += *text;
  }
  // Encoding everything but unreserved characters keeps an ampersand or a line break in the items
  // from ending the body: a&b becomes a%26b.
  auto mail = foundation::URL::withString("mailto:?body=" + foundation::url::percentEncoded(body, foundation::url::isUnreserved));
  if (!mail) {
    foundation::NSLog("NSSharingService: no mail URL for the shared items");
    return;
  }
  NSWorkspace::shared()->openURL(*mail);
}

}  // namespace

std::optional<std::string> sharingTextOfItem(const foundation::AnyValue& item) {
  if (auto url = item.object<foundation::URL>()) return url->absoluteString();
  if (const auto* text = item.asString()) return *text;
  return std::nullopt;
}

std::vector<std::shared_ptr<NSSharingService>> NSSharingService::sharingServicesForItems(const foundation::AnyArray& items) {
  APPKIT_MAIN_THREAD_ONLY();
  // Asked before the check for an empty list, so a hook answers for that too.
  if (servicesHook()) return servicesHook()(items);
  if (items.empty()) return {};
  for (const auto& item : items) {
    if (!sharingTextOfItem(item)) return {};
  }
  auto image = NSImage::withIconName("mail-send-symbolic", {16, 16});
  image->setTemplate(true);
  return {make<NSSharingService>("Email", image, &openMail)};
}

void NSSharingService::performWithItems(const foundation::AnyArray& items) {
  APPKIT_MAIN_THREAD_ONLY();
  if (perform_) perform_(items);
}

void NSSharingService::setServicesHookForTesting(ServicesHook hook) { servicesHook() = std::move(hook); }

}  // namespace appkit
