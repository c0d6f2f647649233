#include "Platform/AppKit/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/Foundation/NSLog.h"

namespace appkit {

using layout::Relation;
using Term = layout::Solver::Term;

namespace {

bool isLocation(NSLayoutAttribute a) {
  return a != NSLayoutAttribute::width && a != NSLayoutAttribute::height && a != NSLayoutAttribute::notAnAttribute;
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

}  // namespace

namespace {
std::uint64_t throwAwayEngines = 0;
}  // namespace

LayoutEngine::LayoutEngine(NSView& root, Mode mode)
    : root_(root), mode_(mode), solver_(std::make_unique<layout::Solver>()) {
  if (mode == Mode::fitting) ++throwAwayEngines;
}

std::uint64_t LayoutEngine::throwAwayEnginesBuilt() { return throwAwayEngines; }
LayoutEngine::~LayoutEngine() = default;

LayoutEngine::ViewVars& LayoutEngine::vars(const NSView& view) {
  auto it = views_.find(&view);
  if (it != views_.end()) return it->second;
  ViewVars v{solver_->makeVariable(), solver_->makeVariable(), solver_->makeVariable(), solver_->makeVariable(), {}, 0, -1};
  return views_.emplace(&view, std::move(v)).first->second;
}

const LayoutEngine::ViewVars* LayoutEngine::findVars(const NSView& view) const {
  auto it = views_.find(&view);
  return it == views_.end() ? nullptr : &it->second;
}

LayoutEngine::Handle LayoutEngine::add(std::vector<Term> terms, double constant, Relation relation, double priority,
                                       Origin origin) {
  auto result = solver_->add(terms, constant, relation, priority);
  origins_[result.handle] = origin;
  if (result.broken) report(result);
  changed_ = true;
  return result.handle;
}

void LayoutEngine::removeHandles(std::vector<Handle>& handles) {
  for (Handle h : handles) {
    solver_->remove(h);
    origins_.erase(h);
  }
  handles.clear();
  changed_ = true;
}

std::string LayoutEngine::describe(Handle handle) const {
  auto it = origins_.find(handle);
  if (it == origins_.end()) return "<unknown constraint>";
  const Origin& o = it->second;
  if (o.constraint) return o.constraint->description();
  std::string text = "<";
  text += o.kind ? o.kind : "constraint";
  if (o.view) text += " of " + o.view->description();
  return text + ">";
}

void LayoutEngine::report(const layout::Solver::AddResult& result) {
  // A fitting engine re-solves a tree whose conflicts its own engine reports.
  if (mode_ == Mode::fitting) return;
  std::string text = "Unable to simultaneously satisfy constraints:\n(\n";
  for (Handle h : result.conflicting) text += "    \"" + describe(h) + "\",\n";
  text += "    \"" + describe(result.handle) + "\"\n)\n\nWill attempt to recover by breaking constraint \n" +
          describe(result.handle);
  foundation::NSLog(text);
}

// Σ coefficient · (view.attribute) in the engine's top-down coordinates.
void LayoutEngine::addAttribute(std::vector<Term>& terms, double& constant, const NSView& view,
                                NSLayoutAttribute attribute, double coefficient) const {
  const ViewVars* v = findVars(view);
  if (!v) return;
  using A = NSLayoutAttribute;
  switch (attribute) {
    case A::left:
    case A::leading:
      terms.push_back({v->x, coefficient});
      break;
    case A::right:
    case A::trailing:
      terms.push_back({v->x, coefficient});
      terms.push_back({v->w, coefficient});
      break;
    case A::centerX:
      terms.push_back({v->x, coefficient});
      terms.push_back({v->w, coefficient / 2});
      break;
    case A::width:
      terms.push_back({v->w, coefficient});
      break;
    case A::top:
      terms.push_back({v->y, coefficient});
      break;
    case A::bottom:
      terms.push_back({v->y, coefficient});
      terms.push_back({v->h, coefficient});
      break;
    case A::centerY:
      terms.push_back({v->y, coefficient});
      terms.push_back({v->h, coefficient / 2});
      break;
    case A::height:
      terms.push_back({v->h, coefficient});
      break;
    case A::firstBaseline:
      terms.push_back({v->y, coefficient});
      constant += coefficient * view.firstBaselineOffsetFromTop();
      break;
    case A::lastBaseline:
      terms.push_back({v->y, coefficient});
      terms.push_back({v->h, coefficient});
      constant -= coefficient * view.lastBaselineOffsetFromBottom();
      break;
    case A::notAnAttribute:
      break;
  }
}

bool LayoutEngine::registerConstraint(const NSLayoutConstraint& c, const NSView& installedOn) {
  auto first = c.firstView();
  auto second = c.secondView();
  if (!first || !findVars(*first) || (c.hasSecondItem() && (!second || !findVars(*second)))) return false;
  if (!std::isfinite(c.multiplier()) || !std::isfinite(c.constant())) {
    foundation::NSLog("Ignoring a constraint with a multiplier or constant that is not a finite number: " + c.description());
    return false;
  }
  std::vector<Term> terms;
  double constant = 0;
  addAttribute(terms, constant, *first, c.firstAttribute(), 1.0);
  double m = c.multiplier();
  if (second && c.secondAttribute() != NSLayoutAttribute::notAnAttribute) {
    addAttribute(terms, constant, *second, c.secondAttribute(), -m);
  }
  // Positions with a multiplier are measured from the common ancestor's top
  // or leading edge; with multiplier 1 the ancestor terms cancel.
  if (isLocation(c.firstAttribute())) {
    std::shared_ptr<const NSView> reference = second ? installedOn.sharedAs<NSView>() : first->superview();
    if (reference && findVars(*reference)) {
      const ViewVars& r = *findVars(*reference);
      Variable origin = isHorizontalAttribute(c.firstAttribute()) ? r.x : r.y;
      double coefficient = -1.0 + ((second && isLocation(c.secondAttribute())) ? m : 0.0);
      if (coefficient != 0.0) terms.push_back({origin, coefficient});
    }
  }
  constant -= c.constant();
  Handle h = add(std::move(terms), constant, toRelation(c.relation()), c.priority(), Origin{&c, nullptr, nullptr});
  constraints_[&c] = Registered{h, syncMark_, c.priority()};
  return true;
}

void LayoutEngine::constraintChanged(const NSLayoutConstraint& c) {
  auto it = constraints_.find(&c);
  if (it == constraints_.end()) return;
  if (it->second.priority != c.priority() || !std::isfinite(c.constant())) {
    // A new priority moves it to another level: take it out and re-register.
    solver_->remove(it->second.handle);
    origins_.erase(it->second.handle);
    constraints_.erase(it);
    needsSync_ = true;
    changed_ = true;
    return;
  }
  // The row's constant is the baseline offsets less the constraint's constant.
  std::vector<Term> unused;
  double baseConstant = 0;
  if (auto first = c.firstView()) addAttribute(unused, baseConstant, *first, c.firstAttribute(), 1.0);
  if (auto second = c.secondView(); second && c.secondAttribute() != NSLayoutAttribute::notAnAttribute) {
    addAttribute(unused, baseConstant, *second, c.secondAttribute(), -c.multiplier());
  }
  try {
    auto result = solver_->setConstant(it->second.handle, baseConstant - c.constant());
    if (result.broken) report(result);
  } catch (const layout::SolverError& error) {
    startOver(&error);
  }
  changed_ = true;
}

void LayoutEngine::setRootSize(NSSize size, double priority) {
  if (!std::isfinite(size.width) || !std::isfinite(size.height)) return;
  lastRootSize_ = RootSize{size, priority};
  try {
    applyRootSize(size, priority);
  } catch (const layout::SolverError& error) {
    startOver(&error);
  }
}

void LayoutEngine::applyRootSize(NSSize size, double priority) {

  if (rootWidth_ && rootPriority_ == priority) {
    if (solver_->constantOf(*rootWidth_) != -size.width || solver_->constantOf(*rootHeight_) != -size.height) {
      solver_->setConstant(*rootWidth_, -size.width);
      solver_->setConstant(*rootHeight_, -size.height);
      changed_ = true;
    }
    return;
  }
  ViewVars& r = vars(root_);
  if (rootWidth_) {
    solver_->remove(*rootWidth_);
    solver_->remove(*rootHeight_);
    origins_.erase(*rootWidth_);
    origins_.erase(*rootHeight_);
  }
  rootPriority_ = priority;
  rootWidth_ = add({{r.w, 1}}, -size.width, Relation::equal, priority, Origin{nullptr, &root_, "root width"});
  rootHeight_ = add({{r.h, 1}}, -size.height, Relation::equal, priority, Origin{nullptr, &root_, "root height"});
}

void LayoutEngine::rebuildImplicit(NSView& view, ViewVars& v) {
  removeHandles(v.implicit);
  auto keep = [&](Handle h) { v.implicit.push_back(h); };
  if (&view == &root_) {
    keep(add({{v.x, 1}}, 0, Relation::equal, 1000, Origin{nullptr, &view, "root origin"}));
    keep(add({{v.y, 1}}, 0, Relation::equal, 1000, Origin{nullptr, &view, "root origin"}));
  }

  // Intrinsic size: hugging keeps the view from growing, compression
  // resistance from shrinking.
  NSSize intrinsic = view.intrinsicContentSize();
  if (view.intrinsicHeightDependsOnWidth()) {
    CGFloat width = v.measuredWidth >= 0 ? v.measuredWidth : view.frame().size.width;
    v.measuredWidth = width;
    intrinsic = view.intrinsicContentSizeForWidth(width);
    if (std::find(widthDependent_.begin(), widthDependent_.end(), &view) == widthDependent_.end()) {
      widthDependent_.push_back(&view);
    }
  }
  const Variable sizes[2] = {v.w, v.h};
  const CGFloat values[2] = {intrinsic.width, intrinsic.height};
  for (int axis = 0; axis < 2; ++axis) {
    CGFloat value = values[axis];
    if (value == NSViewNoIntrinsicMetric || !std::isfinite(value) || value < 0) continue;
    auto orientation = static_cast<NSLayoutConstraintOrientation>(axis);
    keep(add({{sizes[axis], 1}}, -value, Relation::lessThanOrEqual, view.contentHuggingPriorityForOrientation(orientation),
             Origin{nullptr, &view, "content hugging"}));
    keep(add({{sizes[axis], 1}}, -value, Relation::greaterThanOrEqual,
             view.contentCompressionResistancePriorityForOrientation(orientation),
             Origin{nullptr, &view, "content compression resistance"}));
  }

  // Translated autoresizing mask: two required constraints per axis that
  // reproduce the frame and share out later changes of the superview's size.
  auto superview = view.superview();
  if (&view == &root_ || !superview || !view.translatesAutoresizingMaskIntoConstraints()) return;
  const ViewVars* p = findVars(*superview);
  if (!p) return;
  NSRect f = view.frame();
  NSSize ps = superview->bounds().size;
  if (!std::isfinite(f.origin.x) || !std::isfinite(f.origin.y) || !std::isfinite(f.size.width) ||
      !std::isfinite(f.size.height) || !std::isfinite(ps.width) || !std::isfinite(ps.height)) {
    foundation::NSLog("Ignoring the autoresizing constraints of a frame that is not finite: " + view.description());
    return;
  }
  NSAutoresizingMaskOptions mask = view.autoresizingMask();
  struct Axis {
    Variable pos, size, parentPos, parentSize;
    double lead, length, trail;
    bool flexLead, flexSize, flexTrail;
  };
  double top = superview->isFlipped() ? f.origin.y : ps.height - f.origin.y - f.size.height;
  double bottom = ps.height - top - f.size.height;
  bool flexTop = superview->isFlipped() ? (mask & NSViewMinYMargin) : (mask & NSViewMaxYMargin);
  bool flexBottom = superview->isFlipped() ? (mask & NSViewMaxYMargin) : (mask & NSViewMinYMargin);
  const Axis axes[2] = {
      {v.x, v.w, p->x, p->w, f.origin.x, f.size.width, ps.width - f.origin.x - f.size.width,
       (mask & NSViewMinXMargin) != 0, (mask & NSViewWidthSizable) != 0, (mask & NSViewMaxXMargin) != 0},
      {v.y, v.h, p->y, p->h, top, f.size.height, bottom, flexTop, (mask & NSViewHeightSizable) != 0, flexBottom},
  };
  for (const Axis& a : axes) {
    Origin origin{nullptr, &view, "autoresizing mask"};
    // pos - parentPos = k·parentSize + c
    auto position = [&](double k, double c) {
      keep(add({{a.pos, 1}, {a.parentPos, -1}, {a.parentSize, -k}}, -c, Relation::equal, 1000, origin));
    };
    // size = k·parentSize + c
    auto length = [&](double k, double c) {
      keep(add({{a.size, 1}, {a.parentSize, -k}}, -c, Relation::equal, 1000, origin));
    };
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

void LayoutEngine::sync() {
  ++syncMark_;
  std::vector<NSView*> order;
  std::vector<NSView*> stack{&root_};
  while (!stack.empty()) {
    NSView* view = stack.back();
    stack.pop_back();
    order.push_back(view);
    for (auto it = view->subviews().rbegin(); it != view->subviews().rend(); ++it) stack.push_back(it->get());
  }
  std::vector<NSView*> fresh;
  for (NSView* view : order) {
    bool known = views_.contains(view);
    ViewVars& v = vars(*view);
    v.mark = syncMark_;
    if (!known) fresh.push_back(view);
  }
  // Views that left the tree take their implicit constraints with them.
  for (auto it = views_.begin(); it != views_.end();) {
    if (it->second.mark != syncMark_) {
      removeHandles(it->second.implicit);
      std::erase(widthDependent_, it->first);
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
  // Deepest views first: a subtree's own constraints are in before the ones
  // that tie it to its surroundings, which keeps the rows short.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    NSView* view = *it;
    // In a fitting engine the root's own constraints that reach outside it
    // have no variables and are skipped by registerConstraint.
    for (const auto& c : view->constraints()) {
      auto it = constraints_.find(c.get());
      if (it != constraints_.end()) {
        it->second.mark = syncMark_;
      } else {
        registerConstraint(*c, *view);
      }
    }
  }
  for (NSView* view : order) {
    if (view->implicitDirty_ || std::find(fresh.begin(), fresh.end(), view) != fresh.end()) {
      rebuildImplicit(*view, views_.at(view));
      if (mode_ == Mode::tree) view->implicitDirty_ = false;
    }
  }
  for (auto it = constraints_.begin(); it != constraints_.end();) {
    if (it->second.mark != syncMark_) {
      solver_->remove(it->second.handle);
      origins_.erase(it->second.handle);
      it = constraints_.erase(it);
      changed_ = true;
    } else {
      ++it;
    }
  }
  needsSync_ = false;
}

bool LayoutEngine::remeasure() {
  bool any = false;
  for (const NSView* view : widthDependent_) {
    auto it = views_.find(view);
    if (it == views_.end()) continue;
    CGFloat width = std::round(solver_->value(it->second.w));
    if (std::fabs(width - it->second.measuredWidth) < 0.5) continue;
    it->second.measuredWidth = width;
    rebuildImplicit(const_cast<NSView&>(*view), it->second);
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
  rootWidth_.reset();
  rootHeight_.reset();
  needsSync_ = true;
  changed_ = true;
}

void LayoutEngine::solveOnce() {
  // Views and constraints that come and go leave variables behind; a tree
  // that churns a lot gets a fresh solver now and then.
  if (solver_->variableCount() > 8 * (solver_->constraintCount() + 4 * views_.size()) + 4096) {
    startOver(nullptr);
  }
  if (needsSync_) sync();
  if (!rootWidth_ && lastRootSize_) applyRootSize(lastRootSize_->size, lastRootSize_->priority);
  for (int pass = 0; pass < remeasurePasses && remeasure(); ++pass) {
  }
  // Reading a value brings the solution up to date inside the guard.
  solver_->value(vars(root_).w);
}

void LayoutEngine::solve() {
  for (int attempt = 0; attempt < 2; ++attempt) {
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
  const ViewVars* r = findVars(root_);
  if (!r) return root_.frame().size;
  return NSSize{std::round(solver_->value(r->w)), std::round(solver_->value(r->h))};
}

std::optional<NSRect> LayoutEngine::solvedFrame(const NSView& view) const {
  if (&view == &root_) return std::nullopt;
  auto superview = view.superview();
  const ViewVars* v = findVars(view);
  const ViewVars* p = superview ? findVars(*superview) : nullptr;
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

}  // namespace appkit
