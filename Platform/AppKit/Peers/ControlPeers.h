#pragma once
// Leaf peers: GTK controls that report their natural size and baseline.

#include <memory>

#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

class NSButton;
class NSTextField;
class NSProgressIndicator;

std::unique_ptr<ViewPeer> makeButtonPeer(NSButton& button);
std::unique_ptr<ViewPeer> makeLabelPeer(NSTextField& field);
std::unique_ptr<ViewPeer> makeProgressPeer(NSProgressIndicator& indicator);

}  // namespace appkit
