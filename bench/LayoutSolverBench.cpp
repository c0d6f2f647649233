// The layout engine on a window-sized tree: 300 views, about 1,200
// constraints (nested visual-format rows and columns, inequalities,
// priorities, intrinsic sizes). Three figures of one run:
//   FirstSolve        building the engine and solving the fresh tree
//   ResolveAfterWidth the incremental re-solve after the root's width changes
//   FromScratch       a new engine solving the changed tree
// Goals: first solve <= 10 ms; re-solve <= 1 ms and <= 0.2 x from scratch.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Platform/AppKit/NSView.h"

using namespace appkit;

namespace {

class Leaf : public NSView {
 public:
  explicit Leaf(NSSize intrinsic) : intrinsic_(intrinsic) {}
  NSSize intrinsicContentSize() const override { return intrinsic_; }

 private:
  NSSize intrinsic_;
};

constexpr int rows = 20;
constexpr int leavesPerRow = 14;

void activate(const std::string& format, const NSLayoutConstraint::Views& views) {
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
}

// A column of rows; each row a line of leaves with spacing inequalities,
// minimum widths at mixed priorities and intrinsic sizes.
std::shared_ptr<NSView> makeTree(double width) {
  auto root = make<NSView>(NSMakeRect(0, 0, width, 900));
  NSLayoutConstraint::Views rowViews;
  std::string column = "V:|";
  for (int r = 0; r < rows; ++r) {
    auto row = make<NSView>();
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(row);
    std::string rowName = "r" + std::to_string(r);
    rowViews[rowName] = row;
    activate("H:|-[" + rowName + "]-|", rowViews);
    column += (r == 0 ? "-[" : "-(>=4@750)-[") + rowName + "(>=30,<=80@500)]";

    NSLayoutConstraint::Views leaves;
    std::string line = "H:|";
    for (int l = 0; l < leavesPerRow; ++l) {
      auto leaf = make<Leaf>(NSSize{20.0 + (l * 7 + r * 3) % 40, 18});
      leaf->setTranslatesAutoresizingMaskIntoConstraints(false);
      if (l % 3 == 0) leaf->setContentHuggingPriority(200 + l, NSLayoutConstraintOrientation::horizontal);
      row->addSubview(leaf);
      std::string name = "l" + std::to_string(l);
      leaves[name] = leaf;
      line += (l == 0 ? "-[" : (l % 2 ? "-(>=6)-[" : "-[")) + name + (l % 4 == 0 ? "(>=24@" + std::to_string(600 + l) + ")]" : l % 2 ? "(<=80@700)]" : "]");
      activate("V:|-(2)-[" + name + "]-(>=2)-|", leaves);
    }
    activate(line + "-|", leaves);
  }
  activate(column + "-(>=8)-|", rowViews);
  return root;
}

// A new tree of the width, built outside the timing, solved inside it.
void solveFreshTree(benchmark::State& state, double width) {
  for (auto _ : state) {
    state.PauseTiming();
    auto root = makeTree(width);
    state.ResumeTiming();
    root->layoutSubtreeIfNeeded();
    benchmark::DoNotOptimize(root->subviews().front()->frame());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
}

void FirstSolve(benchmark::State& state) { solveFreshTree(state, 1200); }
BENCHMARK(FirstSolve)->Unit(benchmark::kMillisecond);

void ResolveAfterWidth(benchmark::State& state) {
  auto root = makeTree(1200);
  root->layoutSubtreeIfNeeded();
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    root->setFrameSize(NSSize{wide ? 1250.0 : 1200.0, 900});
    root->layoutSubtreeIfNeeded();
    benchmark::DoNotOptimize(root->subviews().front()->frame());
  }
}
BENCHMARK(ResolveAfterWidth)->Unit(benchmark::kMillisecond);

void FromScratch(benchmark::State& state) { solveFreshTree(state, 1250); }
BENCHMARK(FromScratch)->Unit(benchmark::kMillisecond);

// The size of the tree, for the record.
void TreeSize(benchmark::State& state) {
  auto root = makeTree(1200);
  std::size_t views = 0, constraints = 0;
  std::vector<NSView*> stack{root.get()};
  while (!stack.empty()) {
    NSView* v = stack.back();
    stack.pop_back();
    ++views;
    constraints += v->constraints().size();
    for (auto& s : v->subviews()) stack.push_back(s.get());
  }
  for (auto _ : state) benchmark::DoNotOptimize(views);
  state.counters["views"] = static_cast<double>(views);
  state.counters["constraints"] = static_cast<double>(constraints);
}
BENCHMARK(TreeSize)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
