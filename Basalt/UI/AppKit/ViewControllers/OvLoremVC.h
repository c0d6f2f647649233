#pragma once
// OvLoremVC: a placeholder page that shows a fixed text and the object it is
// focused on.

#include <memory>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"

namespace basalt {

class OvLoremVC : public OvViewControllerBase {
  APPKIT_CLASS(OvLoremVC, OvViewControllerBase)

  // A styled label with "Lorem Ipsum".
  std::shared_ptr<NSView> makeView() override;
  void representedObjectDidChange(const foundation::AnyValue& previous, const foundation::AnyValue& object) override;
};

}  // namespace basalt
