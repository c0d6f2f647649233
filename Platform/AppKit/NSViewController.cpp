/*
 * Covers a controller's side of the view life cycle: loading its view on demand, keeping parent
 * and child links in step, passing on appearance changes, and swapping one child's view for
 * another's. Links from view to controller and from child to parent are weak, while ownership runs
 * downwards. An animated swap is a heap object shared by a GTK tick callback and a fallback timer;
 * each step computes the frames from the media clock, and whichever source first sees the end
 * finishes it.
 */
#include "Platform/AppKit/NSViewController.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSViewController, NSResponder)

std::shared_ptr<NSView> NSViewController::view() {
  // The flag stops recursion: a loadView() override that calls view() gets what has been set so
  // far, possibly null, instead of loading again.
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    loading_ = false;
    if (view_) viewDidLoad();
  }
  return view_;
}

void NSViewController::setView(const std::shared_ptr<NSView>& view) {
  if (view_ == view) return;
  // The old view may belong to another controller by now; its back link is cleared only while it
  // still names this one.
  if (view_ && view_->viewController_.lock().get() == this) view_->viewController_.reset();
  view_ = view;
  if (view_) view_->viewController_ = std::static_pointer_cast<NSViewController>(shared_from_this());
}

void NSViewController::loadView() {}

void NSViewController::addChildViewController(const std::shared_ptr<NSViewController>& child) {
  insertChildViewController(child, children_.size());
}

void NSViewController::insertChildViewController(const std::shared_ptr<NSViewController>& child, std::size_t index) {
  if (!child || child.get() == this) return;
  // Taken out first, the child has a single parent, and the index counts in the shortened list: in
  // A, B, C, inserting A at 2 leaves B, C, and min(2, 2) gives B, C, A.
  child->removeFromParentViewController();
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())), child);
  child->parent_ = std::static_pointer_cast<NSViewController>(shared_from_this());
}

void NSViewController::removeChildViewControllerAtIndex(std::size_t index) {
  if (index >= children_.size()) return;
  // This reference keeps the child alive after the erase drops the parent's, so its parent link
  // can still be cleared.
  auto child = children_[index];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  child->parent_.reset();
}

void NSViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  auto it = std::find_if(parent->children_.begin(), parent->children_.end(),
                         [this](const auto& c) { return c.get() == this; });
  if (it != parent->children_.end()) parent->removeChildViewControllerAtIndex(static_cast<std::size_t>(it - parent->children_.begin()));
}

// appeared_ changes in the did phase alone. Until then transitionStarted_ stops repeated will
// calls, and a call for the state already reached ends at the first test.
void NSViewController::sendAppearanceTransition(bool appearing, bool did) {
  if (appearing == appeared_) return;
  if (!did) {
    if (transitionStarted_) return;
    transitionStarted_ = true;
    appearing ? viewWillAppear() : viewWillDisappear();
    return;
  }
  transitionStarted_ = false;
  appeared_ = appearing;
  appearing ? viewDidAppear() : viewDidDisappear();
}

std::shared_ptr<NSResponder> NSViewController::defaultNextResponder() const {
  if (!view_) return nullptr;
  if (auto up = view_->superview()) return up;
  return view_->windowOfRoot_.lock();
}

// --- Transitions

namespace {

// One running transition: the two views, where each starts and ends, and
// the completion still to run.
struct Transition {
  std::weak_ptr<NSView> container, fromView, toView;
  // The new view ends at target and the old one leaves from it; toStart and fromEnd are that rect
  // moved by the slide, or equal to it without one.
  NSRect target{}, toStart{}, fromEnd{};
  bool crossfade = false;
  double start = 0;
  std::function<void()> completion;
  bool done = false;
};

NSRect lerpRect(NSRect a, NSRect b, double t) {
  return NSMakeRect(a.origin.x + (b.origin.x - a.origin.x) * t, a.origin.y + (b.origin.y - a.origin.y) * t,
                    a.size.width + (b.size.width - a.size.width) * t, a.size.height + (b.size.height - a.size.height) * t);
}

// Ends the transition: the from-view leaves with its frame and alpha put
// back, the to-view stays at the target.
void finishTransition(Transition& t) {
  // The tick callback, its destroy notice and the timer can all arrive here. The flag is set
  // before any outside call, so the first one does the work and the completion runs once.
  if (t.done) return;
  t.done = true;
  if (auto to = t.toView.lock()) {
    to->setFrame(t.target);
    to->setAlphaValue(1);
  }
  if (auto from = t.fromView.lock()) {
    from->removeFromSuperview();
    from->setFrame(t.target);
    from->setAlphaValue(1);
  }
  if (auto completion = std::move(t.completion)) completion();
}

// Eased progress at the media clock's time; true once the end is reached.
bool stepTransition(Transition& t) {
  auto to = t.toView.lock();
  auto from = t.fromView.lock();
  // Without the new view or the container nothing is left to move, so the caller is told to
  // finish; a missing old view does not end the run.
  if (!to || !t.container.lock()) return true;
  double progress = std::clamp((CACurrentMediaTime() - t.start) / NSViewController::transitionDuration, 0.0, 1.0);
  // Slow at both ends: 0.0625 s into the 0.25 s is progress 0.25, which gives 0.0625 * 2.5 =
  // 0.15625, while halfway stays 0.5.
  double eased = progress * progress * (3 - 2 * progress);
  to->setFrame(lerpRect(t.toStart, t.target, eased));
  if (from) from->setFrame(lerpRect(t.target, t.fromEnd, eased));
  if (t.crossfade) {
    to->setAlphaValue(eased);
    if (from) from->setAlphaValue(1 - eased);
  }
  return progress >= 1;
}

}  // namespace

void NSViewController::transitionFromViewController_toViewController_options_completionHandler(
    const std::shared_ptr<NSViewController>& from, const std::shared_ptr<NSViewController>& to,
    NSViewControllerTransitionOptions options, std::function<void()> completion) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!from || !to || from->parentViewController().get() != this || to->parentViewController().get() != this) {
    foundation::NSLog("ERROR: a view-controller transition needs two children of " + className() + "; nothing happens");
    return;
  }
  auto transition = std::make_shared<Transition>();
  transition->completion = std::move(completion);
  // A controller replaced by itself counts as having no old view; otherwise finishTransition()
  // would remove the view just shown.
  auto fromView = from == to ? nullptr : from->view();
  auto toView = to->view();
  std::shared_ptr<NSView> container = fromView ? fromView->superview() : nullptr;
  if (!container) container = view();
  if (!toView || !container) {
    foundation::NSLog("ERROR: a view-controller transition of " + className() + " has no view to show");
    return;
  }
  transition->container = container;
  transition->toView = toView;
  // An old view without a superview has no place to pass on: the new one then fills the
  // container's bounds, and nothing is removed at the end.
  transition->target = fromView && fromView->superview() == container ? fromView->frame() : container->bounds();
  if (fromView && fromView->superview() == container) transition->fromView = fromView;

  NSRect target = transition->target;
  transition->toStart = target;
  transition->fromEnd = target;
  // Up and down as the user sees them: a flipped container's y grows down.
  CGFloat down = container->isFlipped() ? 1 : -1;
  NSPoint shift{};
  // The mask strips 0x100 from forward (0x140) and backward (0x180), which leaves left (0x40) and
  // right (0x80). Two directions at once match no case and give no slide.
  switch (options & 0xF0) {
    case NSViewControllerTransitionSlideLeft & 0xF0: shift = {target.size.width, 0}; break;
    case NSViewControllerTransitionSlideRight & 0xF0: shift = {-target.size.width, 0}; break;
    case NSViewControllerTransitionSlideUp: shift = {0, down * target.size.height}; break;
    case NSViewControllerTransitionSlideDown: shift = {0, -down * target.size.height}; break;
    default: break;
  }
  // The views travel the same way: sliding left over a target at x 0 with width 300, the new one
  // comes from 300 and the old one goes to -300.
  transition->toStart.origin = {target.origin.x + shift.x, target.origin.y + shift.y};
  transition->fromEnd.origin = {target.origin.x - shift.x, target.origin.y - shift.y};
  transition->crossfade = (options & NSViewControllerTransitionCrossfade) != 0;
  bool animated = shift.x != 0 || shift.y != 0 || transition->crossfade;

  if (toView->superview() != container) {
    if (auto fv = transition->fromView.lock()) {
      container->addSubview(toView, NSWindowOrderingMode::above, fv);
    } else {
      container->addSubview(toView);
    }
  }
  ViewPeer* peer = container->peer();
  GtkWidget* widget = peer ? peer->widget() : nullptr;
  if (!animated || !widget || !gtk_widget_get_mapped(widget)) {
    // Nothing to watch: the swap happens on the next turn of the main loop.
    toView->setFrame(target);
    auto* held = new std::shared_ptr<Transition>(transition);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          finishTransition(**static_cast<std::shared_ptr<Transition>*>(data));
          return G_SOURCE_REMOVE;
        },
        held, +[](gpointer data) { delete static_cast<std::shared_ptr<Transition>*>(data); });
    return;
  }
  transition->start = CACurrentMediaTime();
  // Puts both views at their starting frames and alpha within this turn, before the first tick
  // arrives.
  stepTransition(*transition);
  // The frame clock drives the steps; should it stop (the window hidden),
  // a timer ends the transition all the same.
  auto* ticking = new std::shared_ptr<Transition>(transition);
  gtk_widget_add_tick_callback(
      widget,
      +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        Transition& t = **static_cast<std::shared_ptr<Transition>*>(data);
        if (t.done) return G_SOURCE_REMOVE;
        if (!stepTransition(t)) return G_SOURCE_CONTINUE;
        finishTransition(t);
        return G_SOURCE_REMOVE;
      },
      ticking, +[](gpointer data) {
        // The widget went away mid-transition: the swap still happens.
        auto* held = static_cast<std::shared_ptr<Transition>*>(data);
        finishTransition(**held);
        delete held;
      });
  auto* fallback = new std::shared_ptr<Transition>(transition);
  // First due after 250 + 500 = 750 ms, then every 750 ms while the media clock is short of the
  // duration. It has its own reference, since the tick callback may release its one earlier.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(transitionDuration * 1000) + 500,
      +[](gpointer data) -> gboolean {
        Transition& t = **static_cast<std::shared_ptr<Transition>*>(data);
        // Not before the media clock says the time is up (a manual clock
        // holds the transition where it puts it).
        if (!t.done && CACurrentMediaTime() - t.start < transitionDuration) return G_SOURCE_CONTINUE;
        finishTransition(t);
        return G_SOURCE_REMOVE;
      },
      fallback, +[](gpointer data) { delete static_cast<std::shared_ptr<Transition>*>(data); });
}

std::shared_ptr<NSViewController> NSViewController::uxViewController() {
  return std::static_pointer_cast<NSViewController>(shared_from_this());
}

std::shared_ptr<NSView> NSViewController::rootView() { return view(); }

void NSViewController::uxAddChild(const std::shared_ptr<NSViewController>& child) { addChildViewController(child); }

void NSViewController::uxRemoveFromParent() { removeFromParentViewController(); }

std::vector<std::shared_ptr<NSViewController>> NSViewController::uxChildren() { return children_; }

std::shared_ptr<NSViewController> NSViewController::uxParent() { return parentViewController(); }

}  // namespace appkit
