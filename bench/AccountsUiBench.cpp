// The accounts list on an Xvfb display of the benchmark's own, beside a
// baseline over the same names in the same run:
// - accounts_table_event/N: one service-manager change event with the list
//   on screen and one account selected: the table controller rebuilds and
//   sorts its rows, reloads the table, selects the account again, and the
//   window's layout pass places the visible rows.
// - bare_sort_and_labels/N: stable-sorts the same names (composed, by code
//   point) and sets the texts of as many shown GtkLabels as the table has
//   visible rows.
// - service_popup_event/N: one service-manager event with a typed service
//   pop-up of N services on screen: the pop-up reads, filters and sorts the
//   services, rebuilds its items and reselects the chosen service.
// - bare_menu_rebuild/N: the same titles appended to a bare GMenu.
// - service_table_event/N: one service-manager event with a services table
//   of N services (title-icon rows, reused by the table as the accounts
//   table's cells are) on screen and one selected: the rows are sorted
//   again, the table reloads and reselects, and the layout pass places the
//   visible rows.
// - bare_service_sort_and_labels/N: a stable sort of the same services (not
//   suspended first, then by identifier) and the texts of as many shown
//   GtkLabels as the table has visible rows.
// Goals: each event at most 3x its baseline (a same-run ratio) at 500
// accounts or services, and never more than 16 ms (one frame).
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
#include "ToveCore/AccountsUI/ToveServiceSelectPopUp.h"
#include "ToveCore/AccountsUI/ToveServiceTableVCBase.h"
#include "ToveCore/AccountsUI/ToveServiceTitleIconView.h"
#include "bench/DisplayBenchMain.h"
#include "bench/FrameSettle.h"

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

// At least `count` GtkLabels shown in a column of a bare window of their own.
std::vector<GtkWidget*> shownLabels(std::size_t count) {
  static GtkWidget* box = [] {
    GtkWidget* window = gtk_window_new();
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), column);
    gtk_window_present(GTK_WINDOW(window));
    return column;
  }();
  std::vector<GtkWidget*> labels;
  for (GtkWidget* child = gtk_widget_get_first_child(box); child; child = gtk_widget_get_next_sibling(child)) labels.push_back(child);
  while (labels.size() < count) {
    labels.push_back(gtk_label_new(""));
    gtk_box_append(GTK_BOX(box), labels.back());
  }
  return labels;
}

void bareSortAndLabels(benchmark::State& state) {
  auto count = static_cast<std::size_t>(state.range(0));
  Scene& s = scene(count);
  std::size_t visible = std::max<std::size_t>(1, s.list->tableVC()->tableView()->shownRows().size());
  std::vector<GtkWidget*> labels = shownLabels(visible);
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

// A service kind that holds a named account and keeps the state it is given.
class BenchHeldService : public ToveServiceKind<BenchHeldService>, public ToveAccountHoldingObject<FakeAccount> {
 public:
  BenchHeldService(std::shared_ptr<ToveAccount> account, std::shared_ptr<ToveServiceManager>)
      : account_(std::dynamic_pointer_cast<FakeAccount>(account)) {}
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.bench.held"); }
  static std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
    return FakeAccount::withUUID(uuid, serviceIdentifier(), configuration);
  }
  std::shared_ptr<FakeAccount> heldAccount() const override { return account_; }
  bool isOnline() const override { return state_.isOnline(); }
  void start() override {}
  void stop() override {}
  ToveServiceState state() const override { return state_; }
  bool onAccountChange(const std::shared_ptr<ToveAccount>&) override { return false; }
  void reachabilityChanged(bool) override {}
  void computerDidWake() override {}
  void computerWillSleep() override {}
  ToveServiceState state_ = ToveServiceState::online{foundation::Date::now()};

 private:
  std::shared_ptr<FakeAccount> account_;
};

// The services table as a preferences pane shows it: title-icon rows.
class BenchServicesTable : public ToveServiceTableVCBase {
 public:
  appkit::CGFloat rowHeight() const override { return 64; }
  std::shared_ptr<appkit::NSView> makeView() override {
    onSelect([](const std::shared_ptr<ToveService>&) {});
    return makeTableScrollView();
  }
  // Rows are reused by the table, as the accounts table's cells are.
  std::shared_ptr<appkit::NSView> tableView_viewFor(appkit::NSTableView& table, const std::shared_ptr<ToveService>& service) override {
    auto row = std::dynamic_pointer_cast<ToveServiceTitleIconView>(table.makeViewWithIdentifier("service", nullptr));
    if (!row) {
      row = appkit::make<ToveServiceTitleIconView>();
      row->setIdentifier("service");
    }
    auto held = std::dynamic_pointer_cast<BenchHeldService>(service);
    row->setTitle(held ? held->heldAccount()->name() : std::string());
    row->setServiceID(service->serviceIdentifier().identifier);
    return row;
  }
};

// A manager of its own with `count` services (every tenth suspended), made
// the shared one while a scene is built and while its benchmark runs, so
// the accounts list's listeners never hear these events.
struct ServiceScene {
  std::shared_ptr<ToveServiceManager> manager;
  std::vector<std::shared_ptr<BenchHeldService>> services;
  std::shared_ptr<appkit::NSWindow> window;
  std::shared_ptr<ToveServiceSelectPopUp<BenchHeldService>> popUp;
  std::shared_ptr<BenchServicesTable> table;
};

// A scene's manager is the shared one from its making on, and stays so
// while its benchmark runs: it is never swapped back, because a replaced
// shared manager lets go of its services.
void shareManager(const std::shared_ptr<ToveServiceManager>& manager) { ToveServiceManager::setShared(manager); }

ServiceScene makeServiceScene(std::size_t count) {
  ServiceScene made;
  made.manager = std::make_shared<ToveServiceManager>();
  auto names = accountNames(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto account = FakeAccount::withName(names[i], BenchHeldService::serviceIdentifier());
    auto service = std::make_shared<BenchHeldService>(account, made.manager);
    if (i % 10 == 9) service->state_ = ToveServiceState::suspended{};
    made.manager->accountToService[account->uuid()] = service;
    made.services.push_back(service);
  }
  made.window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 480, 420), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  return made;
}

ServiceScene& popUpScene(std::size_t count) {
  static std::map<std::size_t, ServiceScene> scenes;
  auto found = scenes.find(count);
  if (found != scenes.end()) return found->second;
  ServiceScene& made = scenes[count] = makeServiceScene(count);
  shareManager(made.manager);
  made.popUp = ToveServiceSelectPopUp<BenchHeldService>::make(240);
  made.window->setContentView(appkit::make<appkit::NSView>(appkit::NSMakeRect(0, 0, 480, 60)));
  made.window->contentView()->addSubview(made.popUp);
  made.window->setContentSize({480, 60});
  made.window->makeKeyAndOrderFront(nullptr);
  spinUntil([&] { return made.popUp->numberOfItems() > 0 && made.popUp->peer(); });
  settleFrames();
  made.popUp->setSelectedService(std::static_pointer_cast<BenchHeldService>(made.popUp->services()[made.popUp->services().size() / 2]));
  return made;
}

ServiceScene& tableScene(std::size_t count) {
  static std::map<std::size_t, ServiceScene> scenes;
  auto found = scenes.find(count);
  if (found != scenes.end()) return found->second;
  ServiceScene& made = scenes[count] = makeServiceScene(count);
  shareManager(made.manager);
  made.table = appkit::make<BenchServicesTable>();
  made.window->setContentViewController(made.table);
  made.window->setContentSize({480, 420});
  made.window->makeKeyAndOrderFront(nullptr);
  spinUntil([&] { return made.table->tableView() && made.table->tableView()->numberOfRows() > 0; });
  settleFrames();
  made.table->select(made.table->arrangedObjects[made.table->arrangedObjects.size() / 2]);
  return made;
}

// The titles the pop-up shows, in its order.
std::vector<std::string> popUpTitles(std::size_t count) {
  std::vector<std::string> titles;
  auto names = accountNames(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 10 != 9) titles.push_back(names[i]);
  }
  std::stable_sort(titles.begin(), titles.end());
  return titles;
}

void servicePopUpEvent(benchmark::State& state) {
  auto count = static_cast<std::size_t>(state.range(0));
  ServiceScene& s = popUpScene(count);
  shareManager(s.manager);
  auto chosen = s.popUp->selectedService();
  for (auto _ : state) {
    s.manager->emitChange(nullptr);
    s.window->layoutIfNeeded();
  }
  if (s.popUp->selectedService() != chosen) state.SkipWithError("the choice was lost");
  state.counters["items"] = static_cast<double>(s.popUp->numberOfItems());
}
BENCHMARK(servicePopUpEvent)->Name("service_popup_event")->Arg(500)->Unit(benchmark::kMillisecond);

void bareMenuRebuild(benchmark::State& state) {
  auto titles = popUpTitles(static_cast<std::size_t>(state.range(0)));
  GMenu* menu = g_menu_new();
  for (auto _ : state) {
    g_menu_remove_all(menu);
    for (const auto& title : titles) g_menu_append(menu, title.c_str(), "popup.choose");
    benchmark::DoNotOptimize(menu);
  }
  g_object_unref(menu);
}
BENCHMARK(bareMenuRebuild)->Name("bare_menu_rebuild")->Arg(500)->Unit(benchmark::kMillisecond);

void serviceTableEvent(benchmark::State& state) {
  auto count = static_cast<std::size_t>(state.range(0));
  ServiceScene& s = tableScene(count);
  shareManager(s.manager);
  auto selected = s.table->selectedObject();
  for (auto _ : state) {
    s.manager->emitChange(nullptr);
    s.window->layoutIfNeeded();
  }
  if (s.table->serviceAtSelectedRow() != selected) state.SkipWithError("the selection was lost");
  state.counters["shownRows"] = static_cast<double>(s.table->tableView()->shownRows().size());
}
BENCHMARK(serviceTableEvent)->Name("service_table_event")->Arg(500)->Unit(benchmark::kMillisecond);

void bareServiceSortAndLabels(benchmark::State& state) {
  auto count = static_cast<std::size_t>(state.range(0));
  ServiceScene& s = tableScene(count);
  std::size_t visible = std::max<std::size_t>(1, s.table->tableView()->shownRows().size());
  std::vector<GtkWidget*> labels = shownLabels(visible);
  for (auto _ : state) {
    std::vector<std::shared_ptr<BenchHeldService>> sorted;
    for (const auto& service : s.services) {
      if (service->state().isActive()) sorted.push_back(service);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return serviceSortsBefore(*a, *b); });
    for (std::size_t row = 0; row < visible && row < sorted.size(); ++row) {
      gtk_label_set_text(GTK_LABEL(labels[row]), sorted[row]->heldAccount()->name().c_str());
    }
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(bareServiceSortAndLabels)->Name("bare_service_sort_and_labels")->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "accounts_ui"); }
