/*
 * Keeps the view tree and what a view settles with its neighbours: geometry, constraints, layout,
 * appearance, coordinates, key focus and the GTK peers. The tree is cut into regions: the root and
 * each island (a frame-placed view that no outside constraint reaches into) have a layout engine
 * of their own, made on first use. A change is recorded, told to the region's engine and followed
 * by a request for a pass; layoutSubtreeIfNeeded runs the pass from the root and hands solved
 * frames down through layout(). Views without a peer keep their state until realizePeers. The
 * region cache and pending count are shared by all trees.
 */
#include "Platform/AppKit/NSView.h"

#include <algorithm>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSDragging.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/DragPeer.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSView, NSResponder)
APPKIT_DEFINE_CLASS(NSTrackingArea, NSObject)

namespace {

// Views whose constraints need updating: a pass walks the tree for them only
// when there are any.
std::size_t pendingConstraintUpdates = 0;

// Shrinking above every optional priority leaves only the required ones.
constexpr double aboveOptionalPriority = 999.995;

}  // namespace

NSView::NSView() : NSView(NSZeroRect) {}

NSView::NSView(NSRect frame) : frame_(frame), bounds_{{0, 0}, frame.size}, layoutId_(nextLayoutId()) {}

NSView::~NSView() {
  // The count must lose this view too, or later passes would go on walking their trees for a view
  // that is gone.
  if (needsUpdateConstraints_) --pendingConstraintUpdates;
  // Children outlive their superview only through other owners; they become
  // roots of their own.
  if (!subviews_.empty()) regionsChanged();
  for (auto& child : subviews_) {
    // An engine the child made as an island has the island mode. As a root it needs one in tree
    // mode, which layoutEngine makes when it is next asked.
    child->superview_.reset();
    child->engine_.reset();
  }
}

// --- Geometry

void NSView::setFrame(NSRect frame) {
  APPKIT_MAIN_THREAD_ONLY();
  // Origin and size are reported one after the other, so a frame that changes both reaches the
  // peer and the superview twice, the first time with the old size.
  setFrameOrigin(frame.origin);
  setFrameSize(frame.size);
}

void NSView::setFrameOrigin(NSPoint origin) {
  APPKIT_MAIN_THREAD_ONLY();
  // The early return also ends loops in which a superview answers subviewFrameDidChange by setting
  // the same origin again.
  if (frame_.origin == origin) return;
  frame_.origin = origin;
  // A moved frame-placed view shifts the constants of its mask rows.
  if (translatesMask_ && !applyingSolution_ && !superview_.expired()) maskChanged();
  if (peer_) peer_->frameChanged();
  if (auto up = superview()) up->subviewFrameDidChange(*this);
}

void NSView::setFrameSize(NSSize size) {
  APPKIT_MAIN_THREAD_ONLY();
  if (frame_.size == size) return;
  frame_.size = size;
  bounds_.size = size;
  // Only the flag is set, without the queueing of setNeedsLayout. A frame from the solver arrives
  // during a pass, and layoutRegion reads the flag when its walk reaches this view.
  needsLayout_ = true;
  if (layer_) layer_->setFrame(NSRect{{0, 0}, size});
  // A root has no mask rows, since those place a view in its superview. Its new size is given to
  // the engine at the start of the next pass, so it asks for the pass directly.
  bool isRoot = superview_.expired();
  if (translatesMask_ && !applyingSolution_ && !isRoot) maskChanged();
  if (isRoot) requestLayoutPass();
  if (peer_) {
    peer_->frameChanged();
    peer_->needsDisplay();
  }
  if (auto up = superview()) up->subviewFrameDidChange(*this);
}

void NSView::setBounds(NSRect bounds) {
  APPKIT_MAIN_THREAD_ONLY();
  bounds_ = bounds;
  if (peer_) peer_->frameChanged();
}

void NSView::setBoundsOrigin(NSPoint origin) {
  APPKIT_MAIN_THREAD_ONLY();
  setBounds(NSRect{origin, bounds_.size});
}

// --- The view tree

void NSView::forEachInSubtree(const std::function<void(NSView&)>& visit) {
  visit(*this);
  // The list is copied after the view's own visit: children which that visit adds are seen, while
  // changes made during the children's visits do not disturb the loop.
  auto children = subviews_;
  for (auto& child : children) child->forEachInSubtree(visit);
}

std::shared_ptr<NSView> NSView::rootView() const {
  auto view = std::const_pointer_cast<NSView>(sharedAs<NSView>());
  while (auto up = view->superview()) view = up;
  return view;
}

std::shared_ptr<NSWindow> NSView::window() const {
  // Only the root records its window, so a subtree that joins another tree changes window without
  // a write to each of its views.
  const NSView* view = this;
  while (auto up = view->superview_.lock()) view = up.get();
  return view->windowOfRoot_.lock();
}

bool NSView::isDescendantOf(const NSView& view) const {
  // The walk starts at the view itself, so a view counts as its own descendant. holdsKeyboard
  // relies on this when the view itself is the first responder.
  for (const NSView* v = this; v;) {
    if (v == &view) return true;
    auto up = v->superview_.lock();
    v = up.get();
  }
  return false;
}

bool NSView::holdsKeyboard() const {
  auto window = this->window();
  auto view = std::dynamic_pointer_cast<NSView>(window ? window->firstResponder() : nullptr);
  return view && view->isDescendantOf(*this);
}

std::shared_ptr<NSView> NSView::ancestorSharedWithView(const NSView& view) const {
  // The usual pairs first (a view and its superview, siblings), without a
  // walk to the root.
  auto self = std::const_pointer_cast<NSView>(sharedAs<NSView>());
  if (&view == this) return self;
  auto up = superview();
  if (up && up.get() == &view) return up;
  auto viewUp = view.superview_.lock();
  if (viewUp.get() == this) return self;
  if (up && viewUp == up) return up;
  // Going upwards from this view, the first ancestor that also holds the other one is the nearest.
  // Views in different trees share none, and the answer is null.
  for (auto a = self; a; a = a->superview()) {
    if (view.isDescendantOf(*a)) return a;
  }
  return nullptr;
}

void NSView::addSubview(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!view) return;
  insertSubviewAt(view, subviews_.size());
}

void NSView::addSubview(const std::shared_ptr<NSView>& view, NSWindowOrderingMode place,
                        const std::shared_ptr<NSView>& relativeTo) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!view) return;
  // Later subviews are in front. Without a sibling to go by, or with one that is not a subview
  // here, below means the back (0) and above the front. In [A, B, C] relative to B, below gives 1
  // and above gives 2. These indexes count a view that is already in the list; insertSubviewAt
  // corrects for its removal.
  std::size_t index = place == NSWindowOrderingMode::below ? 0 : subviews_.size();
  if (relativeTo) {
    auto it = std::find(subviews_.begin(), subviews_.end(), relativeTo);
    if (it != subviews_.end()) {
      index = static_cast<std::size_t>(it - subviews_.begin()) + (place == NSWindowOrderingMode::above ? 1 : 0);
    }
  }
  insertSubviewAt(view, index);
}

void NSView::setSubviews(const std::vector<std::shared_ptr<NSView>>& views) {
  APPKIT_MAIN_THREAD_ONLY();
  // The views to keep stay in the tree, so they get no leave and join calls. Adding a present view
  // again moves it to the front, and so the list ends in the order asked for: [A, B, C] set to [C,
  // A] becomes [A, C] when B goes, stays so when C is added, and becomes [C, A] with A.
  for (auto& old : std::vector(subviews_)) {
    if (std::find(views.begin(), views.end(), old) == views.end()) old->removeFromSuperview();
  }
  for (auto& view : views) addSubview(view);
}

void NSView::replaceSubview(const std::shared_ptr<NSView>& oldView, const std::shared_ptr<NSView>& newView) {
  APPKIT_MAIN_THREAD_ONLY();
  auto it = std::find(subviews_.begin(), subviews_.end(), oldView);
  if (it == subviews_.end() || !newView) return;
  std::size_t index = static_cast<std::size_t>(it - subviews_.begin());
  oldView->removeFromSuperview();
  // The index is from before the removal, whose callbacks may have shortened the list. The new
  // view may also be a sibling: replacing C by A in [A, B, C] removes C, then moves A from 0 to
  // the end, giving [B, A].
  insertSubviewAt(newView, std::min(index, subviews_.size()));
}

namespace {

// The controllers whose views are in a subtree, in the subtree's order.
std::vector<std::shared_ptr<NSViewController>> controllersInSubtree(NSView& subtree) {
  std::vector<std::shared_ptr<NSViewController>> controllers;
  // A stack in place of recursion. Children are pushed last to first, so the first child is popped
  // first: a view comes before its subviews, and a subtree is finished before the next sibling
  // begins.
  std::vector<NSView*> stack{&subtree};
  while (!stack.empty()) {
    NSView* view = stack.back();
    stack.pop_back();
    if (auto vc = view->viewController()) controllers.push_back(std::move(vc));
    for (auto it = view->subviews().rbegin(); it != view->subviews().rend(); ++it) stack.push_back(it->get());
  }
  return controllers;
}

// Appear and disappear calls of the controllers whose views are in a subtree.
void sendAppearance(NSView& subtree, bool appearing, bool did) {
  // The controllers are gathered, and kept alive, before the first call, so a callback that
  // changes the tree does not change who is told. With did false the call comes before the change,
  // with did true after it.
  for (auto& vc : controllersInSubtree(subtree)) vc->sendAppearanceTransition(appearing, did);
}

// One end inside the subtree is enough. A constraint installed above the subtree with both ends
// inside it counts as well.
bool referencesSubtree(const NSLayoutConstraint& c, const NSView& subtree) {
  auto first = c.firstView();
  auto second = c.secondView();
  return (first && first->isDescendantOf(subtree)) || (second && second->isDescendantOf(subtree));
}

}  // namespace

void NSView::insertSubviewAt(const std::shared_ptr<NSView>& view, std::size_t index) {
  // A view without subviews can't hold this one: no walk to the root.
  if (view.get() == this || (!view->subviews_.empty() && isDescendantOf(*view))) {
    foundation::NSLog("Refusing to make a view a subview of itself or of one of its descendants: " + view->description());
    return;
  }
  auto self = sharedAs<NSView>();
  // The superview stays the same, so neither the engine nor the move callbacks are involved: only
  // the order of the list and of the widgets changes.
  if (view->superview().get() == this) {
    // Re-adding moves it to the requested place (in front, by default).
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    std::size_t old = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // The index counted the view at its old place. In [A, B, C], A asked for at 2 (before C) is
    // erased first, leaving [B, C]; index 2 becomes 1 and the result is [B, A, C].
    if (index > old) --index;
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
    if (peer_ && view->peer_) peer_->insertChild(*view->peer_);
    return;
  }
  // A view has one superview at a time: the full detachment runs first, with its callbacks and the
  // release of its peers. A view kept for reuse has no superview here and still has its peers.
  if (view->superview()) view->removeFromSuperview();
  auto newWindow = window();
  bool visible = newWindow && newWindow->isVisible();
  // Read before the link changes, to be compared with the inherited appearance afterwards.
  auto oldAppearance = view->effectiveAppearance();

  // The will-calls run before the link is made, so the view still answers with its old
  // surroundings in them; the did-calls come once superview, engine and peers are in place.
  view->viewWillMoveToSuperview(self);
  if (newWindow) view->forEachInSubtree([&](NSView& v) { v.viewWillMoveToWindow(newWindow); });
  if (visible) sendAppearance(*view, true, false);

  // The callbacks above may have removed subviews, so the index is held within the list again.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->superview_ = self;
  // The new superview link can change the region owner of the whole subtree, so the remembered
  // owners are dropped before engineOfSubviews looks one up.
  regionsChanged();
  // As a root the view may have had an engine for its own tree. That engine goes, and the region's
  // engine, if there is one, takes the subtree in.
  view->engine_.reset();
  view->windowOfRoot_.reset();
  if (LayoutEngine* engine = engineOfSubviews()) engine->subtreeJoined(*view);
  setNeedsLayout(true);
  if (peer_) view->realizePeers();
  // A view kept for reuse brings its peers; a tree without peers takes none.
  else if (view->peer_) view->releasePeers();

  view->viewDidMoveToSuperview();
  if (newWindow) view->forEachInSubtree([](NSView& v) {
    v.viewDidMoveToWindow();
    v.updateTrackingAreas();
  });
  didAddSubview(view);
  if (view->effectiveAppearance() != oldAppearance) view->effectiveAppearanceChanged();
  if (visible) sendAppearance(*view, true, true);
}

void NSView::removeFromSuperview() { detachFromSuperview(false); }

void NSView::removeFromSuperviewForReuse() { detachFromSuperview(true); }

void NSView::releaseKeptPeers() {
  APPKIT_MAIN_THREAD_ONLY();
  // Peers of a view that has meanwhile been put back in a tree are in use and stay.
  if (!superview()) releasePeers();
}

void NSView::detachFromSuperview(bool keepPeers) {
  APPKIT_MAIN_THREAD_ONLY();
  auto superview = this->superview();
  if (!superview) return;
  // The superview's list may hold the last owner of this view; the local pointer keeps it alive
  // until the closing callbacks have run.
  auto self = sharedAs<NSView>();
  auto window = this->window();
  bool visible = window && window->isVisible();
  if (visible) sendAppearance(*this, false, false);

  // Constraints between this subtree and the views left behind go.
  for (auto a = superview; a; a = a->superview()) {
    // A constraint may be installed on any ancestor of its ends, so the walk goes up to the root.
    // The list is copied because removeConstraint erases from it. Constraints installed inside the
    // subtree go along with it.
    for (auto& c : std::vector(a->constraints_)) {
      if (referencesSubtree(*c, *this)) a->removeConstraint(c);
    }
  }
  viewWillMoveToSuperview(nullptr);
  // The window and the superview are told while the view is still in the tree, so they can find it
  // and its window by the usual walk.
  if (window) {
    forEachInSubtree([](NSView& v) { v.viewWillMoveToWindow(nullptr); });
    window->viewLeavingWindow(*this);
  }
  superview->willRemoveSubview(self);
  // Only the topmost widget is taken out of its parent for reuse; the widgets below stay inside
  // it, and realizePeers later puts the whole back.
  if (!keepPeers) releasePeers();
  else if (peer_) peer_->detachFromParent();
  auto oldAppearance = effectiveAppearance();
  if (LayoutEngine* engine = superview->engineOfSubviews()) engine->subtreeLeft(*this);
  std::erase(superview->subviews_, self);
  superview_.reset();
  regionsChanged();
  engine_.reset();
  // The window was read before the link was cut; from here on window() no longer finds it, so the
  // callbacks below depend on the earlier copy.
  superview->setNeedsLayout(true);

  viewDidMoveToSuperview();
  if (window) forEachInSubtree([](NSView& v) {
    v.viewDidMoveToWindow();
    v.updateTrackingAreas();
  });
  if (effectiveAppearance() != oldAppearance) effectiveAppearanceChanged();
  if (visible) sendAppearance(*this, false, true);
}

void NSView::viewWillMoveToSuperview(const std::shared_ptr<NSView>&) {}
void NSView::viewDidMoveToSuperview() {}
void NSView::viewWillMoveToWindow(const std::shared_ptr<NSWindow>&) {}
void NSView::viewDidMoveToWindow() {}
void NSView::didAddSubview(const std::shared_ptr<NSView>&) {}
void NSView::willRemoveSubview(const std::shared_ptr<NSView>&) {}

void NSView::appearanceTransition(bool appearing, bool did) { sendAppearance(*this, appearing, did); }

void NSView::appearanceTransition(bool appearing, const std::function<void()>& change) {
  // One list serves both calls. A controller whose view the change takes out of the subtree still
  // gets its second call, and one whose view the change brings in gets neither.
  const auto controllers = controllersInSubtree(*this);
  for (const auto& vc : controllers) vc->sendAppearanceTransition(appearing, false);
  if (change) change();
  for (const auto& vc : controllers) vc->sendAppearanceTransition(appearing, true);
}

void NSView::setWindowOfRoot(const std::shared_ptr<NSWindow>& window) { windowOfRoot_ = window; }

// --- Identity and visibility

void NSView::setIdentifier(std::optional<std::string> identifier) {
  APPKIT_MAIN_THREAD_ONLY();
  identifier_ = std::move(identifier);
}

void NSView::setHidden(bool hidden) {
  APPKIT_MAIN_THREAD_ONLY();
  // Hiding a view keeps the widgets it already has. Only a view that is hidden when peers are made
  // goes without them, and showing it makes them here, provided the superview has its own.
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  if (peer_) {
    peer_->update();
  } else if (auto up = superview_.lock(); !hidden && up && up->peer_) {
    // Its widgets were left for when it shows (realizePeers).
    realizePeers();
  }
  if (auto superview = superview_.lock()) superview->subviewDidChangeHidden(*this);
}

bool NSView::isHiddenOrHasHiddenAncestor() const {
  for (const NSView* v = this; v;) {
    if (v->hidden_) return true;
    auto up = v->superview_.lock();
    v = up.get();
  }
  return false;
}

void NSView::setAlphaValue(CGFloat alpha) {
  APPKIT_MAIN_THREAD_ONLY();
  alpha_ = alpha;
  if (peer_) peer_->update();
}

void NSView::setToolTip(std::optional<std::string> toolTip) {
  APPKIT_MAIN_THREAD_ONLY();
  toolTip_ = std::move(toolTip);
  if (peer_) peer_->update();
}

void NSView::setAccessibilityRole(std::optional<NSAccessibilityRole> role) {
  APPKIT_MAIN_THREAD_ONLY();
  accessibilityRole_ = std::move(role);
  // GTK fixes a widget's accessible role when its accessible is made, so a new role takes a new
  // widget. Without a peer nothing is replaced; the role is there when one is made.
  replacePeer();
}

void NSView::setAccessibilityLabel(std::optional<std::string> label) {
  APPKIT_MAIN_THREAD_ONLY();
  accessibilityLabel_ = std::move(label);
  accessibilityLabelChanged();
  if (auto superview = superview_.lock()) superview->subviewAccessibilityChanged(*this);
}

void NSView::setAccessibilityHelp(std::optional<std::string> help) {
  APPKIT_MAIN_THREAD_ONLY();
  if (help == accessibilityHelp_) return;
  accessibilityHelp_ = std::move(help);
  accessibilityLabelChanged();
  if (auto superview = superview_.lock()) superview->subviewAccessibilityChanged(*this);
}

void NSView::setAccessibilityElement(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (flag == accessibilityElement_) return;
  accessibilityElement_ = flag;
  accessibilityLabelChanged();
}

void NSView::setAccessibilityItemText(std::string title, std::string subtitle) {
  APPKIT_MAIN_THREAD_ONLY();
  if (title == itemTitle_ && subtitle == itemSubtitle_) return;
  itemTitle_ = std::move(title);
  itemSubtitle_ = std::move(subtitle);
  accessibilityLabelChanged();
}

void NSView::accessibilityLabelChanged() {
  if (peer_) peer_->update();
}

// --- Layer and drawing

void NSView::setWantsLayer(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  wantsLayer_ = flag;
  // The backing layer is made once and outlives a flag turned off; turning the flag on again uses
  // the same layer.
  if (flag && !layer_) {
    layer_ = makeBackingLayer();
    adoptLayer();
  }
  if (peer_) peer_->needsDisplay();
}

void NSView::setLayer(const std::shared_ptr<CALayer>& layer) {
  APPKIT_MAIN_THREAD_ONLY();
  // The old layer must forget this view, or its changes would go on being reported here. Setting
  // the same layer again keeps the owner.
  if (layer_ && layer_ != layer) layer_->setOwningView({});
  layer_ = layer;
  adoptLayer();
  if (peer_) peer_->needsDisplay();
}

// The backing layer spans the view's bounds and tells the view of changes.
void NSView::adoptLayer() {
  if (!layer_) return;
  // Gives null where shared_from_this would throw, so a constructor that asks for a layer gets
  // one, though without an owning view.
  layer_->setOwningView(std::static_pointer_cast<NSView>(weak_from_this().lock()));
  layer_->setGeometryFlipped(isFlipped());
  layer_->setFrame(NSRect{{0, 0}, frame_.size});
}

std::shared_ptr<CALayer> NSView::makeBackingLayer() { return make<CALayer>(); }

void NSView::setNeedsDisplay(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  needsDisplay_ = flag;
  if (flag && peer_) peer_->needsDisplay();
}

void NSView::setNeedsDisplayInRect(NSRect) {
  APPKIT_MAIN_THREAD_ONLY();
  setNeedsDisplay(true);
}

// The base marks the view as drawing nothing, so its peer stops asking: an
// override does not call it.
void NSView::drawRect(NSRect) { drawsNothing_ = true; }

void NSView::displayIfNeeded() {
  forEachInSubtree([](NSView& v) {
    // The flag is cleared for views without a peer as well.
    if (v.needsDisplay_ && v.peer_) v.peer_->needsDisplay();
    v.needsDisplay_ = false;
  });
}

// --- Layout passes

void NSView::setNeedsLayout(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  needsLayout_ = flag;
  if (!flag) return;
  // The view goes into the engine's list once, with queuedForLayout_ as the mark that runPass
  // takes back. Where no engine exists yet, the flag alone records the request.
  LayoutEngine* engine = engineOfSubviews();
  if (engine && !queuedForLayout_) {
    queuedForLayout_ = true;
    engine->needsLayout_.push_back(sharedAs<NSView>());
  }
  requestLayoutPass();
}

void NSView::setNeedsUpdateConstraints(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  // The count follows the flag's flips and not the calls: asking twice adds one, otherwise the
  // count would never return to zero.
  if (flag != needsUpdateConstraints_) flag ? ++pendingConstraintUpdates : --pendingConstraintUpdates;
  needsUpdateConstraints_ = flag;
  if (flag) requestLayoutPass();
}

void NSView::updateConstraints() {}

void NSView::updateConstraintsForSubtreeIfNeeded() {
  // Subviews go first, so a view's updateConstraints finds those below it up to date. The flag and
  // the count are cleared before the call, which lets the override ask for another update.
  for (auto& child : std::vector(subviews_)) child->updateConstraintsForSubtreeIfNeeded();
  if (needsUpdateConstraints_) {
    needsUpdateConstraints_ = false;
    --pendingConstraintUpdates;
    updateConstraints();
  }
}

bool NSView::isIslandRoot() const {
  // An island is placed by its frame through its mask, and no active constraint from above names
  // anything inside it (crossing_ is 0). What happens inside then cannot move anything outside, so
  // it can be solved alone. The root is not one: it owns its region anyway.
  return translatesMask_ && crossing_ == 0 && !superview_.expired() && LayoutEngine::islandsEnabled();
}

namespace {
// Bumped whenever a superview or an island's status changes anywhere, which
// drops every view's remembered region owner. Main thread only, as the tree.
std::uint64_t regionGeneration = 1;
}  // namespace

// The remembered owners are compared with this number, so one increment makes them all stale
// without a visit to any view.
void NSView::regionsChanged() { ++regionGeneration; }

NSView* NSView::regionOwner() const {
  // Up to the first view whose owner is still known (or that owns its
  // region), then the owner is remembered on the way down, so a deep tree
  // asks each view once between changes. Views live on the main thread, so
  // one buffer serves: a thread-local one would register its destructor at
  // its first use, which takes the dynamic loader's lock, and during start-up
  // another thread holds that lock while it loads modules. It is never
  // destroyed, so views torn down while the process exits can still use it.
  static auto& path = *new std::vector<const NSView*>();
  path.clear();
  const NSView* view = this;
  NSView* owner = nullptr;
  for (;;) {
    if (view->regionOwnerGeneration_ == regionGeneration) {
      owner = view->regionOwnerCache_;
      break;
    }
    path.push_back(view);
    auto up = view->superview_.lock();
    if (!up || view->isIslandRoot()) {
      owner = const_cast<NSView*>(view);
      break;
    }
    view = up.get();
  }
  // With C in B in the root A and nothing remembered, the path is C, B, A and all three store A. A
  // later question about C ends at its first step, until the generation changes.
  for (const NSView* v : path) {
    v->regionOwnerCache_ = owner;
    v->regionOwnerGeneration_ = regionGeneration;
  }
  return owner;
}

// The engine that solves the frames of this view's subviews. It may be null, since asking here
// does not make one.
LayoutEngine* NSView::engineOfSubviews() const { return regionOwner()->engine_.get(); }

LayoutEngine* NSView::memberEngine() const {
  // The engine in which the view's own frame is solved: that of the region around it, or its own
  // for a root. For an island this differs from engineOfSubviews, as its place is solved outside
  // and its content inside.
  auto up = superview_.lock();
  return up ? up->engineOfSubviews() : engine_.get();
}

LayoutEngine& NSView::layoutEngine() {
  NSView* owner = regionOwner();
  if (!owner->engine_) {
    // The mode is settled when the engine is made, so a view that turns from root to subview, or
    // the reverse, must drop its engine first.
    auto mode = owner->superview_.expired() ? LayoutEngine::Mode::tree : LayoutEngine::Mode::island;
    owner->engine_ = std::make_unique<LayoutEngine>(*owner, mode);
  }
  return *owner->engine_;
}

void NSView::implicitConstraintsChanged() {
  // The view's intrinsic size and its priorities take part in the superview's region, so
  // memberEngine is told and not the engine of the subviews.
  if (LayoutEngine* engine = memberEngine()) engine->intrinsicChanged(*this);
  requestMemberPass();
}

void NSView::maskChanged() {
  if (LayoutEngine* engine = memberEngine()) engine->maskChanged(*this);
  requestMemberPass();
}

void NSView::requestMemberPass() {
  // Starting from the superview matters for an island: its own request would concern its inside,
  // while the change concerns the region around it.
  if (auto up = superview()) {
    up->requestLayoutPass();
  } else {
    requestLayoutPass();
  }
}

// The region's engine learns that its pass must run; an island asks the
// region around it, up to the tree's root and its window. A pass in progress
// picks the change up itself.
void NSView::requestLayoutPass() {
  // Each turn climbs one region. For an island in a window, the island is put in the list of the
  // root's engine, then the root's window is asked. queuedIsland_ keeps the island in that list
  // once, however many requests come before the pass.
  NSView* owner = regionOwner();
  for (;;) {
    if (owner->engine_ && owner->engine_->passRunning()) return;
    auto up = owner->superview();
    if (!up) break;
    NSView* outer = up->regionOwner();
    if (outer->engine_ && !owner->queuedIsland_) {
      owner->queuedIsland_ = true;
      outer->engine_->dirtyIslands_.push_back(owner->sharedAs<NSView>());
    }
    owner = outer;
  }
  if (auto window = owner->windowOfRoot_.lock()) {
    window->layoutPassRequested();
  } else if (owner->peer_) {
    // A tree hosted in a GTK container lays out when GTK allocates it.
    owner->peer_->layoutRequested();
  }
}

void NSView::islandStatusMayHaveChanged(bool wasIsland) {
  // The caller reads wasIsland before its change. An unchanged status needs no move, which also
  // covers a view that is reported twice for one constraint.
  if (isIslandRoot() == wasIsland) return;
  // The inside moves between the island's engine and the one around it.
  engine_.reset();
  if (auto up = superview()) {
    if (LayoutEngine* engine = up->engineOfSubviews()) {
      engine->subtreeLeft(*this, true);
      engine->subtreeJoined(*this, true);
    }
  }
  // The new engine for the inside has not laid anything out, so the view's own layout must run
  // again.
  needsLayout_ = true;
  requestMemberPass();
}

void NSView::applySolvedFrame(NSRect frame) {
  // The flag marks the frame as the solver's answer: the two setters then leave the mask rows
  // alone. Without it the answer would go back to the engine as a new change and call for another
  // solution.
  applyingSolution_ = true;
  if (frame_.origin != frame.origin) setFrameOrigin(frame.origin);
  if (frame_.size != frame.size) setFrameSize(frame.size);
  applyingSolution_ = false;
}

void NSView::layout() {
  if (subviews_.empty()) return;
  LayoutEngine& engine = layoutEngine();
  // A subview the engine has no frame for keeps the one it has. Applying the frames here does not
  // descend; layoutRegion goes on to the subviews after this call.
  for (auto& child : std::vector(subviews_)) {
    if (auto frame = engine.solvedFrame(*child)) child->applySolvedFrame(*frame);
  }
}

// Calls layout() top-down in the engine's region where the solution changed
// or a view asked for it; islands below run their own passes.
void NSView::layoutRegion(NSView& view, LayoutEngine& engine) {
  if (view.needsLayout_ || view.laidOutGeneration_ != engine.generation()) {
    // Flag and generation are settled before the call, so a request made inside layout() survives
    // it and is met in a later round.
    view.needsLayout_ = false;
    view.laidOutGeneration_ = engine.generation();
    view.layout();
    // A layout by frames moves translated subviews: solve again before
    // their own layout reads the solution. The view's own layout is what
    // changed it, so it stays current.
    if (engine.isDirty()) {
      engine.solve();
      view.laidOutGeneration_ = engine.generation();
    }
  }
  for (auto& child : std::vector(view.subviews_)) {
    if (child->isIslandRoot()) {
      islandPass(*child);
    } else {
      layoutRegion(*child, engine);
    }
  }
}

void NSView::islandPass(NSView& view) {
  // Cleared at the start: a change that comes up later can queue the island again.
  view.queuedIsland_ = false;
  // With nothing to solve, an engine would be a waste; a view that places its drawing by hand
  // still gets its layout() call.
  if (view.subviews_.empty() && view.constraints_.empty()) {
    if (view.needsLayout_) {
      view.needsLayout_ = false;
      view.layout();
    }
    return;
  }
  LayoutEngine& engine = view.layoutEngine();
  if (engine.passRunning_) return;
  // The region around the island has decided its size, so here it is required and the content must
  // fit into it.
  engine.setRootSize(view.frame_.size, NSLayoutPriorityRequired);
  // A quiet island ends here, which keeps the walk over many islands cheap: no flag, no new
  // solution and nothing queued.
  if (!view.needsLayout_ && !engine.isDirty() && engine.laidOutGeneration_ == engine.generation() &&
      engine.needsLayout_.empty() && engine.dirtyIslands_.empty()) {
    return;
  }
  runPass(view, engine);
}

void NSView::runPass(NSView& root, LayoutEngine& engine) {
  LayoutEngine::PassScope pass(engine);
  engine.solve();
  // Views laid out by frames may change constraints again; a few rounds
  // settle what they change.
  for (int round = 0; round < 8; ++round) {
    // The list is moved out so that requests made during this round gather in a fresh one. The
    // marks go first, since a view still marked as queued would not be put in the list again.
    auto views = std::move(engine.needsLayout_);
    engine.needsLayout_.clear();
    for (const auto& weak : views) {
      if (auto view = weak.lock()) view->queuedForLayout_ = false;
    }
    // A new solution may have moved any view, so the whole region is walked from its root. With
    // the same solution only the views that asked are laid out.
    if (engine.laidOutGeneration_ != engine.generation()) {
      engine.laidOutGeneration_ = engine.generation();
      layoutRegion(root, engine);
    } else {
      for (const auto& weak : views) {
        auto view = weak.lock();
        // The view may have been laid out already under another one in the list, or may have left
        // this region since it was queued.
        if (view && view->needsLayout_ && view->regionOwner() == &root) layoutRegion(*view, engine);
      }
    }
    auto islands = std::move(engine.dirtyIslands_);
    engine.dirtyIslands_.clear();
    for (const auto& weak : islands) {
      auto island = weak.lock();
      if (!island) continue;
      island->queuedIsland_ = false;
      auto up = island->superview();
      // The same holds for islands: one that was removed, became part of the region or moved
      // elsewhere is not run from here.
      if (up && island->isIslandRoot() && up->regionOwner() == &root) islandPass(*island);
    }
    // A new solution changes the generation, and the check below then sends the loop into another
    // round. After the eighth round the loop stops even so; what is still queued stays in the
    // lists for a later pass.
    if (engine.isDirty()) engine.solve();
    if (engine.laidOutGeneration_ == engine.generation() && engine.needsLayout_.empty() &&
        engine.dirtyIslands_.empty()) {
      break;
    }
  }
}

void NSView::layoutSubtreeIfNeeded() {
  APPKIT_MAIN_THREAD_ONLY();
  // A call on any view lays out its whole tree, because the view's frame depends on the regions
  // above it.
  auto root = rootView();
  LayoutEngine& engine = root->layoutEngine();
  if (engine.passRunning_) {
    // Inside the tree's pass an island still lays itself out.
    if (NSView* owner = regionOwner(); owner != root.get()) islandPass(*owner);
    return;
  }
  // Constraints are brought up to date before the engine solves, so the first solution already
  // includes them.
  if (pendingConstraintUpdates > 0) root->updateConstraintsForSubtreeIfNeeded();
  auto window = root->window();
  engine.setRootSize(root->frame().size, window ? window->contentSizePriority() : NSLayoutPriorityRequired);
  {
    // The first solution is made under its own scope, which ends before runPass opens another.
    // Constraints stronger than the window's size priority may need more room: if they need 400 in
    // a root 300 wide, the window is told 400 before any view is laid out. Requests its resizing
    // causes find the pass running and return.
    LayoutEngine::PassScope pass(engine);
    engine.solve();
    if (window) {
      NSSize solved = engine.solvedRootSize();
      if (solved != root->frame().size) window->contentSizeChangedByLayout(solved);
    }
  }
  runPass(*root, engine);
  // Views made during the pass (rows, items and their stacks) asked for
  // their constraints while it ran, which asks for no new pass: they get
  // them now, and this pass lays them out, not some later one.
  for (int round = 0; round < 4 && pendingConstraintUpdates > 0; ++round) {
    std::size_t before = pendingConstraintUpdates;
    root->updateConstraintsForSubtreeIfNeeded();
    // The count covers all trees. If walking this one left it unchanged, what remains belongs to
    // other trees or asks anew each time, and another round would gain nothing.
    if (pendingConstraintUpdates == before) break;
    runPass(*root, engine);
  }
}

// --- Constraints

void NSView::addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!constraint) return;
  // A constraint is installed on one view at a time: adding it here takes it off its former view,
  // and adding it twice to the same view does nothing.
  auto installed = constraint->installedView();
  if (installed.get() == this) return;
  if (installed) installed->removeConstraint(constraint);
  constraints_.push_back(constraint);
  constraint->installedOn_ = sharedAs<NSView>();
  // Runs before the engine is looked up, because the constraint may end the island status of views
  // below and so change which engines hold them.
  constraintInstalled(*constraint);
  if (LayoutEngine* engine = engineOfSubviews()) engine->constraintAdded(constraint);
  requestLayoutPass();
}

void NSView::addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
  APPKIT_MAIN_THREAD_ONLY();
  for (auto& c : constraints) addConstraint(c);
}

void NSView::removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!constraint) return;
  auto it = std::find(constraints_.begin(), constraints_.end(), constraint);
  if (it == constraints_.end()) return;
  constraints_.erase(it);
  constraint->installedOn_.reset();
  // The reverse of the order in addConstraint: the engine drops the constraint while the regions
  // are still as the constraint made them. Only then may the subtrees become islands again.
  if (LayoutEngine* engine = engineOfSubviews()) engine->constraintRemoved(*constraint);
  constraintUninstalled(*constraint);
  requestLayoutPass();
}

void NSView::removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
  APPKIT_MAIN_THREAD_ONLY();
  for (auto& c : constraints) removeConstraint(c);
}

// A constraint installed here that names a view further down reaches into
// the subtrees on the way: none of them can be an island while it is active.
void NSView::constraintInstalled(NSLayoutConstraint& constraint) {
  constraint.crossed_.clear();
  std::vector<std::pair<NSView*, bool>> touched;
  // With C in B in A, a constraint on A between A and C raises crossing_ of C and of B; A itself
  // is not crossed. If both ends lie under B, B is counted twice and stands twice in crossed_, so
  // that removal takes both counts back.
  for (const auto& item : {constraint.firstView(), constraint.secondView()}) {
    if (!item || item.get() == this || !item->isDescendantOf(*this)) continue;
    for (NSView* v = item.get(); v && v != this;) {
      bool was = v->isIslandRoot();
      touched.emplace_back(v, was);
      ++v->crossing_;
      if (v->isIslandRoot() != was) regionsChanged();
      constraint.crossed_.push_back(v->sharedAs<NSView>());
      auto up = v->superview_.lock();
      v = up.get();
    }
  }
  // The moves between engines wait until all the counts are final, since
  // islandStatusMayHaveChanged compares with the status as it is now.
  for (auto [view, was] : touched) view->islandStatusMayHaveChanged(was);
}

void NSView::constraintUninstalled(NSLayoutConstraint& constraint) {
  std::vector<std::pair<std::shared_ptr<NSView>, bool>> touched;
  // Goes by the list recorded at installation and not by today's superviews, so exactly the counts
  // raised then are lowered, even if the tree has changed. Views that no longer exist are passed
  // over.
  for (const auto& weak : constraint.crossed_) {
    if (auto v = weak.lock()) {
      bool was = v->isIslandRoot();
      --v->crossing_;
      if (v->isIslandRoot() != was) regionsChanged();
      touched.emplace_back(std::move(v), was);
    }
  }
  constraint.crossed_.clear();
  for (auto& [view, was] : touched) view->islandStatusMayHaveChanged(was);
}

void NSView::setAutoresizingMask(NSAutoresizingMaskOptions mask) {
  APPKIT_MAIN_THREAD_ONLY();
  if (autoresizingMask_ == mask) return;
  autoresizingMask_ = mask;
  if (translatesMask_) maskChanged();
}

void NSView::setTranslatesAutoresizingMaskIntoConstraints(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (translatesMask_ == flag) return;
  // The status must be read before the flag changes, as the flag is part of it.
  bool wasIsland = isIslandRoot();
  translatesMask_ = flag;
  if (isIslandRoot() != wasIsland) regionsChanged();
  maskChanged();
  islandStatusMayHaveChanged(wasIsland);
}

NSLayoutPriority NSView::contentHuggingPriorityForOrientation(NSLayoutConstraintOrientation orientation) const {
  // The mask keeps the index at 0 or 1 whatever value the enum holds.
  return hugging_[static_cast<int>(orientation) & 1];
}

void NSView::setContentHuggingPriority(NSLayoutPriority priority, NSLayoutConstraintOrientation orientation) {
  APPKIT_MAIN_THREAD_ONLY();
  NSLayoutPriority& slot = hugging_[static_cast<int>(orientation) & 1];
  auto accepted = acceptedPriority(priority, slot, "the content hugging of " + description());
  // A refused priority leaves the old one in place, and an equal one costs no layout pass.
  if (!accepted || *accepted == slot) return;
  slot = *accepted;
  implicitConstraintsChanged();
}

NSLayoutPriority NSView::contentCompressionResistancePriorityForOrientation(
    NSLayoutConstraintOrientation orientation) const {
  return compression_[static_cast<int>(orientation) & 1];
}

void NSView::setContentCompressionResistancePriority(NSLayoutPriority priority,
                                                     NSLayoutConstraintOrientation orientation) {
  APPKIT_MAIN_THREAD_ONLY();
  NSLayoutPriority& slot = compression_[static_cast<int>(orientation) & 1];
  auto accepted = acceptedPriority(priority, slot, "the compression resistance of " + description());
  if (!accepted || *accepted == slot) return;
  slot = *accepted;
  implicitConstraintsChanged();
}

NSSize NSView::intrinsicContentSize() const { return NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric}; }

// By default the width has no influence; a view whose height follows its width overrides this.
NSSize NSView::intrinsicContentSizeForWidth(CGFloat) const { return intrinsicContentSize(); }

void NSView::invalidateIntrinsicContentSize() {
  APPKIT_MAIN_THREAD_ONLY();
  implicitConstraintsChanged();
}

NSSize NSView::shrunkSize(double priority) {
  if (pendingConstraintUpdates > 0) updateConstraintsForSubtreeIfNeeded();
  // Constraints stronger than the given priority hold the view open while its size is pulled
  // towards zero, and weaker ones give way. With a width of at least 100 required and at least 200
  // at 750, fittingSize gives 200 and minimumSizeForRequiredConstraints gives 100.
  if (superview_.expired()) {
    // A root asks its own engine: its size pull moves to zero for the answer.
    LayoutEngine& engine = layoutEngine();
    auto window = windowOfRoot_.lock();
    engine.setRootSize(frame_.size, window ? window->contentSizePriority() : NSLayoutPriorityRequired);
    return engine.shrunkRootSize(priority);
  }
  // Inside a tree the subtree is measured in an engine made for this question, so the frames and
  // the solution of the real region stay untouched.
  LayoutEngine engine(*this, LayoutEngine::Mode::fitting);
  engine.setRootSize(NSSize{0, 0}, priority);
  engine.solve();
  return engine.solvedRootSize();
}

NSSize NSView::fittingSize() { return shrunkSize(NSLayoutPriorityFittingSizeCompression); }

NSSize NSView::minimumSizeForRequiredConstraints() { return shrunkSize(aboveOptionalPriority); }

bool NSView::hasAmbiguousLayout() {
  // Ambiguity is a property of the current solution, so the layout is brought up to date first.
  layoutSubtreeIfNeeded();
  LayoutEngine* engine = memberEngine();
  return engine && engine->hasAmbiguousLayout(*this);
}

// An anchor is made anew at each call from the view and its attribute. The view must already be
// held by a shared_ptr.
#define APPKIT_ANCHOR(name, Kind, attribute) \
  std::shared_ptr<Kind> NSView::name() { return make<Kind>(sharedAs<NSView>(), NSLayoutAttribute::attribute); }
APPKIT_ANCHOR(leadingAnchor, NSLayoutXAxisAnchor, leading)
APPKIT_ANCHOR(trailingAnchor, NSLayoutXAxisAnchor, trailing)
APPKIT_ANCHOR(leftAnchor, NSLayoutXAxisAnchor, left)
APPKIT_ANCHOR(rightAnchor, NSLayoutXAxisAnchor, right)
APPKIT_ANCHOR(centerXAnchor, NSLayoutXAxisAnchor, centerX)
APPKIT_ANCHOR(topAnchor, NSLayoutYAxisAnchor, top)
APPKIT_ANCHOR(bottomAnchor, NSLayoutYAxisAnchor, bottom)
APPKIT_ANCHOR(centerYAnchor, NSLayoutYAxisAnchor, centerY)
APPKIT_ANCHOR(firstBaselineAnchor, NSLayoutYAxisAnchor, firstBaseline)
APPKIT_ANCHOR(lastBaselineAnchor, NSLayoutYAxisAnchor, lastBaseline)
APPKIT_ANCHOR(widthAnchor, NSLayoutDimension, width)
APPKIT_ANCHOR(heightAnchor, NSLayoutDimension, height)
#undef APPKIT_ANCHOR

// --- Appearance

void NSView::setAppearance(const std::shared_ptr<NSAppearance>& appearance) {
  APPKIT_MAIN_THREAD_ONLY();
  auto old = effectiveAppearance();
  appearance_ = appearance;
  if (effectiveAppearance() != old) effectiveAppearanceChanged();
}

std::shared_ptr<NSAppearance> NSView::effectiveAppearance() const {
  // The nearest setting wins: the view's own, then the superviews', then the window's, and last
  // the application's.
  if (appearance_) return appearance_;
  if (auto up = superview()) return up->effectiveAppearance();
  if (auto w = windowOfRoot_.lock()) return w->effectiveAppearance();
  return NSApplication::shared()->effectiveAppearance();
}

void NSView::effectiveAppearanceChanged() {
  viewDidChangeEffectiveAppearance();
  if (peer_) peer_->needsDisplay();
  for (auto& child : std::vector(subviews_)) {
    // A subview with an appearance of its own does not inherit this one, so the news stops there
    // for its whole subtree.
    if (!child->appearance_) child->effectiveAppearanceChanged();
  }
}

// --- Coordinates

namespace {

// From a view's own coordinates to its superview's, and back.
NSPoint toSuperview(const NSView& v, NSPoint p) {
  NSRect f = v.frame();
  NSRect b = v.bounds();
  // The height above the bottom edge is the common measure between flipped and unflipped views.
  // For a frame at (10, 20) of 100 by 50 and an unflipped view, the point (5, 10) is 10 above the
  // bottom. It becomes (15, 30) in an unflipped superview and (15, 60) in a flipped one, as 20 +
  // (50 - 10). Only offsets are applied, no scaling between bounds and frame.
  CGFloat fromBottom = v.isFlipped() ? b.size.height - (p.y - b.origin.y) : p.y - b.origin.y;
  NSPoint out;
  out.x = f.origin.x + (p.x - b.origin.x);
  auto up = v.superview();
  out.y = (up && up->isFlipped()) ? f.origin.y + (f.size.height - fromBottom) : f.origin.y + fromBottom;
  return out;
}

NSPoint fromSuperview(const NSView& v, NSPoint p) {
  NSRect f = v.frame();
  NSRect b = v.bounds();
  auto up = v.superview();
  // The inverse of toSuperview: with the same frame in a flipped superview, (15, 60) gives 50 -
  // (60 - 20) = 10 above the bottom, and so (5, 10) again.
  CGFloat fromBottom = (up && up->isFlipped()) ? f.size.height - (p.y - f.origin.y) : p.y - f.origin.y;
  NSPoint out;
  out.x = p.x - f.origin.x + b.origin.x;
  out.y = v.isFlipped() ? b.size.height - fromBottom + b.origin.y : fromBottom + b.origin.y;
  return out;
}

NSPoint toWindow(const NSView& v, NSPoint p) {
  const NSView* view = &v;
  while (auto up = view->superview()) {
    p = toSuperview(*view, p);
    view = up.get();
  }
  // The root's own coordinates are the window's; a flipped root is turned.
  if (view->isFlipped()) p.y = view->bounds().size.height - p.y;
  return p;
}

NSPoint fromWindow(const NSView& v, NSPoint p) {
  // The steps must run from the root downwards while the links lead upwards, so the way is
  // collected first and then read backwards.
  std::vector<const NSView*> chain;
  for (const NSView* view = &v; view;) {
    chain.push_back(view);
    auto up = view->superview();
    view = up.get();
  }
  if (chain.back()->isFlipped()) p.y = chain.back()->bounds().size.height - p.y;
  // Begins one past the root, whose own step is the turn in the line above.
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) p = fromSuperview(**it, p);
  return p;
}

}  // namespace

NSPoint NSView::convertPointToView(NSPoint point, const NSView* view) const {
  // Window coordinates are the meeting point, measured from the bottom of the root, and a null
  // view stands for them. The walk ends at the root, so it works without a window too.
  NSPoint inWindow = toWindow(*this, point);
  return view ? fromWindow(*view, inWindow) : inWindow;
}

NSPoint NSView::convertPointFromView(NSPoint point, const NSView* view) const {
  NSPoint inWindow = view ? toWindow(*view, point) : point;
  return fromWindow(*this, inWindow);
}

NSRect NSView::convertRectToView(NSRect rect, const NSView* view) const {
  // Two opposite corners are converted, and either may come out lower when a view is flipped. In a
  // flipped root 50 high, the rectangle (0, 0) of 20 by 10 has corners at y 50 and 40, which gives
  // (0, 40) of 20 by 10.
  NSPoint a = convertPointToView(rect.origin, view);
  NSPoint b = convertPointToView(NSPoint{rect.maxX(), rect.maxY()}, view);
  return NSMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

NSRect NSView::convertRectFromView(NSRect rect, const NSView* view) const {
  NSPoint a = convertPointFromView(rect.origin, view);
  NSPoint b = convertPointFromView(NSPoint{rect.maxX(), rect.maxY()}, view);
  return NSMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

NSRect NSView::frameInRootTopLeft() const {
  NSRect inWindow = convertRectToView(bounds_, nullptr);
  auto root = rootView();
  CGFloat height = root->bounds().size.height;
  // The top edge's distance from the root's top: in a root 400 high, a rectangle from y 300 to 350
  // begins 50 below it.
  return NSMakeRect(inWindow.origin.x, height - inWindow.maxY(), inWindow.size.width, inWindow.size.height);
}

std::shared_ptr<NSView> NSView::hitTest(NSPoint point) {
  // The point is in the superview's coordinates, like the frame. Subviews are not asked about a
  // point outside this frame, even where they stick out of it.
  if (hidden_ || !frame_.contains(point)) return nullptr;
  NSPoint local = fromSuperview(*this, point);
  // From the last subview to the first, so the frontmost one under the point wins; if none takes
  // it, the view itself is the hit.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (auto hit = (*it)->hitTest(local)) return hit;
  }
  return sharedAs<NSView>();
}

void NSView::addTrackingArea(const std::shared_ptr<NSTrackingArea>& area) {
  APPKIT_MAIN_THREAD_ONLY();
  if (area) trackingAreas_.push_back(area);
}

void NSView::removeTrackingArea(const std::shared_ptr<NSTrackingArea>& area) {
  APPKIT_MAIN_THREAD_ONLY();
  std::erase(trackingAreas_, area);
}

// --- The key-view loop

void NSView::setNextKeyView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  // The back link of the old next view is cleared only if it still points here, since another view
  // may have claimed it meanwhile.
  if (auto old = nextKeyView_.lock(); old && old->previousKeyView_.lock().get() == this) old->previousKeyView_.reset();
  nextKeyView_ = view;
  if (view) view->previousKeyView_ = sharedAs<NSView>();
}

bool NSView::canBecomeKeyView() const {
  // The view must be in a window, and one hidden or refusing ancestor is enough to rule it out.
  return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor() && !isInsideKeyboardRefuser() && window();
}

void NSView::setRefusesKeyboardInside(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (flag == refusesKeyboardInside_) return;
  refusesKeyboardInside_ = flag;
  if (peer_) peer_->update();
}

bool NSView::isInsideKeyboardRefuser() const {
  for (const NSView* v = this; v;) {
    if (v->refusesKeyboardInside_) return true;
    auto up = v->superview_.lock();
    v = up.get();
  }
  return false;
}

void NSView::setKeyFocusElement(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (flag == keyFocusElement_) return;
  keyFocusElement_ = flag;
  if (peer_) peer_->update();
}

namespace {

// Follows the links from the view until one can become key view; a loop
// that comes back around ends the walk.
std::shared_ptr<NSView> validKeyView(const NSView& from, std::shared_ptr<NSView> (NSView::*step)() const) {
  // The start counts as seen, so it is not returned itself. With links A to B to C and back to B,
  // and none of them able to take the keyboard, the second arrival at B ends the walk with null.
  std::vector<const NSView*> seen{&from};
  for (auto view = (from.*step)(); view; view = (view.get()->*step)()) {
    if (std::find(seen.begin(), seen.end(), view.get()) != seen.end()) return nullptr;
    if (view->canBecomeKeyView()) return view;
    seen.push_back(view.get());
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<NSView> NSView::nextValidKeyView() const { return validKeyView(*this, &NSView::nextKeyView); }

std::shared_ptr<NSView> NSView::previousValidKeyView() const { return validKeyView(*this, &NSView::previousKeyView); }

// --- Responder chain: the view, its controller, then the superview (or the
// window for a content view).

std::shared_ptr<NSResponder> NSView::defaultNextResponder() const {
  if (auto vc = viewController_.lock()) return vc;
  if (auto up = superview()) return up;
  return windowOfRoot_.lock();
}

std::shared_ptr<NSMenu> NSView::menuForEvent(const NSEvent&) { return menu_; }

void NSView::rightMouseDown(const NSEvent& event) {
  // A view without a menu passes the click on along the responder chain, so a menu of a superview
  // can still open.
  if (auto menu = menuForEvent(event)) {
    NSMenu::popUpContextMenu(menu, event, sharedAs<NSView>());
    return;
  }
  NSResponder::rightMouseDown(event);
}

std::string NSView::description() const { return "<" + className() + ": " + addressText(this) + ">"; }

std::string NSView::ovContentViewVFL() const { return "|[self]|"; }

// --- Peers

std::unique_ptr<ViewPeer> NSView::makePeer() { return makeContainerPeer(*this); }

void NSView::realizePeers() {
  if (!peer_) {
    // A hidden view gets its widgets when it is shown. Many wait hidden for
    // good (badges without a count, buttons shown under the pointer), and
    // each widget costs GTK an instance, styles and an accessible, while a
    // hidden one is neither drawn, focused nor told to accessibility tools.
    if (hidden_) return;
    peer_ = makePeer();
    // A superview's peer is made before those of its subviews, so a new widget finds its parent
    // here. The state set before the peer existed, drag types included, is then handed over in the
    // next steps.
    if (auto up = superview(); up && up->peer_) up->peer_->insertChild(*peer_);
    peer_->update();
    if (!draggedTypes_.empty()) updateDropTarget(*this);
    didMakePeer();
    // A leaf control measures itself now that it has a widget.
    if (peer_->hasNaturalSize()) implicitConstraintsChanged();
  } else if (auto up = superview(); up && up->peer_ && !gtk_widget_get_parent(peer_->widget())) {
    // Peers kept while the view was out for reuse go back in place.
    up->peer_->insertChild(*peer_);
  }
  // A hidden view without a peer returned above, so its whole subtree waits with it.
  for (auto& child : std::vector(subviews_)) child->realizePeers();
}

void NSView::replacePeer() {
  // Without a peer there is nothing to replace: one made later starts from the present settings.
  // With one, the peers of the whole subtree are made anew.
  if (!peer_) return;
  releasePeers();
  realizePeers();
  // A hidden view gets its new widgets when it is shown.
  if (peer_) peer_->frameChanged();
}

void NSView::releasePeers() {
  // From the leaves upwards, so a widget is let go before the one that contains it.
  for (auto& child : subviews_) child->releasePeers();
  peer_.reset();
}

}  // namespace appkit

namespace appkit {

void NSView::registerForDraggedTypes(const std::vector<std::string>& types) {
  APPKIT_MAIN_THREAD_ONLY();
  for (const auto& type : types) {
    // A type registered again is not listed twice. Without a peer the list just waits, and
    // realizePeers sets up the drop target.
    if (std::find(draggedTypes_.begin(), draggedTypes_.end(), type) == draggedTypes_.end()) draggedTypes_.push_back(type);
  }
  if (peer_) updateDropTarget(*this);
}

void NSView::unregisterDraggedTypes() {
  APPKIT_MAIN_THREAD_ONLY();
  draggedTypes_.clear();
  if (peer_) updateDropTarget(*this);
}

NSDragOperation NSView::draggingEntered(NSDraggingInfo&) { return NSDragOperationNone; }
// The answer is remembered, and the base draggingUpdated repeats it. A view that overrides only
// draggingEntered therefore keeps its operation for the whole drag, provided the entry comes
// through this method.
NSDragOperation NSView::sendDraggingEntered(NSDraggingInfo& info) { return enteredOperation_ = draggingEntered(info); }
NSDragOperation NSView::draggingUpdated(NSDraggingInfo&) { return enteredOperation_; }
void NSView::draggingExited(NSDraggingInfo*) {}
bool NSView::prepareForDragOperation(NSDraggingInfo&) { return true; }
// The base lets a drop be prepared but does not perform it, so a view that takes drops must
// override this.
bool NSView::performDragOperation(NSDraggingInfo&) { return false; }
void NSView::concludeDragOperation(NSDraggingInfo*) {}

}  // namespace appkit
