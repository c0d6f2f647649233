#pragma once
// A share button for the URL in the controller's represented object: a
// click (or Space/Enter while it has focus) pops up a menu to open the URL
// in the browser, copy it, or hand it to a sharing service. Without a URL
// the button is disabled and has no menu.

#include <memory>
#include <optional>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSSharingService.h"
#include "app/Pages/URLRepresentingType.h"

namespace wendaro {

class URLSharingButtonVC : public basalt::OvViewControllerBase,
                           public URLRepresentingType,
                           public appkit::NSSharingServiceDelegate {
  APPKIT_CLASS(URLSharingButtonVC, basalt::OvViewControllerBase)

  URLSharingButtonVC() = default;

  // Made on first use and kept.
  const std::shared_ptr<appkit::NSButton>& sharingPopup();

  std::shared_ptr<appkit::NSView> makeView() override;
  void representedObjectDidChange(const foundation::AnyValue& previous, const foundation::AnyValue& object) override;
  std::optional<foundation::URL> representedURL() const override { return representedObjectURL(); }

  // The button's action, while an event is handled: opens the menu below
  // the button.
  void showSharingMenu(const std::shared_ptr<appkit::NSObject>& sender);
  // "Open in Browser", "Copy URL", a separator, then one item per service.
  std::shared_ptr<appkit::NSMenu> makeSharingMenu(const foundation::URL& url);

  std::shared_ptr<appkit::NSView> anchoringViewForSharingService(
      const std::shared_ptr<appkit::NSSharingService>& service) override;
  std::shared_ptr<appkit::NSWindow> sourceWindowForShareItems(
      const std::shared_ptr<appkit::NSSharingService>& service) override;

  WENDARO_URL_ACTIONS

 private:
  std::shared_ptr<appkit::NSButton> sharingPopup_;
};

}  // namespace wendaro
