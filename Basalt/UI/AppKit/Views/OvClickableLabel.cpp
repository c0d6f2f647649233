/*
 * Makes a text field behave as a bare button: the factory turns off editing, selection, bezel and
 * background, setTargetAction wires up the receiver, and the press itself sends the action.
 */
#include "Basalt/UI/AppKit/Views/OvClickableLabel.h"

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvClickableLabel, appkit::NSTextField)

std::shared_ptr<OvClickableLabel> OvClickableLabel::withString(const std::string& string) {
  auto label = appkit::make<OvClickableLabel>(defaultViewFrame());
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setEditable(false);
  label->setBezeled(false);
  label->setDrawsBackground(false);
  label->setSelectable(false);
  label->setAlignment(appkit::NSTextAlignment::left);
  label->setStringValue(string);
  // Fitting comes last because it measures the string and settings applied above.
  label->sizeToFit();
  return label;
}

std::shared_ptr<OvClickableLabel> OvClickableLabel::setTargetAction(const std::shared_ptr<appkit::NSObject>& target,
                                                                    const appkit::Selector& action) {
  setTarget(target);
  setAction(action);
  return sharedAs<OvClickableLabel>();
}

// The base handler is not called, so a press does nothing besides sending the action.
void OvClickableLabel::mouseDown(const appkit::NSEvent&) { sendAction(action(), target()); }

}  // namespace basalt
