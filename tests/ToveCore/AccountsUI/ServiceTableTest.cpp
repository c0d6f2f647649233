// The live services list without a display: when the data source reads and
// what it announces, the table's order and selection rules, one
// subscription however often a controller appears, and the title-icon view.

#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/AppKit/NSScrollView.h"
#include "ToveCore/AccountsUI/ToveServiceLiveDataSource.h"
#include "ToveCore/AccountsUI/ToveServiceTableVCBase.h"
#include "ToveCore/AccountsUI/ToveServiceTitleIconView.h"
#include "tests/ToveCore/AccountsUI/AccountsUITestSupport.h"

namespace tove::testing {

namespace {

using foundation::AnyValue;

// A table whose root is its scroll view and whose rows are plain views.
class PlainServiceTable : public ToveServiceTableVCBase {
 public:
  std::shared_ptr<appkit::NSView> makeView() override { return makeTableScrollView(); }
  std::shared_ptr<appkit::NSView> tableView_viewFor(appkit::NSTableView&, const std::shared_ptr<ToveService>&) override {
    return appkit::make<appkit::NSView>();
  }
};

// Counts the events that reach it.
class CountingWatcher : public ToveServicesWatchingVCBase {
 public:
  void servicesDidChange(const std::shared_ptr<ToveService>&) override { ++events; }
  int events = 0;
};

class ServiceListTest : public AccountLayerTest {
 protected:
  std::shared_ptr<ToveServiceManager> manager() { return ToveServiceManager::shared(); }
  template <class Kind>
  std::shared_ptr<Kind> addService(const std::string& name, ToveServiceState state = ToveServiceState::online{foundation::Date::now()}) {
    return addTestService<Kind>(name, std::move(state));
  }
  std::size_t managerListeners() { return manager()->changeListeners.listeners().size(); }
  static std::string nameOf(const std::shared_ptr<ToveService>& service) {
    if (!service) return "nil";
    if (auto alpha = std::dynamic_pointer_cast<AlphaService>(service)) return alpha->account->name();
    if (auto beta = std::dynamic_pointer_cast<BetaService>(service)) return beta->account->name();
    return "?";
  }
  static std::vector<std::string> namesOf(const std::vector<std::shared_ptr<ToveService>>& services) {
    std::vector<std::string> out;
    for (const auto& service : services) out.push_back(nameOf(service));
    return out;
  }
};

TEST_F(ServiceListTest, DataSourceReadsOnResumeAndReannouncesServicesListedBeforeAndAfter) {
  auto a = addService<AlphaService>("a");
  addService<BetaService>("b");
  int reads = 0;
  auto source = std::make_shared<ToveServiceLiveDataSource>(manager(), [&reads](const ToveServiceManager& m) {
    ++reads;
    return m.activeServices();
  });
  std::size_t idle = managerListeners();
  std::vector<std::string> heard;
  source->onChange([&](const std::shared_ptr<ToveService>& service) { heard.push_back(nameOf(service)); });
  EXPECT_EQ(reads, 0) << "made idle";

  source->resume();
  source->resume();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(managerListeners(), idle + 1);
  EXPECT_EQ(source->objects().size(), 2u);

  manager()->emitChange(a);  // listed before and after
  a->setState(ToveServiceState::suspended{});
  manager()->emitChange(a);  // just left
  a->setState(ToveServiceState::offline{});
  manager()->emitChange(a);  // just came back
  manager()->emitChange(nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "nil", "nil", "nil"}));

  // Suspended it hears nothing and keeps its list; resumed it reads again.
  source->suspend();
  EXPECT_EQ(managerListeners(), idle);
  addService<AlphaService>("c");
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_EQ(source->objects().size(), 2u);
  int before = reads;
  source->resume();
  EXPECT_EQ(reads, before + 1);
  EXPECT_EQ(source->objects().size(), 3u);

  // Gone, it leaves no subscription behind.
  source.reset();
  EXPECT_EQ(managerListeners(), idle);

  auto active = manager()->makeActiveServicesDataSource();
  active->resume();
  EXPECT_EQ(active->objects().size(), 3u);
  EXPECT_EQ(active->serviceManager, manager());
}

TEST_F(ServiceListTest, NotSuspendedFirstThenByIdentifierKeepingTheSourceOrderOfOneKind) {
  auto alphaOn = addService<AlphaService>("alpha on");
  auto alphaOff = addService<AlphaService>("alpha off", ToveServiceState::suspended{});
  auto betaOn = addService<BetaService>("beta on");
  auto betaOff = addService<BetaService>("beta off", ToveServiceState::suspended{});
  struct {
    std::shared_ptr<ToveService> a, b;
    bool before;
  } pairs[] = {
      {betaOn, alphaOff, true},  {alphaOff, betaOn, false}, {alphaOn, betaOn, true},
      {betaOn, alphaOn, false},  {alphaOff, betaOff, true}, {alphaOn, alphaOn, false},
  };
  for (const auto& pair : pairs) {
    EXPECT_EQ(serviceSortsBefore(*pair.a, *pair.b), pair.before) << nameOf(pair.a) << " before " << nameOf(pair.b);
  }
  auto second = addService<AlphaService>("alpha second");
  std::vector<std::shared_ptr<ToveService>> list{betaOff, alphaOn, betaOn, second, alphaOff};
  std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return serviceSortsBefore(*x, *y); });
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"alpha on", "alpha second", "beta on", "alpha off", "beta off"}));
}

TEST_F(ServiceListTest, TableFollowsTheSelectedObjectThroughEvents) {
  auto b = addService<BetaService>("b");
  auto a = addService<AlphaService>("a");
  auto table = appkit::make<PlainServiceTable>();
  EXPECT_EQ(table->tableView(), nullptr);
  table->select(a);  // before the view: stored, nothing else
  table->view();
  table->willAppear();
  auto tv = table->tableView();
  ASSERT_TRUE(tv);
  EXPECT_EQ(tv->rowHeight(), 32);
  ASSERT_EQ(tv->tableColumns().size(), 1u);
  EXPECT_EQ(tv->tableColumns()[0]->identifier(), "service");
  EXPECT_EQ(namesOf(table->arrangedObjects), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tv->selectedRow(), 0) << "the selection made before the view shows once it appears";
  std::vector<std::string> reported;
  table->onSelect([&](const std::shared_ptr<ToveService>& service) { reported.push_back(nameOf(service)); });

  table->select(b);
  EXPECT_EQ(tv->selectedRow(), 1);
  EXPECT_EQ(reported, std::vector<std::string>{"b"}) << "programmatic changes reach the callback too";
  // The same object again leaves the table alone.
  tv->selectRowIndexes({0}, false);
  reported.clear();
  table->select(b);
  EXPECT_EQ(tv->selectedRow(), 0);
  EXPECT_EQ(reported, std::vector<std::string>{}) << "nothing moved";
  EXPECT_EQ(table->selectedObject(), b) << "the user's click did not adopt a";

  // A set event rebuilds the rows; the selection stays on b wherever it
  // goes. A service event only refreshes that row.
  addService<AlphaService>("a2");
  ASSERT_EQ(table->arrangedObjects.size(), 3u);
  EXPECT_EQ(table->arrangedObjects[2], b);
  EXPECT_EQ(tv->selectedRow(), 2);
  manager()->emitChange(b);
  EXPECT_EQ(tv->selectedRow(), 2);

  // None deselects; an unlisted object is logged and shows no selection.
  table->select(nullptr);
  EXPECT_EQ(tv->selectedRow(), -1);
  auto stranger = std::make_shared<AlphaService>(AlphaService::make(foundation::UUID(), {}), manager());
  log().clear();
  table->select(stranger);
  EXPECT_EQ(log().find("", "did not find selected object in arrangedobjects:").size(), 1u) << log().dump();
  EXPECT_EQ(tv->selectedRow(), -1);

  // A selected row past the rows is no service; without a callback the
  // choice is only logged.
  tv->selectRowIndexes({2}, false);
  table->arrangedObjects.resize(1);
  reported.clear();
  table->tableViewSelectionDidChange(appkit::NSNotification{});
  EXPECT_EQ(reported, std::vector<std::string>{"nil"});
  table->onSelectCB = nullptr;
  log().clear();
  table->tableViewSelectionDidChange(appkit::NSNotification{});
  EXPECT_EQ(log().find("", "SELECTED (no CB):").size(), 1u);
  EXPECT_EQ(table->tableView_viewForTableColumn_row(*tv, nullptr, 1), nullptr) << "row == count";
  EXPECT_TRUE(table->tableView_viewForTableColumn_row(*tv, nullptr, 0));

  // The base makes no row view and says so.
  auto bare = appkit::make<ToveServiceTableVCBase>();
  log().clear();
  EXPECT_EQ(bare->tableView_viewFor(*tv, b), nullptr);
  auto lines = log().find("", "subclass needs to override: tableView(_:viewFor:):");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
}

// However often it appears, a controller hears each event once, and nothing
// once it is off screen or gone.
TEST_F(ServiceListTest, OneSubscriptionHoweverOftenTheControllerAppears) {
  std::size_t idle = managerListeners();
  auto watcher = appkit::make<CountingWatcher>();
  watcher->willAppear();
  watcher->didDisappear();
  watcher->willAppear();
  watcher->willAppear();
  EXPECT_EQ(watcher->dataSource->changeListeners.listeners().size(), 1u);
  manager()->emitChange(nullptr);
  EXPECT_EQ(watcher->events, 1);
  watcher->didDisappear();
  manager()->emitChange(nullptr);
  EXPECT_EQ(watcher->events, 1);
  EXPECT_TRUE(watcher->dataSource->changeListeners.listeners().empty());
  watcher->willAppear();
  EXPECT_EQ(managerListeners(), idle + 1);
  watcher.reset();
  EXPECT_EQ(managerListeners(), idle) << "destruction ends the subscription";
}

TEST_F(ServiceListTest, TitleIconViewSwapsItsIconInPlace) {
  auto view = appkit::make<ToveServiceTitleIconView>(appkit::NSMakeRect(0, 0, 300, 60));
  ASSERT_TRUE(view->titleLabel);
  ASSERT_TRUE(view->iconView);
  EXPECT_EQ(view->iconView->image(), nullptr);
  auto icon = view->iconView;
  view->setTitle("Services");
  EXPECT_EQ(view->titleLabel->stringValue(), "Services");
  view->setServiceID("org.orvane.orv1.slack");
  EXPECT_EQ(view->iconView, icon);
  ASSERT_TRUE(view->iconView->image());
  EXPECT_EQ(view->iconView->image()->name(), ToveStyle::shared()->serviceIcon("org.orvane.orv1.slack")->name());
  view->setServiceID(std::nullopt);
  EXPECT_EQ(view->iconView->image(), nullptr);

  // Laid out: the icon is square, no taller than the title, at the right.
  view->setServiceID("org.orvane.orv1.slack");
  view->layoutSubtreeIfNeeded();
  auto iconFrame = view->iconView->frame();
  auto labelFrame = view->titleLabel->frame();
  EXPECT_EQ(iconFrame.size.width, iconFrame.size.height);
  EXPECT_LE(iconFrame.size.height, labelFrame.size.height);
  EXPECT_GE(iconFrame.origin.x - (labelFrame.origin.x + labelFrame.size.width), 2 * 2) << "the spacer lies between";
}

}  // namespace

}  // namespace tove::testing
