/*
 * Uses one label as the whole view and rewrites its text whenever the represented object changes,
 * writing "<nil>" for a nil object.
 */
#include "Basalt/UI/AppKit/ViewControllers/OvLoremVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSTextField.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvLoremVC, OvViewControllerBase)

std::shared_ptr<appkit::NSView> OvLoremVC::makeView() {
  OvStyledLabelArguments arguments;
  arguments.text = "Lorem Ipsum";
  return viewFactory()->makeStyledLabel(arguments);
}

void OvLoremVC::representedObjectDidChange(const foundation::AnyValue&, const foundation::AnyValue& object) {
  auto label = std::dynamic_pointer_cast<appkit::NSTextField>(view());
  if (!label) return;
  label->setStringValue("Lorem Ipsum focused on: " + (object.isNil() ? std::string("<nil>") : object.description()));
  // The wrapping width comes from the label's present frame, so a long description wraps inside
  // the width it has.
  label->setPreferredMaxLayoutWidth(label->frame().size.width);
  label->setNeedsLayout(true);
  label->setNeedsDisplay(true);
}

}  // namespace basalt
