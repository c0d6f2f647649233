// The accounts list on an Xvfb display of the benchmark's own, beside a
// baseline over the same names in the same run:
// - accounts_table_event/N: one service-manager change event with the list
//   on screen and one account selected: the table controller rebuilds and
//   sorts its rows, reloads the table, selects the account again, and the
//   window's layout pass places the visible rows.
// - bare_sort_and_labels/N: stable-sorts the same names (composed, by code
//   point) and sets the texts of as many shown GtkLabels as the table has
//   visible rows.
// Goals: accounts_table_event at most 3x the baseline (a same-run ratio)
// and at most 16 ms (one frame) at 500 accounts.
//
// Run: scripts/bench accounts_ui. It works in a temporary home folder of
// its own and touches no session bus.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveFakeService.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/AccountsUI/ToveAccountsVC.h"
#include "bench/FrameSettle.h"
#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

namespace {

using namespace tove;

// Mixed-case names with a shared prefix now and then, as users name them.
std::vector<std::string> accountNames(std::size_t count) {
  static const char* stems[] = {"Work", "home", "Build server", "alpha", "Zulu mirror", "team-", "Ünïcode", "backup"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(std::string(stems[i % 8]) + " " + std::to_string(i * 7919 % 1000));
  return names;
}

struct Scene {
  std::shared_ptr<ToveAccountsVC> list;
  std::shared_ptr<appkit::NSWindow> window;
};

// One store and list per account count, shown once and kept.
Scene& scene(std::size_t count) {
  static std::map<std::size_t, Scene> scenes;
  auto found = scenes.find(count);
  if (found != scenes.end()) return found->second;
  auto store = std::make_shared<ToveAccountManager>();
  for (const auto& name : accountNames(count)) {
    auto account = FakeAccount::withName(name, ToveFakeService::serviceIdentifier());
    store->accounts[account->uuid()] = account;
  }
  ToveAccountManager::setShared(store);
  Scene& made = scenes[count];
  made.list = appkit::make<ToveAccountsVC>();
  made.window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 640, 460), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  made.window->setContentViewController(made.list);
  made.window->setContentSize({640, 460});
  made.window->makeKeyAndOrderFront(nullptr);
  spinUntil([&] { return made.list->tableVC()->tableView()->numberOfRows() == count; });
  settleFrames();
  made.list->selectObject(foundation::AnyValue(made.list->tableVC()->arrangedObjects[count / 2]));
  return made;
}

void accountsTableEvent(benchmark::State& state) {
  auto count = static_cast<std::size_t>(state.range(0));
  Scene& s = scene(count);
  ToveAccountManager::setShared(s.list->accountManager);
  auto manager = ToveServiceManager::shared();
  auto selected = s.list->selectedAccount();
  for (auto _ : state) {
    manager->emitChange(nullptr);
    s.window->layoutIfNeeded();
  }
  if (s.list->tableVC()->selectedAccount() != selected) state.SkipWithError("the selection was lost");
  state.counters["shownRows"] = static_cast<double>(s.list->tableVC()->tableView()->shownRows().size());
}
BENCHMARK(accountsTableEvent)->Name("accounts_table_event")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void bareSortAndLabels(benchmark::State& state) {
  auto count = static_cast<std::size_t>(state.range(0));
  Scene& s = scene(count);
  std::size_t visible = std::max<std::size_t>(1, s.list->tableVC()->tableView()->shownRows().size());
  static GtkWidget* box = [] {
    GtkWidget* window = gtk_window_new();
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), column);
    gtk_window_present(GTK_WINDOW(window));
    return column;
  }();
  std::vector<GtkWidget*> labels;
  for (GtkWidget* child = gtk_widget_get_first_child(box); child; child = gtk_widget_get_next_sibling(child)) labels.push_back(child);
  while (labels.size() < visible) {
    labels.push_back(gtk_label_new(""));
    gtk_box_append(GTK_BOX(box), labels.back());
  }
  auto names = accountNames(count);
  for (auto _ : state) {
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) keyed.emplace_back(accountNameSortKey(names[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t row = 0; row < visible; ++row) gtk_label_set_text(GTK_LABEL(labels[row]), names[keyed[row].second].c_str());
    benchmark::DoNotOptimize(keyed.data());
  }
}
BENCHMARK(bareSortAndLabels)->Name("bare_sort_and_labels")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  isolatedHome();
  if (!wendaro::testing::usePrivateDisplay() || !gtk_init_check()) {
    std::fprintf(stderr, "no Xvfb display\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
