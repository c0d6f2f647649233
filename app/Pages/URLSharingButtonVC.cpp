/*
 * Runs a picture-only button whose menu is built from the URL in the represented object. Setting
 * the object builds the menu ahead of the click; the click then just opens it. Menu items send
 * their actions back to this controller, which inherits the URL actions, and it also acts as
 * delegate of the sharing services, telling them which view and window to attach to.
 */
#include "app/Pages/URLSharingButtonVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSImage.h"

namespace wendaro {

// The action names registered here are those that the button and the menu items send; both sides
// have to agree letter for letter.
APPKIT_DEFINE_CLASS(URLSharingButtonVC, basalt::OvViewControllerBase, addURLActions<URLSharingButtonVC>(cls);
                    cls.addAction("showSharingMenu:", &URLSharingButtonVC::showSharingMenu);)

const std::shared_ptr<appkit::NSButton>& URLSharingButtonVC::sharingPopup() {
  if (!sharingPopup_) {
    auto button = viewFactory()->makeSizedButton({.identifier = "share",
                                                  .title = "Share",
                                                  .image = appkit::NSImage::imageNamed(appkit::NSImageNameShareTemplate),
                                                  .noSizeConstraints = true});
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setImagePosition(appkit::NSCellImagePosition::imageOnly);
    button->setImageScaling(appkit::NSImageScaling::proportionallyDown);
    // Only a picture shows: the pointer's rest tells what it does.
    button->setToolTip(std::string("Share"));
    // shared_from_this needs a shared owner, so the button cannot be made in the constructor.
    button->withTargetAction(shared_from_this(), "showSharingMenu:");
    sharingPopup_ = button;
  }
  return sharingPopup_;
}

std::shared_ptr<appkit::NSView> URLSharingButtonVC::makeView() { return sharingPopup(); }

void URLSharingButtonVC::representedObjectDidChange(const foundation::AnyValue& previous,
                                                     const foundation::AnyValue& object) {
  // Creates the button if need be, so an object set before the view is loaded still gets its menu.
  const auto& button = sharingPopup();
  if (auto url = object.object<foundation::URL>()) {
    // The page sets its address again whenever its record is refreshed: the
    // same address keeps its menu, which may be open.
    auto was = previous.object<foundation::URL>();
    // The menu is tested as well, so an equal address without a menu still gets one built.
    if (was && *was == *url && button->menu()) return;
    auto menu = makeSharingMenu(*url);
    button->setEnabled(true);
    button->setMenu(menu);
  } else {
    button->setEnabled(false);
    button->setMenu(nullptr);
  }
}

// The services are asked for at this moment, for this URL; the menu keeps that list until another
// address replaces it.
std::shared_ptr<appkit::NSMenu> URLSharingButtonVC::makeSharingMenu(const foundation::URL& url) {
  auto services =
      appkit::NSSharingService::sharingServicesForItems({foundation::AnyValue(std::make_shared<foundation::URL>(url))});
  auto menu = appkit::make<appkit::NSMenu>("Sharing");
  auto self = shared_from_this();
  // Each item targets this controller directly, so its action does not depend on where the
  // keyboard focus is.
  auto addItem = [&](const std::string& title, const appkit::Selector& action, const std::string& key,
                     const std::shared_ptr<appkit::NSImage>& image) {
    auto item = appkit::make<appkit::NSMenuItem>(title, action, key);
    item->setImage(image);
    item->setTarget(self);
    menu->addItem(item);
    return item;
  };
  // The desktop's default browser opens the page.
  addItem("Open in Browser", "openInBrowser:", "O", appkit::NSImage::imageNamed("ImSafari1Menu"));
  addItem("Copy URL", "copy:", "c", appkit::NSImage::imageNamed("ImCopy11Menu"));
  menu->addSeparator();
  // The delegate interface is a separate base class, reached from the controller's pointer by a
  // dynamic cast.
  auto delegate = std::dynamic_pointer_cast<appkit::NSSharingServiceDelegate>(self);
  for (const auto& service : services) {
    auto item = addItem(service->title(), "share:", "", service->image());
    // share: reads the service back from here; without it the item would log an error and do
    // nothing.
    item->setRepresentedObject(foundation::AnyValue(service));
    service->setDelegate(delegate);
  }
  return menu;
}

void URLSharingButtonVC::showSharingMenu(const std::shared_ptr<appkit::NSObject>&) {
  const auto& event = appkit::NSApplication::shared()->currentEvent();
  const auto& button = sharingPopup();
  // With no URL the menu is null, and there is nothing to open.
  if (!event || !button->menu()) return;
  // Attached to the button, as the desktop's menu buttons open theirs: a
  // context menu at the pointer would cover the button and could leave the
  // window.
  appkit::NSMenu::popUpAttachedToView(button->menu(), button);
}

std::shared_ptr<appkit::NSView> URLSharingButtonVC::anchoringViewForSharingService(
    const std::shared_ptr<appkit::NSSharingService>&) {
  return sharingPopup();
}

// Null while the button is in no window.
std::shared_ptr<appkit::NSWindow> URLSharingButtonVC::sourceWindowForShareItems(
    const std::shared_ptr<appkit::NSSharingService>&) {
  return sharingPopup()->window();
}

}  // namespace wendaro
