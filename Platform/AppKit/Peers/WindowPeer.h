#pragma once
// The GTK side of a shown NSWindow: a GtkApplicationWindow whose header bar
// holds the toolbar items and whose child is the content view's peer.
//
// The model's layout pass runs in the frame clock's update phase, ahead of
// GTK's measuring and allocating; GTK then places the peers at the frames
// the pass set. Only a user's resize (an allocation that differs from the
// model's size) lays out inside the allocation. GTK's focus widget and the
// window's first responder follow each other.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"

namespace appkit {

class NSView;
class NSWindow;
struct NSEvent;
class NSToolbarItem;
class ViewPeer;

class WindowPeer {
 public:
  explicit WindowPeer(NSWindow& window);
  ~WindowPeer();
  WindowPeer(const WindowPeer&) = delete;
  WindowPeer& operator=(const WindowPeer&) = delete;

  GtkWidget* widget() const { return window_; }
  // The window is being destroyed without having been closed: GTK's signals
  // of the window (the focus leaving the content as its widgets go) no
  // longer reach it.
  void windowGoing();
  void update();
  void setContent(ViewPeer* content);
  void setContentSize(NSSize size);
  void present();
  void hide();
  // The frame origin (bottom-left, AppKit's screen coordinates) of the
  // shown window where the windowing system tells it (X11); else none.
  std::optional<NSPoint> screenOrigin() const;
  // Modal and transient for the parent's window; null ends both.
  void setModal(WindowPeer* parent);
  // Runs the layout passes in the next frame's update phase.
  void queueLayout();
  // Runs the work from the main loop once the next frame has been painted
  // (or, should no frame come, a quarter of a second later).
  void afterNextFrame(std::function<void()> work);
  // Runs the work from the main loop once the window has painted its first
  // frame since it was last shown; at once when it has.
  void afterFirstFrame(std::function<void()> work);
  // The toolbar's set of items or its visibility changed.
  void toolbarChanged();
  // One item's state changed: its widget is updated in place.
  void toolbarItemChanged(const NSToolbarItem& item);
  // The toolbar's selected item changed: the selectable items' toggle
  // buttons follow, sending no action.
  void toolbarSelectionChanged();
  // The widget that shows the item, or null.
  GtkWidget* toolbarItemWidget(const NSToolbarItem& item) const;
  // The model's first responder changed: GTK's focus follows, to the
  // element that holds it for the responder when there is one.
  void firstResponderChanged();
  // Moves the keyboard to the first (last) control inside the view, in
  // the order Tab takes; false when it holds none.
  bool moveKeyFocusInto(NSView& view, bool backwards);
  // The first responder's element changed (a strip's current item moved,
  // or scrolled in or out of view): the focus and the ring follow, and
  // when the keys moved it, it comes into sight.
  void keyFocusElementChanged(bool byKeys);
  // Draws the keyboard focus ring on the view the focused view names
  // (keyFocusRingView: itself, a table's selected row, a strip's current
  // item) while the window shows focus, as GTK's controls draw theirs.
  void updateKeyFocusRing();
  // Starts an interactive move of the window from a mouse-down event.
  struct MoveRequest {
    void* device;
    int button;
    double x, y;  // surface coordinates
    std::uint32_t time;
  };
  void beginMove(const NSEvent& event);
  // The moves asked for so far (a display without a window manager moves
  // nothing, so this is what tests can see).
  const std::vector<MoveRequest>& moveRequests() const { return moveRequests_; }

  // --- For the content view's widget
  // The smallest content size GTK may give: the model's minimum content
  // size, at least the window's minimum size, as the last update phase
  // worked it out (GTK's measuring reads it and builds nothing).
  NSSize minimumContentSize();
  // The content is allocated this size: a size other than the model's is
  // the user's (or GTK's) resize, which the model takes and lays out now.
  void allocateContent(int width, int height);

  // The geometry of the first monitor, when there is a display.
  static std::optional<NSRect> screenFrame();

 private:
  struct ItemSlot;
  static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer data);
  // Hands the work waiting for a frame to the main loop.
  void runAfterFrameWork();
  // Follows the frame clock of the mapped window until its first frame has
  // been painted; stops following it.
  void watchFirstFrame();
  void stopWatchingFirstFrame();
  // The first frame has been painted: its waiting work goes to the main loop.
  void firstFramePainted();
  void runLayout();
  // The focus shows from a key that moves or acts until the next press of
  // a pointer button (GTK's own hides it seconds after the last key it
  // saw, and sees none the responder chain took).
  void followKeyboardUse();
  void focusWidgetChanged();
  // GTK's focus goes where the first responder is.
  void placeFocus();
  // The shown widget of the view of the view controller that is first
  // responder, or null.
  GtkWidget* controllerViewWidget() const;
  // A widget of the content that has the keyboard lets it go.
  void releaseContentFocus(GtkWidget* focus);
  void placeFocusAfterNextFrame();
  // The focus follows an element that changed, in the update phase of the
  // next frame (false when the window shows none, and nothing waits).
  bool placeFocusInNextUpdate();
  // The focus placement waiting for the next frame, run now (or dropped).
  void runFocusPlacement(bool place);
  // F10 opens the main menu; when it closes, the keyboard goes back where
  // it was then.
  void mainMenuOpening();
  void mainMenuClosed();
  // While the window shows focus, scrolls what has the keyboard (its
  // ring's view) into sight: the keyboard moved to it.
  void revealKeyFocus();
  GtkWidget* contentWidget() const;
  void setFullSizeContent(bool on);
  void updateItemSlot(ItemSlot& slot);
  NSSize modelMinimum() const;

  NSWindow& model_;
  GtkWidget* window_;
  std::vector<MoveRequest> moveRequests_;
  GtkWidget* header_;
  GtkWidget* title_;
  GtkWidget* startBox_;
  GtkWidget* endBox_;
  GtkWidget* menuButton_ = nullptr;
  // With full-size content: the window's child, holding the content with
  // the header bar over its top; the window's title bar is then an empty
  // stand-in that keeps the window's own decorations away.
  GtkWidget* overlay_ = nullptr;
  // Holds the header bar over full-size content at its items' width.
  GtkWidget* headerHolder_ = nullptr;
  GtkWidget* titlebarStandIn_ = nullptr;
  std::vector<std::unique_ptr<ItemSlot>> items_;
  // Work waiting for the next frame, the frame clock told of its end and
  // the time-out for a frame that does not come.
  std::vector<std::function<void()>> afterFrame_;
  GdkFrameClock* afterPaintClock_ = nullptr;
  gulong afterPaint_ = 0;
  guint afterFrameTimeout_ = 0;
  // Whether the window has painted a frame since it was last mapped, the
  // work waiting for that frame and the frame clock followed for it.
  bool paintedFirstFrame_ = false;
  std::vector<std::function<void()>> afterFirstFrame_;
  GdkFrameClock* firstPaintClock_ = nullptr;
  gulong firstPaint_ = 0;
  // What the window adds around its content (title bar, borders).
  std::optional<NSSize> chrome_;
  // The model's content size is to be asked of GTK in the next update phase
  // (it changed while GTK was allocating, or the chrome was just measured).
  // The size is read then: one set in between is the one GTK gets.
  bool contentSizeDue_ = false;
  // The minimum GTK reads, worked out in the update phase.
  std::optional<NSSize> minimum_;
  guint tick_ = 0;
  bool allocating_ = false;
  // GTK is to measure the content again in the next update phase.
  bool measureDue_ = false;
  bool syncingFocus_ = false;
  // The keyboard waits for a page to be laid out before it goes into it.
  bool focusPlacementDue_ = false;
  // The focus placement waiting for the next frame: the frame clock's
  // handler and the time-out for a frame that does not come.
  GdkFrameClock* focusUpdateClock_ = nullptr;
  gulong focusUpdate_ = 0;
  guint focusUpdateTimeout_ = 0;
  // F10 opened the main menu while the keyboard was away from its button.
  bool keyboardInContentAtMenu_ = false;
  // A key was pressed since the last pointer press.
  bool usingKeyboard_ = false;
  // The widget that draws the focus ring now (a reference held), or null.
  GtkWidget* ringWidget_ = nullptr;
  // GTK's focus widget as last seen (a reference held), or null.
  GtkWidget* lastFocus_ = nullptr;

};

}  // namespace appkit
