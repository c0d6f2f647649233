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

  // The content was allocated this size. The first time, the window learns
  // how much its title bar and borders take and asks for the model's size
  // again: false then, as the size is not the user's.
  bool contentAllocated(int width, int height);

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
  // What the window adds around its content (title bar, borders).
  std::optional<NSSize> chrome_;
  guint resizeSource_ = 0;
};

}  // namespace appkit
