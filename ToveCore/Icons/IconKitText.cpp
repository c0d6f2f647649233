#include "ToveCore/Icons/IconKitDrawing.h"

namespace tove::icons {

void drawCentredText(const std::string&, KitFont, const NSColor&, NSRect, CGFloat) {}

}  // namespace tove::icons
