// The repository collections shown, each beside a bare GtkGridView doing the
// same in the same run, on an Xvfb display of the benchmark's own (same
// window size, texts and icons):
// - collection_reload_1000: a collection page of 1,000 records with icons
//   from a local server; reloadData until GTK has painted the laid-out
//   frame. Baseline: a GtkGridView (a factory of one GtkImage and two
//   GtkLabels a cell) given a new model of the 1,000 titles. Goal: <= 1.5x.
// - collection_scroll_1000: the same page stepped one viewport at a time
//   from top to bottom (back to the top after the end); each step is an
//   adjustment change, the layout and GTK's paint. Baseline: the grid view
//   stepped alike. Goal: <= 1.5x.
// - search_results_to_screen: 200 cached search results (a query cache file
//   as the query store writes it, a text not asked before) made into a data
//   source and shown by a new collection page until painted. Baseline: a new
//   GtkGridView filled with the same 200 titles. Goal: <= 1.5x.
//
// Run: scripts/bench RepoCollectionBench. GTK draws with its Cairo renderer
// unless GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "app/Data/QueryStore.h"
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "bench/ScrollStep.h"
#include "tests/app/Pages/CollectionDemoWindow.h"
#include "tests/app/Pages/RepoCollectionTestSupport.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;
using namespace wendaro;

namespace {

constexpr int recordCount = 1000;
constexpr int sceneWidth = 800, sceneHeight = 600;
constexpr int searchResults = 200;
constexpr int searchTexts = 120;

// A window whose content is one collection page under a navigator.
struct PageScene {
  explicit PageScene(const std::shared_ptr<RepositoryInfoDataSource>& source) {
    window = make<NSWindow>(NSMakeRect(0, 0, sceneWidth, sceneHeight), NSWindowStyleMaskTitled, NSBackingStoreType::buffered,
                            true);
    navigator = make<wendaro::testing::RecordingNavigator>();
    navigator->setView(make<NSView>(NSMakeRect(0, 0, sceneWidth, sceneHeight)));
    window->setContentViewController(navigator);
    show(source);
  }
  void show(const std::shared_ptr<RepositoryInfoDataSource>& source) {
    if (page) {
      page->view()->removeFromSuperview();
      page->removeFromParentViewController();
    }
    page = make<RepositoryCollectionPageVC>();
    page->setTitle(std::string("Results"));
    page->setObject(source);
    navigator->addChildViewController(page);
    auto view = page->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(true);
    view->setFrame(NSMakeRect(0, 0, sceneWidth, sceneHeight));
    view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    navigator->view()->addSubview(view);
    collection = view->subviewOfClass<NSCollectionView>();
  }
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<wendaro::testing::RecordingNavigator> navigator;
  std::shared_ptr<RepositoryCollectionPageVC> page;
  std::shared_ptr<NSCollectionView> collection;
  int painted = 0;
};

struct Records {
  wendaro::testing::HttpFixtureServer server;
  std::vector<RepositoryInfo> records = wendaro::testing::storedRecords(recordCount);
  Records() { wendaro::testing::serveDemoPictures(server, records); }
};

Records& records() {
  static auto* made = new Records();
  return *made;
}

PageScene& pageScene() {
  static PageScene* scene = [] {
    auto* made = new PageScene(std::make_shared<StaticRepositoryInfoDataSource>(records().records));
    made->window->makeKeyAndOrderFront(nullptr);
    countPaintsOfShownWindow(made->window->peer()->widget(), &made->painted);
    return made;
  }();
  return *scene;
}

// --- The GtkGridView baseline: an image and two labels a cell, 220 x 80
// (titleCellFactory).

GListModel* titlesModel(const std::vector<RepositoryInfo>& list) {
  GtkStringList* strings = gtk_string_list_new(nullptr);
  for (const auto& record : list) gtk_string_list_append(strings, record.title().c_str());
  return G_LIST_MODEL(gtk_no_selection_new(G_LIST_MODEL(strings)));
}

GtkScrollScene& gridScene() {
  static GtkScrollScene* scene = [] {
    GtkWidget* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(titlesModel(records().records)),
                                        titleCellFactory("Summary of the package"));
    gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid), 3);
    return showScrolledBaseline(grid, sceneWidth, sceneHeight);
  }();
  return *scene;
}

GtkGridView* gridOf(GtkScrollScene& scene) {
  GtkWidget* scrolled = gtk_window_get_child(GTK_WINDOW(scene.window));
  return GTK_GRID_VIEW(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scrolled)));
}

void CollectionReload(benchmark::State& state) {
  PageScene& scene = pageScene();
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(scene.painted, [&] {
      scene.collection->reloadData();
      scene.collection->tile();
    }));
  }
  state.counters["items"] = static_cast<double>(scene.collection->visibleItems().size());
}
BENCHMARK(CollectionReload)->Name("collection_reload_1000")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void CollectionReloadGridView(benchmark::State& state) {
  GtkScrollScene& scene = gridScene();
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    GListModel* model = titlesModel(records().records);
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(
        scene.painted, [&] { gtk_grid_view_set_model(gridOf(scene), GTK_SELECTION_MODEL(model)); }));
    g_object_unref(model);
  }
}
BENCHMARK(CollectionReloadGridView)
    ->Name("collection_reload_1000/GtkGridViewBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

void CollectionScroll(benchmark::State& state) {
  PageScene& scene = pageScene();
  double model = 0;
  auto scrollView = std::static_pointer_cast<NSScrollView>(scene.page->view());
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(stepClipView(*scrollView->contentView(), scene.painted, &model));
  }
  state.counters["modelMs"] = benchmark::Counter(model * 1000, benchmark::Counter::kAvgIterations);
  state.counters["items"] = static_cast<double>(scene.collection->visibleItems().size());
}
BENCHMARK(CollectionScroll)->Name("collection_scroll_1000")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void CollectionScrollGridView(benchmark::State& state) {
  GtkScrollScene& scene = gridScene();
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(stepAdjustment(scene.adjustment, scene.painted));
  }
}
BENCHMARK(CollectionScrollGridView)
    ->Name("collection_scroll_1000/GtkGridViewBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// --- Search results

// The query store's cache file of one search: `searchResults` packages.
std::string resultsJSON() {
  std::string json = "[";
  for (int j = 0; j < searchResults; ++j) {
    if (j) json += ",";
    json += R"({"packageId":"3F2504E0-4F89-11D3-9A0C-0305E82C)" + std::to_string(3301 + j) +
            R"(","packageName":"found-package-)" + std::to_string(j) + R"(","repositoryOwner":"owner)" +
            std::to_string(j % 37) + R"(","summary":"A Swift package that does thing number )" + std::to_string(j) +
            R"( well.","stars":)" + std::to_string(j * 17) + R"(,"keywords":["swift"]})";
  }
  return json + "]";
}

std::vector<std::string>& searchTextsWritten() {
  static auto* texts = [] {
    auto* made = new std::vector<std::string>();
    const auto json = resultsJSON();
    for (int i = 0; i < searchTexts; ++i) {
      made->push_back("cached search " + std::to_string(i));
      auto url = QueryStore::make(RepositoryInfoService::shared(), made->back())->cacheURL();
      std::filesystem::create_directories(std::filesystem::path(url->path()).parent_path());
      std::ofstream(url->path()) << json;
    }
    return made;
  }();
  return *texts;
}

void SearchResultsToScreen(benchmark::State& state) {
  auto& texts = searchTextsWritten();
  PageScene& scene = pageScene();
  std::size_t next = 0;
  std::size_t shown = 0;
  double sourceSeconds = 0;
  double pageSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(scene.painted, [&] {
      auto start = std::chrono::steady_clock::now();
      auto source = RepositoryInfoService::shared()->dataSourceForQuery(texts[next++ % texts.size()]);
      shown = source->arrangedObjects().size();
      auto made = std::chrono::steady_clock::now();
      scene.show(source);
      scene.collection->tile();
      sourceSeconds += std::chrono::duration<double>(made - start).count();
      pageSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();
    }));
  }
  if (shown != static_cast<std::size_t>(searchResults)) state.SkipWithError("the cached results were not shown");
  state.counters["items"] = static_cast<double>(scene.collection->visibleItems().size());
  // The shares of a step: the data source from the cache file, and the page
  // built with its cells (the rest is GTK's layout and paint).
  state.counters["sourceMs"] = benchmark::Counter(sourceSeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["pageMs"] = benchmark::Counter(pageSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SearchResultsToScreen)
    ->Name("search_results_to_screen")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(searchTexts);

void SearchResultsGridView(benchmark::State& state) {
  GtkScrollScene& scene = gridScene();
  std::vector<std::string> titles;
  for (int j = 0; j < searchResults; ++j) titles.push_back("found-package-" + std::to_string(j));
  GtkWidget* scrolled = gtk_window_get_child(GTK_WINDOW(scene.window));
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(scene.painted, [&] {
      GtkStringList* strings = gtk_string_list_new(nullptr);
      for (const auto& title : titles) gtk_string_list_append(strings, title.c_str());
      GtkWidget* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(strings))),
                                          titleCellFactory("Summary of the package"));
      gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid), 3);
      gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), grid);
    }));
  }
}
BENCHMARK(SearchResultsGridView)
    ->Name("search_results_to_screen/GtkGridViewBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(searchTexts);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "RepoCollectionBench"); }
