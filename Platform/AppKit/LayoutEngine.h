#pragma once
// The Auto Layout engine of one region of a view tree: it keeps a solver in
// step with the region's active constraints and the constraints the views
// imply (width and height never negative, intrinsic sizes as hugging and
// compression resistance, translated autoresizing masks, the root's origin
// and size), and answers solved frames.
//
// A region is a tree's root and everything below it, except the insides of
// layout islands: a view placed by its frame (mask translation on) whose
// subtree no constraint from outside reaches. An island's root is a member
// of the outer region (its frame rows live there); its inside is the region
// of its own engine, solved against the island root's frame. A constraint
// that crosses into an island merges it back.
//
// The model tells the engine of every change at once, through the views'
// and constraints' never-reused layout ids (nothing here is keyed by
// address): the engine queues the change and applies it on the next solve,
// removals first, then constant changes in place, then additions.
//
// The engine works top-down: every view has x, y (from the region root's
// top-left corner), width and height. Frames are converted to AppKit's
// coordinates (bottom-left unless the superview is flipped) only when they
// are read, with every edge rounded to whole points.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/AppKit/Layout/LayoutSolver.h"
#include "Platform/AppKit/NSView.h"

namespace appkit {

class LayoutEngine {
 public:
  enum class Mode {
    tree,     // a window's content tree or a detached tree
    island,   // the inside of a view placed by its frame
    fitting,  // a throw-away engine over a subtree, for fittingSize
    check,    // a throw-away engine over a whole tree, islands included
  };
  // How often a tree with width-dependent heights is re-measured per solve.
  static constexpr int remeasurePasses = 4;

  explicit LayoutEngine(NSView& root, Mode mode = Mode::tree);
  ~LayoutEngine();
  LayoutEngine(const LayoutEngine&) = delete;
  LayoutEngine& operator=(const LayoutEngine&) = delete;

  // Throw-away engines (fitting or check) made in this process so far.
  static std::uint64_t throwAwayEnginesBuilt();
  // Whether frame-placed subtrees get engines of their own (on by default;
  // switched only while no tree exists, to compare with one engine).
  static bool islandsEnabled();
  static void setIslandsEnabled(bool enabled);

  // Solves the whole tree of the root afresh in one engine (islands
  // included) and lists every view whose frame differs from that solution
  // (with shownOnly, every view that is not hidden); empty when all agree.
  static std::string differencesFromFreshEngine(NSView& root, bool shownOnly = false);

  Mode mode() const { return mode_; }
  NSView& root() const { return root_; }

  // --- Notices from the model
  // The view (or, with insideOnly, only what is below it) joined the region.
  void subtreeJoined(NSView& view, bool insideOnly = false);
  // The view (or only what is below it) and its constraints left the region.
  void subtreeLeft(NSView& view, bool insideOnly = false);
  void constraintAdded(const std::shared_ptr<NSLayoutConstraint>& constraint);
  void constraintRemoved(const NSLayoutConstraint& constraint);
  // A registered constraint's constant or priority changed.
  void constraintChanged(const NSLayoutConstraint& constraint);
  // Intrinsic size, baselines, hugging or compression resistance.
  void intrinsicChanged(const NSView& view);
  // Frame, autoresizing mask or mask translation of a member view.
  void maskChanged(const NSView& view);
  // Pulls the root towards the size at the priority (1000: holds it).
  void setRootSize(NSSize size, double priority);

  // Brings the solver up to date and re-measures views whose height follows
  // their width.
  void solve();
  // Changes with every solve that moved anything.
  std::uint64_t generation() const { return generation_; }
  // Changes with every change of the constraints (not of the root's size);
  // no two engines answer the same.
  std::uint64_t constraintsGeneration() const { return constraintsGeneration_; }
  // What lies inside the view's own layout island: a token that changes
  // with every change of the constraints, intrinsic sizes or views there
  // and differs between engines; 0 when the view has no engine of its own.
  static std::uint64_t islandContentGeneration(const NSView& view);
  // Something changed since the last solve.
  bool isDirty() const;

  // The view's frame in its superview (AppKit coordinates), from the
  // solution; none for the root or a view outside the region.
  std::optional<NSRect> solvedFrame(const NSView& view) const;
  NSSize solvedRootSize() const;
  // The root's size when pulled towards zero at the priority instead of its
  // own size; the engine is left as it was.
  NSSize shrunkRootSize(double priority);
  // The parts of the view's frame that a weak pull moves: its constraints
  // leave them loose. Relative: its place in its superview, so the views
  // inside a loose view are not loose for that alone.
  struct Looseness {
    bool x = false, y = false, width = false, height = false;
    bool any() const { return x || y || width || height; }
  };
  Looseness looseness(const NSView& view, bool relative = false);
  bool hasAmbiguousLayout(const NSView& view) { return looseness(view).any(); }

  // --- The layout module's check for ambiguous layout
  // After a window's layout pass, every shown view of the tree that its
  // constraints leave loose (its size, or its place in its superview) writes
  // one warn line to standard error, once per layout region and constraint
  // generation:
  //   WARN:  Layout:   ambiguous layout: NSView 'header' loose width (in UXVerticalStackView < OvTopLeftView 'content-flipper')
  // The check runs where the log asks for it: the layout module at warn or
  // finer ("LOGLEVEL_LAYOUT", else "LOGLEVEL", as module loggers do), read
  // once. Otherwise a pass pays one test of a flag.
  static bool checksAmbiguity();
  static void reportAmbiguousLayout(NSView& root);
  // Every shown view below the laid-out root that its constraints leave
  // loose, in tree order; with sinceLastCheck only in the regions whose
  // constraints changed since the last such walk (which that walk marks).
  static void findAmbiguousViews(NSView& root, bool sinceLastCheck,
                                 const std::function<void(const NSView& view, Looseness loose)>& found);
  // The text after "ambiguous layout: " for a view and its loose parts.
  static std::string describeAmbiguity(const NSView& view, Looseness loose);
  // Test support: sees every line as it is written (an empty function:
  // none); the check itself runs only where the log asks for it.
  static void setAmbiguityObserver(std::function<void(const std::string& line)> observer);
  bool contains(const NSView& view) const;
  // The solver's size, for diagnostics: rows' cells and symbols.
  std::size_t solverCells() const { return solver_->cellCount(); }
  std::size_t solverSymbols() const { return solver_->variableCount(); }

  // --- The layout pass of the region (run by NSView)
  bool passRunning() const { return passRunning_; }
  // Marks the pass as running while it lives: a change inside it asks for
  // no new pass.
  class PassScope {
   public:
    explicit PassScope(LayoutEngine& engine) : engine_(engine) { engine_.passRunning_ = true; }
    ~PassScope() { engine_.passRunning_ = false; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

   private:
    LayoutEngine& engine_;
  };

 private:
  friend class NSView;
  using Handle = layout::Solver::Handle;
  using Variable = layout::Solver::Variable;
  using Term = layout::Solver::Term;
  static constexpr Handle noHandle = ~Handle{0};

  // The implicit rows of a view, each in a slot of its own.
  enum Slot : int { hugW, compW, hugH, compH, posX, lenX, posY, lenY, slotCount };
  struct Row {
    bool present = false;
    Handle handle = noHandle;
    double k = 0;  // coefficient of the superview's size (mask rows)
    double constant = 0;
    double priority = 0;
  };
  struct ViewVars {
    std::weak_ptr<NSView> view;
    std::uint64_t parentId = 0;
    Variable x, y, w, h;
    std::array<Handle, 2> nonNegative{noHandle, noHandle};
    std::array<Row, slotCount> rows;
    std::array<Row, slotCount> wanted;
    std::vector<std::uint64_t> baselineConstraints;
    CGFloat measuredWidth = -1;
    bool dirty = false;
    bool fresh = true;
  };
  struct Registered {
    std::weak_ptr<NSLayoutConstraint> constraint;
    Handle handle = noHandle;  // none: skipped
    NSLayoutPriority priority = 0;
    bool changed = false;
  };
  // What a solver handle stands for, for the conflict report.
  struct Origin {
    std::weak_ptr<const NSLayoutConstraint> constraint;
    std::weak_ptr<const NSView> view;
    const char* kind = nullptr;
  };
  struct Join {
    std::weak_ptr<NSView> view;
    bool insideOnly;
  };

  void sync();
  bool stopsAt(const NSView& view) const;
  bool inRegion(const NSView& view) const;
  ViewVars& addView(NSView& view);
  void dropView(std::uint64_t id);
  void walkJoin(NSView& view, bool insideOnly, std::vector<std::shared_ptr<NSLayoutConstraint>>& found);
  const ViewVars* findVars(const NSView* view) const;
  ViewVars* findVars(const NSView* view);
  bool registerConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
  void unregister(std::uint64_t id);
  bool rowTerms(const NSLayoutConstraint& c, std::vector<Term>& terms, double& constant) const;
  void wantRows(NSView& view, ViewVars& v);
  void removeStaleRows(ViewVars& v);
  void addWantedRows(ViewVars& v, bool intrinsicOnly = false);
  void addNonNegative(ViewVars& v);
  std::vector<Term> slotTerms(const ViewVars& v, int slot, double k) const;
  Handle add(const std::vector<Term>& terms, double constant, layout::Relation relation, double priority,
             Origin origin, bool* broken = nullptr);
  void removeHandle(Handle handle);
  void report(const layout::Solver::AddResult& result);
  std::string describe(Handle handle) const;
  void addAttribute(std::vector<Term>& terms, double& constant, const NSView& view, const ViewVars& v,
                    NSLayoutAttribute attribute, double coefficient) const;
  bool remeasure();
  void solveOnce();
  void retryBroken();
  void applyRootSize(NSSize size, double priority);
  void noteChange();
  // Drops the solver and rebuilds the region on the next solve; a failure
  // that caused it is logged.
  void startOver(const std::exception* failure);
  // The ambiguity walk of findAmbiguousViews: the region's members below
  // the view (probed when check holds), then the islands inside.
  void findAmbiguityInRegion(NSView& view, bool sinceLastCheck, const std::function<void(const NSView&, Looseness)>& found);
  void findAmbiguityBelow(NSView& view, bool check, bool sinceLastCheck,
                          const std::function<void(const NSView&, Looseness)>& found);

  NSView& root_;
  Mode mode_;
  std::unique_ptr<layout::Solver> solver_;
  std::unordered_map<std::uint64_t, ViewVars> views_;
  std::unordered_map<std::uint64_t, Registered> constraints_;
  std::unordered_map<Handle, Origin> origins_;
  std::unordered_set<std::uint64_t> widthDependent_;
  std::unordered_set<std::uint64_t> broken_;

  // Queued notices.
  bool fullSync_ = true;
  std::vector<Join> joins_;
  std::vector<std::uint64_t> removedViews_;
  std::vector<std::uint64_t> removedConstraints_;
  std::vector<std::weak_ptr<NSLayoutConstraint>> addedConstraints_;
  std::vector<std::uint64_t> changedConstraints_;
  std::vector<std::uint64_t> dirtyViews_;
  bool retryBroken_ = false;

  struct RootSize {
    NSSize size;
    double priority;
  };
  std::optional<RootSize> rootSize_;
  std::array<Handle, 2> rootSizeRows_{noHandle, noHandle};
  std::array<Handle, 2> rootOriginRows_{noHandle, noHandle};
  double rootPriority_ = 0;
  std::uint64_t generation_ = 1;
  std::uint64_t constraintsGeneration_ = 1;
  bool changed_ = true;

  // The layout pass.
  bool passRunning_ = false;
  std::uint64_t laidOutGeneration_ = 0;
  std::uint64_t ambiguityCheckedGeneration_ = 0;
  std::vector<std::weak_ptr<NSView>> needsLayout_;
  std::vector<std::weak_ptr<NSView>> dirtyIslands_;
};

}  // namespace appkit
