// The kit's table on an Xvfb display of the benchmark's own, each beside a
// baseline over the same texts in the same run:
// - TableScroll/10000: after a reload, the table is stepped one viewport at
//   a time from top to bottom (back to the top after the end); each step is
//   timed until GTK has painted the frame, after the frame clock settled. Baseline: a GtkListView with a
//   GtkSignalListItemFactory of GtkLabels stepped the same way.
//   Goal: <= 2x the baseline and <= 16 ms a step.
// - TableReloadHeights/10000: reloadData of a table whose controller
//   measures every row on its sizing cell. Baseline: measuring the same texts
//   with bare Pango layouts. Goal: <= 3x.
//
// GTK draws with its Cairo renderer here unless GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "bench/IsolatedHome.h"
#include "tests/Basalt/UI/AppKit/TableDemoWindow.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t rowCount = 10000;

void spinUntil(const std::function<bool()>& done) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
}

void settleFrames() {
  auto until = Clock::now() + std::chrono::milliseconds(20);
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (Clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
}

void countPaints(GtkWidget* window, int* counter) {
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                   G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }), counter);
}

struct KitScene {
  std::unique_ptr<wendaro::testing::TableDemoWindow> demo;
  int painted = 0;
};

KitScene& kitScene() {
  static KitScene* s = [] {
    auto* made = new KitScene();
    made->demo = std::make_unique<wendaro::testing::TableDemoWindow>(rowCount);
    made->demo->window->makeKeyAndOrderFront(nullptr);
    GtkWidget* widget = made->demo->window->peer()->widget();
    spinUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_frame_clock(widget); });
    countPaints(widget, &made->painted);
    settleFrames();
    return made;
  }();
  return *s;
}

struct ListViewScene {
  GtkWidget* window = nullptr;
  GtkAdjustment* adjustment = nullptr;
  int painted = 0;
};

ListViewScene& listViewScene() {
  static ListViewScene* s = [] {
    auto* made = new ListViewScene();
    GtkStringList* strings = gtk_string_list_new(nullptr);
    for (const auto& text : wendaro::testing::tableDemoTexts(rowCount)) gtk_string_list_append(strings, text.c_str());
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
                       GtkWidget* label = gtk_label_new(nullptr);
                       gtk_label_set_xalign(GTK_LABEL(label), 0);
                       gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                       gtk_list_item_set_child(item, label);
                     }),
                     nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
                       auto* object = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                       gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(object));
                     }),
                     nullptr);
    GtkWidget* list = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_single_selection_new(G_LIST_MODEL(strings))), factory);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), list);
    made->window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(made->window), 360, 480);
    gtk_window_set_child(GTK_WINDOW(made->window), scrolled);
    gtk_window_present(GTK_WINDOW(made->window));
    made->adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    spinUntil([&] { return gtk_widget_get_mapped(made->window) && gtk_widget_get_frame_clock(made->window); });
    countPaints(made->window, &made->painted);
    settleFrames();
    return made;
  }();
  return *s;
}

void TableScroll(benchmark::State& state) {
  KitScene& s = kitScene();
  auto clip = s.demo->tableScroll->contentView();
  s.demo->table->reloadData();
  settleFrames();
  for (auto _ : state) {
    NSPoint at = clip->offsetFromTopLeft();
    CGFloat page = clip->bounds().size.height;
    bool atEnd = at.y + page >= clip->documentRect().size.height - 0.5;
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    int before = s.painted;
    auto start = Clock::now();
    clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{0, atEnd ? 0 : at.y + page}));
    spinUntil([&] { return s.painted > before; });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["rowViews"] = static_cast<double>(s.demo->table->subviews().size());
}
BENCHMARK(TableScroll)->Name("TableScroll/10000")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void TableScrollListViewBaseline(benchmark::State& state) {
  ListViewScene& s = listViewScene();
  for (auto _ : state) {
    double value = gtk_adjustment_get_value(s.adjustment);
    double page = gtk_adjustment_get_page_size(s.adjustment);
    bool atEnd = value + page >= gtk_adjustment_get_upper(s.adjustment) - 0.5;
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    int before = s.painted;
    auto start = Clock::now();
    gtk_adjustment_set_value(s.adjustment, atEnd ? 0 : value + page);
    spinUntil([&] { return s.painted > before; });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(TableScrollListViewBaseline)->Name("TableScroll/10000/GtkListViewBaseline")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void TableReloadHeights(benchmark::State& state) {
  KitScene& s = kitScene();
  for (auto _ : state) s.demo->table->reloadData();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rowCount));
}
BENCHMARK(TableReloadHeights)->Name("TableReloadHeights/10000")->Unit(benchmark::kMillisecond);

void TableReloadHeightsPangoBaseline(benchmark::State& state) {
  auto texts = wendaro::testing::tableDemoTexts(rowCount);
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* font = pango_font_description_from_string("Sans 17px");
  for (auto _ : state) {
    int total = 0;
    for (const auto& text : texts) {
      PangoLayout* layout = pango_layout_new(context);
      pango_layout_set_font_description(layout, font);
      pango_layout_set_width(layout, 344 * PANGO_SCALE);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
      int w = 0, h = 0;
      pango_layout_get_pixel_size(layout, &w, &h);
      total += h;
      g_object_unref(layout);
    }
    benchmark::DoNotOptimize(total);
  }
  pango_font_description_free(font);
  g_object_unref(context);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rowCount));
}
BENCHMARK(TableReloadHeightsPangoBaseline)->Name("TableReloadHeights/10000/PangoBaseline")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  isolatedHome();
  setenv("GSK_RENDERER", "cairo", 0);
  if (!wendaro::testing::usePrivateDisplay() || !gtk_init_check()) {
    std::fprintf(stderr, "TableBench needs Xvfb\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
