#include "Platform/AppKit/LayoutEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

using layout::Relation;

namespace {

std::uint64_t throwAwayEngines = 0;
bool islandsOn = true;

bool isLocation(NSLayoutAttribute a) {
  return a != NSLayoutAttribute::width && a != NSLayoutAttribute::height && a != NSLayoutAttribute::notAnAttribute;
}

bool isBaseline(NSLayoutAttribute a) {
  return a == NSLayoutAttribute::firstBaseline || a == NSLayoutAttribute::lastBaseline;
}

Relation toRelation(NSLayoutRelation r) {
  switch (r) {
    case NSLayoutRelation::lessThanOrEqual:
      return Relation::lessThanOrEqual;
    case NSLayoutRelation::greaterThanOrEqual:
      return Relation::greaterThanOrEqual;
    default:
      return Relation::equal;
  }
}

// The constraint generations of all engines are drawn from one count, so no
// two engines (nor one engine at two times) answer the same. Main thread only.
std::uint64_t constraintStates = 0;

bool finite(NSRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

}  // namespace

LayoutEngine::LayoutEngine(NSView& root, Mode mode)
    : root_(root), mode_(mode), solver_(std::make_unique<layout::Solver>()) {
  constraintsGeneration_ = ++constraintStates;
  if (mode == Mode::fitting || mode == Mode::check) ++throwAwayEngines;
}
LayoutEngine::~LayoutEngine() {
  // Views queued here may be queued again with the next engine.
  for (const auto& weak : needsLayout_) {
    if (auto view = weak.lock()) view->queuedForLayout_ = false;
  }
  for (const auto& weak : dirtyIslands_) {
    if (auto view = weak.lock()) view->queuedIsland_ = false;
  }
}

std::uint64_t LayoutEngine::throwAwayEnginesBuilt() { return throwAwayEngines; }

std::uint64_t LayoutEngine::islandContentGeneration(const NSView& view) {
  return view.engine_ && view.isIslandRoot() && view.regionOwner() == &view ? view.engine_->constraintsGeneration() : 0;
}
bool LayoutEngine::islandsEnabled() { return islandsOn; }
void LayoutEngine::setIslandsEnabled(bool enabled) {
  islandsOn = enabled;
  NSView::regionsChanged();
}

// --- The region

// Whether the walk of the region stops at the view (an island root below
// the region's root, whose inside has an engine of its own).
bool LayoutEngine::stopsAt(const NSView& view) const {
  return mode_ != Mode::check && &view != &root_ && view.isIslandRoot();
}

// Whether constraints installed on the view belong to this engine.
bool LayoutEngine::inRegion(const NSView& view) const {
  return &view == &root_ || (views_.contains(view.layoutId()) && !stopsAt(view));
}

bool LayoutEngine::contains(const NSView& view) const { return views_.contains(view.layoutId()); }

const LayoutEngine::ViewVars* LayoutEngine::findVars(const NSView* view) const {
  if (!view) return nullptr;
  auto it = views_.find(view->layoutId());
  return it == views_.end() ? nullptr : &it->second;
}

LayoutEngine::ViewVars* LayoutEngine::findVars(const NSView* view) {
  if (!view) return nullptr;
  auto it = views_.find(view->layoutId());
  return it == views_.end() ? nullptr : &it->second;
}

// --- Notices

void LayoutEngine::noteChange() {
  changed_ = true;
  constraintsGeneration_ = ++constraintStates;
}

void LayoutEngine::subtreeJoined(NSView& view, bool insideOnly) {
  joins_.push_back(Join{view.sharedAs<NSView>(), insideOnly});
  noteChange();
}

void LayoutEngine::subtreeLeft(NSView& view, bool insideOnly) {
  // Walks the whole subtree: what is not in this engine is skipped.
  std::vector<NSView*> stack{&view};
  while (!stack.empty()) {
    NSView* v = stack.back();
    stack.pop_back();
    if (v != &view || !insideOnly) {
      if (views_.contains(v->layoutId())) removedViews_.push_back(v->layoutId());
    }
    for (const auto& c : v->constraints()) {
      if (constraints_.contains(c->layoutId())) removedConstraints_.push_back(c->layoutId());
    }
    for (const auto& child : v->subviews()) stack.push_back(child.get());
  }
  noteChange();
}

void LayoutEngine::constraintAdded(const std::shared_ptr<NSLayoutConstraint>& constraint) {
  addedConstraints_.push_back(constraint);
  noteChange();
}

void LayoutEngine::constraintRemoved(const NSLayoutConstraint& constraint) {
  if (constraints_.contains(constraint.layoutId())) removedConstraints_.push_back(constraint.layoutId());
  noteChange();
}

void LayoutEngine::constraintChanged(const NSLayoutConstraint& constraint) {
  auto it = constraints_.find(constraint.layoutId());
  if (it == constraints_.end() || it->second.changed) return;
  it->second.changed = true;
  changedConstraints_.push_back(constraint.layoutId());
  noteChange();
}

void LayoutEngine::intrinsicChanged(const NSView& view) {
  ViewVars* v = findVars(&view);
  if (!v) return;
  if (!v->dirty) {
    v->dirty = true;
    dirtyViews_.push_back(view.layoutId());
  }
  noteChange();
}

void LayoutEngine::maskChanged(const NSView& view) { intrinsicChanged(view); }

bool LayoutEngine::isDirty() const {
  return changed_ || fullSync_ || !joins_.empty() || !removedViews_.empty() || !removedConstraints_.empty() ||
         !addedConstraints_.empty() || !changedConstraints_.empty() || !dirtyViews_.empty();
}

// --- Solver rows

LayoutEngine::Handle LayoutEngine::add(const std::vector<Term>& terms, double constant, Relation relation,
                                       double priority, Origin origin, bool* broken) {
  auto result = solver_->add(terms, constant, relation, priority);
  origins_[result.handle] = std::move(origin);
  if (result.broken) report(result);
  if (broken) *broken = result.broken;
  changed_ = true;
  return result.handle;
}

void LayoutEngine::removeHandle(Handle handle) {
  if (handle == noHandle) return;
  solver_->remove(handle);
  origins_.erase(handle);
  changed_ = true;
  retryBroken_ = true;
}

std::string LayoutEngine::describe(Handle handle) const {
  auto it = origins_.find(handle);
  if (it == origins_.end()) return "<unknown constraint>";
  const Origin& o = it->second;
  if (auto c = o.constraint.lock()) return c->description();
  std::string text = "<";
  text += o.kind ? o.kind : "constraint";
  if (auto view = o.view.lock()) text += " of " + view->description();
  return text + ">";
}

void LayoutEngine::report(const layout::Solver::AddResult& result) {
  // A throw-away engine re-solves a tree whose conflicts its own engine reports.
  if (mode_ == Mode::fitting || mode_ == Mode::check) return;
  std::string text = "Unable to simultaneously satisfy constraints:\n(\n";
  for (Handle h : result.conflicting) text += "    \"" + describe(h) + "\",\n";
  text += "    \"" + describe(result.handle) + "\"\n)\n\nWill attempt to recover by breaking constraint \n" +
          describe(result.handle);
  foundation::NSLog(text);
}

// Σ coefficient · (view.attribute) in the engine's top-down coordinates.
void LayoutEngine::addAttribute(std::vector<Term>& terms, double& constant, const NSView& view, const ViewVars& v,
                                NSLayoutAttribute attribute, double coefficient) const {
  using A = NSLayoutAttribute;
  switch (attribute) {
    case A::left:
    case A::leading:
      terms.push_back({v.x, coefficient});
      break;
    case A::right:
    case A::trailing:
      terms.push_back({v.x, coefficient});
      terms.push_back({v.w, coefficient});
      break;
    case A::centerX:
      terms.push_back({v.x, coefficient});
      terms.push_back({v.w, coefficient / 2});
      break;
    case A::width:
      terms.push_back({v.w, coefficient});
      break;
    case A::top:
      terms.push_back({v.y, coefficient});
      break;
    case A::bottom:
      terms.push_back({v.y, coefficient});
      terms.push_back({v.h, coefficient});
      break;
    case A::centerY:
      terms.push_back({v.y, coefficient});
      terms.push_back({v.h, coefficient / 2});
      break;
    case A::height:
      terms.push_back({v.h, coefficient});
      break;
    case A::firstBaseline:
      terms.push_back({v.y, coefficient});
      constant += coefficient * view.firstBaselineOffsetFromTop();
      break;
    case A::lastBaseline:
      terms.push_back({v.y, coefficient});
      terms.push_back({v.h, coefficient});
      constant -= coefficient * view.lastBaselineOffsetFromBottom();
      break;
    case A::notAnAttribute:
      break;
  }
}

// The constraint as Σ terms + constant (relation) 0; false when a view it
// names is outside the region.
bool LayoutEngine::rowTerms(const NSLayoutConstraint& c, std::vector<Term>& terms, double& constant) const {
  auto first = c.firstView();
  auto second = c.secondView();
  const ViewVars* fv = findVars(first.get());
  const ViewVars* sv = findVars(second.get());
  if (!fv || (c.hasSecondItem() && !sv)) return false;
  constant = 0;
  addAttribute(terms, constant, *first, *fv, c.firstAttribute(), 1.0);
  double m = c.multiplier();
  if (sv && c.secondAttribute() != NSLayoutAttribute::notAnAttribute) {
    addAttribute(terms, constant, *second, *sv, c.secondAttribute(), -m);
  }
  // Positions with a multiplier are measured from the common ancestor's top
  // or leading edge; with multiplier 1 the ancestor terms cancel.
  if (isLocation(c.firstAttribute())) {
    std::shared_ptr<const NSView> reference = second ? c.installedView() : first->superview();
    if (const ViewVars* r = findVars(reference.get())) {
      Variable origin = isHorizontalAttribute(c.firstAttribute()) ? r->x : r->y;
      double coefficient = -1.0 + ((second && isLocation(c.secondAttribute())) ? m : 0.0);
      if (coefficient != 0.0) terms.push_back({origin, coefficient});
    }
  }
  constant -= c.constant();
  return true;
}

bool LayoutEngine::registerConstraint(const std::shared_ptr<NSLayoutConstraint>& c) {
  std::uint64_t id = c->layoutId();
  if (constraints_.contains(id)) return false;
  auto installed = c->installedView();
  if (!installed || !inRegion(*installed)) return false;
  Registered reg{c, noHandle, c->priority(), false};
  std::vector<Term> terms;
  double constant = 0;
  if (!rowTerms(*c, terms, constant)) {
    foundation::NSLog("Skipping a constraint that names a view outside the view tree: " + c->description());
    constraints_.emplace(id, std::move(reg));
    return false;
  }
  bool broken = false;
  reg.handle = add(terms, constant, toRelation(c->relation()), c->priority(), Origin{c, {}, nullptr}, &broken);
  if (broken) broken_.insert(id);
  for (const auto& item : {c->firstView(), c->secondView()}) {
    if (!item) continue;
    bool baseline = item == c->firstView() ? isBaseline(c->firstAttribute()) : isBaseline(c->secondAttribute());
    if (baseline) findVars(item.get())->baselineConstraints.push_back(id);
  }
  constraints_.emplace(id, std::move(reg));
  return true;
}

void LayoutEngine::unregister(std::uint64_t id) {
  auto it = constraints_.find(id);
  if (it == constraints_.end()) return;
  removeHandle(it->second.handle);
  broken_.erase(id);
  constraints_.erase(it);
}

// --- Views and their implicit rows

LayoutEngine::ViewVars& LayoutEngine::addView(NSView& view) {
  auto [it, inserted] = views_.try_emplace(view.layoutId());
  ViewVars& v = it->second;
  if (!inserted) return v;
  v.view = view.sharedAs<NSView>();
  v.x = solver_->makeVariable();
  v.y = solver_->makeVariable();
  v.w = solver_->makeVariable();
  v.h = solver_->makeVariable();
  v.dirty = true;
  v.fresh = true;
  dirtyViews_.push_back(view.layoutId());
  return v;
}

void LayoutEngine::dropView(std::uint64_t id) {
  auto it = views_.find(id);
  if (it == views_.end()) return;
  ViewVars& v = it->second;
  for (Handle h : v.nonNegative) removeHandle(h);
  for (Row& r : v.rows) {
    if (r.present) removeHandle(r.handle);
  }
  widthDependent_.erase(id);
  views_.erase(it);
}

std::vector<LayoutEngine::Term> LayoutEngine::slotTerms(const ViewVars& v, int slot, double k) const {
  const ViewVars* p = views_.contains(v.parentId) ? &views_.at(v.parentId) : nullptr;
  switch (slot) {
    case hugW:
    case compW:
      return {{v.w, 1}};
    case hugH:
    case compH:
      return {{v.h, 1}};
    case posX:
      return {{v.x, 1}, {p->x, -1}, {p->w, -k}};
    case lenX:
      return {{v.w, 1}, {p->w, -k}};
    case posY:
      return {{v.y, 1}, {p->y, -1}, {p->h, -k}};
    default:
      return {{v.h, 1}, {p->h, -k}};
  }
}

// What the view's implicit rows should be now.
void LayoutEngine::wantRows(NSView& view, ViewVars& v) {
  for (Row& r : v.wanted) r = Row{};
  // Intrinsic size: hugging keeps the view from growing, compression
  // resistance from shrinking.
  // A height that follows the width is measured at the width alone (the
  // size without one would be a wasted measure of the whole text).
  NSSize intrinsic;
  if (view.intrinsicHeightDependsOnWidth()) {
    CGFloat width = v.measuredWidth >= 0 ? v.measuredWidth : view.frame().size.width;
    if (width < 1) {
      // Not laid out yet: measured at the width of its content on one line
      // until the solve gives it its own (and it is measured again there).
      // Text measured at no width stands a character a line: slow, and
      // thrown away at once.
      const CGFloat unwrapped = view.intrinsicContentSize().width;
      if (std::isfinite(unwrapped) && unwrapped >= 1) width = unwrapped;
    }
    v.measuredWidth = width;
    intrinsic = view.intrinsicContentSizeForWidth(width);
    widthDependent_.insert(view.layoutId());
  } else {
    intrinsic = view.intrinsicContentSize();
    widthDependent_.erase(view.layoutId());
  }
  const CGFloat values[2] = {intrinsic.width, intrinsic.height};
  for (int axis = 0; axis < 2; ++axis) {
    CGFloat value = values[axis];
    if (value == NSViewNoIntrinsicMetric || !std::isfinite(value) || value < 0) continue;
    auto orientation = static_cast<NSLayoutConstraintOrientation>(axis);
    v.wanted[axis * 2] = Row{true, noHandle, 0, -value, view.contentHuggingPriorityForOrientation(orientation)};
    v.wanted[axis * 2 + 1] =
        Row{true, noHandle, 0, -value, view.contentCompressionResistancePriorityForOrientation(orientation)};
  }

  // Translated autoresizing mask: two required rows per axis that reproduce
  // the frame and share out later changes of the superview's size.
  auto superview = view.superview();
  if (&view == &root_ || !superview || !view.translatesAutoresizingMaskIntoConstraints()) return;
  if (!views_.contains(superview->layoutId())) return;
  v.parentId = superview->layoutId();
  NSRect f = view.frame();
  NSSize ps = superview->bounds().size;
  if (!finite(f) || !std::isfinite(ps.width) || !std::isfinite(ps.height)) {
    foundation::NSLog("Ignoring the autoresizing constraints of a frame that is not finite: " + view.description());
    return;
  }
  NSAutoresizingMaskOptions mask = view.autoresizingMask();
  double top = superview->isFlipped() ? f.origin.y : ps.height - f.origin.y - f.size.height;
  double bottom = ps.height - top - f.size.height;
  bool flexTop = superview->isFlipped() ? (mask & NSViewMinYMargin) : (mask & NSViewMaxYMargin);
  bool flexBottom = superview->isFlipped() ? (mask & NSViewMaxYMargin) : (mask & NSViewMinYMargin);
  struct Axis {
    int pos, len;
    double lead, length, trail;
    bool flexLead, flexSize, flexTrail;
  };
  const Axis axes[2] = {
      {posX, lenX, f.origin.x, f.size.width, ps.width - f.origin.x - f.size.width, (mask & NSViewMinXMargin) != 0,
       (mask & NSViewWidthSizable) != 0, (mask & NSViewMaxXMargin) != 0},
      {posY, lenY, top, f.size.height, bottom, flexTop, (mask & NSViewHeightSizable) != 0, flexBottom},
  };
  for (const Axis& a : axes) {
    // pos - parentPos = k·parentSize + c;  size = k·parentSize + c
    auto position = [&](double k, double c) { v.wanted[a.pos] = Row{true, noHandle, k, -c, 1000}; };
    auto length = [&](double k, double c) { v.wanted[a.len] = Row{true, noHandle, k, -c, 1000}; };
    auto share = [](double part, double whole) { return whole > 0 ? part / whole : 0.5; };
    if (a.flexLead && a.flexSize && a.flexTrail) {
      double total = a.lead + a.length + a.trail;
      position(share(a.lead, total), 0);
      length(total > 0 ? a.length / total : 1.0 / 3, 0);
    } else if (a.flexLead && a.flexSize) {
      double k = share(a.lead, a.lead + a.length);
      position(k, -k * a.trail);
      length(1 - k, -(1 - k) * a.trail);
    } else if (a.flexSize && a.flexTrail) {
      double k = share(a.length, a.length + a.trail);
      position(0, a.lead);
      length(k, -k * a.lead);
    } else if (a.flexLead && a.flexTrail) {
      double k = share(a.lead, a.lead + a.trail);
      position(k, -k * a.length);
      length(0, a.length);
    } else if (a.flexLead) {
      position(1, -a.length - a.trail);
      length(0, a.length);
    } else if (a.flexSize) {
      position(0, a.lead);
      length(1, -a.lead - a.trail);
    } else {
      position(0, a.lead);
      length(0, a.length);
    }
  }
}

// Takes out the rows that cannot change in place (gone, another priority or
// coefficient) and shifts the constants of the others.
void LayoutEngine::removeStaleRows(ViewVars& v) {
  for (int slot = 0; slot < slotCount; ++slot) {
    Row& r = v.rows[static_cast<std::size_t>(slot)];
    const Row& want = v.wanted[static_cast<std::size_t>(slot)];
    if (!r.present) continue;
    if (!want.present || want.priority != r.priority || want.k != r.k) {
      removeHandle(r.handle);
      r = Row{};
    } else if (want.constant != r.constant) {
      auto result = solver_->setConstant(r.handle, want.constant);
      if (result.broken) report(result);
      r.constant = want.constant;
      changed_ = true;
      retryBroken_ = true;
    }
  }
}

// No view is narrower or lower than nothing. These go in after a new view's
// intrinsic rows (its size is then already where they put it) and before
// the constraints (which break, not these, when they conflict).
void LayoutEngine::addNonNegative(ViewVars& v) {
  if (v.nonNegative[0] != noHandle) return;
  Origin origin{{}, v.view, "non-negative size"};
  v.nonNegative[0] = add({{v.w, 1}}, 0, Relation::greaterThanOrEqual, 1000, origin);
  v.nonNegative[1] = add({{v.h, 1}}, 0, Relation::greaterThanOrEqual, 1000, origin);
}

void LayoutEngine::addWantedRows(ViewVars& v, bool intrinsicOnly) {
  static const char* const kinds[slotCount] = {"content hugging", "content compression resistance",
                                               "content hugging", "content compression resistance",
                                               "autoresizing mask", "autoresizing mask",
                                               "autoresizing mask", "autoresizing mask"};
  static const Relation relations[slotCount] = {Relation::lessThanOrEqual, Relation::greaterThanOrEqual,
                                                Relation::lessThanOrEqual, Relation::greaterThanOrEqual,
                                                Relation::equal, Relation::equal, Relation::equal, Relation::equal};
  // Stronger rows first: a size then starts where its strongest row puts it,
  // and the weaker ones need no pivots to give way.
  std::array<int, slotCount> order;
  for (int slot = 0; slot < slotCount; ++slot) order[static_cast<std::size_t>(slot)] = slot;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return v.wanted[static_cast<std::size_t>(a)].priority > v.wanted[static_cast<std::size_t>(b)].priority;
  });
  for (int slot : order) {
    if (intrinsicOnly && slot >= posX) continue;
    Row& r = v.rows[static_cast<std::size_t>(slot)];
    const Row& want = v.wanted[static_cast<std::size_t>(slot)];
    if (r.present || !want.present) continue;
    r = want;
    r.handle = add(slotTerms(v, slot, want.k), want.constant, relations[slot], want.priority,
                   Origin{{}, v.view, kinds[slot]});
  }
}

void LayoutEngine::walkJoin(NSView& view, bool insideOnly, std::vector<std::shared_ptr<NSLayoutConstraint>>& found) {
  std::vector<std::pair<NSView*, bool>> stack{{&view, insideOnly}};
  while (!stack.empty()) {
    auto [v, inside] = stack.back();
    stack.pop_back();
    if (!inside) addView(*v);
    if (stopsAt(*v)) continue;
    for (const auto& c : v->constraints()) found.push_back(c);
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) stack.push_back({it->get(), false});
  }
}

void LayoutEngine::sync() {
  if (fullSync_) {
    fullSync_ = false;
    joins_.clear();
    removedViews_.clear();
    removedConstraints_.clear();
    addedConstraints_.clear();
    changedConstraints_.clear();
    dirtyViews_.clear();
    ViewVars& r = addView(root_);
    Origin origin{{}, r.view, "root origin"};
    rootOriginRows_[0] = add({{r.x, 1}}, 0, Relation::equal, 1000, origin);
    rootOriginRows_[1] = add({{r.y, 1}}, 0, Relation::equal, 1000, origin);
    // The root's size goes in before the constraints, so that it holds when
    // it is required and something conflicts.
    if (rootSize_) applyRootSize(rootSize_->size, rootSize_->priority);
    joins_.push_back(Join{r.view, true});
  }

  // Removals first: stale constraints, views that left, implicit rows that
  // cannot change in place; then constants change in place.
  for (std::uint64_t id : removedConstraints_) unregister(id);
  removedConstraints_.clear();
  for (std::uint64_t id : removedViews_) dropView(id);
  removedViews_.clear();
  std::vector<ViewVars*> pending;
  auto takeDirty = [&] {
    std::vector<std::uint64_t> dirty = std::move(dirtyViews_);
    dirtyViews_.clear();
    for (std::uint64_t id : dirty) {
      auto it = views_.find(id);
      if (it == views_.end() || !it->second.dirty) continue;
      ViewVars& v = it->second;
      v.dirty = false;
      auto view = v.view.lock();
      if (!view) continue;
      wantRows(*view, v);
      removeStaleRows(v);
      pending.push_back(&v);
    }
  };
  takeDirty();
  std::vector<std::shared_ptr<NSLayoutConstraint>> fresh;
  for (std::uint64_t id : changedConstraints_) {
    auto it = constraints_.find(id);
    if (it == constraints_.end()) continue;
    it->second.changed = false;
    auto c = it->second.constraint.lock();
    if (!c) continue;
    if (it->second.handle == noHandle || c->priority() != it->second.priority) {
      // Another priority is another level: out now, in with the additions.
      unregister(id);
      fresh.push_back(c);
      continue;
    }
    std::vector<Term> terms;
    double constant = 0;
    if (!rowTerms(*c, terms, constant)) continue;
    auto result = solver_->setConstant(it->second.handle, constant);
    if (result.broken) {
      report(result);
      broken_.insert(id);
    } else {
      broken_.erase(id);
    }
    changed_ = true;
    retryBroken_ = true;
  }
  changedConstraints_.clear();

  // Views that joined get their variables, and their constraints are found.
  std::vector<Join> joins = std::move(joins_);
  joins_.clear();
  std::vector<std::shared_ptr<NSLayoutConstraint>> found;
  for (const Join& join : joins) {
    auto view = join.view.lock();
    if (!view) continue;
    auto superview = view->superview();
    bool member = view.get() == &root_ || (superview && inRegion(*superview));
    if (!member || (join.insideOnly && !contains(*view))) continue;
    walkJoin(*view, join.insideOnly, found);
  }
  takeDirty();
  // Top-down, each view's constraints in the order they were installed: a
  // nested view's edges then follow its superview's, already solved, which
  // keeps the rows short.
  for (auto& c : found) fresh.push_back(std::move(c));
  for (const auto& weak : addedConstraints_) {
    if (auto c = weak.lock(); c && c->isActive()) fresh.push_back(c);
  }
  addedConstraints_.clear();

  // Then the additions: the implicit rows of views that just joined (their
  // sizes start at their intrinsic ones, which saves pivots), the
  // constraints, then the other implicit rows.
  for (ViewVars* v : pending) {
    if (!v->fresh) continue;
    addWantedRows(*v, true);
    addNonNegative(*v);
  }
  for (const auto& c : fresh) registerConstraint(c);
  for (ViewVars* v : pending) {
    addWantedRows(*v);
    // Baselines read the view's metrics: its constraints follow them.
    if (!v->fresh) {
      std::erase_if(v->baselineConstraints, [&](std::uint64_t id) {
        auto it = constraints_.find(id);
        if (it == constraints_.end()) return true;
        if (!it->second.changed) {
          it->second.changed = true;
          changedConstraints_.push_back(id);
        }
        return false;
      });
    }
    v->fresh = false;
  }
  if (!changedConstraints_.empty()) sync();
}

void LayoutEngine::retryBroken() {
  if (!retryBroken_) return;
  retryBroken_ = false;
  for (auto it = broken_.begin(); it != broken_.end();) {
    auto reg = constraints_.find(*it);
    if (reg == constraints_.end() || reg->second.handle == noHandle) {
      it = broken_.erase(it);
      continue;
    }
    auto result = solver_->retryBroken(reg->second.handle);
    if (!result.broken) {
      changed_ = true;
      it = broken_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- The root

void LayoutEngine::setRootSize(NSSize size, double priority) {
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || !std::isfinite(priority)) return;
  if (rootSize_ && rootSize_->size == size && rootSize_->priority == priority) return;
  rootSize_ = RootSize{size, priority};
  if (fullSync_) return;
  if (priority >= layout::requiredPriority && rootSizeRows_[0] != noHandle && rootPriority_ != priority) {
    // The size becomes required: it goes in first, as when the region is
    // built, so that what conflicts with it is what breaks.
    startOver(nullptr);
    return;
  }
  try {
    applyRootSize(size, priority);
  } catch (const layout::SolverError& error) {
    startOver(&error);
  }
}

void LayoutEngine::applyRootSize(NSSize size, double priority) {
  changed_ = true;
  retryBroken_ = true;
  const double values[2] = {size.width, size.height};
  if (rootSizeRows_[0] != noHandle && rootPriority_ == priority) {
    bool broken = false;
    for (int axis = 0; axis < 2; ++axis) {
      auto result = solver_->setConstant(rootSizeRows_[static_cast<std::size_t>(axis)], -values[axis]);
      broken = broken || result.broken;
    }
    // A required root holds its size: the region is built again with the
    // size first, and what conflicts with it is broken and reported.
    if (broken && priority >= layout::requiredPriority) startOver(nullptr);
    return;
  }
  for (Handle& h : rootSizeRows_) {
    removeHandle(h);
    h = noHandle;
  }
  ViewVars& r = views_.at(root_.layoutId());
  rootPriority_ = priority;
  Origin origin{{}, r.view, "root size"};
  rootSizeRows_[0] = add({{r.w, 1}}, -size.width, Relation::equal, priority, origin);
  rootSizeRows_[1] = add({{r.h, 1}}, -size.height, Relation::equal, priority, origin);
}

NSSize LayoutEngine::shrunkRootSize(double priority) {
  solve();
  if (!rootSize_ || fullSync_) return solvedRootSize();
  RootSize saved = *rootSize_;
  bool wasChanged = changed_;
  NSSize result;
  try {
    applyRootSize(NSSize{0, 0}, priority);
    result = solvedRootSize();
    applyRootSize(saved.size, saved.priority);
    solver_->value(views_.at(root_.layoutId()).w);
  } catch (const layout::SolverError& error) {
    startOver(&error);
    return root_.frame().size;
  }
  changed_ = wasChanged;
  return result;
}

// --- Solving

bool LayoutEngine::remeasure() {
  bool any = false;
  for (std::uint64_t id : widthDependent_) {
    auto it = views_.find(id);
    if (it == views_.end()) continue;
    ViewVars& v = it->second;
    auto view = v.view.lock();
    if (!view) continue;
    CGFloat width = std::round(solver_->value(v.w));
    if (std::fabs(width - v.measuredWidth) < 0.5) continue;
    v.measuredWidth = width;
    wantRows(*view, v);
    removeStaleRows(v);
    addWantedRows(v);
    any = true;
  }
  return any;
}

void LayoutEngine::startOver(const std::exception* error) {
  if (error) foundation::NSLog(std::string("The layout engine starts over after an internal failure: ") + error->what());
  solver_ = std::make_unique<layout::Solver>();
  views_.clear();
  constraints_.clear();
  origins_.clear();
  widthDependent_.clear();
  broken_.clear();
  rootSizeRows_ = {noHandle, noHandle};
  rootOriginRows_ = {noHandle, noHandle};
  fullSync_ = true;
  noteChange();
}

void LayoutEngine::solveOnce() {
  // Views and constraints that come and go leave variables behind; a tree
  // that churns a lot gets a fresh solver now and then.
  if (solver_->variableCount() > 16 * (solver_->constraintCount() + 4 * views_.size()) + 4096) startOver(nullptr);
  sync();
  retryBroken();
  for (int pass = 0; pass < remeasurePasses && remeasure(); ++pass) {
  }
  // Reading a value brings the solution up to date inside the guard.
  solver_->value(views_.at(root_.layoutId()).w);
}

void LayoutEngine::solve() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      solveOnce();
      break;
    } catch (const layout::SolverError& error) {
      startOver(&error);
    }
  }
  if (changed_) {
    ++generation_;
    changed_ = false;
  }
}

NSSize LayoutEngine::solvedRootSize() const {
  const ViewVars* r = findVars(&root_);
  if (!r) return root_.frame().size;
  return NSSize{std::round(solver_->value(r->w)), std::round(solver_->value(r->h))};
}

std::optional<NSRect> LayoutEngine::solvedFrame(const NSView& view) const {
  if (&view == &root_) return std::nullopt;
  auto superview = view.superview();
  const ViewVars* v = findVars(&view);
  const ViewVars* p = findVars(superview.get());
  if (!v || !p) return std::nullopt;
  auto edge = [&](Variable a) { return std::round(solver_->value(a)); };
  double left = edge(v->x), top = edge(v->y);
  double right = std::round(solver_->value(v->x) + solver_->value(v->w));
  double bottom = std::round(solver_->value(v->y) + solver_->value(v->h));
  double parentLeft = edge(p->x), parentTop = edge(p->y);
  NSRect frame;
  frame.origin.x = left - parentLeft;
  frame.size.width = right - left;
  frame.size.height = bottom - top;
  double fromTop = top - parentTop;
  frame.origin.y = superview->isFlipped() ? fromTop : superview->bounds().size.height - fromTop - frame.size.height;
  return frame;
}

LayoutEngine::Looseness LayoutEngine::looseness(const NSView& view, bool relative) {
  solve();
  Looseness loose;
  const ViewVars* v = findVars(&view);
  if (!v || &view == &root_) return loose;
  auto superview = view.superview();
  const ViewVars* p = relative && superview ? findVars(superview.get()) : nullptr;
  try {
    auto moves = [&](std::vector<Term> terms) {
      double value = 0;
      for (const Term& term : terms) value += term.coefficient * solver_->value(term.variable);
      // A part at one end of its room moves only the other way.
      for (double pull : {100.0, -100.0}) {
        if (std::fabs(solver_->probe(terms, value + pull) - value) > 0.5) return true;
      }
      return false;
    };
    auto place = [&](Variable own, Variable parent) {
      return p ? std::vector<Term>{{own, 1.0}, {parent, -1.0}} : std::vector<Term>{{own, 1.0}};
    };
    loose.x = moves(place(v->x, p ? p->x : 0));
    loose.y = moves(place(v->y, p ? p->y : 0));
    loose.width = moves({{v->w, 1.0}});
    loose.height = moves({{v->h, 1.0}});
    solver_->value(v->x);
  } catch (const layout::SolverError& error) {
    startOver(&error);
  }
  return loose;
}

// --- The ambiguity check

namespace {

// The layout module's level, as a module logger named "Layout" reads it:
// its own variable, else the global one; warn (1) or finer turns it on.
bool layoutLogAtWarn() {
  auto level = [](const char* variable) -> std::optional<int> {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::nullopt;
    std::string text(value);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text.starts_with("warn")) return 1;
    if (text == "log") return 2;
    if (text.starts_with("info")) return 3;
    if (text == "trace") return 4;
    return 0;
  };
  auto own = level("LOGLEVEL_LAYOUT");
  return own.value_or(level("LOGLEVEL").value_or(0)) >= 1;
}

std::function<void(const std::string&)>& ambiguityObserver() {
  static auto* observer = new std::function<void(const std::string&)>();
  return *observer;
}

std::string named(const NSView& view) {
  auto identifier = view.identifier();
  return view.className() + (identifier && !identifier->empty() ? " '" + *identifier + "'" : std::string(" (no identifier)"));
}

}  // namespace

bool LayoutEngine::checksAmbiguity() {
  static const bool on = layoutLogAtWarn();
  return on;
}

void LayoutEngine::setAmbiguityObserver(std::function<void(const std::string& line)> observer) {
  ambiguityObserver() = std::move(observer);
}

std::string LayoutEngine::describeAmbiguity(const NSView& view, Looseness loose) {
  std::string parts;
  for (auto [flag, name] : {std::pair{loose.x, "x"}, {loose.y, "y"}, {loose.width, "width"}, {loose.height, "height"}}) {
    if (!flag) continue;
    if (!parts.empty()) parts += ", ";
    parts += name;
  }
  // Where it is: its superviews up to the first one with an identifier.
  std::string place;
  int steps = 0;
  for (auto up = view.superview(); up && steps < 8; up = up->superview(), ++steps) {
    place += (place.empty() ? "" : " < ") + named(*up);
    if (up->identifier() && !up->identifier()->empty()) break;
  }
  return named(view) + " loose " + parts + (place.empty() ? std::string() : " (in " + place + ")");
}

void LayoutEngine::reportAmbiguousLayout(NSView& root) {
  if (!checksAmbiguity()) return;
  findAmbiguousViews(root, true, [](const NSView& view, Looseness loose) {
    std::string line = "WARN:  Layout:   ambiguous layout: " + describeAmbiguity(view, loose);
    foundation::NSLog(line);
    if (const auto& observer = ambiguityObserver()) observer(line);
  });
}

void LayoutEngine::findAmbiguousViews(NSView& root, bool sinceLastCheck,
                                      const std::function<void(const NSView& view, Looseness loose)>& found) {
  LayoutEngine* engine = root.engine_.get();
  if (!engine || root.isHidden()) return;
  engine->findAmbiguityInRegion(root, sinceLastCheck, found);
}

void LayoutEngine::findAmbiguityInRegion(NSView& view, bool sinceLastCheck,
                                         const std::function<void(const NSView&, Looseness)>& found) {
  if (passRunning_) return;
  bool check = !sinceLastCheck || ambiguityCheckedGeneration_ != constraintsGeneration_;
  findAmbiguityBelow(view, check, sinceLastCheck, found);
  // Marked afterwards: the probes may make the solver start over, which is
  // no change of the constraints.
  if (sinceLastCheck) ambiguityCheckedGeneration_ = constraintsGeneration_;
}

void LayoutEngine::findAmbiguityBelow(NSView& view, bool check, bool sinceLastCheck,
                                      const std::function<void(const NSView&, Looseness)>& found) {
  for (const auto& child : std::vector(view.subviews())) {
    // What is not shown has no layout to get wrong.
    if (child->isHidden()) continue;
    if (check) {
      if (Looseness loose = looseness(*child, true); loose.any()) found(*child, loose);
    }
    if (!child->isIslandRoot()) {
      findAmbiguityBelow(*child, check, sinceLastCheck, found);
    } else if (LayoutEngine* inner = child->engine_.get()) {
      // The inside of an island is a region of its own.
      inner->findAmbiguityInRegion(*child, sinceLastCheck, found);
    }
  }
}

std::string LayoutEngine::differencesFromFreshEngine(NSView& root, bool shownOnly) {
  LayoutEngine fresh(root, Mode::check);
  auto window = root.window();
  fresh.setRootSize(root.frame().size, window ? window->contentSizePriority() : NSLayoutPriorityRequired);
  fresh.solve();
  std::string out;
  std::vector<NSView*> stack{&root};
  while (!stack.empty()) {
    NSView* view = stack.back();
    stack.pop_back();
    if (shownOnly && view->isHidden()) continue;
    if (auto frame = fresh.solvedFrame(*view); frame && *frame != view->frame()) {
      out += view->description() + (view->identifier() ? " '" + *view->identifier() + "'" : std::string()) + ": " +
             view->frame().description() + ", afresh " + frame->description() + "\n";
    }
    for (auto it = view->subviews().rbegin(); it != view->subviews().rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

}  // namespace appkit
