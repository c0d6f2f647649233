#pragma once
// Sharing services: what a share menu offers for a list of items. The desktop
// has no share services of its own, so there is one, "Email", which opens a
// new mail with the items in its body through the default mail handler.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/Foundation/AnyValue.h"

namespace appkit {

class NSSharingService;
class NSView;
class NSWindow;

// Where a service shows what it presents. Ours opens another program and
// presents nothing; the delegate is kept for the callers that set it.
class NSSharingServiceDelegate {
 public:
  virtual ~NSSharingServiceDelegate() = default;
  virtual std::shared_ptr<NSView> anchoringViewForSharingService(const std::shared_ptr<NSSharingService>& service) = 0;
  virtual std::shared_ptr<NSWindow> sourceWindowForShareItems(const std::shared_ptr<NSSharingService>& service) = 0;
};

class NSSharingService : public NSObject {
  APPKIT_CLASS(NSSharingService, NSObject)

  using Perform = std::function<void(const foundation::AnyArray& items)>;
  NSSharingService() = default;
  NSSharingService(std::string title, std::shared_ptr<NSImage> image, Perform perform)
      : title_(std::move(title)), image_(std::move(image)), perform_(std::move(perform)) {}

  // The services that can take all the items (URLs and texts), in menu
  // order; none for an empty list or one with anything else in it.
  static std::vector<std::shared_ptr<NSSharingService>> sharingServicesForItems(const foundation::AnyArray& items);

  const std::string& title() const { return title_; }
  const std::shared_ptr<NSImage>& image() const { return image_; }
  std::shared_ptr<NSSharingServiceDelegate> delegate() const { return delegate_.lock(); }
  // Held weakly: the delegate usually owns the menu that holds the service.
  void setDelegate(const std::shared_ptr<NSSharingServiceDelegate>& delegate) { delegate_ = delegate; }
  void performWithItems(const foundation::AnyArray& items);

  // Tests: while set, sharingServicesForItems: answers the hook's list for
  // any items it is asked about. Empty for the real services again.
  using ServicesHook = std::function<std::vector<std::shared_ptr<NSSharingService>>(const foundation::AnyArray&)>;
  static void setServicesHookForTesting(ServicesHook hook);

 private:
  std::string title_;
  std::shared_ptr<NSImage> image_;
  Perform perform_;
  std::weak_ptr<NSSharingServiceDelegate> delegate_;
};

// The text an item stands for in a mail body: a URL's absolute string or the
// text itself; none for anything else.
std::optional<std::string> sharingTextOfItem(const foundation::AnyValue& item);

}  // namespace appkit
