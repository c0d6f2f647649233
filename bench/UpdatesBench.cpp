// The updates page on an Xvfb display of the benchmark's own, beside a
// baseline over the same texts in the same run:
// - updates_reload_200: one change announced by the update service with 200
//   tracked packages, timed until GTK has painted the page's next frame (the
//   page reloads its whole table; the shown rows keep their views and take
//   their packages again). Baseline: a GtkListView of labels over a
//   GListStore of 200 items with the same texts, all of them replaced
//   (items-changed on all), timed the same way.
//   Goal: <= 2x the baseline and <= 16 ms.
//
// An absolute goal below the baseline's own time counts as met at the ratio.
//
// GTK draws with its Cairo renderer here unless GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "app/Updates/FilenameFormatter.h"
#include "app/Updates/PackageRowTexts.h"
#include "app/Updates/UpdateOverviewPageVC.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "bench/ScrollStep.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;

namespace {

constexpr int packageCount = 200;

class UpdatesBenchWC : public basalt::OvWindowController {
  APPKIT_CLASS(UpdatesBenchWC, basalt::OvWindowController)
  void setup() override {
    page = make<wendaro::UpdateOverviewPageVC>();
    setMainComponent(page);
    setDefaultWindowContentSize({760, 720});
  }
  std::shared_ptr<wendaro::UpdateOverviewPageVC> page;
};

APPKIT_DEFINE_CLASS(UpdatesBenchWC, basalt::OvWindowController)

std::vector<foundation::URL> packageFolders() {
  std::vector<foundation::URL> folders;
  for (int i = 0; i < packageCount; ++i) {
    folders.push_back(foundation::URL::fileURLWithPath("/srv/packages/group" + std::to_string(i % 7) + "/Package" +
                                                           std::to_string(1000 + i),
                                                       true));
  }
  return folders;
}

struct PageScene {
  std::shared_ptr<UpdatesBenchWC> wc;
  int painted = 0;
};

PageScene& pageScene() {
  static PageScene* s = [] {
    auto* made = new PageScene();
    auto folders = packageFolders();
    wendaro::PackageUpdateService::shared()->addPackages(std::unordered_set<foundation::URL>(folders.begin(), folders.end()),
                                                         false);
    made->wc = make<UpdatesBenchWC>();
    made->wc->showWindow(nullptr);
    countPaintsOfShownWindow(made->wc->window()->peer()->widget(), &made->painted);
    return made;
  }();
  return *s;
}

// The texts a row shows: name and folder, then the state line.
std::vector<std::string> rowTexts() {
  std::vector<std::string> texts;
  for (const auto& package : wendaro::PackageUpdateService::shared()->trackedPackages()) {
    auto [name, folder] = wendaro::FilenameFormatter::nameAndFolder(package->url());
    texts.push_back(name + " \xE2\x80\x94 " + folder.value_or("") + "\n" + wendaro::PackageRowTexts::of(*package).state);
  }
  return texts;
}

struct ListScene {
  GtkScrollScene* scene = nullptr;
  GListStore* store = nullptr;
  std::vector<GObject*> items;
};

ListScene& listScene() {
  static ListScene* s = [] {
    auto* made = new ListScene();
    made->store = g_list_store_new(GTK_TYPE_STRING_OBJECT);
    for (const auto& text : rowTexts()) {
      auto* item = G_OBJECT(gtk_string_object_new(text.c_str()));
      made->items.push_back(item);
      g_list_store_append(made->store, item);
    }
    GtkListItemFactory* factory = labelItemFactory([](GtkLabel* label) {
      gtk_label_set_xalign(label, 0);
      gtk_widget_set_size_request(GTK_WIDGET(label), -1, 86);
    });
    GtkWidget* list = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(made->store))), factory);
    made->scene = showScrolledBaseline(list, 760, 720);
    return made;
  }();
  return *s;
}

// A fixed count of timed reloads after as many untimed ones: each reload
// waits for an untimed settle of the frame clock (25 ms), so a time-based
// run of a sub-millisecond reload took thousands of them, minutes of wall
// time; the first few hundred frames of a new window also wait longer for
// their paint than the ones after.
constexpr int reloads = 400;

template <class Step>
void warmUp(const int& painted, Step step) {
  for (int i = 0; i < reloads; ++i) {
    settleFrames();
    timeStepUntilPainted(painted, step);
  }
}

void UpdatesReload(benchmark::State& state) {
  PageScene& s = pageScene();
  auto service = wendaro::PackageUpdateService::shared();
  warmUp(s.painted, [&] { service->emitSignal(); });
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(s.painted, [&] { service->emitSignal(); }));
  }
  state.counters["shownRows"] = static_cast<double>(s.wc->page->tableView()->shownRows().size());
}
BENCHMARK(UpdatesReload)->Name("updates_reload_200")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(reloads);

void UpdatesReloadListViewBaseline(benchmark::State& state) {
  ListScene& s = listScene();
  auto replaceAll = [&] {
    g_list_store_splice(s.store, 0, packageCount, reinterpret_cast<gpointer*>(s.items.data()), packageCount);
  };
  warmUp(s.scene->painted, replaceAll);
  for (auto _ : state) {
    state.PauseTiming();
    settleFrames();
    state.ResumeTiming();
    state.SetIterationTime(timeStepUntilPainted(s.scene->painted, replaceAll));
  }
}
BENCHMARK(UpdatesReloadListViewBaseline)
    ->Name("updates_reload_200/GtkListViewBaseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(reloads);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "UpdatesBench"); }
