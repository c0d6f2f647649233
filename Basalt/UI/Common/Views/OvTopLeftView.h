#pragma once
// OvTopLeftView: a flipped view, so its subviews are placed from its
// top-left corner (the document view of scrolling pages).

#include "Platform/AppKit/NSView.h"

namespace basalt {

class OvTopLeftView : public appkit::NSView {
  APPKIT_CLASS(OvTopLeftView, appkit::NSView)

  OvTopLeftView() = default;
  explicit OvTopLeftView(appkit::NSRect frame) : NSView(frame) {}
  bool isFlipped() const override { return true; }
};

}  // namespace basalt
