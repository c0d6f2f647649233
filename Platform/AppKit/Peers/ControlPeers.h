#pragma once
// Leaf peers: GTK controls that report their natural size and baseline.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

class NSButton;
class NSTextField;
class NSProgressIndicator;

// A GTK control as a view's peer: GTK measures it (natural width, then the
// height for that width) and tells its baseline.
class LeafPeer : public ViewPeer {
 public:
  using ViewPeer::ViewPeer;
  std::optional<NSSize> naturalSize() const override;
  bool hasNaturalSize() const override { return true; }
  std::optional<CGFloat> naturalHeightForWidth(CGFloat width) const override;
  std::optional<CGFloat> baselineFromTop() const override;
  bool measuredSizeChanged() const override;

 private:
  // What GTK answered when the model last asked.
  mutable std::optional<NSSize> reportedSize_;
  mutable std::optional<std::pair<CGFloat, CGFloat>> reportedHeight_;
};

std::unique_ptr<ViewPeer> makeButtonPeer(NSButton& button);

// GTK 4.8 tells the accessibility bus a widget's content box as its
// extents, without its padding and frame. This moves a GTK button's
// padding onto its child as margins, so the button keeps its size and look
// and is reported as all it draws but its frame line. Called again after
// the button's child, text or style classes change.
void movePaddingToChild(GtkWidget* button);

// GTK's accelerator text of a key equivalent ("<Control><Shift>o"):
// Command is Control, Option is Alt, and an upper-case letter adds Shift
// ("O" with Command is Shift-Command-O). A key equivalent that also asks
// for Control has no Linux form (Control already stands for Command): it is
// refused with a warn line, as is a key GTK has no name for.
std::optional<std::string> acceleratorForKeyEquivalent(const std::string& key, NSEventModifierFlags modifiers);
std::unique_ptr<ViewPeer> makeLabelPeer(NSTextField& field);
std::unique_ptr<ViewPeer> makeProgressPeer(NSProgressIndicator& indicator);

}  // namespace appkit
