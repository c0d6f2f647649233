/*
 * Decides whether a toolbar item is enabled by walking the responder chain. validate looks for the
 * first responder that answers the action, lets it judge the item if it can, and passes the result
 * to setEnabled, which also updates a control used as the view.
 */
#include "Basalt/UI/AppKit/Views/OvToolbarItem.h"

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "Platform/AppKit/NSWindow.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvToolbarItem, appkit::NSToolbarItem)

void OvToolbarItem::setEnabled(bool enabled) {
  NSToolbarItem::setEnabled(enabled);
  if (auto control = std::dynamic_pointer_cast<appkit::NSControl>(view())) control->setEnabled(enabled);
}

void OvToolbarItem::validate() {
  auto app = appkit::NSApplication::shared();
  auto window = app->keyWindow() ? app->keyWindow() : app->mainWindow();
  if (!view() || !action() || !window) {
    NSToolbarItem::validate();
    return;
  }
  std::shared_ptr<appkit::NSResponder> handler;
  // The nearest responder that answers decides alone; if it refuses, those further up are not
  // asked.
  for (auto responder = window->firstResponder(); responder; responder = responder->nextResponder()) {
    if (responder->respondsToSelector(*action())) {
      handler = responder;
      break;
    }
  }
  // A handler that does not validate items leaves the item enabled.
  bool enabled = handler != nullptr;
  if (auto validator = std::dynamic_pointer_cast<appkit::NSUserInterfaceValidations>(handler)) {
    enabled = validator->validateUserInterfaceItem(shared_from_this());
  }
  setEnabled(enabled);
}

}  // namespace basalt
