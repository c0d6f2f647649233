// Navigation in the running application's main window (the shell harness in
// `navigate` mode), each beside a bare GTK baseline in the same run, on an
// Xvfb display of the benchmark's own:
// - section_switch_cached: a sidebar row chosen as a click chooses it (the
//   outline's selection, the section tree's notice, the navigator's cached
//   page made the root), the two first sections alternately, both pages
//   made before timing; timed until the main window's next frame is
//   painted. As after a click, the pointer rests over the sidebar's rows
//   and the keyboard is in the outline (a page shown under the pointer
//   would flash its scroll indicator, and the search field's caret would
//   blink, both animating the window's frames). Baseline: a GtkStack of two built pages switched, each page a
//   copy of a section page's widgets as they were on screen (labels with
//   their texts, images with their pictures, boxes for the rest, at the
//   same places and sizes in GtkFixed containers), in a window of the
//   content pane's size. Goal: <= 0.71x and <= 16 ms.
// - search_cached_to_screen: a search submitted in the sidebar's field as
//   Enter submits it, for a text whose 200 results the query cache holds
//   (a text not asked before each time), timed until a frame is painted
//   with the results page's items on screen. Baseline: a new GtkGridView
//   filled with the same 200 titles (an image and two labels a cell) set
//   into a scrolled window of the content pane's size. Goal: <= 0.67x.
//
// - package_readme_again: a package page opened again after going back
//   from it (the kept page reused, its README view emptied at the back),
//   timed from the page's push until a frame of the main window is painted
//   with the README's text in the view's pixels; the README and the GitHub
//   record come from the harness's fixture server. /0: at once after going
//   back, the view's web engine still there; /1: after the view has let its
//   engine go (as it does after showing nothing for a while; the delay is
//   shortened here), so a web process starts again; /2: as /1, but the
//   pointer first comes onto a package cell of the section page (near it,
//   then onto it, as a hand brings it) and rests there 500 ms before the
//   page opens, as a user's pointing and clicking takes. Goal: <= 1000 ms
//   each time (max_ms); no baseline.
//
// An absolute goal below the baseline's own time counts as met at the ratio.
//
// Run: scripts/bench shell_navigation (which starts the harness).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "app/Data/QueryStore.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/MarkdownInlineView.h"
#include "app/Pages/PackageCellRest.h"
#include "app/Pages/RepoInfoCollectionViewItem.h"
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "app/Pages/RepositoryInfoPageVC.h"
#include "app/Shell/CatalogSidebarVC.h"
#include "bench/FrameSettle.h"
#include "bench/ScrollStep.h"
#include "bench/ShellHarness.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/XTestInput.h"

using namespace appkit;

namespace {

constexpr int searchResults = 200;
constexpr int searchTexts = 120;

// The main window with its frames counted, its sidebar and its content pane.
struct MainWindowScene {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<wendaro::CatalogSidebarVC> sidebar;
  std::shared_ptr<NSOutlineView> outline;
  std::shared_ptr<wendaro::ContentNavigatingVC> navigator;
  int painted = 0;
};

MainWindowScene& mainScene() {
  static MainWindowScene* scene = [] {
    auto* made = new MainWindowScene();
    made->window = shellbench::mainWC()->window();
    made->sidebar = shellbench::mainVC()->childViewControllerOfClass<wendaro::CatalogSidebarVC>();
    made->outline = made->sidebar->sectionTreeVC->view()->subviewOfClass<NSOutlineView>();
    made->navigator = shellbench::contentNavigator();
    countPaintsOfShownWindow(made->window->peer()->widget(), &made->painted);
    return made;
  }();
  return *scene;
}

// A bare window of the content pane's size showing `child`, its frames
// counted.
struct BareScene {
  GtkWidget* window = nullptr;
  int painted = 0;
};

BareScene* showBare(GtkWidget* child) {
  auto* scene = new BareScene();
  NSSize size = mainScene().navigator->view()->frame().size;
  scene->window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(scene->window), static_cast<int>(size.width), static_cast<int>(size.height));
  gtk_window_set_child(GTK_WINDOW(scene->window), child);
  gtk_window_present(GTK_WINDOW(scene->window));
  countPaintsOfShownWindow(scene->window, &scene->painted);
  return scene;
}

// Runs `step`, then the loop until a frame is painted after which `shown`
// holds; answers the seconds from the step to that frame.
template <class Step, class Shown>
double timeUntilPaintedShowing(const int& painted, Step step, Shown shown) {
  const auto start = std::chrono::steady_clock::now();
  step();
  int before = painted;
  for (;;) {
    spinUntil([&] { return painted > before; });
    if (shown() || painted == before) break;
    before = painted;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- Cached section pages

// The page on top of the navigator's stack.
std::shared_ptr<NSViewController> shownPage() {
  const auto& history = mainScene().navigator->history();
  return history.empty() ? nullptr : history.back();
}

// A copy of a widget tree as it is on screen, in plain GTK widgets.
GtkWidget* bareCopy(GtkWidget* widget) {
  if (!gtk_widget_get_visible(widget)) return nullptr;
  GtkWidget* copy = nullptr;
  if (GTK_IS_LABEL(widget)) {
    copy = gtk_label_new(gtk_label_get_text(GTK_LABEL(widget)));
    gtk_label_set_wrap(GTK_LABEL(copy), gtk_label_get_wrap(GTK_LABEL(widget)));
    gtk_label_set_xalign(GTK_LABEL(copy), gtk_label_get_xalign(GTK_LABEL(widget)));
  } else if (GTK_IS_IMAGE(widget)) {
    copy = gtk_image_new_from_paintable(gtk_image_get_paintable(GTK_IMAGE(widget)));
  } else if (GTK_IS_PICTURE(widget)) {
    copy = gtk_picture_new_for_paintable(gtk_picture_get_paintable(GTK_PICTURE(widget)));
  } else {
    copy = gtk_fixed_new();
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
      GtkWidget* childCopy = bareCopy(child);
      if (!childCopy) continue;
      graphene_point_t at;
      if (!gtk_widget_compute_point(child, widget, graphene_point_zero(), &at)) at = {0, 0};
      gtk_fixed_put(GTK_FIXED(copy), childCopy, at.x, at.y);
    }
  }
  gtk_widget_set_size_request(copy, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
  return copy;
}

int widgetCount(GtkWidget* widget) {
  int count = 1;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    count += widgetCount(child);
  }
  return count;
}

// Chooses the row as a click does and waits for the frame after it.
void chooseRow(NSInteger row) {
  auto& scene = mainScene();
  timeStepUntilPainted(scene.painted,
                       [&] { scene.outline->selectRowIndexes(NSIndexSet{static_cast<std::size_t>(row)}, false); });
  settleFrames();
}

struct SectionPages {
  std::shared_ptr<NSViewController> pages[2];
  GtkWidget* copies[2] = {nullptr, nullptr};
  int widgets[2] = {0, 0};
};

// The two first sections' pages, made by choosing their rows, and their
// bare copies taken while each was on screen.
SectionPages& sectionPages() {
  static SectionPages* made = [] {
    auto* pages = new SectionPages();
    for (NSInteger row : {1, 0}) {
      chooseRow(row);
      pages->pages[row] = shownPage();
      GtkWidget* widget = pages->pages[row]->view()->peer()->widget();
      pages->copies[row] = bareCopy(widget);
      pages->widgets[row] = widgetCount(widget);
      g_object_ref_sink(pages->copies[row]);
    }
    return pages;
  }();
  return *made;
}

// Where a click on a sidebar row leaves the pointer and the keyboard, for
// the time it lives; then back where they were.
class AfterARowClick {
 public:
  explicit AfterARowClick(MainWindowScene& scene) : scene_(scene), responder_(scene.window->firstResponder()) {
    GtkWidget* window = scene.window->peer()->widget();
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window)));
    double nx = 0, ny = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &nx, &ny);
    if (gdk_surface_get_device_position(surface, pointer, &pointerX_, &pointerY_, nullptr)) {
      pointerX_ -= nx;
      pointerY_ -= ny;
    }
    input_.moveTo(scene.outline->peer()->widget(), 40, 10);
    scene.window->makeFirstResponder(scene.outline);
    settleFrames();
  }
  ~AfterARowClick() {
    scene_.window->makeFirstResponder(responder_.lock());
    input_.moveTo(scene_.window->peer()->widget(), pointerX_, pointerY_);
    settleFrames();
    // The pointer put back is no user resting on a cell: no package page
    // is prepared behind the next case's back.
    wendaro::cancelPackageCellRest();
  }

 private:
  MainWindowScene& scene_;
  std::weak_ptr<NSResponder> responder_;
  wendaro::testing::XTestInput input_;
  double pointerX_ = 0, pointerY_ = 0;
};

void SectionSwitchCached(benchmark::State& state) {
  auto& scene = mainScene();
  auto& pages = sectionPages();
  AfterARowClick click(scene);
  const std::size_t made = scene.navigator->sectionVCs().size();
  NSInteger row = 0;
  int missed = 0;
  double choosing = 0;
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    row = 1 - row;
    const auto& expected = pages.pages[row];
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(
        scene.painted, [&] { scene.outline->selectRowIndexes(NSIndexSet{static_cast<std::size_t>(row)}, false); },
        &choosing));
    if (shownPage() != expected || !shellbench::isOnScreen(*expected->view())) ++missed;
  }
  // The share of a switch before GTK's frame: the selection, the section
  // tree's notice and the navigator's root page.
  state.counters["choose_ms"] = benchmark::Counter(choosing * 1000, benchmark::Counter::kAvgIterations);
  if (missed) state.SkipWithError("a chosen section's page was not on screen at the next frame");
  if (scene.navigator->sectionVCs().size() != made) state.SkipWithError("a section page was made again");
  state.counters["widgets"] = (pages.widgets[0] + pages.widgets[1]) / 2.0;
}
BENCHMARK(SectionSwitchCached)->Name("section_switch_cached")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void SectionSwitchGtkStack(benchmark::State& state) {
  auto& pages = sectionPages();
  static BareScene* scene = [&] {
    GtkWidget* stack = gtk_stack_new();
    for (GtkWidget* copy : pages.copies) {
      GtkWidget* scrolled = gtk_scrolled_window_new();
      gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), copy);
      gtk_stack_add_child(GTK_STACK(stack), scrolled);
    }
    return showBare(stack);
  }();
  GtkStack* stack = GTK_STACK(gtk_window_get_child(GTK_WINDOW(scene->window)));
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    GtkWidget* next = gtk_stack_get_visible_child(stack) == gtk_widget_get_first_child(GTK_WIDGET(stack))
                          ? gtk_widget_get_last_child(GTK_WIDGET(stack))
                          : gtk_widget_get_first_child(GTK_WIDGET(stack));
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(scene->painted, [&] { gtk_stack_set_visible_child(stack, next); }));
  }
  state.counters["widgets"] = (widgetCount(pages.copies[0]) + widgetCount(pages.copies[1])) / 2.0;
}
BENCHMARK(SectionSwitchGtkStack)
    ->Name("section_switch_cached/GtkStackBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

// --- Cached search results

std::string resultTitle(int j) { return "found-package-" + std::to_string(j); }

// The query store's cache file of one search: `searchResults` packages.
std::string resultsJSON() {
  std::string json = "[";
  for (int j = 0; j < searchResults; ++j) {
    if (j) json += ",";
    json += R"({"packageId":"3F2504E0-4F89-11D3-9A0C-0305E82C)" + std::to_string(3301 + j) + R"(","packageName":")" +
            resultTitle(j) + R"(","repositoryOwner":"owner)" + std::to_string(j % 37) +
            R"(","summary":"A Swift package that does thing number )" + std::to_string(j) + R"( well.","stars":)" +
            std::to_string(j * 17) + R"(,"keywords":["swift"]})";
  }
  return json + "]";
}

// The texts whose results are in the query cache, none asked yet.
const std::vector<std::string>& cachedSearchTexts() {
  static auto* texts = [] {
    auto* made = new std::vector<std::string>();
    const auto json = resultsJSON();
    for (int i = 0; i < searchTexts; ++i) {
      made->push_back("cached search " + std::to_string(i));
      auto url = wendaro::QueryStore::make(wendaro::RepositoryInfoService::shared(), made->back())->cacheURL();
      std::filesystem::create_directories(std::filesystem::path(url->path()).parent_path());
      std::ofstream(url->path()) << json;
    }
    return made;
  }();
  return *texts;
}

// The results page on top, with items on screen.
std::shared_ptr<NSCollectionView> shownResults(const std::string& text) {
  auto page = std::dynamic_pointer_cast<wendaro::RepositoryCollectionPageVC>(shownPage());
  if (!page || page->title() != "Results for \u201C" + text + "\u201D") return nullptr;
  auto collection = page->view()->subviewOfClass<NSCollectionView>();
  if (!collection || collection->visibleItems().empty() || !shellbench::isOnScreen(*collection)) return nullptr;
  return collection;
}

void SearchCachedToScreen(benchmark::State& state) {
  const auto& texts = cachedSearchTexts();
  auto& scene = mainScene();
  auto field = scene.sidebar->searchField();
  std::size_t next = 0;
  std::size_t shown = 0, items = 0;
  int frames = 0;
  double submitting = 0;
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    const std::string& text = texts[next++ % texts.size()];
    const int paintedBefore = scene.painted;
    state.ResumeTiming();
    state.SetIterationTime(timeUntilPaintedShowing(
        scene.painted,
        [&] {
          const auto start = std::chrono::steady_clock::now();
          field->setStringValue(text);
          field->sendAction(field->action(), field->target());
          submitting += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        [&] { return shownResults(text) != nullptr; }));
    frames += scene.painted - paintedBefore;
    if (auto collection = shownResults(text)) {
      ++shown;
      items = collection->visibleItems().size();
      auto page = std::dynamic_pointer_cast<wendaro::RepositoryCollectionPageVC>(shownPage());
      if (page->arrangedObjects().size() != static_cast<std::size_t>(searchResults)) shown = 0;
    }
  }
  if (shown != static_cast<std::size_t>(state.iterations())) state.SkipWithError("the cached results were not shown");
  state.counters["items"] = static_cast<double>(items);
  // The frames painted until the results showed (one when the first frame
  // shows them), and the share of a search before GTK's frames: the
  // action, the page made and put in place.
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["submit_ms"] = benchmark::Counter(submitting * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SearchCachedToScreen)
    ->Name("search_cached_to_screen")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(searchTexts);

void SearchGtkGridView(benchmark::State& state) {
  static BareScene* scene = showBare(gtk_scrolled_window_new());
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(gtk_window_get_child(GTK_WINDOW(scene->window)));
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(scene->painted, [&] {
      GtkStringList* titles = gtk_string_list_new(nullptr);
      for (int j = 0; j < searchResults; ++j) gtk_string_list_append(titles, resultTitle(j).c_str());
      GtkWidget* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(titles))),
                                          titleCellFactory("A Swift package that does one thing well."));
      gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid), 3);
      gtk_scrolled_window_set_child(scrolled, grid);
    }));
  }
}
BENCHMARK(SearchGtkGridView)
    ->Name("search_cached_to_screen/GtkGridViewBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(searchTexts);


// --- A package page shown again

// The README view's widget as it would be drawn now holds text: pixels
// that stand out from the page's background (an emptied view's page is
// its background only).
bool readmeShowsText(wendaro::MarkdownInlineView& view) {
  if (!shellbench::isOnScreen(view)) return false;
  GtkWidget* widget = view.peer()->widget();
  const int width = gtk_widget_get_width(widget);
  const int height = std::min(gtk_widget_get_height(widget), 160);
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, gtk_widget_get_height(widget));
  g_object_unref(paintable);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return false;
  const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &area);
  gsk_render_node_unref(node);
  const wendaro::testing::TexturePixels pixels(texture);
  g_object_unref(texture);
  const auto background = pixels.at(2, 2);
  int ink = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const auto p = pixels.at(x, y);
      ink += std::abs(p.red - background.red) + std::abs(p.green - background.green) +
                 std::abs(p.blue - background.blue) > 192;
    }
  }
  return ink >= 20;
}

// The time of the main window's last painted frame.
std::chrono::steady_clock::time_point& lastPaintAt() {
  static auto* at = [] {
    auto* made = new std::chrono::steady_clock::time_point();
    g_signal_connect(gtk_widget_get_frame_clock(mainScene().window->peer()->widget()), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                       *static_cast<std::chrono::steady_clock::time_point*>(data) = std::chrono::steady_clock::now();
                     }),
                     made);
    return made;
  }();
  return *at;
}

// The package page on top, if any.
std::shared_ptr<wendaro::RepositoryInfoPageVC> shownPackagePage() {
  return std::dynamic_pointer_cast<wendaro::RepositoryInfoPageVC>(shownPage());
}

// Shows the package page and answers the seconds from then to the first
// frame painted with its README's text; none when that did not come.
std::optional<double> showPackagePage(const foundation::URL& repository) {
  auto& scene = mainScene();
  lastPaintAt();
  const auto start = std::chrono::steady_clock::now();
  scene.navigator->showRepository(repository);
  const auto deadline = start + std::chrono::seconds(30);
  // The loop wakes now and then, so a frame that never comes ends the wait.
  const guint tick = g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  struct Tick {
    guint id;
    ~Tick() { g_source_remove(id); }
  } ticking{tick};
  while (std::chrono::steady_clock::now() < deadline) {
    const int before = scene.painted;
    g_main_context_iteration(nullptr, TRUE);
    if (scene.painted == before) continue;
    auto page = shownPackagePage();
    if (page && readmeShowsText(*page->readmeWeb())) {
      return std::chrono::duration<double>(lastPaintAt() - start).count();
    }
  }
  return std::nullopt;
}

// Goes back to the section page and waits until the package page is kept.
bool goBackFromPackagePage() {
  auto& scene = mainScene();
  scene.navigator->goBack();
  spinUntil([&] { return scene.navigator->cachedInfoVC() != nullptr; });
  return scene.navigator->cachedInfoVC() != nullptr;
}

// A package cell of the page on top that is on screen; none when there is
// none.
std::shared_ptr<NSView> shownPackageCell() {
  auto page = shownPage();
  std::shared_ptr<NSView> found;
  if (!page) return found;
  page->view()->visitSubviews([&](const std::shared_ptr<NSView>& view) {
    if (std::dynamic_pointer_cast<wendaro::RepoInfoCollectionViewItemBase::Frame>(view) && shellbench::isOnScreen(*view)) {
      found = view;
      return false;
    }
    return true;
  });
  return found;
}

// The pointer brought onto a package cell and resting there 500 ms; false
// when no cell is on screen.
bool restOnPackageCell() {
  static auto* input = new wendaro::testing::XTestInput();
  auto cell = shownPackageCell();
  if (!cell || !input->isOpen()) return false;
  input->moveTo(cell->peer()->widget(), 4, 4);
  input->moveToCentre(cell->peer()->widget());
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return true;
}

void PackageReadmeAgain(benchmark::State& state) {
  const bool engineLetGo = state.range(0) >= 1;
  const bool rest = state.range(0) == 2;
  const auto repository = *foundation::URL::withString(shellbench::packageRepository);
  auto& scene = mainScene();
  // The page made, shown and left once, untimed.
  if (!scene.navigator->cachedInfoVC() && (!showPackagePage(repository) || !goBackFromPackagePage())) {
    state.SkipWithError("the package page did not show its README");
    return;
  }
  if (engineLetGo) wendaro::MarkdownInlineView::setEngineReleaseDelayForTesting(std::chrono::milliseconds(50));
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto view = scene.navigator->cachedInfoVC()->readmeWeb();
    if (engineLetGo) spinUntil([&] { return !view->hasEngine(); });
    settleFrames();
    if (rest) {
      // The engine the rest starts stays for the page, as it would.
      wendaro::MarkdownInlineView::setEngineReleaseDelayForTesting(wendaro::MarkdownInlineView::engineReleaseDelay);
      if (!restOnPackageCell()) {
        state.SkipWithError("no package cell to rest on");
        break;
      }
    }
    state.ResumeTiming();
    const auto shown = showPackagePage(repository);
    if (!shown) {
      state.SkipWithError("the package page shown again did not show its README");
      break;
    }
    state.SetIterationTime(*shown);
    longest = std::max(longest, *shown);
    state.PauseTiming();
    if (rest) wendaro::MarkdownInlineView::setEngineReleaseDelayForTesting(std::chrono::milliseconds(50));
    const bool back = goBackFromPackagePage();
    state.ResumeTiming();
    if (!back) {
      state.SkipWithError("going back did not keep the package page");
      break;
    }
  }
  wendaro::MarkdownInlineView::setEngineReleaseDelayForTesting(wendaro::MarkdownInlineView::engineReleaseDelay);
  state.counters["max_ms"] = longest * 1000;
}
BENCHMARK(PackageReadmeAgain)
    ->Name("package_readme_again")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
