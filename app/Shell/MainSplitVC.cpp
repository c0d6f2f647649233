#include "app/Shell/MainSplitVC.h"

#include "Basalt/UI/AppKit/ViewControllers/OvLoremVC.h"
#include "Basalt/UI/AppKit/Views/OvDraggableSplitView.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "app/Shell/CatalogSidebarVC.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(MainSplitVC, basalt::OvSplitMainVC)

std::string MainSplitVC::contentPaneClassName() {
  return appkit::Class::named("ContentNavigatingVC") ? "ContentNavigatingVC" : "OvLoremVC";
}

void MainSplitVC::addChildControllers() {
  // Naming the classes here keeps their registration linked in: the panes
  // are found by name only.
  (void)CatalogSidebarVC::staticClass();
  (void)basalt::OvLoremVC::staticClass();
  setChildClasses(std::vector<std::string>{"CatalogSidebarVC", contentPaneClassName()});
  OvSplitMainVC::addChildControllers();
}

std::shared_ptr<appkit::NSSplitView> MainSplitVC::makeSplitView() {
  return appkit::make<basalt::OvDraggableSplitView>(basalt::defaultViewFrame());
}

}  // namespace wendaro
