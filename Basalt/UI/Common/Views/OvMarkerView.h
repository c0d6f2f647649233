#pragma once
// OvMarkerView: an empty, transparent view that marks a place in a layout.

#include "Basalt/UI/Common/Views/OvSimpleColorView.h"

namespace basalt {

class OvMarkerView : public OvSimpleColorView {
  APPKIT_CLASS(OvMarkerView, OvSimpleColorView)

  // At the kit's initial frame, without autoresizing-mask constraints.
  OvMarkerView();
  // initWithFrame:
  explicit OvMarkerView(appkit::NSRect frame) : OvSimpleColorView(frame) {}
};

}  // namespace basalt
