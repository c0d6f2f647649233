#pragma once
// The GTK side of a shown NSWindow: a GtkApplicationWindow whose header bar
// holds the toolbar items and whose child is the content view's peer.

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"

namespace appkit {

class NSWindow;
class ViewPeer;

class WindowPeer {
 public:
  explicit WindowPeer(NSWindow& window);
  ~WindowPeer();
  WindowPeer(const WindowPeer&) = delete;
  WindowPeer& operator=(const WindowPeer&) = delete;

  GtkWidget* widget() const { return window_; }
  void update();
  void setContent(ViewPeer* content);
  void setContentSize(NSSize size);
  void present();
  void hide();
  // Runs the layout passes in the next GTK frame.
  void queueLayout();
  void toolbarChanged();

  // The geometry of the first monitor, when there is a display.
  static std::optional<NSRect> screenFrame();

 private:
  NSWindow& model_;
  GtkWidget* window_;
  GtkWidget* header_;
  GtkWidget* title_;
  GtkWidget* startBox_;
  GtkWidget* endBox_;
  std::vector<GtkWidget*> itemWidgets_;
};

}  // namespace appkit
