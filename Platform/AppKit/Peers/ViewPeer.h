#pragma once
// The GTK side of a view. A container peer (the default) is a widget that
// places its children at their views' solved frames and draws drawRect:
// through Cairo; leaf peers wrap a GTK control and report its natural size
// and baseline. Peers exist only while their view is in a shown window.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "Platform/AppKit/Layout/Geometry.h"

namespace appkit {

class NSView;

class ViewPeer {
 public:
  // Takes ownership of the (floating or new) widget.
  ViewPeer(NSView& view, GtkWidget* widget);
  virtual ~ViewPeer();
  ViewPeer(const ViewPeer&) = delete;
  ViewPeer& operator=(const ViewPeer&) = delete;

  NSView& view() const { return view_; }
  GtkWidget* widget() const { return widget_; }

  // The view's state changed (title, hidden, alpha, ...).
  virtual void update();
  // The view's frame changed: its container places it again.
  void frameChanged();
  void needsDisplay();
  // A leaf control's natural size, or none for containers.
  virtual std::optional<NSSize> naturalSize() const { return std::nullopt; }
  // Distance of a leaf's first baseline from its top, when it has one.
  virtual std::optional<CGFloat> baselineFromTop() const { return std::nullopt; }
  // Children's widgets go into a container peer; leaves take none.
  virtual bool isContainer() const { return false; }
  void insertChild(ViewPeer& child);

  // The view that owns a peer widget, or null.
  static NSView* viewOfWidget(GtkWidget* widget);

 private:
  NSView& view_;
  GtkWidget* widget_;
};

// The container peer of plain views.
std::unique_ptr<ViewPeer> makeContainerPeer(NSView& view);

}  // namespace appkit
