// The service pop-ups without a display: what the typed pop-up lists and
// how, the remembered choice in the user defaults (stored before the action
// reaches its target, restored on the first fill), the choice kept across
// rebuilds, and make(width).

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/AccountsUI/ToveServiceSelectPopUp.h"
#include "tests/ToveCore/AccountsUI/AccountsUITestSupport.h"

namespace tove::testing {

namespace {

using foundation::AnyValue;
using HeldPopUp = ToveServiceSelectPopUp<HeldService>;

// The standard user defaults are shared by the tests of this process, so a value left under this
// key would reach the next pop-up that uses it. SetUp therefore clears it.
const std::string popUpKey = "PopUpTestLastAccount";

// Notes what the user defaults hold under the key when the action arrives.
class PopUpActionTarget : public appkit::NSObject {
 public:
  std::vector<std::string> storedAtAction;
  bool respondsToSelector(std::string_view s) const override { return s == "chose:"; }
  bool performAction(std::string_view s, const std::shared_ptr<appkit::NSObject>&) override {
    if (s != "chose:") return false;
    // Reading here, while the action is being delivered, is what makes the order visible. A look
    // at the defaults after chooseItem returns could not tell storing before from storing after.
    storedAtAction.push_back(foundation::UserDefaults::standard()->string(popUpKey).value_or("<none>"));
    return true;
  }
};

class ServicePopUpTest : public AccountLayerTest {
 protected:
  void SetUp() override {
    AccountLayerTest::SetUp();
    foundation::UserDefaults::standard()->removeObject(popUpKey);
  }
  std::shared_ptr<ToveServiceManager> manager() { return ToveServiceManager::shared(); }
  // A default argument is evaluated at each call, so every service added without a state gets its
  // own current date.
  template <class Kind>
  std::shared_ptr<Kind> addService(const std::string& name, ToveServiceState state = ToveServiceState::online{foundation::Date::now()}) {
    return addTestService<Kind>(name, std::move(state));
  }
  static std::string selectedTitle(const appkit::NSPopUpButton& popUp) { return popUp.titleOfSelectedItem().value_or("<none>"); }
};

TEST_F(ServicePopUpTest, ListsItsOwnKindByNameOneItemPerServiceAsPlainText) {
  addService<HeldService>("zed");
  addService<HeldService>("<b>Bold</b> & co");
  addService<HeldService>("twin");
  addService<HeldService>("twin");
  // Listed nowhere below: of the six services added, the typed pop-up drops this one and the other
  // kind, leaving four, and the base drops only this one, leaving five.
  addService<HeldService>("asleep", ToveServiceState::suspended{});
  addService<AlphaService>("other kind");
  auto popUp = appkit::make<HeldPopUp>();
  EXPECT_EQ(popUp->itemTitles(), (std::vector<std::string>{"<b>Bold</b> & co", "twin", "twin", "zed"}));
  ASSERT_EQ(popUp->services().size(), 4u);
  // Both titles read "twin", so only the service pointers can show that the two items stand for
  // different services.
  EXPECT_NE(popUp->services()[1], popUp->services()[2]) << "each twin keeps its own item";
  popUp->selectItemAtIndex(2);
  EXPECT_EQ(popUp->selectedService(), popUp->services()[2]);

  // The base lists every service that is not suspended but shows no items.
  auto any = appkit::make<ToveAnyServiceSelectPopUp>();
  EXPECT_EQ(any->services().size(), 5u);
  EXPECT_EQ(any->numberOfItems(), 0);
  EXPECT_EQ(any->selectedAnyService(), nullptr);
}

TEST_F(ServicePopUpTest, StoredChoiceRestoresOnlyAListedAccountAndStays) {
  auto a = addService<HeldService>("a");
  auto b = addService<HeldService>("b");
  auto gone = foundation::UUID().uuidString();
  struct {
    const char* name;
    std::optional<std::string> key;
    std::optional<std::string> stored;
    // The first listed service, a, shows when nothing is restored, so only the row expecting b
    // proves a restore. The first row stores b's account too, but without a key the pop-up must
    // not look it up.
    std::string selected;
  } cases[] = {
      {"no key", std::nullopt, b->heldAccount()->uuid().uuidString(), "a"},
      {"nothing stored", popUpKey, std::nullopt, "a"},
      {"not a UUID", popUpKey, "not-a-uuid", "a"},
      {"account gone", popUpKey, gone, "a"},
      {"present", popUpKey, b->heldAccount()->uuid().uuidString(), "b"},
  };
  auto defaults = foundation::UserDefaults::standard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The defaults outlive each round, so a row without a stored value has to remove what the row
    // before it left.
    if (c.stored) {
      defaults->set(AnyValue(*c.stored), popUpKey);
    } else {
      defaults->removeObject(popUpKey);
    }
    // The pop-up is filled when made, as both services already exist. Setting the key afterwards
    // is therefore the step that restores.
    auto popUp = appkit::make<HeldPopUp>();
    popUp->setLastSelectionDefaultKey(c.key);
    EXPECT_EQ(selectedTitle(*popUp), c.selected);
    EXPECT_EQ(defaults->string(popUpKey), c.stored) << "a value that restores nothing stays";
  }

  // With another item showing, setting the key changes nothing.
  auto popUp = appkit::make<HeldPopUp>();
  // Moves off the first item before the key is set. The stored account is a, so a restore here
  // would be seen as a jump from b back to a.
  popUp->selectItemAtIndex(1);
  defaults->set(AnyValue(a->heldAccount()->uuid().uuidString()), popUpKey);
  popUp->setLastSelectionDefaultKey(popUpKey);
  EXPECT_EQ(selectedTitle(*popUp), "b");
  popUp->setLastSelectedService(nullptr);
  EXPECT_EQ(defaults->string(popUpKey), std::nullopt) << "none removes the value";
}

TEST_F(ServicePopUpTest, TheChoiceIsStoredBeforeTheActionArrives) {
  auto a = addService<HeldService>("a");
  auto b = addService<HeldService>("b");
  auto target = appkit::make<PopUpActionTarget>();
  auto popUp = appkit::make<HeldPopUp>();
  popUp->setTarget(target);
  popUp->setAction("chose:");
  popUp->chooseItem(popUp->itemAtIndex(1));
  EXPECT_EQ(target->storedAtAction, std::vector<std::string>{"<none>"}) << "no key, nothing stored";
  popUp->setLastSelectionDefaultKey(popUpKey);
  // The same item as in the choice before: choosing it again still stores and still sends the
  // action.
  popUp->chooseItem(popUp->itemAtIndex(1));
  popUp->chooseItem(popUp->itemAtIndex(0));
  EXPECT_EQ(target->storedAtAction, (std::vector<std::string>{"<none>", b->heldAccount()->uuid().uuidString(),
                                                               a->heldAccount()->uuid().uuidString()}));
}

TEST_F(ServicePopUpTest, FirstFillRestoresAndLaterEventsKeepTheChoice) {
  auto defaults = foundation::UserDefaults::standard();
  auto popUp = appkit::make<HeldPopUp>();
  popUp->setLastSelectionDefaultKey(popUpKey);
  // The account is made ahead of its service so that its UUID can be stored while the pop-up is
  // still empty.
  auto stored = HeldService::make(foundation::UUID(), {{"name", AnyValue("c")}});
  defaults->set(AnyValue(stored->uuid().uuidString()), popUpKey);
  EXPECT_EQ(popUp->numberOfItems(), 0);

  // The first fill with services restores: c is listed by then.
  auto c = std::make_shared<HeldService>(stored, manager());
  // Set before the service joins the manager, so that the fill caused by adding it finds it
  // online, not suspended.
  c->setState(ToveServiceState::online{foundation::Date::now()});
  manager()->addService(c, stored);
  EXPECT_EQ(selectedTitle(*popUp), "c");

  // Later events rebuild the items: the choice stays on its service, even
  // where the list moves it, and nothing is restored or stored.
  auto a = addService<HeldService>("a");
  EXPECT_EQ(popUp->itemTitles(), (std::vector<std::string>{"a", "c"}));
  // c moved from index 0 to 1. A choice kept by index would now show a.
  EXPECT_EQ(selectedTitle(*popUp), "c");
  // Selecting by index, unlike chooseItem, stores nothing: the defaults still hold c's account at
  // the check below.
  popUp->selectItemAtIndex(0);
  auto b = addService<HeldService>("b");
  b->setState(ToveServiceState::offline{});
  manager()->emitChange(b);
  // The stored account c is listed as well, yet a stays: the rebuilds after the first fill do not
  // restore.
  EXPECT_EQ(popUp->selectedService(), a);
  EXPECT_EQ(defaults->string(popUpKey), stored->uuid().uuidString());
  // Gone from the list, the first item shows.
  a->setState(ToveServiceState::suspended{});
  manager()->emitChange(a);
  // The list is now b, c. The offline b still counts as listed, and the first item wins over the
  // stored c.
  EXPECT_EQ(selectedTitle(*popUp), "b");
}

TEST_F(ServicePopUpTest, MakeWithWidthAndAnUnlistedServiceComesFirst) {
  addService<HeldService>("a");
  auto popUp = HeldPopUp::make(180);
  // Only the width comes from the caller; the height of 24 is the pop-up's own.
  EXPECT_EQ(popUp->frame(), appkit::NSMakeRect(0, 0, 180, 24));
  EXPECT_TRUE(popUp->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(popUp->autoresizingMask(), appkit::NSViewWidthSizable);
  EXPECT_EQ(popUp->horizontalCompressionResistancePriority(), 750);
  EXPECT_EQ(popUp->bezelStyle(), appkit::NSBezelStyle::texturedRounded);

  auto account = HeldService::make(foundation::UUID(), {{"name", AnyValue("z outsider")}});
  // Never added to the manager, so the pop-up can know it only through setSelectedService. By name
  // it would sort after a, which shows that its first place is not due to sorting.
  auto outsider = std::make_shared<HeldService>(account, manager());
  popUp->setSelectedService(outsider);
  EXPECT_EQ(popUp->itemTitles(), (std::vector<std::string>{"z outsider", "a"}));
  EXPECT_EQ(popUp->selectedService(), outsider);

  // Gone, it hears the manager no more.
  std::size_t listening = manager()->changeListeners.listeners().size();
  popUp.reset();
  EXPECT_EQ(manager()->changeListeners.listeners().size(), listening - 1);
}

}  // namespace

}  // namespace tove::testing
