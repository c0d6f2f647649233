// Opening a whole outline, beside flattening the same tree by hand:
//   OutlineExpandAll/N     a new outline over a tree of about N items (N/100
//                          sections of 10 groups of 9 leaves, text items),
//                          in a 300 x 400 scroll view, reloadData, then
//                          expandItem:nil expandChildren:YES: asking the
//                          data source for every child, the expansion
//                          state, the flattened rows and the table's reload
//                          (row heights, offsets, the visible rows' views).
//   FlattenThroughSource/N the flattened rows alone: the same data source
//                          asked the same questions (count, children,
//                          expandable) depth-first into a list of (item,
//                          level) rows, without the outline's own state.
//                          Goal: OutlineExpandAll <= 2 x this.
//   FlattenTreeAlone/N     for scale: the tree's own nodes walked into the
//                          same list, no data source at all.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSScrollView.h"

using namespace appkit;
using foundation::AnyValue;

namespace {

struct BenchNode {
  AnyValue item;
  std::vector<BenchNode> children;
};

BenchNode makeTree(std::int64_t items) {
  BenchNode root;
  for (std::int64_t s = 0; s < items / 100; ++s) {
    BenchNode section{AnyValue("section " + std::to_string(s)), {}};
    for (int g = 0; g < 10; ++g) {
      BenchNode group{AnyValue("group " + std::to_string(s) + "." + std::to_string(g)), {}};
      for (int l = 0; l < 9; ++l) {
        group.children.push_back({AnyValue("leaf " + std::to_string(s) + "." + std::to_string(g) + "." + std::to_string(l)), {}});
      }
      section.children.push_back(std::move(group));
    }
    root.children.push_back(std::move(section));
  }
  return root;
}

// Finds a node's children by walking from the root: items name their path.
class BenchTreeSource : public NSOutlineViewDataSource {
 public:
  explicit BenchTreeSource(const BenchNode& root) : root_(root) {
    index(root_);
  }
  NSInteger outlineView_numberOfChildrenOfItem(NSOutlineView&, const AnyValue& item) override {
    return static_cast<NSInteger>(nodeOf(item).children.size());
  }
  AnyValue outlineView_child_ofItem(NSOutlineView&, NSInteger index, const AnyValue& item) override {
    return nodeOf(item).children[static_cast<std::size_t>(index)].item;
  }
  bool outlineView_isItemExpandable(NSOutlineView&, const AnyValue& item) override {
    return !nodeOf(item).children.empty();
  }

 private:
  void index(const BenchNode& node) {
    for (const auto& child : node.children) {
      nodes_.emplace(child.item, &child);
      index(child);
    }
  }
  const BenchNode& nodeOf(const AnyValue& item) const { return item.isNil() ? root_ : *nodes_.at(item); }

  struct Hash {
    std::size_t operator()(const AnyValue& value) const { return value.hash(); }
  };
  const BenchNode& root_;
  std::unordered_map<AnyValue, const BenchNode*, Hash> nodes_;
};

void OutlineExpandAll(benchmark::State& state) {
  const BenchNode tree = makeTree(state.range(0));
  auto source = std::make_shared<BenchTreeSource>(tree);
  for (auto _ : state) {
    auto outline = make<NSOutlineView>(NSMakeRect(0, 0, 300, 400));
    auto scroll = make<NSScrollView>(NSMakeRect(0, 0, 300, 400));
    scroll->setDocumentView(outline);
    outline->setOutlineDataSource(source);
    outline->reloadData();
    outline->expandItem(AnyValue(), true);
    benchmark::DoNotOptimize(outline->numberOfRows());
  }
}
BENCHMARK(OutlineExpandAll)->Arg(2000)->Unit(benchmark::kMicrosecond);

void flattenThrough(NSOutlineView& outline, BenchTreeSource& source, const AnyValue& item, int level,
                    std::vector<std::pair<AnyValue, int>>& rows) {
  const NSInteger count = source.outlineView_numberOfChildrenOfItem(outline, item);
  for (NSInteger i = 0; i < count; ++i) {
    AnyValue child = source.outlineView_child_ofItem(outline, i, item);
    rows.emplace_back(child, level);
    if (source.outlineView_isItemExpandable(outline, child)) flattenThrough(outline, source, child, level + 1, rows);
  }
}

void FlattenThroughSource(benchmark::State& state) {
  const BenchNode tree = makeTree(state.range(0));
  BenchTreeSource source(tree);
  auto outline = make<NSOutlineView>();
  for (auto _ : state) {
    std::vector<std::pair<AnyValue, int>> rows;
    flattenThrough(*outline, source, AnyValue(), 0, rows);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(FlattenThroughSource)->Arg(2000)->Unit(benchmark::kMicrosecond);

void flattenInto(const BenchNode& node, int level, std::vector<std::pair<AnyValue, int>>& rows) {
  for (const auto& child : node.children) {
    rows.emplace_back(child.item, level);
    flattenInto(child, level + 1, rows);
  }
}

void FlattenTreeAlone(benchmark::State& state) {
  const BenchNode tree = makeTree(state.range(0));
  for (auto _ : state) {
    std::vector<std::pair<AnyValue, int>> rows;
    flattenInto(tree, 0, rows);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(FlattenTreeAlone)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
