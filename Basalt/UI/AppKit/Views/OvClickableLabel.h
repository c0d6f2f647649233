#pragma once
// A label that sends its action as soon as the mouse goes down on it: no
// click tracking, no wait for the button to come up.

#include <memory>
#include <string>

#include "Platform/AppKit/NSTextField.h"

namespace basalt {

class OvClickableLabel : public appkit::NSTextField {
  APPKIT_CLASS(OvClickableLabel, appkit::NSTextField)

  OvClickableLabel() = default;
  explicit OvClickableLabel(appkit::NSRect frame) : NSTextField(frame) {}
  // A borderless, non-editable, non-selectable label of the string, left
  // aligned and sized to fit it.
  static std::shared_ptr<OvClickableLabel> withString(const std::string& string);

  // Sets the target, then the action; answers the label for chaining.
  virtual std::shared_ptr<OvClickableLabel> setTargetAction(const std::shared_ptr<appkit::NSObject>& target,
                                                            const appkit::Selector& action);

  // Sends the action (no target: along the responder chain).
  void mouseDown(const appkit::NSEvent& event) override;
};

}  // namespace basalt
