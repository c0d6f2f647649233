#pragma once
// The peers of scrolling: a scroll view is a GtkScrolledWindow whose child
// is its clip view's widget, a container that implements GtkScrollable. The
// clip's bounds origin is the truth: the adjustments are configured from it,
// and a user moving a scrollbar moves the clip through scrollToPoint.
//
// A scroll view whose document is a text view shows the GtkTextView itself
// as the scrolled window's scrollable child; the model's document frame
// follows the adjustments then.

#include <memory>

#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

class NSClipView;
class NSScrollView;

class ScrollViewPeer : public ViewPeer {
 public:
  explicit ScrollViewPeer(NSScrollView& view);
  // Policies, overlay scrolling and insets from the model.
  void update() override;
  // The clip's widget (or the text view's) becomes the scrollable child.
  void insertChild(ViewPeer& child) override;
  GtkScrolledWindow* scrolledWindow() const { return GTK_SCROLLED_WINDOW(widget()); }
};

class ClipViewPeer : public ViewPeer {
 public:
  explicit ClipViewPeer(NSClipView& view);
  bool isContainer() const override { return true; }
  // Configures the adjustments from the clip's bounds and document.
  void syncAdjustments();
  // The bounds origin moved: the document is placed again.
  void boundsMoved();
};

std::unique_ptr<ViewPeer> makeScrollViewPeer(NSScrollView& view);
std::unique_ptr<ViewPeer> makeClipViewPeer(NSClipView& view);

// Names a scrolled window's scroll bars by their direction, which GTK
// leaves unnamed (a reader would hear their type's name); the range inside
// each is no control of its own and leaves the tree.
void nameScrollBars(GtkScrolledWindow* scrolled);

}  // namespace appkit
