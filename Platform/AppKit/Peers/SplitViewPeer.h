#pragma once
// The peer of a split view: a container whose panes are its views' peers
// and whose dividers are widgets of their own (separators to assistive
// technologies, drawn in the model's dividerColor at every draw). One drag
// gesture, ahead of the panes' own input, feeds a press on a divider's hit
// area to the model's mouseDown: and its moves to mouseDragged:; a resize
// cursor shows over the hit areas.

#include <memory>
#include <vector>

#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

class NSSplitView;

class SplitViewPeer : public ViewPeer {
 public:
  explicit SplitViewPeer(NSSplitView& view);
  ~SplitViewPeer() override;
  bool isContainer() const override { return true; }
  // One divider widget per divider of the model.
  void syncDividers();
  // The panes moved: the dividers are placed and drawn again.
  void dividersMoved();
  const std::vector<GtkWidget*>& dividerWidgets() const { return dividers_; }

 private:
  NSSplitView& split_;
  std::vector<GtkWidget*> dividers_;
};

std::unique_ptr<ViewPeer> makeSplitViewPeer(NSSplitView& view);

}  // namespace appkit
