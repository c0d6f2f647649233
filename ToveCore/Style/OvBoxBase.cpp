/*
 * Strips an NSBox of its own look once it is initialised and passes later appearance changes to a
 * subclass hook.
 */
#include "ToveCore/Style/OvBoxBase.h"

#include "Platform/AppKit/NSColor.h"

namespace tove {

APPKIT_DEFINE_CLASS(OvBoxBase, appkit::NSBox)

void OvBoxBase::awakeFromInit() {
  NSBox::awakeFromInit();
  setBoxType(appkit::NSBoxType::custom);
  setFillColor(appkit::NSColor::clearColor());
  setBorderType(appkit::NSBorderType::noBorder);
  setBorderWidth(0);
  setContentViewMargins({0, 0});
  // Last, so that a subclass's choices override the plain defaults above.
  setup();
}

void OvBoxBase::viewDidChangeEffectiveAppearance() {
  NSBox::viewDidChangeEffectiveAppearance();
  withEffectiveAppearance([this] { appearanceDidChange(); });
}

}  // namespace tove
