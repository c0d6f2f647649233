#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"

namespace basalt {

std::shared_ptr<OvViewFactoryAppKitImp> OvViewFactoryAppKitImp::shared() {
  static const std::shared_ptr<OvViewFactoryAppKitImp> factory = std::make_shared<OvViewFactoryAppKitImp>();
  return factory;
}

std::shared_ptr<appkit::NSView> OvViewFactoryAppKitImp::makeView() {
  auto view = appkit::make<appkit::NSView>(defaultViewFrame());
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

}  // namespace basalt

namespace appkit {

std::shared_ptr<basalt::OvViewFactoryAppKitImp> NSView::viewFactory() { return basalt::OvViewFactoryAppKitImp::shared(); }

}  // namespace appkit
