// The collection view's layouts and scrolling, each beside a baseline in the
// same run:
// - FlowLayout/10000: the flow layout invalidated, then asked for the
//   attributes of one 800 x 600 viewport in the middle of 10,000 items of
//   50 x 50 (so every item's frame is computed once). Baseline: a plain loop
//   computing the same grid frames for all items and keeping the viewport's.
//   Goal: <= 3x the baseline.
// - LeftFlowLastItem/5000: the left-aligned layout asked for the last of
//   5,000 items of mixed widths, which walks its predecessors. Baseline: the
//   flow layout's attributes asked for all 5,000 items one by one.
//   Goal: <= 2x (linear, never quadratic).
// - CollectionScroll/10000: on an Xvfb display of the benchmark's own, a
//   collection of 10,000 labelled cards stepped one viewport at a time from
//   top to bottom (back to the top after the end); each step is timed until
//   GTK has painted the frame. Baseline: a GtkGridView of GtkLabels of the
//   same size stepped the same way. Goal: <= 2x the baseline and <= 16 ms a
//   step.
//
// GTK draws with its Cairo renderer here unless GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "Basalt/UI/AppKit/Views/OvCVLeftFlowLayout.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "bench/ScrollStep.h"
#include "tests/Basalt/UI/AppKit/KitDemoStrip.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;
using wendaro::testing::KitDemoCardItem;
using wendaro::testing::KitDemoCardSource;

namespace {

// Counts only; the layouts are asked, never the items.
class CountingSource : public NSCollectionViewDataSource, public NSCollectionViewDelegate, public NSCollectionViewDelegateFlowLayout {
 public:
  explicit CountingSource(NSInteger count, bool mixed) : count(count), mixed(mixed) {}
  NSInteger collectionView_numberOfItemsInSection(NSCollectionView&, NSInteger) override { return count; }
  std::shared_ptr<NSCollectionViewItem> collectionView_itemForRepresentedObjectAtIndexPath(NSCollectionView& view,
                                                                                         const NSIndexPath& path) override {
    return view.makeItemWithIdentifier("card", path);
  }
  std::optional<NSSize> collectionView_layout_sizeForItemAtIndexPath(NSCollectionView&, NSCollectionViewLayout&,
                                                                     const NSIndexPath& path) override {
    if (!mixed) return std::nullopt;
    return NSMakeSize(static_cast<CGFloat>(40 + (path.item * 37) % 5 * 20), 50);
  }
  NSInteger count;
  bool mixed;
};

// A collection view that is not shown: zero high, so it makes no items.
struct LayoutScene {
  LayoutScene(NSInteger count, bool mixed, std::shared_ptr<NSCollectionViewFlowLayout> flow)
      : source(std::make_shared<CountingSource>(count, mixed)), layout(std::move(flow)) {
    view = make<NSCollectionView>(NSMakeRect(0, 0, 800, 0));
    view->setCollectionViewLayout(layout);
    // Only mixed widths need the delegate; the grid uses the item size.
    if (mixed) view->setDelegate(source);
    view->setDataSource(source);
  }
  std::shared_ptr<CountingSource> source;
  std::shared_ptr<NSCollectionViewFlowLayout> layout;
  std::shared_ptr<NSCollectionView> view;
};

constexpr NSInteger flowCount = 10000;
const NSRect flowViewport = NSMakeRect(0, 40000, 800, 600);

void FlowLayout(benchmark::State& state) {
  LayoutScene scene(flowCount, false, make<NSCollectionViewFlowLayout>());
  std::size_t found = 0;
  for (auto _ : state) {
    scene.layout->invalidateLayout();
    found = scene.layout->layoutAttributesForElementsInRect(flowViewport).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(FlowLayout)->Name("FlowLayout/10000")->Unit(benchmark::kMicrosecond);

void FlowLayoutPlainLoop(benchmark::State& state) {
  // The same grid: 50 x 50 items, spacing 10, the line's free space spread.
  const CGFloat width = 800, size = 50, spacing = 10;
  const auto perLine = static_cast<NSInteger>((width + spacing) / (size + spacing));
  const CGFloat gap = (width - size * static_cast<CGFloat>(perLine)) / static_cast<CGFloat>(perLine - 1);
  std::vector<NSRect> frames(flowCount);
  std::vector<NSRect> inViewport;
  for (auto _ : state) {
    inViewport.clear();
    for (NSInteger i = 0; i < flowCount; ++i) {
      NSInteger line = i / perLine, column = i % perLine;
      frames[static_cast<std::size_t>(i)] = NSMakeRect(static_cast<CGFloat>(column) * (size + gap),
                                                       static_cast<CGFloat>(line) * (size + spacing), size, size);
    }
    for (const NSRect& f : frames) {
      if (f.maxY() > flowViewport.minY() && f.minY() < flowViewport.maxY()) inViewport.push_back(f);
    }
    benchmark::DoNotOptimize(inViewport.data());
  }
  state.counters["items"] = static_cast<double>(inViewport.size());
}
BENCHMARK(FlowLayoutPlainLoop)->Name("FlowLayout/10000/PlainLoopBaseline")->Unit(benchmark::kMicrosecond);

constexpr NSInteger leftCount = 5000;

void LeftFlowLastItem(benchmark::State& state) {
  LayoutScene scene(leftCount, true, make<basalt::OvCVLeftFlowLayout>());
  scene.layout->setSectionInset(NSEdgeInsetsMake(0, 10, 0, 10));
  scene.layout->prepareLayout();
  for (auto _ : state) {
    auto last = scene.layout->layoutAttributesForItemAtIndexPath({0, leftCount - 1});
    benchmark::DoNotOptimize(last.get());
  }
}
BENCHMARK(LeftFlowLastItem)->Name("LeftFlowLastItem/5000")->Unit(benchmark::kMicrosecond);

void LeftFlowAllItemsBase(benchmark::State& state) {
  LayoutScene scene(leftCount, true, make<NSCollectionViewFlowLayout>());
  scene.layout->setSectionInset(NSEdgeInsetsMake(0, 10, 0, 10));
  scene.layout->prepareLayout();
  for (auto _ : state) {
    for (NSInteger i = 0; i < leftCount; ++i) {
      auto attributes = scene.layout->layoutAttributesForItemAtIndexPath({0, i});
      benchmark::DoNotOptimize(attributes.get());
    }
  }
}
BENCHMARK(LeftFlowAllItemsBase)->Name("LeftFlowLastItem/5000/FlowAllItemsBaseline")->Unit(benchmark::kMicrosecond);

// --- Scrolling shown collections

constexpr NSInteger scrollCount = 10000;
constexpr int sceneWidth = 600, sceneHeight = 480;

struct KitScrollScene {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSScrollView> scroll;
  std::shared_ptr<NSCollectionView> collection;
  std::shared_ptr<KitDemoCardSource> source = std::make_shared<KitDemoCardSource>(scrollCount, false);
  int painted = 0;
};

KitScrollScene& kitScrollScene() {
  static KitScrollScene* s = [] {
    auto* made = new KitScrollScene();
    made->window = make<NSWindow>(NSMakeRect(0, 0, sceneWidth, sceneHeight), NSWindowStyleMaskTitled,
                                  NSBackingStoreType::buffered, true);
    auto layout = make<NSCollectionViewFlowLayout>();
    layout->setItemSize(KitDemoCardSource::cardSize(0, false));
    made->scroll = basalt::OvViewFactoryAppKitImp::shared()->makeConfiguredCollectionScrollView(
        layout, [&](const std::shared_ptr<NSCollectionView>& view) {
          view->registerClassForItemWithIdentifier(&KitDemoCardItem::staticClass(), "card");
          view->setDataSource(made->source);
          made->collection = view;
        });
    made->scroll->setFrame(NSMakeRect(0, 0, sceneWidth, sceneHeight));
    made->window->setContentView(made->scroll);
    made->window->makeKeyAndOrderFront(nullptr);
    countPaintsOfShownWindow(made->window->peer()->widget(), &made->painted);
    return made;
  }();
  return *s;
}

GtkScrollScene& gridViewScene() {
  static GtkScrollScene* s = [] {
    GtkStringList* strings = gtk_string_list_new(nullptr);
    for (NSInteger i = 0; i < scrollCount; ++i) gtk_string_list_append(strings, ("Package " + std::to_string(i)).c_str());
    GtkListItemFactory* factory = labelItemFactory([](GtkLabel* label) {
      gtk_widget_set_size_request(GTK_WIDGET(label), 140, 60);
      gtk_label_set_xalign(label, 0);
      gtk_label_set_yalign(label, 0);
    });
    GtkWidget* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(strings))), factory);
    gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid), 4);
    return showScrolledBaseline(grid, sceneWidth, sceneHeight);
  }();
  return *s;
}

void CollectionScroll(benchmark::State& state) {
  KitScrollScene& s = kitScrollScene();
  double model = 0;
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(stepClipView(*s.scroll->contentView(), s.painted, &model));
  }
  // The share of a step spent placing the items and their peers.
  state.counters["modelMs"] = benchmark::Counter(model * 1000, benchmark::Counter::kAvgIterations);
  state.counters["items"] = static_cast<double>(s.collection->visibleItems().size());
}
BENCHMARK(CollectionScroll)->Name("CollectionScroll/10000")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void CollectionScrollGridViewBaseline(benchmark::State& state) {
  GtkScrollScene& s = gridViewScene();
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(stepAdjustment(s.adjustment, s.painted));
  }
}
BENCHMARK(CollectionScrollGridViewBaseline)
    ->Name("CollectionScroll/10000/GtkGridViewBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "CollectionBench"); }
