#pragma once
// NSSecureTextField: a field whose text is not shown (a GtkPasswordEntry).
// GTK keeps its text from the clipboard.

#include "Platform/AppKit/NSTextField.h"

namespace appkit {

class NSSecureTextField : public NSTextField {
  APPKIT_CLASS(NSSecureTextField, NSTextField)

  NSSecureTextField() = default;
  explicit NSSecureTextField(NSRect frame) : NSTextField(frame) {}

  std::unique_ptr<ViewPeer> makePeer() override;
};

}  // namespace appkit
