/*
 * Gives view and window controllers a shared way to leave the screen and to show a warning, and
 * supplies a status text that also works without a service. Both dismissOrClose methods end in the
 * same helper, which decides between sheet and window.
 */
#include "ToveCore/AccountsUI/ToveAccountViewBase.h"

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSAlert.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/AppKit/NSWindowController.h"
#include "ToveCore/Accounts/ToveService.h"
#include "ToveCoreResourcesAppKit/Localized.h"

namespace tove {

APPKIT_DEFINE_CLASS(ToveAccountViewBase, basalt::OvViewBase)

std::string statusText(const std::shared_ptr<ToveService>& service) {
  return service ? service->statusText() : Localized::Service::inactive();
}

}  // namespace tove

namespace appkit {

namespace {

// A window's own way out: a sheet ends on its parent, a window closes.
void dismissWindow(const std::shared_ptr<NSWindow>& window) {
  // A sheet is ended through its parent, with the cancel response, so the parent learns how it
  // finished.
  if (auto parent = window->sheetParent()) {
    parent->endSheet(window, NSModalResponseCancel);
  } else {
    window->close();
  }
}

}  // namespace

// Does nothing while the view is unloaded or sits in no window.
void NSViewController::dismissOrClose() {
  auto view = viewIfLoaded();
  auto window = view ? view->window() : nullptr;
  if (window) dismissWindow(window);
}

void NSWindowController::dismissOrClose() {
  if (auto window = windowIfLoaded()) dismissWindow(window);
}

void NSViewController::showAlertSheet(const std::string& title, const std::string& message) {
  showAlertSheet(title, message, nullptr);
}

void NSViewController::showAlertSheet(const std::string& title, const std::string& message,
                                      std::function<void()> completion) {
  // Logged before a window is sought, so the message is recorded even if no alert can appear.
  basalt::console::error(title + ":", message);
  auto alert = make<NSAlert>();
  alert->setMessageText(title);
  alert->setInformativeText(message);
  alert->setAlertStyle(NSAlertStyle::warning);
  auto view = viewIfLoaded();
  auto window = view ? view->window() : nullptr;
  // Without a window the completion runs at once, inside this call, so a caller that continues
  // from it is not left waiting.
  if (!window) {
    basalt::console::error("cannot show alert, no window available!:", description(), alert->description());
    if (completion) completion();
    return;
  }
  // The callback is moved into the handler because the sheet outlasts this call; the button
  // pressed is not passed on.
  alert->beginSheetModalForWindow(window, [completion = std::move(completion)](NSModalResponse) {
    if (completion) completion();
  });
}

}  // namespace appkit
