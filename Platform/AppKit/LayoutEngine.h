#pragma once
// The Auto Layout engine of one view tree: it keeps a solver in step with the
// tree's active constraints and the constraints the views imply (intrinsic
// sizes as hugging and compression resistance, translated autoresizing
// masks, the root's origin and size), and answers solved frames.
//
// The engine works top-down: every view has x, y (from the root's top-left
// corner), width and height. Frames are converted to AppKit's coordinates
// (bottom-left unless the superview is flipped) only when they are read, with
// every edge rounded to whole points.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Platform/AppKit/Layout/LayoutSolver.h"
#include "Platform/AppKit/NSView.h"

namespace appkit {

class LayoutEngine {
 public:
  enum class Mode {
    tree,     // a window's content tree or a detached tree
    fitting,  // a throw-away engine for fittingSize: the root shrinks at priority 50
  };
  // The priority a detached root keeps its frame size at: above every
  // optional constraint, below required ones.
  static constexpr double detachedRootPriority = 999.995;
  // How often a tree with width-dependent heights is re-measured per solve.
  static constexpr int remeasurePasses = 4;

  explicit LayoutEngine(NSView& root, Mode mode = Mode::tree);
  // How many throw-away engines (Mode::fitting) were made so far.
  static std::uint64_t throwAwayEnginesBuilt();
  ~LayoutEngine();
  LayoutEngine(const LayoutEngine&) = delete;
  LayoutEngine& operator=(const LayoutEngine&) = delete;

  // The tree's structure or its set of constraints changed.
  void setNeedsSync() { needsSync_ = true; }
  // A registered constraint's constant or priority changed.
  void constraintChanged(const NSLayoutConstraint& constraint);
  // Pulls the root towards the size at the priority.
  void setRootSize(NSSize size, double priority);

  // Brings the solver up to date with the tree and re-measures views whose
  // height follows their width.
  void solve();
  // Changes with every solve that moved anything.
  std::uint64_t generation() const { return generation_; }
  // Something changed since the last solve.
  bool isDirty() const { return needsSync_ || changed_; }

  // The view's frame in its superview (AppKit coordinates), from the
  // solution; none for the root or a view outside the tree.
  std::optional<NSRect> solvedFrame(const NSView& view) const;
  NSSize solvedRootSize() const;

 private:
  using Handle = layout::Solver::Handle;
  using Variable = layout::Solver::Variable;

  struct ViewVars {
    Variable x, y, w, h;
    std::vector<Handle> implicit;
    std::uint64_t mark = 0;
    CGFloat measuredWidth = -1;
  };
  struct Registered {
    Handle handle;
    std::uint64_t mark = 0;
    NSLayoutPriority priority;
  };
  // What a solver handle stands for, for the conflict report.
  struct Origin {
    const NSLayoutConstraint* constraint = nullptr;
    const NSView* view = nullptr;
    const char* kind = nullptr;
  };

  void sync();
  ViewVars& vars(const NSView& view);
  const ViewVars* findVars(const NSView& view) const;
  bool registerConstraint(const NSLayoutConstraint& constraint, const NSView& installedOn);
  void rebuildImplicit(NSView& view, ViewVars& v);
  void removeHandles(std::vector<Handle>& handles);
  Handle add(std::vector<layout::Solver::Term> terms, double constant, layout::Relation relation, double priority,
             Origin origin);
  void report(const layout::Solver::AddResult& result);
  std::string describe(Handle handle) const;
  void addAttribute(std::vector<layout::Solver::Term>& terms, double& constant, const NSView& view,
                    NSLayoutAttribute attribute, double coefficient) const;
  bool remeasure();
  void solveOnce();
  void applyRootSize(NSSize size, double priority);
  // Drops the solver and rebuilds it from the tree on the next solve; a
  // failure that caused it is logged.
  void startOver(const std::exception* failure);

  NSView& root_;
  Mode mode_;
  std::unique_ptr<layout::Solver> solver_;
  std::unordered_map<const NSView*, ViewVars> views_;
  std::unordered_map<const NSLayoutConstraint*, Registered> constraints_;
  std::unordered_map<Handle, Origin> origins_;
  std::vector<const NSView*> widthDependent_;
  struct RootSize {
    NSSize size;
    double priority;
  };
  std::optional<RootSize> lastRootSize_;
  std::optional<Handle> rootWidth_, rootHeight_;
  double rootPriority_ = 0;
  std::uint64_t syncMark_ = 0;
  std::uint64_t generation_ = 1;
  bool needsSync_ = true;
  bool changed_ = true;
};

}  // namespace appkit
