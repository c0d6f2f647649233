/*
 * Hidden text differs from an ordinary field only in the peer kind asked for.
 */
#include "Platform/AppKit/Text/NSSecureTextField.h"

#include "Platform/AppKit/Peers/TextPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSSecureTextField, NSTextField)

std::unique_ptr<ViewPeer> NSSecureTextField::makePeer() { return makeFieldPeer(*this, FieldKind::secure); }

}  // namespace appkit
