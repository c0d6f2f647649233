#pragma once
// NSWindow: a titled window around a content view (and its controller), with
// key and main status, a first responder, a toolbar and a saved frame.
//
// On Linux a shown window is a GtkApplicationWindow whose header bar holds the
// toolbar items; the key window is the active GTK window. Sizes are content
// sizes: the title bar is the window manager's.
//
// A window whose style has no NSWindowStyleMaskMiniaturizable shows no
// minimise button in its header bar; the window manager's own shortcut can
// still minimise it (GTK cannot refuse that). The window level is kept in the
// model only: GTK 4 has no stacking levels, so a panel of a higher level is
// simply presented when it is shown or ordered front.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSNotification.h"
#include "Platform/AppKit/NSResponder.h"

namespace appkit {

class NSView;
class NSViewController;
class NSWindowController;
class NSToolbar;
class NSTextView;
class WindowPeer;

using NSWindowStyleMask = std::uint64_t;
inline constexpr NSWindowStyleMask NSWindowStyleMaskBorderless = 0;
inline constexpr NSWindowStyleMask NSWindowStyleMaskTitled = 1 << 0;
inline constexpr NSWindowStyleMask NSWindowStyleMaskClosable = 1 << 1;
inline constexpr NSWindowStyleMask NSWindowStyleMaskMiniaturizable = 1 << 2;
inline constexpr NSWindowStyleMask NSWindowStyleMaskResizable = 1 << 3;
inline constexpr NSWindowStyleMask NSWindowStyleMaskUnifiedTitleAndToolbar = 1 << 12;
inline constexpr NSWindowStyleMask NSWindowStyleMaskFullSizeContentView = 1 << 15;

// What ends a modal session or a sheet: a button's code, or one of these.
using NSModalResponse = long;
inline constexpr NSModalResponse NSModalResponseOK = 1;
inline constexpr NSModalResponse NSModalResponseCancel = 0;
inline constexpr NSModalResponse NSModalResponseStop = -1000;
inline constexpr NSModalResponse NSModalResponseAbort = -1001;

// Stacking levels, as their values are on the platform (see the header's
// note: the model keeps them, the display server is not told).
using NSWindowLevel = long;
inline constexpr NSWindowLevel NSNormalWindowLevel = 0;
inline constexpr NSWindowLevel NSFloatingWindowLevel = 3;
inline constexpr NSWindowLevel NSModalPanelWindowLevel = 8;

enum class NSBackingStoreType : int { retained = 0, nonretained = 1, buffered = 2 };
enum class NSWindowTitleVisibility : int { visible = 0, hidden = 1 };

// The window's delegate; every notice has a default that does nothing.
class NSWindowDelegate {
 public:
  virtual ~NSWindowDelegate() = default;
  virtual NSSize windowWillResize_toSize(const std::shared_ptr<NSWindow>&, NSSize size) { return size; }
  virtual bool windowShouldClose(const std::shared_ptr<NSWindow>&) { return true; }
  virtual void windowWillClose(const NSNotification&) {}
  virtual void windowDidResize(const NSNotification&) {}
  virtual void windowDidBecomeKey(const NSNotification&) {}
  virtual void windowDidResignKey(const NSNotification&) {}
  virtual void windowDidBecomeMain(const NSNotification&) {}
  virtual void windowDidResignMain(const NSNotification&) {}
};

class NSWindow : public NSResponder {
  APPKIT_CLASS(NSWindow, NSResponder)

  NSWindow();
  // initWithContentRect:styleMask:backing:defer:
  NSWindow(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing, bool defer);
  ~NSWindow() override;

  NSWindowStyleMask styleMask() const { return styleMask_; }
  void setStyleMask(NSWindowStyleMask mask);
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  NSWindowTitleVisibility titleVisibility() const { return titleVisibility_; }
  void setTitleVisibility(NSWindowTitleVisibility visibility);
  bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
  void setTitlebarAppearsTransparent(bool flag);
  NSWindowLevel level() const { return level_; }
  void setLevel(NSWindowLevel level) { APPKIT_MAIN_THREAD_ONLY(); level_ = level; }
  // The application's main menu as a menu button at the end of the title
  // bar (Linux has no menu bar); off by default.
  bool showsMainMenuButton() const { return showsMainMenuButton_; }
  void setShowsMainMenuButton(bool flag);
  bool isMovableByWindowBackground() const { return movableByBackground_; }
  void setMovableByWindowBackground(bool flag) { APPKIT_MAIN_THREAD_ONLY(); movableByBackground_ = flag; }
  // Asks the display server to move the window with the pointer, starting
  // from the mouse-down `event` (its device, button, place and time).
  void performWindowDragWithEvent(const NSEvent& event);
  // A mouse-down that no view handled ends up here; the click may then move
  // a window that is movable by its background.
  void mouseDown(const NSEvent& event) override;
  // Whether the last mouse-down reached the window; asking clears it.
  bool takeUnhandledMouseDown() { return std::exchange(unhandledMouseDown_, false); }

  // The window's frame: its content rectangle on the screen.
  NSRect frame() const { return frame_; }
  void setFrame(NSRect frame, bool display);
  void setContentSize(NSSize size);
  NSSize minSize() const { return minSize_; }
  void setMinSize(NSSize size);
  void center();

  std::shared_ptr<NSView> contentView() const { return contentView_; }
  void setContentView(const std::shared_ptr<NSView>& view);
  std::shared_ptr<NSViewController> contentViewController() const { return contentViewController_; }
  // Makes the controller's view the content view, keeping the window's size
  // as the view's frame size suggests.
  void setContentViewController(const std::shared_ptr<NSViewController>& controller);

  std::shared_ptr<NSWindowDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSWindowDelegate>& delegate) {
    APPKIT_MAIN_THREAD_ONLY();
    delegate_ = delegate;
  }
  std::shared_ptr<NSWindowController> windowController() const { return windowController_.lock(); }
  void setWindowController(const std::shared_ptr<NSWindowController>& controller) {
    APPKIT_MAIN_THREAD_ONLY();
    windowController_ = controller;
  }

  std::shared_ptr<NSToolbar> toolbar() const { return toolbar_; }
  void setToolbar(const std::shared_ptr<NSToolbar>& toolbar);

  bool isVisible() const { return visible_; }
  void orderFront(const std::shared_ptr<NSObject>& sender);
  void makeKeyAndOrderFront(const std::shared_ptr<NSObject>& sender);
  void orderOut(const std::shared_ptr<NSObject>& sender);
  // Asks the delegate, then closes.
  void performClose(const std::shared_ptr<NSObject>& sender);
  void close();

  bool isKeyWindow() const;
  bool isMainWindow() const;
  void makeKeyWindow();
  void makeMainWindow();
  virtual bool canBecomeKeyWindow() const { return true; }
  virtual bool canBecomeMainWindow() const { return true; }
  virtual void becomeKeyWindow();
  virtual void resignKeyWindow();
  virtual void becomeMainWindow();
  virtual void resignMainWindow();

  std::shared_ptr<NSResponder> firstResponder() const { return firstResponder_.lock(); }
  // Asks the current first responder to resign and the new one to accept;
  // none makes the window itself first responder. GTK's focus widget
  // follows (and is followed by) the first responder.
  bool makeFirstResponder(const std::shared_ptr<NSResponder>& responder);
  // The first responder's next (previous) valid key view becomes first
  // responder; nothing changes when there is none.
  void selectNextKeyView(const std::shared_ptr<NSObject>& sender);
  void selectPreviousKeyView(const std::shared_ptr<NSObject>& sender);
  // Tab and Shift-Tab follow the key-view loop when the first responder has
  // one; otherwise the key goes on (and GTK moves the focus in its order).
  void keyDown(const NSEvent& event) override;

  // The window's one field editor (a text view that edits fields), made
  // when asked with createFlag; the object is the field to edit.
  std::shared_ptr<NSTextView> fieldEditor(bool createFlag, const std::shared_ptr<NSObject>& object);

  std::shared_ptr<NSAppearance> appearance() const { return appearance_; }
  void setAppearance(const std::shared_ptr<NSAppearance>& appearance);
  std::shared_ptr<NSAppearance> effectiveAppearance() const;

  // Restores the frame saved under the name (when there is one) and saves
  // every later change in the user defaults under "NSWindow Frame <name>".
  // With nothing saved yet, the frame is saved once the main loop has
  // nothing more urgent to do (after the window's first frame), unless a
  // change saves it before.
  bool setFrameAutosaveName(const std::string& name);
  const std::string& frameAutosaveName() const { return autosaveName_; }
  void saveFrameUsingName(const std::string& name) const;
  bool setFrameUsingName(const std::string& name);
  // A saved frame was restored: when shown, the window goes to the saved
  // place where programs may place windows (X11); elsewhere only the size
  // is restored.
  bool placesAtFrameOrigin() const { return placesAtFrameOrigin_; }
  // Takes the window's place on the screen (X11) into the frame and saves
  // the frame under the autosave name; done when the window closes and
  // when the application quits.
  void recordFrameForAutosave();

  // --- Sheets
  // Shows the sheet attached to this window, modal for it; the handler
  // hears the code endSheet passes. One sheet at a time: a second one while
  // a sheet is attached is refused with a warn line (its handler never
  // runs). Closing this window ends its sheet with NSModalResponseCancel;
  // closing the sheet itself does the same.
  void beginSheet(const std::shared_ptr<NSWindow>& sheet, std::function<void(NSModalResponse)> handler);
  void endSheet(const std::shared_ptr<NSWindow>& sheet) { endSheet(sheet, NSModalResponseStop); }
  // Hides the sheet and calls its handler once; a window that is not this
  // window's sheet changes nothing.
  void endSheet(const std::shared_ptr<NSWindow>& sheet, NSModalResponse code);
  std::shared_ptr<NSWindow> attachedSheet() const { return attachedSheet_; }
  std::shared_ptr<NSWindow> sheetParent() const { return sheetParent_.lock(); }
  bool isSheet() const { return !sheetParent_.expired(); }

  // --- Modal presentation (sheets, NSApplication::runModalForWindow)
  // Shows the window modal, above the parent when there is one. A window
  // with a peer of its own kind (an alert's dialog) overrides both.
  virtual void presentModal(NSWindow* parent);
  virtual void dismissModal();

  // Runs the layout passes of the content view now.
  void layoutIfNeeded();
  // Runs the work from the main loop after the window's next frame has been
  // painted: work the frame need not wait for. At once without a peer.
  void afterNextFrame(std::function<void()> work);
  // Runs the work once the window has painted its first frame since it
  // was shown: work that window's first frame need not wait for, which the
  // main loop runs after it. At once when that frame has been painted, and
  // without a peer (nothing is drawn).
  void afterFirstFrame(std::function<void()> work);

  // The window's own undo manager, made on first use.
  std::shared_ptr<NSUndoManager> undoManager() const override;

  // A window of fixed size keeps the content size it is given: a content
  // constraint that would change it is broken and reported instead (for a
  // window the user cannot resize either).
  bool holdsContentSize() const { return holdsContentSize_; }
  void setHoldsContentSize(bool flag);

  // --- For the view tree and the peers
  // How strongly the content keeps the window's content size.
  double contentSizePriority() const;
  // The smallest content size: what the content's constraints above a
  // user's drag (510) allow, at least minSize.
  NSSize minimumContentSize();
  void layoutPassRequested();
  void contentSizeChangedByLayout(NSSize size);
  // The user resized the window to this content size.
  void contentSizeChangedByUser(NSSize size);
  void viewLeavingWindow(NSView& view);
  void peerBecameActive(bool active);
  WindowPeer* peer() const { return peer_.get(); }

 protected:
  std::shared_ptr<NSResponder> defaultNextResponder() const override;

 private:
  void setContentSizeInternal(NSSize size);
  void frameDidChange();
  std::shared_ptr<NSWindow> self();

  NSRect frame_;
  NSWindowStyleMask styleMask_ = NSWindowStyleMaskTitled;
  std::string title_ = "Window";
  NSWindowTitleVisibility titleVisibility_ = NSWindowTitleVisibility::visible;
  bool titlebarTransparent_ = false;
  NSWindowLevel level_ = NSNormalWindowLevel;
  bool showsMainMenuButton_ = false;
  bool placesAtFrameOrigin_ = false;
  bool movableByBackground_ = false;
  bool unhandledMouseDown_ = false;
  NSSize minSize_;
  std::shared_ptr<NSView> contentView_;
  std::shared_ptr<NSViewController> contentViewController_;
  std::weak_ptr<NSWindowDelegate> delegate_;
  std::weak_ptr<NSWindowController> windowController_;
  std::shared_ptr<NSToolbar> toolbar_;
  std::weak_ptr<NSResponder> firstResponder_;
  std::shared_ptr<NSTextView> fieldEditor_;
  std::shared_ptr<NSAppearance> appearance_;
  std::string autosaveName_;
  // The idle source that saves the frame first, while it waits.
  mutable unsigned pendingFrameSave_ = 0;
  bool visible_ = false;
  double contentSizePriority_ = 500;
  bool holdsContentSize_ = false;
  std::optional<NSSize> minimumContentSize_;
  std::uint64_t minimumGeneration_ = 0;
  std::unique_ptr<WindowPeer> peer_;
  std::shared_ptr<NSWindow> attachedSheet_;
  std::function<void(NSModalResponse)> sheetHandler_;
  std::weak_ptr<NSWindow> sheetParent_;
  mutable std::shared_ptr<NSUndoManager> undoManager_;
};

}  // namespace appkit
