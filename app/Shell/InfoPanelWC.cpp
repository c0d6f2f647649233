#include "app/Shell/InfoPanelWC.h"

#include "app/Shell/CloseWindowKey.h"
#include "app/Shell/InfoPanelVC.h"

namespace wendaro {

using namespace appkit;

APPKIT_DEFINE_CLASS(InfoPanelWC, basalt::OvWindowController)

void InfoPanelWC::setup() {
  OvWindowController::setup();
  setMainComponent(InfoPanelVC::staticClass());
  setTitle("About Wendaro");
  setDefaultWindowContentSize({540, 240});
  setDefaultMinimumSize(defaultWindowContentSize());
}

void InfoPanelWC::didLoadWindow() {
  OvWindowController::didLoadWindow();
  auto window = windowIfLoaded();
  if (!window) return;
  window->setTitleVisibility(NSWindowTitleVisibility::hidden);
  window->setTitlebarAppearsTransparent(true);
  window->setMovableByWindowBackground(true);
  // The content is white with black text in either appearance: the window
  // is a light one, and its close control is drawn as one, so it shows on
  // the white under the transparent title bar.
  window->setAppearance(NSAppearance::named(NSAppearanceNameAqua));
  // The window cannot be resized, by the user or by its content: the credits
  // view's layout asks for more height than 240 (its icon, centred, and the
  // space it wants above the footer), which is reported and given up
  // rather than met by a taller window.
  window->setHoldsContentSize(true);
}

NSWindowStyleMask InfoPanelWC::windowStyleMask() const {
  NSWindowStyleMask mask = OvWindowController::windowStyleMask();
  mask &= ~(NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable | NSWindowStyleMaskUnifiedTitleAndToolbar);
  return mask | NSWindowStyleMaskFullSizeContentView;
}

void InfoPanelWC::showWindow(const std::shared_ptr<NSObject>& sender) {
  OvWindowController::showWindow(sender);
  // Once the window shows: a widget given the focus before GTK first shows
  // its window has that window read as a plain filler, not as a window, by
  // screen readers.
  if (auto window = this->window(); window && window->contentView()) {
    auto current = std::dynamic_pointer_cast<NSView>(window->firstResponder());
    if (!current || !current->acceptsFirstResponder()) {
      std::shared_ptr<NSView> first;
      window->contentView()->visitSubviews([&](const std::shared_ptr<NSView>& view) {
        if (!first && view->acceptsFirstResponder() && !view->isHiddenOrHasHiddenAncestor()) first = view;
        return !first;
      });
      if (first) window->makeFirstResponder(first);
    }
  }
}

void InfoPanelWC::keyDown(const appkit::NSEvent& event) {
  if (!closeWindowForCloseKey(*this, event)) OvWindowController::keyDown(event);
}

}  // namespace wendaro
