/*
 * Defines a view that starts without colours, so it paints nothing and only holds its place.
 */
#include "Basalt/UI/Common/Views/OvMarkerView.h"

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvMarkerView, OvSimpleColorView)

OvMarkerView::OvMarkerView() : OvSimpleColorView(defaultViewFrame()) { setTranslatesAutoresizingMaskIntoConstraints(false); }

}  // namespace basalt
