#pragma once
// The stack classes the view factory makes: the class tells the
// orientation the factory chose (the orientation itself is set by it).

#include "Platform/AppKit/Containers/NSStackView.h"

namespace basalt {

class UXVerticalStackView : public appkit::NSStackView {
  APPKIT_CLASS(UXVerticalStackView, appkit::NSStackView)
  UXVerticalStackView() = default;
  explicit UXVerticalStackView(appkit::NSRect frame) : NSStackView(frame) {}
};

class UXHorizontalStackView : public appkit::NSStackView {
  APPKIT_CLASS(UXHorizontalStackView, appkit::NSStackView)
  UXHorizontalStackView() = default;
  explicit UXHorizontalStackView(appkit::NSRect frame) : NSStackView(frame) {}
};

}  // namespace basalt
