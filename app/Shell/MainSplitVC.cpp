#include "app/Shell/MainSplitVC.h"

#include "app/Shell/ContentNavigatingVC.h"
#include "Basalt/UI/AppKit/Views/OvDraggableSplitView.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "app/Shell/CatalogSidebarVC.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(MainSplitVC, basalt::OvSplitMainVC)

void MainSplitVC::addChildControllers() {
  // Naming the classes here keeps their registration linked in: the panes
  // are found by name only.
  (void)CatalogSidebarVC::staticClass();
  (void)ContentNavigatingVC::staticClass();
  setChildClasses(std::vector<std::string>{"CatalogSidebarVC", "ContentNavigatingVC"});
  OvSplitMainVC::addChildControllers();
}

std::shared_ptr<appkit::NSSplitView> MainSplitVC::makeSplitView() {
  return appkit::make<basalt::OvDraggableSplitView>(basalt::defaultViewFrame());
}

}  // namespace wendaro
