/*
 * Keeps a window's state apart from its GTK side: the fields hold the truth, and a peer, made when
 * the window is first shown on a display, is told of each change if it exists. Content views move
 * in and out in a fixed order, with will calls before the change and did calls after it. Key and
 * main status live in the application, while the first responder is kept here as a weak reference.
 * Size changes from code, layout and the user arrive by separate paths that differ in the priority
 * they leave behind and in whom they tell. Frames are saved to the user defaults under the
 * autosave name.
 */
#include "Platform/AppKit/NSWindow.h"

#include <glib.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/AppKit/NSWindowController.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSWindow, NSResponder, cls.addAction("selectNextKeyView:", &NSWindow::selectNextKeyView);
                    cls.addAction("selectPreviousKeyView:", &NSWindow::selectPreviousKeyView);)

// --- Saved frames

namespace {

// Saving and restoring both build the key here, so they agree: the name Main gives "NSWindow Frame
// Main".
std::string frameKey(const std::string& name) { return "NSWindow Frame " + name; }

// The screen the window sits on; a common laptop screen without a display.
NSRect screenFrame() { return WindowPeer::screenFrame().value_or(NSMakeRect(0, 0, 1440, 900)); }

}  // namespace

// --- The window

NSWindow::NSWindow() : NSWindow(NSMakeRect(0, 0, 480, 270), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true) {}

// The rect is taken as it is, so the size in frame_ is the content's size throughout. The backing
// store and the last argument have no effect, and no peer is made yet.
NSWindow::NSWindow(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType, bool)
    : frame_(contentRect), styleMask_(style) {}

NSWindow::~NSWindow() {
  // A first save still waiting in the idle queue is dropped; nothing is written for a window that
  // is going away.
  if (pendingFrameSave_) g_source_remove(pendingFrameSave_);
  // Let go while shown (a program quitting with its windows open): taking
  // the content's widgets down moves GTK's focus, which must not reach a
  // window that can no longer be shared.
  if (peer_) peer_->windowGoing();
  if (contentView_) contentView_->releasePeers();
}

// Needs a window already owned by a shared_ptr, so it cannot be called from the constructor or the
// destructor.
std::shared_ptr<NSWindow> NSWindow::self() { return std::static_pointer_cast<NSWindow>(shared_from_this()); }

void NSWindow::setStyleMask(NSWindowStyleMask mask) {
  APPKIT_MAIN_THREAD_ONLY();
  styleMask_ = mask;
  if (peer_) peer_->update();
}

void NSWindow::setTitle(const std::string& title) {
  APPKIT_MAIN_THREAD_ONLY();
  title_ = title;
  if (peer_) peer_->update();
}

void NSWindow::setTitleVisibility(NSWindowTitleVisibility visibility) {
  APPKIT_MAIN_THREAD_ONLY();
  titleVisibility_ = visibility;
  if (peer_) peer_->update();
}

void NSWindow::setTitlebarAppearsTransparent(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  titlebarTransparent_ = flag;
  if (peer_) peer_->update();
}

void NSWindow::setShowsMainMenuButton(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  showsMainMenuButton_ = flag;
  if (peer_) peer_->update();
}

void NSWindow::setFrame(NSRect frame, bool) {
  APPKIT_MAIN_THREAD_ONLY();
  // A size that is infinite or not a number drops the whole call, origin included.
  if (!std::isfinite(frame.size.width) || !std::isfinite(frame.size.height)) return;
  frame_.origin = frame.origin;
  setContentSizeInternal(frame.size);
}

void NSWindow::setContentSize(NSSize size) {
  APPKIT_MAIN_THREAD_ONLY();
  // The strength with which minimumContentSize() hands the current size to the layout engine. A
  // resize by the user replaces it with the drag priority.
  contentSizePriority_ = 500;
  // As AppKit does, the minimum size limits the user's resizing only.
  setContentSizeInternal(size);
}

void NSWindow::setHoldsContentSize(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (holdsContentSize_ == flag) return;
  holdsContentSize_ = flag;
  // contentSizePriority() answers differently from now on, so the content has to be laid out
  // again.
  if (contentView_) contentView_->setNeedsLayout(true);
}

double NSWindow::contentSizePriority() const {
  // Holding outranks the stored priority without overwriting it; the stored one counts again once
  // the flag is cleared.
  return holdsContentSize_ ? NSLayoutPriorityRequired : contentSizePriority_;
}

void NSWindow::setContentSizeInternal(NSSize size) {
  // Compared before the field is overwritten. View and peer get the size even when it is the same,
  // but only a real change leads to a save.
  bool changed = frame_.size != size;
  frame_.size = size;
  if (contentView_) contentView_->setFrameSize(size);
  if (peer_) peer_->setContentSize(size);
  if (changed) frameDidChange();
}

void NSWindow::setMinSize(NSSize size) {
  APPKIT_MAIN_THREAD_ONLY();
  // The current frame is not enlarged here; the limit comes in through minimumContentSize().
  minSize_ = size;
  if (peer_) peer_->update();
}

void NSWindow::center() {
  APPKIT_MAIN_THREAD_ONLY();
  NSRect screen = screenFrame();
  // On a 1440 by 900 screen at the origin, a 480 by 270 window lands at x 480 and y 630 * 2 / 3 =
  // 420, where the exact middle would be y 315.
  frame_.origin.x = std::round(screen.origin.x + (screen.size.width - frame_.size.width) / 2);
  // AppKit puts a centred window a little above the middle.
  frame_.origin.y = std::round(screen.origin.y + (screen.size.height - frame_.size.height) * 2 / 3);
  frameDidChange();
}

void NSWindow::frameDidChange() {
  // An empty name means no autosave. setFrameUsingName() relies on this when it clears the name
  // during a restore.
  if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
}

void NSWindow::setContentView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (view == contentView_) return;
  auto window = self();
  // The local reference keeps the old view alive after contentView_ is reset, for the did calls
  // that follow.
  if (auto old = contentView_) {
    if (visible_) old->appearanceTransition(false, false);
    old->forEachInSubtree([](NSView& v) { v.viewWillMoveToWindow(nullptr); });
    // Done while the old tree is still in place, so the keyboard focus does not stay with a view
    // that is leaving.
    viewLeavingWindow(*old);
    old->releasePeers();
    old->setWindowOfRoot(nullptr);
    contentView_.reset();
    old->forEachInSubtree([](NSView& v) { v.viewDidMoveToWindow(); });
    if (visible_) old->appearanceTransition(false, true);
  }
  if (!view) return;
  // A view has one place at a time, so it leaves its former superview before it becomes a root
  // here.
  if (view->superview()) view->removeFromSuperview();
  view->forEachInSubtree([&](NSView& v) { v.viewWillMoveToWindow(window); });
  if (visible_) view->appearanceTransition(true, false);
  contentView_ = view;
  view->setWindowOfRoot(window);
  view->setFrame(NSRect{{0, 0}, frame_.size});
  view->setNeedsLayout(true);
  // Before the window has a peer there is nothing to build widgets for; orderFront() does this
  // step later.
  if (peer_) {
    view->realizePeers();
    peer_->setContent(view->peer());
  }
  view->forEachInSubtree([](NSView& v) { v.viewDidMoveToWindow(); });
  view->effectiveAppearanceChanged();
  if (visible_) view->appearanceTransition(true, true);
}

void NSWindow::setContentViewController(const std::shared_ptr<NSViewController>& controller) {
  APPKIT_MAIN_THREAD_ONLY();
  if (controller == contentViewController_) return;
  contentViewController_ = controller;
  // Asking for the view loads it if needed. A null controller gives a null view, which empties the
  // window.
  auto view = controller ? controller->view() : nullptr;
  // The window takes the size the controller's view was made with.
  if (view && view->frame().size.width > 0 && view->frame().size.height > 0) {
    // Comes before the view is installed because setContentView() sizes the new view from frame_.
    // A view with no width or height takes the window's size instead.
    setContentSizeInternal(view->frame().size);
  }
  setContentView(view);
}

void NSWindow::setToolbar(const std::shared_ptr<NSToolbar>& toolbar) {
  APPKIT_MAIN_THREAD_ONLY();
  if (toolbar_ == toolbar) return;
  // The old toolbar lets go of the window before the new one is attached, and the peer is told
  // once, after both.
  if (toolbar_) toolbar_->attachToWindow(nullptr);
  toolbar_ = toolbar;
  if (toolbar_) toolbar_->attachToWindow(self());
  if (peer_) peer_->toolbarChanged();
}

// --- Ordering and closing

void NSWindow::orderFront(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  // A window already shown is just raised, without a second round of appearance calls.
  if (visible_) {
    if (peer_) peer_->present();
    return;
  }
  auto window = self();
  // The application lists every window that has been shown (its appearance
  // reaches them through that list).
  NSApplication::shared()->windowCreated(window);
  if (contentView_) contentView_->appearanceTransition(true, false);
  visible_ = true;
  // Without a display the window still counts as visible and its appearance calls still fire, but
  // it has no peer. After orderOut() the old peer is still there and is used again; after close()
  // a new one is made.
  if (NSApplication::hasDisplay() && !peer_) {
    peer_ = std::make_unique<WindowPeer>(*this);
    if (contentView_) {
      // The content's widgets must exist before the window's peer can be given them.
      contentView_->realizePeers();
      peer_->setContent(contentView_->peer());
    }
    peer_->toolbarChanged();
  }
  // Laid out before it is presented, so that the window comes up with its content in place.
  layoutIfNeeded();
  if (peer_) peer_->present();
  if (contentView_) contentView_->appearanceTransition(true, true);
}

void NSWindow::makeKeyAndOrderFront(const std::shared_ptr<NSObject>& sender) {
  APPKIT_MAIN_THREAD_ONLY();
  orderFront(sender);
  makeKeyWindow();
  makeMainWindow();
}

void NSWindow::orderOut(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!visible_) return;
  auto window = self();
  // The will call goes out while the window still counts as visible, the did call once it is
  // hidden. The peer is kept, unlike in close().
  if (contentView_) contentView_->appearanceTransition(false, false);
  visible_ = false;
  if (peer_) peer_->hide();
  if (contentView_) contentView_->appearanceTransition(false, true);
  NSApplication::shared()->windowClosed(window, false);
}

void NSWindow::performClose(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  auto delegate = delegate_.lock();
  // The delegate can refuse here, whereas close() does not ask it.
  if (delegate && !delegate->windowShouldClose(self())) return;
  close();
}

void NSWindow::close() {
  APPKIT_MAIN_THREAD_ONLY();
  // Holds the window through the whole method, since the delegate or the application may let go of
  // the last other reference.
  auto window = self();
  // A sheet goes with its window, as its Cancel; a closed sheet is ended.
  if (attachedSheet_) endSheet(attachedSheet_, NSModalResponseCancel);
  // A sheet is ended through its parent, so that the parent's handler gets the Cancel code. It is
  // then ordered out by dismissModal(), and the steps below do not run for it.
  if (auto parent = sheetParent_.lock()) {
    parent->endSheet(window, NSModalResponseCancel);
    return;
  }
  // Must come before the peer is destroyed, because the position on screen is asked of the peer.
  recordFrameForAutosave();
  if (auto delegate = delegate_.lock()) delegate->windowWillClose(NSNotification{NSWindowWillCloseNotification, window});
  if (contentView_ && visible_) contentView_->appearanceTransition(false, false);
  // Remembered because the flag is cleared before the did call, which is due only if the window
  // was showing.
  bool wasVisible = visible_;
  visible_ = false;
  if (contentView_) contentView_->releasePeers();
  peer_.reset();
  if (contentView_ && wasVisible) contentView_->appearanceTransition(false, true);
  NSApplication::shared()->windowClosed(window);
}

// --- Sheets and modal presentation

void NSWindow::beginSheet(const std::shared_ptr<NSWindow>& sheet, std::function<void(NSModalResponse)> handler) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!sheet || sheet.get() == this) return;
  // One sheet at a time: a refused call leaves both windows as they were, and its handler is not
  // run.
  if (attachedSheet_ || sheet->isSheet()) {
    foundation::NSLog("WARN: beginSheet refused: a sheet is already attached to \"" + title_ + "\"");
    return;
  }
  // Both links and the handler are in place before the sheet is shown, so a sheet that ends itself
  // while being shown finds its parent.
  attachedSheet_ = sheet;
  sheetHandler_ = std::move(handler);
  sheet->sheetParent_ = self();
  sheet->presentModal(this);
}

void NSWindow::endSheet(const std::shared_ptr<NSWindow>& sheet, NSModalResponse code) {
  APPKIT_MAIN_THREAD_ONLY();
  // A window that is not the attached sheet is ignored, so ending the same sheet twice runs the
  // handler once.
  if (!sheet || sheet != attachedSheet_) return;
  // The handler may release the last owner of either window, or begin the
  // next sheet: everything is taken out first.
  auto keep = self();
  auto ended = std::move(attachedSheet_);
  auto handler = std::move(sheetHandler_);
  attachedSheet_.reset();
  sheetHandler_ = nullptr;
  ended->sheetParent_.reset();
  ended->dismissModal();
  if (handler) handler(code);
}

void NSWindow::presentModal(NSWindow* parent) {
  // Showing comes first because it is what creates the peer that the next line needs.
  makeKeyAndOrderFront(nullptr);
  if (peer_) peer_->setModal(parent ? parent->peer() : nullptr);
}

void NSWindow::dismissModal() {
  if (peer_) peer_->setModal(nullptr);
  orderOut(nullptr);
}

// --- Key and main

bool NSWindow::isKeyWindow() const { return NSApplication::shared()->keyWindow().get() == this; }
bool NSWindow::isMainWindow() const { return NSApplication::shared()->mainWindow().get() == this; }

void NSWindow::makeKeyWindow() {
  APPKIT_MAIN_THREAD_ONLY();
  if (!canBecomeKeyWindow()) return;
  // The application keeps the key window, so the change is made there before the peer raises the
  // window.
  NSApplication::shared()->windowBecameKey(self());
  if (peer_) peer_->present();
}

void NSWindow::makeMainWindow() {
  APPKIT_MAIN_THREAD_ONLY();
  if (canBecomeMainWindow()) NSApplication::shared()->windowBecameMain(self());
}

void NSWindow::becomeKeyWindow() {
  if (auto delegate = delegate_.lock()) delegate->windowDidBecomeKey(NSNotification{NSWindowDidBecomeKeyNotification, self()});
  // Also to the default centre, where views that look different in the key
  // window (a table's selected rows) follow it.
  foundation::NotificationCenter::default_()->post(NSWindowDidBecomeKeyNotification, foundation::AnyValue(self()));
}

void NSWindow::resignKeyWindow() {
  if (auto delegate = delegate_.lock()) delegate->windowDidResignKey(NSNotification{NSWindowDidResignKeyNotification, self()});
  foundation::NotificationCenter::default_()->post(NSWindowDidResignKeyNotification, foundation::AnyValue(self()));
}

void NSWindow::becomeMainWindow() {
  // Unlike the key window's changes, this goes to the delegate alone and is not posted to the
  // default centre.
  if (auto delegate = delegate_.lock()) delegate->windowDidBecomeMain(NSNotification{NSWindowDidBecomeMainNotification, self()});
}

void NSWindow::resignMainWindow() {
  if (auto delegate = delegate_.lock()) delegate->windowDidResignMain(NSNotification{NSWindowDidResignMainNotification, self()});
}

void NSWindow::peerBecameActive(bool active) {
  auto app = NSApplication::shared();
  if (active) {
    app->windowBecameKey(self());
    app->windowBecameMain(self());
  } else if (isKeyWindow()) {
    app->windowBecameKey(nullptr);
  }
}

bool NSWindow::makeFirstResponder(const std::shared_ptr<NSResponder>& responder) {
  APPKIT_MAIN_THREAD_ONLY();
  auto current = firstResponder_.lock();
  if (current == responder) return true;
  // A current responder that refuses to resign stops the change before anything else has happened.
  if (current && !current->resignFirstResponder()) return false;
  // Another responder may answer the toolbar's actions.
  NSToolbar::setNeedsValidation();
  if (!responder || responder.get() == this) {
    firstResponder_ = self();
    if (peer_) peer_->firstResponderChanged();
    return true;
  }
  // The previous responder has already resigned by now, so on a refusal the window itself takes
  // the keyboard, and false tells the caller that its choice failed.
  if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()) {
    firstResponder_ = self();
    if (peer_) peer_->firstResponderChanged();
    return false;
  }
  firstResponder_ = responder;
  if (peer_) peer_->firstResponderChanged();
  return true;
}

void NSWindow::selectNextKeyView(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  // With the window itself as first responder there is no view to start from, and nothing moves.
  if (auto view = std::dynamic_pointer_cast<NSView>(firstResponder())) {
    if (auto next = view->nextValidKeyView()) makeFirstResponder(next);
  }
}

void NSWindow::selectPreviousKeyView(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  if (auto view = std::dynamic_pointer_cast<NSView>(firstResponder())) {
    if (auto previous = view->previousValidKeyView()) makeFirstResponder(previous);
  }
}

void NSWindow::keyDown(const NSEvent& event) {
  constexpr NSEventModifierFlags other = NSEventModifierFlagCommand | NSEventModifierFlagControl | NSEventModifierFlagOption;
  bool tab = event.characters == "\t" || event.characters == NSBackTabCharacter;
  // Shift is left out of the test, since Shift with Tab means backwards, as the back-tab character
  // does. Tab with Command, Control or Option goes up the responder chain.
  if (tab && !(event.modifierFlags & other)) {
    bool backwards = event.characters == NSBackTabCharacter || (event.modifierFlags & NSEventModifierFlagShift);
    auto view = std::dynamic_pointer_cast<NSView>(firstResponder());
    auto target = !view ? nullptr : backwards ? view->previousValidKeyView() : view->nextValidKeyView();
    if (target) {
      makeFirstResponder(target);
      return;
    }
    // A view controller with the keyboard (a page) hands it to its first
    // control, or its last going backwards.
    auto controller = std::dynamic_pointer_cast<NSViewController>(firstResponder());
    // The loaded check comes first, so that pressing Tab does not load a controller's view.
    if (controller && controller->isViewLoaded() && peer_ && peer_->moveKeyFocusInto(*controller->view(), backwards)) {
      return;
    }
  }
  NSResponder::keyDown(event);
}

std::shared_ptr<NSTextView> NSWindow::fieldEditor(bool createFlag, const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  // One editor serves the whole window and is made on first demand. With createFlag false the
  // result is null until then.
  if (!fieldEditor_ && createFlag) {
    fieldEditor_ = make<NSTextView>();
    fieldEditor_->setFieldEditor(true);
  }
  return fieldEditor_;
}

void NSWindow::viewLeavingWindow(NSView& view) {
  // The window takes over directly, without asking the leaving view to resign, so the view cannot
  // refuse.
  if (auto current = std::dynamic_pointer_cast<NSView>(firstResponder_.lock()); current && current->isDescendantOf(view)) {
    firstResponder_ = self();
  }
}

std::shared_ptr<NSUndoManager> NSWindow::undoManager() const {
  // Made on the first request, even through a const window, and then kept for later callers.
  if (!undoManager_) undoManager_ = make<NSUndoManager>();
  return undoManager_;
}

void NSWindow::performWindowDragWithEvent(const NSEvent& event) {
  APPKIT_MAIN_THREAD_ONLY();
  if (peer_) peer_->beginMove(event);
}

void NSWindow::mouseDown(const NSEvent& event) {
  unhandledMouseDown_ = true;
  NSResponder::mouseDown(event);
}

std::shared_ptr<NSResponder> NSWindow::defaultNextResponder() const {
  if (auto controller = windowController_.lock()) return controller;
  return NSApplication::shared();
}

// --- Appearance

void NSWindow::setAppearance(const std::shared_ptr<NSAppearance>& appearance) {
  APPKIT_MAIN_THREAD_ONLY();
  appearance_ = appearance;
  // A content view with an appearance of its own does not follow the window's, so it is not told.
  if (contentView_ && !contentView_->appearance()) contentView_->effectiveAppearanceChanged();
  if (peer_) peer_->update();
}

std::shared_ptr<NSAppearance> NSWindow::effectiveAppearance() const {
  return appearance_ ? appearance_ : NSApplication::shared()->effectiveAppearance();
}

// --- Frame autosave

bool NSWindow::setFrameAutosaveName(const std::string& name) {
  APPKIT_MAIN_THREAD_ONLY();
  autosaveName_ = name;
  if (name.empty()) return true;
  // A restored frame needs no first save. A save already waiting needs no second one either: it
  // reads the autosave name when it runs and so picks up the new name.
  if (setFrameUsingName(name) || pendingFrameSave_) return true;
  // Writing the defaults waits for the disk: a window being made and shown
  // does not wait for it.
  pendingFrameSave_ = g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        if (auto window = static_cast<std::weak_ptr<NSWindow>*>(data)->lock()) {
          // Cleared before saving; otherwise saveFrameUsingName() would try to remove the very
          // source that is running.
          window->pendingFrameSave_ = 0;
          if (!window->autosaveName_.empty()) window->saveFrameUsingName(window->autosaveName_);
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<NSWindow>(self()), +[](gpointer data) { delete static_cast<std::weak_ptr<NSWindow>*>(data); });
  return true;
}

void NSWindow::saveFrameUsingName(const std::string& name) const {
  // Takes back the waiting idle save, as the frame is written right now.
  if (pendingFrameSave_) {
    g_source_remove(pendingFrameSave_);
    pendingFrameSave_ = 0;
  }
  NSRect screen = screenFrame();
  char text[160];
  // Window first, then screen: a 480 by 270 window at 480, 420 on a 1440 by 900 screen gives "480
  // 420 480 270 0 0 1440 900 ". Restoring reads the first four numbers.
  std::snprintf(text, sizeof text, "%.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f ", frame_.origin.x, frame_.origin.y,
                frame_.size.width, frame_.size.height, screen.origin.x, screen.origin.y, screen.size.width,
                screen.size.height);
  foundation::UserDefaults::standard()->set(foundation::AnyValue(std::string(text)), frameKey(name));
}

void NSWindow::recordFrameForAutosave() {
  APPKIT_MAIN_THREAD_ONLY();
  if (autosaveName_.empty()) return;
  // The origin is refreshed from the peer at this point; if there is no peer or no answer, the
  // recorded origin is saved.
  if (peer_) {
    if (auto origin = peer_->screenOrigin()) frame_.origin = *origin;
  }
  saveFrameUsingName(autosaveName_);
}

bool NSWindow::setFrameUsingName(const std::string& name) {
  APPKIT_MAIN_THREAD_ONLY();
  auto saved = foundation::UserDefaults::standard()->string(frameKey(name));
  if (!saved) return false;
  std::istringstream in(*saved);
  double x, y, w, h;
  // Missing numbers, a size of zero or less and a side above 100000 are refused before any field
  // changes, and false lets the caller go on as if nothing had been saved.
  if (!(in >> x >> y >> w >> h) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) ||
      w <= 0 || h <= 0 || w > 100000 || h > 100000) {
    foundation::NSLog("Ignoring the saved window frame \"" + *saved + "\" under \"" + frameKey(name) + "\"");
    return false;
  }
  std::string keep = autosaveName_;
  autosaveName_.clear();  // restoring is no change to save
  frame_.origin = NSPoint{x, y};
  placesAtFrameOrigin_ = true;
  setContentSize(NSSize{w, h});
  autosaveName_ = keep;
  return true;
}

// --- Layout

void NSWindow::layoutIfNeeded() {
  APPKIT_MAIN_THREAD_ONLY();
  if (!contentView_) return;
  contentView_->layoutSubtreeIfNeeded();
  if (LayoutEngine::checksAmbiguity()) LayoutEngine::reportAmbiguousLayout(*contentView_);
}

void NSWindow::afterNextFrame(std::function<void()> work) {
  APPKIT_MAIN_THREAD_ONLY();
  // Without a peer there is no frame to wait for, so the work runs before this call returns.
  // afterFirstFrame() follows the same rule.
  if (peer_) {
    peer_->afterNextFrame(std::move(work));
  } else {
    work();
  }
}

void NSWindow::afterFirstFrame(std::function<void()> work) {
  APPKIT_MAIN_THREAD_ONLY();
  if (peer_) {
    peer_->afterFirstFrame(std::move(work));
  } else {
    work();
  }
}

void NSWindow::layoutPassRequested() {
  if (peer_) peer_->queueLayout();
}

NSSize NSWindow::minimumContentSize() {
  NSSize constrained{};
  if (holdsContentSize_) {
    // Nothing the content asks for changes the size.
    constrained = frame_.size;
  } else if (contentView_) {
    // The live engine answers: its root's pull goes to zero at the priority
    // of a user's drag, and back. Kept until the constraints change.
    LayoutEngine& engine = contentView_->layoutEngine();
    // The shrunk size is costly enough to be cached: it is worked out again when there is none yet
    // or when the engine's constraint generation has moved on.
    if (!minimumContentSize_ || minimumGeneration_ != engine.constraintsGeneration()) {
      engine.setRootSize(contentView_->frame().size, contentSizePriority());
      minimumContentSize_ = engine.shrunkRootSize(NSLayoutPriorityDragThatCanResizeWindow);
      minimumGeneration_ = engine.constraintsGeneration();
    }
    constrained = *minimumContentSize_;
  }
  // Each side takes the larger limit on its own: content needing 300 by 100 with a minimum of 200
  // by 150 gives 300 by 150.
  return NSSize{std::max(constrained.width, minSize_.width), std::max(constrained.height, minSize_.height)};
}

void NSWindow::contentSizeChangedByLayout(NSSize size) {
  // The priority stays as it was, since neither code nor user chose this size, and the delegate is
  // not asked or told.
  frame_.size = size;
  if (contentView_) contentView_->setFrameSize(size);
  if (peer_) peer_->setContentSize(size);
  frameDidChange();
}

void NSWindow::contentSizeChangedByUser(NSSize size) {
  // A report of the size the window already has ends here, with no delegate call, no change of
  // priority and no save.
  if (size == frame_.size) return;
  auto window = self();
  // The delegate may answer with another size, and that answer is what gets stored and passed to
  // the content view.
  if (auto delegate = delegate_.lock()) size = delegate->windowWillResize_toSize(window, size);
  contentSizePriority_ = NSLayoutPriorityDragThatCanResizeWindow;
  frame_.size = size;
  if (contentView_) contentView_->setFrameSize(size);
  frameDidChange();
  if (auto delegate = delegate_.lock()) delegate->windowDidResize(NSNotification{NSWindowDidResizeNotification, window});
}

}  // namespace appkit
