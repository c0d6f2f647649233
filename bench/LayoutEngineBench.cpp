// The layout engine at scale and under change, on scenes rebuilt in code:
//   StackedRows/N            N views of intrinsic size (40 + i mod 7) x 17 in a
//                            400 x 300 root, each "H:|-[v]-(>=8)-|", chained
//                            "V:|-[v0]-[v1]-...-[last]-|": activating the
//                            constraints and the first layout. The root is a
//                            window's content view, which grows (its size
//                            pull is 500) to hold the rows, as GTK's does.
//                            Goal: 1,000 <= 5 x 300.
//   StackedRowsGtk/N         the same scene in GtkConstraintLayout (children
//                            measuring 0 minimum, the same natural sizes):
//                            adding the constraints and the first allocation.
//                            Needs a display (run under xvfb-run); skipped
//                            without one. Goal: ours <= 2 x this.
//   NestedViews/N            N views, each inside the previous at 1 pt on
//                            every side, in a 4000 x 3000 root; "heap" is the
//                            memory the laid-out tree holds.
//                            Goal: 3,000 <= 5 x 1,000.
//   ConstantChanges/P        300 stacked rows, the first top constraint
//                            changed 200 times at priority P (1000 or 999),
//                            each change laid out. Goal: 1000 <= 2 x 999.
//   FramePlacedRows/N        a flipped 400-wide document of N rows 24 high
//                            placed by frames (y = 24 i, width-sizable), each
//                            with 4 cells of 60 x 17 in "H:|-[c0]-...-(>=8)-|"
//                            and "V:|-3-[c]"; one cell of one row changes its
//                            intrinsic width and the document is laid out.
//                            Goal: 10,000 <= 2 x 100.
//   FramePlacedRowsBuilt/N   that document with 3 cells a row, built and laid
//                            out once: the engine's share of layout-tool on
//                            the same scene as JSON (rows with
//                            "translatesMask", their frame and mask 2; cells
//                            of intrinsic [60, 17]; the same formats).
//                            Goal: the tool <= 2 x this.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"

using namespace appkit;

// A GTK leaf for the baseline: no minimum (as compression resistance, not a
// required size), the natural size the intrinsic one.
struct BenchLeaf {
  GtkWidget parent;
};
struct BenchLeafClass {
  GtkWidgetClass parentClass;
};
G_DEFINE_TYPE(BenchLeaf, bench_leaf, GTK_TYPE_WIDGET)

void benchLeafMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minimumBaseline,
                      int* naturalBaseline) {
  *minimum = 0;
  *natural = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), orientation == GTK_ORIENTATION_HORIZONTAL ? "w" : "h"));
  *minimumBaseline = *naturalBaseline = -1;
}
void bench_leaf_class_init(BenchLeafClass* cls) { GTK_WIDGET_CLASS(cls)->measure = benchLeafMeasure; }
void bench_leaf_init(BenchLeaf*) {}


namespace {

class Leaf : public NSView {
 public:
  explicit Leaf(NSSize intrinsic) : intrinsic_(intrinsic) {}
  NSSize intrinsicContentSize() const override { return intrinsic_; }
  void setIntrinsic(NSSize size) {
    intrinsic_ = size;
    invalidateIntrinsicContentSize();
  }

 private:
  NSSize intrinsic_;
};

class FlippedView : public NSView {
 public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
};

NSLayoutConstraints formats(const std::string& format, const NSLayoutConstraint::Views& views) {
  return NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views);
}

struct Stacked {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSView> root;
  NSLayoutConstraints constraints;
};

// The views of the stacked scene and its constraints, not yet active. The
// root is a window's content view: its 400 x 300 gives way (at 500) to the
// rows, which need more height than that.
Stacked makeStacked(int n) {
  Stacked s{make<NSWindow>(NSMakeRect(0, 0, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true),
            make<NSView>(NSMakeRect(0, 0, 400, 300)), {}};
  s.window->setContentView(s.root);
  NSLayoutConstraint::Views views;
  std::string column = "V:|";
  for (int i = 0; i < n; ++i) {
    auto v = make<Leaf>(NSSize{40.0 + i % 7, 17});
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    s.root->addSubview(v);
    std::string name = "v" + std::to_string(i);
    views[name] = v;
    for (auto& c : formats("H:|-[" + name + "]-(>=8)-|", {{name, v}})) s.constraints.push_back(c);
    column += "-[" + name + "]";
  }
  for (auto& c : formats(column + "-|", views)) s.constraints.push_back(c);
  return s;
}

void StackedRows(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Stacked s = makeStacked(n);
    state.ResumeTiming();
    NSLayoutConstraint::activateConstraints(s.constraints);
    s.root->layoutSubtreeIfNeeded();
    benchmark::DoNotOptimize(s.root->subviews().back()->frame());
    state.PauseTiming();
    s = Stacked{};
    state.ResumeTiming();
  }
}
// Long enough that the first (cold) iteration does not dominate.
BENCHMARK(StackedRows)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->MinTime(2)->Unit(benchmark::kMillisecond);

// --- The GtkConstraintLayout baseline

bool haveGtk() {
  static bool ok = gtk_init_check();
  return ok;
}

void StackedRowsGtk(benchmark::State& state) {
  if (!haveGtk()) {
    state.SkipWithError("no display for GTK (run under xvfb-run)");
    return;
  }
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    GtkWidget* parent = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(parent);
    GtkLayoutManager* layout = gtk_constraint_layout_new();
    gtk_widget_set_layout_manager(parent, layout);
    std::vector<GtkWidget*> leaves;
    for (int i = 0; i < n; ++i) {
      GtkWidget* leaf = GTK_WIDGET(g_object_new(bench_leaf_get_type(), nullptr));
      g_object_set_data(G_OBJECT(leaf), "w", GINT_TO_POINTER(40 + i % 7));
      g_object_set_data(G_OBJECT(leaf), "h", GINT_TO_POINTER(17));
      gtk_widget_set_parent(leaf, parent);
      leaves.push_back(leaf);
    }
    state.ResumeTiming();
    auto add = [&](GtkWidget* target, GtkConstraintAttribute a, GtkConstraintRelation r, GtkWidget* source,
                   GtkConstraintAttribute b, double constant) {
      gtk_constraint_layout_add_constraint(
          GTK_CONSTRAINT_LAYOUT(layout),
          gtk_constraint_new(target, a, r, source, b, 1.0, constant, GTK_CONSTRAINT_STRENGTH_REQUIRED));
    };
    using GA = GtkConstraintAttribute;
    for (int i = 0; i < n; ++i) {
      GtkWidget* v = leaves[static_cast<std::size_t>(i)];
      add(v, GTK_CONSTRAINT_ATTRIBUTE_START, GTK_CONSTRAINT_RELATION_EQ, nullptr, GTK_CONSTRAINT_ATTRIBUTE_START, 20);
      add(nullptr, GTK_CONSTRAINT_ATTRIBUTE_END, GTK_CONSTRAINT_RELATION_GE, v, GTK_CONSTRAINT_ATTRIBUTE_END, 8);
      GtkWidget* above = i == 0 ? nullptr : leaves[static_cast<std::size_t>(i - 1)];
      add(v, GTK_CONSTRAINT_ATTRIBUTE_TOP, GTK_CONSTRAINT_RELATION_EQ, above,
          i == 0 ? GA::GTK_CONSTRAINT_ATTRIBUTE_TOP : GA::GTK_CONSTRAINT_ATTRIBUTE_BOTTOM, i == 0 ? 20 : 8);
    }
    add(nullptr, GTK_CONSTRAINT_ATTRIBUTE_BOTTOM, GTK_CONSTRAINT_RELATION_EQ, leaves.back(), GTK_CONSTRAINT_ATTRIBUTE_BOTTOM,
        20);
    GtkAllocation allocation{0, 0, 400, 300};
    gtk_widget_size_allocate(parent, &allocation, -1);
    benchmark::DoNotOptimize(gtk_widget_get_width(leaves.back()));
    state.PauseTiming();
    for (GtkWidget* leaf : leaves) gtk_widget_unparent(leaf);
    g_object_unref(parent);
    state.ResumeTiming();
  }
}
BENCHMARK(StackedRowsGtk)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// --- Nested views

std::size_t heapInUse() { return mallinfo2().uordblks; }

void NestedViews(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  double heap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::size_t before = heapInUse();
    auto root = make<NSView>(NSMakeRect(0, 0, 4000, 3000));
    NSLayoutConstraints constraints;
    std::shared_ptr<NSView> outer = root;
    for (int i = 0; i < n; ++i) {
      auto v = make<NSView>();
      v->setTranslatesAutoresizingMaskIntoConstraints(false);
      outer->addSubview(v);
      for (const char* f : {"H:|-1-[v]-1-|", "V:|-1-[v]-1-|"}) {
        for (auto& c : formats(f, {{"v", v}})) constraints.push_back(c);
      }
      outer = v;
    }
    state.ResumeTiming();
    NSLayoutConstraint::activateConstraints(constraints);
    root->layoutSubtreeIfNeeded();
    benchmark::DoNotOptimize(outer->frame());
    state.PauseTiming();
    heap = static_cast<double>(heapInUse() - before);
    constraints.clear();
    outer.reset();
    root.reset();
    state.ResumeTiming();
  }
  state.counters["heap"] = benchmark::Counter(heap, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}
BENCHMARK(NestedViews)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// --- Constant changes

void ConstantChanges(benchmark::State& state) {
  Stacked s = makeStacked(300);
  // The first top constraint: V:|-[v0] is the column's first.
  std::shared_ptr<NSLayoutConstraint> top;
  for (auto& c : s.constraints) {
    if (!top && c->firstAttribute() == NSLayoutAttribute::top) top = c;
  }
  top->setPriority(static_cast<float>(state.range(0)));
  NSLayoutConstraint::activateConstraints(s.constraints);
  s.root->layoutSubtreeIfNeeded();
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      top->setConstant(20 + i % 2);
      s.root->layoutSubtreeIfNeeded();
    }
    benchmark::DoNotOptimize(s.root->subviews().back()->frame());
  }
}
BENCHMARK(ConstantChanges)->Arg(1000)->Arg(999)->Unit(benchmark::kMillisecond);

// --- Frame-placed rows

struct FramePlaced {
  std::shared_ptr<FlippedView> document;
  std::vector<std::shared_ptr<Leaf>> firstCells;
};

// The document of n rows with the given number of cells, constraints
// active, not yet laid out.
FramePlaced makeFramePlaced(int n, int cellCount) {
  FramePlaced s{make<FlippedView>(NSMakeRect(0, 0, 400, 24.0 * n)), {}};
  for (int i = 0; i < n; ++i) {
    auto row = make<NSView>(NSMakeRect(0, 24.0 * i, 400, 24));
    row->setAutoresizingMask(NSViewWidthSizable);
    s.document->addSubview(row);
    NSLayoutConstraint::Views cells;
    std::string line = "H:|";
    for (int c = 0; c < cellCount; ++c) {
      auto cell = make<Leaf>(NSSize{60, 17});
      cell->setTranslatesAutoresizingMaskIntoConstraints(false);
      row->addSubview(cell);
      std::string name = "c" + std::to_string(c);
      cells[name] = cell;
      line += "-[" + name + "]";
      NSLayoutConstraint::activateConstraints(formats("V:|-3-[" + name + "]", {{name, cell}}));
      if (c == 0) s.firstCells.push_back(cell);
    }
    NSLayoutConstraint::activateConstraints(formats(line + "-(>=8)-|", cells));
  }
  return s;
}

void FramePlacedRows(benchmark::State& state) {
  FramePlaced s = makeFramePlaced(static_cast<int>(state.range(0)), 4);
  s.document->layoutSubtreeIfNeeded();
  auto& cell = s.firstCells[s.firstCells.size() / 2];
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    cell->setIntrinsic(NSSize{wide ? 70.0 : 60.0, 17});
    s.document->layoutSubtreeIfNeeded();
    benchmark::DoNotOptimize(cell->frame());
  }
}
BENCHMARK(FramePlacedRows)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same document with 3 cells a row built and laid out the first time:
// what layout-tool costs beside reading the scene and printing the frames.
void FramePlacedRowsBuilt(benchmark::State& state) {
  for (auto _ : state) {
    FramePlaced s = makeFramePlaced(static_cast<int>(state.range(0)), 3);
    s.document->layoutSubtreeIfNeeded();
    benchmark::DoNotOptimize(s.firstCells.back()->frame());
  }
}
BENCHMARK(FramePlacedRowsBuilt)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
