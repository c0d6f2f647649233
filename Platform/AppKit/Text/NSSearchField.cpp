#include "Platform/AppKit/Text/NSSearchField.h"

#include "Platform/AppKit/Peers/TextPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSSearchField, NSTextField)

std::unique_ptr<ViewPeer> NSSearchField::makePeer() { return makeFieldPeer(*this, FieldKind::search); }

void NSSearchField::userSearchChanged() {
  if (sendsWholeSearchString_ || !hasUnsentChange()) return;
  setUnsentChange(false);
  sendAction(action(), target());
}

void NSSearchField::editEventOccurred(EditEvent event) {
  // Leaving the field sends nothing; Enter sends what typing has not sent
  // yet (everything, with whole search strings).
  if (event != EditEvent::enter) return;
  if (!sendsWholeSearchString_ && !hasUnsentChange()) return;
  setUnsentChange(false);
  sendAction(action(), target());
}

}  // namespace appkit
