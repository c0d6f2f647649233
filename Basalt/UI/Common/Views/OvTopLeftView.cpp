/*
 * Defines a view class whose own behaviour is inline in its header.
 */
#include "Basalt/UI/Common/Views/OvTopLeftView.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvTopLeftView, appkit::NSView)

}  // namespace basalt
