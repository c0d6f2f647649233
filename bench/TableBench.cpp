// The kit's table on an Xvfb display of the benchmark's own, each beside a
// baseline over the same texts in the same run:
// - TableScroll/10000: after a reload, the table is stepped one viewport at
//   a time from top to bottom (back to the top after the end); each step is
//   timed until GTK has painted the frame, after the frame clock settled.
//   Baseline: a GtkListView with a GtkSignalListItemFactory of GtkLabels
//   stepped the same way. Goal: <= 1.5x the baseline and <= 16 ms a step.
// - TableReloadHeights/10000: reloadData of a table whose controller
//   measures every row on its sizing cell. Baseline: measuring the same texts
//   with bare Pango layouts. Goal: <= 3x.
//
// GTK draws with its Cairo renderer here unless GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "bench/ScrollStep.h"
#include "tests/Basalt/UI/AppKit/TableDemoWindow.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;

namespace {

constexpr std::size_t rowCount = 10000;

struct KitScene {
  std::unique_ptr<wendaro::testing::TableDemoWindow> demo;
  int painted = 0;
};

KitScene& kitScene() {
  static KitScene* s = [] {
    auto* made = new KitScene();
    made->demo = std::make_unique<wendaro::testing::TableDemoWindow>(rowCount);
    made->demo->window->makeKeyAndOrderFront(nullptr);
    countPaintsOfShownWindow(made->demo->window->peer()->widget(), &made->painted);
    return made;
  }();
  return *s;
}

GtkScrollScene& listViewScene() {
  static GtkScrollScene* s = [] {
    GtkStringList* strings = gtk_string_list_new(nullptr);
    for (const auto& text : wendaro::testing::tableDemoTexts(rowCount)) gtk_string_list_append(strings, text.c_str());
    GtkListItemFactory* factory = labelItemFactory([](GtkLabel* label) {
      gtk_label_set_xalign(label, 0);
      gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
    });
    GtkWidget* list = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_single_selection_new(G_LIST_MODEL(strings))), factory);
    return showScrolledBaseline(list, 360, 480);
  }();
  return *s;
}

void TableScroll(benchmark::State& state) {
  KitScene& s = kitScene();
  auto clip = s.demo->tableScroll->contentView();
  s.demo->table->reloadData();
  settleFrames();
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(stepClipView(*clip, s.painted));
  }
  state.counters["rowViews"] = static_cast<double>(s.demo->table->subviews().size());
}
BENCHMARK(TableScroll)->Name("TableScroll/10000")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void TableScrollListViewBaseline(benchmark::State& state) {
  GtkScrollScene& s = listViewScene();
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(stepAdjustment(s.adjustment, s.painted));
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

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "TableBench"); }
