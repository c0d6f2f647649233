/*
 * Turns a controller description and an image description into a tab. Both addTab methods go
 * through addTabItem and differ only in the container that their lambda adds the item to.
 * makeForViewController resolves the controller first, and when it yields nothing the container is
 * left untouched and the caller gets null.
 */
#include "Basalt/UI/AppKit/Extensions/NSTabViewControllerExtensions.h"

#include <functional>

namespace {

// Both addTab forms: the item made, its image set, added by `add`, and
// its view controller's view resized with the tab view.
std::shared_ptr<appkit::NSTabViewItem> addTabItem(const basalt::OvEmbeddedChild& controller,
                                                  const basalt::OvTabImage& image,
                                                  const std::function<void(const std::shared_ptr<appkit::NSTabViewItem>&)>& add) {
  auto item = appkit::NSTabViewItem::makeForViewController(controller);
  if (!item) return nullptr;
  if (auto given = std::get_if<std::shared_ptr<appkit::NSImage>>(&image.value)) {
    // An image or a name sets the image; the empty and Other alternatives match neither branch and
    // leave the item's image as it was made.
    item->setImage(*given);
  } else if (auto name = std::get_if<std::string>(&image.value)) {
    item->setImage(appkit::NSImage::imageNamed(*name));
  }
  // The item joins its container before its view is requested and given its resizing behaviour.
  add(item);
  if (auto viewController = item->viewController()) {
    if (auto view = viewController->view()) {
      view->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
      // With translation on, the mask set above is what drives the view's layout, so it follows
      // the tab view's width and height.
      view->setTranslatesAutoresizingMaskIntoConstraints(true);
    }
  }
  return item;
}

}  // namespace

namespace appkit {

std::shared_ptr<NSTabViewItem> NSTabViewItem::makeForViewController(const basalt::OvEmbeddedChild& controller) {
  std::shared_ptr<NSViewController> made;
  if (auto instance = controller.instance()) {
    made = *instance;
  } else if (auto name = controller.className()) {
    // The first description present decides: a class name that yields no controller ends in null
    // and doesn't fall back to the class.
    made = NSViewController::viewControllerForClassName(*name);
  } else if (auto cls = controller.cls()) {
    // The check comes before makeInstance, so a class that isn't a view controller is never
    // instantiated here.
    if (cls->isSubclassOfClass(classOf<NSViewController>())) {
      made = std::dynamic_pointer_cast<NSViewController>(cls->makeInstance());
    }
  }
  if (!made) return nullptr;
  return NSTabViewItem::tabViewItemWithViewController(made);
}

std::shared_ptr<NSTabViewItem> NSTabViewController::addTab(const basalt::OvEmbeddedChild& controller,
                                                           const basalt::OvTabImage& image) {
  return addTabItem(controller, image, [this](const auto& item) { addTabViewItem(item); });
}

std::shared_ptr<NSTabViewItem> NSTabView::addTab(const basalt::OvEmbeddedChild& controller, const basalt::OvTabImage& image) {
  return addTabItem(controller, image, [this](const auto& item) { addTabViewItem(item); });
}

}  // namespace appkit
