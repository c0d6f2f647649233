// The accounts table, list, new-account view and editor base without a
// display: row order, cell contents, selection rules, registries, creator
// choice, the delete confirmation (answered through endSheet or by
// stopping the modal session) and menu validation.

#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/AppKit/NSAlert.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/Dispatch/MainThread.h"
#include "ToveCore/Accounts/ToveAccountConfigKeys.h"
#include "ToveCore/AccountsUI/OvIconTitleTableCellView.h"
#include "ToveCore/AccountsUI/ToveAccountViewBase.h"
#include "ToveCoreResourcesAppKit/Localized.h"
#include "tests/ToveCore/AccountsUI/AccountsUITestSupport.h"

namespace tove::testing {

APPKIT_DEFINE_CLASS(RecordingEditor, ToveAccountEditorVCBase<HeldService>)
APPKIT_DEFINE_CLASS(DemoCreator, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(MuteCreator, basalt::OvViewControllerBase)

namespace {

using foundation::AnyValue;

class AccountsTableTest : public AccountsUIFixture {
 protected:
  // A table controller with its view, listening as if on screen.
  std::shared_ptr<ToveAccountsTVC> shownTable() {
    // Order matters: the view has to be loaded before it appears, and appearing is what starts the
    // listening. The callback comes last, so "reported" holds only selections made after the table
    // is shown, with "nil" standing for no account.
    auto tvc = appkit::make<ToveAccountsTVC>();
    tvc->view();
    tvc->willAppear();
    tvc->onSelectAccount([this](const std::shared_ptr<ToveAccount>& account) { reported.push_back(account ? account->name() : "nil"); });
    return tvc;
  }
  std::shared_ptr<OvIconTitleTableCellView> cellFor(ToveAccountsTVC& tvc, std::size_t row) {
    return std::dynamic_pointer_cast<OvIconTitleTableCellView>(tvc.makeCell(static_cast<appkit::NSInteger>(row), *tvc.tableView()));
  }
  std::vector<std::string> reported;
};

// Capitals sort before small letters because the names compare by code point: "Z" is 0x5A and "a"
// is 0x61. "Alpha" would come first by name, but it is inactive and therefore goes below the
// active accounts.
TEST_F(AccountsTableTest, ActiveFirstThenNamesByCodePointOfTheComposedText) {
  create("beta");
  auto alpha = create("Alpha");
  create("alpha");
  create("Zulu");
  store()->deactivateAccount(alpha);
  auto tvc = shownTable();
  EXPECT_EQ(names(tvc->arrangedObjects), (std::vector<std::string>{"Zulu", "alpha", "beta", "Alpha"}));
  EXPECT_EQ(tvc->tableView()->numberOfRows(), 4u);
  EXPECT_EQ(tvc->viewIfLoaded()->identifier(), "AccountsVC");
  EXPECT_EQ(tvc->tableView()->identifier(), "AccountsVC:TV");
  EXPECT_EQ(tvc->tableView()->rowHeight(), 38);

  // A decomposed and a precomposed "é" tie, after "caff" either way.
  EXPECT_EQ(accountNameSortKey("caf\u00e9"), accountNameSortKey("cafe\u0301"));
  // "f" (0x66) is below "é" (0xE9), so "caff" precedes both spellings. Counted from "caff" to the
  // end there are then four rows: "caff", the two tied names and the inactive "Alpha". The tied
  // pair's own order is left open.
  for (const char* name : {"cafe\u0301", "caff", "caf\u00e9"}) create(name);
  tvc->reloadArrangedObjects();
  auto listed = names(tvc->arrangedObjects);
  auto caff = std::find(listed.begin(), listed.end(), "caff");
  ASSERT_NE(caff, listed.end());
  EXPECT_EQ(listed.end() - caff, 4) << "caff comes right before both spellings of café, then Alpha";
}

// One account has a service with an icon and the other has no service, which covers both ends of
// the icon choice. The names are picked to be awkward: an empty one, and one that looks like
// markup and must be shown as it is.
TEST_F(AccountsTableTest, CellsShowNameStatusAndTheFirstIconThereIs) {
  auto running = create("<b>&");
  auto idle = create("");
  auto tvc = shownTable();
  auto service = std::make_shared<HeldService>(running, ToveServiceManager::shared());
  service->setState(ToveServiceState::online{foundation::Date::now()});
  service->ownIcon = appkit::make<appkit::NSImage>(appkit::NSSize{4, 4});
  ToveServiceManager::shared()->addService(service, running);
  // The empty name sorts first, so row 0 is the idle account and row 1 the running one in the
  // checks below.
  ASSERT_EQ(names(tvc->arrangedObjects), (std::vector<std::string>{"", "<b>&"}));

  auto idleCell = cellFor(*tvc, 0);
  EXPECT_EQ(idleCell->title(), "");
  EXPECT_EQ(idleCell->subtitle(), Localized::Service::inactive());
  // No service, no style icon for the kind: the application's icon.
  EXPECT_EQ(idleCell->icon(), appkit::NSImage::applicationIcon());

  auto runningCell = cellFor(*tvc, 1);
  EXPECT_EQ(runningCell->title(), "<b>&");
  EXPECT_EQ(runningCell->subtitle(), Localized::Service::online());
  EXPECT_EQ(runningCell->icon(), service->ownIcon);
  EXPECT_EQ(statusText(service), Localized::Service::online());
  EXPECT_EQ(statusText(nullptr), Localized::Service::inactive());
}

// The rows start as Zulu, alpha, beta with alpha at row 1. Once beta is called "AAA" the order is
// AAA, Zulu, alpha, so keeping the same account selected means moving the selection to row 2;
// keeping the row number would select Zulu.
TEST_F(AccountsTableTest, SelectionFollowsItsAccountThroughServiceEvents) {
  create("Zulu");
  auto alpha = create("alpha");
  auto beta = create("beta");
  auto tvc = shownTable();
  tvc->selectAccount(alpha);
  ASSERT_EQ(tvc->tableView()->selectedRow(), 1);
  // The rename reaches no listener; the service event rebuilds the rows.
  beta->applyConfiguration({{"name", AnyValue("AAA")}});
  ToveServiceManager::shared()->emitChange(nullptr);
  EXPECT_EQ(names(tvc->arrangedObjects), (std::vector<std::string>{"AAA", "Zulu", "alpha"}));
  EXPECT_EQ(tvc->selectedAccount(), alpha);
  EXPECT_EQ(tvc->tableView()->selectedRow(), 2);

  // A selected row outside the rows means no account.
  tvc->arrangedObjects.resize(1);
  // The table still has row 2 selected while one object is left, so the index must be checked
  // against the objects before it is used.
  EXPECT_EQ(tvc->selectedAccount(), nullptr);
  reported.clear();
  // Called directly because shrinking the array behind the table's back triggers no event. The
  // listener has to be told "nil" and not be left with the old account.
  tvc->selectionDidChange();
  EXPECT_EQ(reported, std::vector<std::string>{"nil"});
}

// An account event moves the selection to the account it names, and each move is reported exactly
// once. An account that is not among the rows clears the selection instead of leaving the former
// one.
TEST_F(AccountsTableTest, AccountEventsSelectTheirAccountOrClearTheSelection) {
  auto alpha = create("alpha");
  auto beta = create("beta");
  auto tvc = shownTable();
  store()->reportChange(beta);
  EXPECT_EQ(tvc->selectedAccount(), beta);
  EXPECT_EQ(reported, std::vector<std::string>{"beta"});
  // Made without going through the store, so the table has no row for it.
  auto stranger = HeldService::make(foundation::UUID(), {{"name", AnyValue("stranger")}});
  store()->reportChange(stranger);
  EXPECT_EQ(tvc->selectedAccount(), nullptr);
  EXPECT_EQ(reported, (std::vector<std::string>{"beta", "nil"}));

  // Gone from screen, it hears nothing more.
  tvc->didDisappear();
  // Disappearing drops the listener itself, so the report for alpha that follows, which would
  // otherwise select it, changes nothing.
  EXPECT_FALSE(tvc->accountListener);
  store()->reportChange(alpha);
  EXPECT_EQ(tvc->selectedAccount(), nullptr);
}

// Selecting and handling an account event before the view exists must neither fail nor load the
// view as a side effect. Reloading still fills the objects, since they don't depend on the table.
TEST_F(AccountsTableTest, WithoutCallbackSelectionOnlyLogsAndNothingHappensBeforeTheView) {
  auto alpha = create("alpha");
  auto tvc = appkit::make<ToveAccountsTVC>();
  tvc->selectAccount(alpha);
  tvc->accountDidChange(nullptr);
  tvc->reloadArrangedObjects();
  EXPECT_FALSE(tvc->isViewLoaded());
  EXPECT_EQ(names(tvc->arrangedObjects), std::vector<std::string>{"alpha"});

  tvc->view();
  // Gives the new table its row for alpha before the log is cleared, so the selection below is a
  // real change and its line is the only one counted.
  tvc->reloadArrangedObjects();
  log().clear();
  tvc->selectAccount(alpha);
  // With no callback set, the selection has nowhere to go and is logged once, as an error.
  auto lines = log().find("", "SELECTED (no CB):");
  ASSERT_EQ(lines.size(), 1u) << log().dump();
  EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
}

class AccountsListTest : public AccountsUIFixture {};

TEST_F(AccountsListTest, RegistriesAndTheCreatorChoice) {
  using VC = ToveAccountsVCBase;
  // The arguments are the editor, the creator and the kind. A null creator makes the editor class
  // serve as creator too, which is why RecordingEditor is found in the creators' registry.
  VC::register_(RecordingEditor::staticClass(), nullptr, HeldService::serviceIdentifier());
  EXPECT_EQ(VC::creatorVCTypes()[HeldService::serviceIdentifier()], &RecordingEditor::staticClass());
  // Registering the same kind again replaces both entries. The kind is given here as a service
  // type instead of an identifier, and both forms end up under the same key.
  VC::register_(MuteCreator::staticClass(), &DemoCreator::staticClass(), *ToveServiceType::of<HeldService>());
  EXPECT_EQ(VC::editorVCTypes()[HeldService::serviceIdentifier()], &MuteCreator::staticClass());
  EXPECT_EQ(VC::creatorVCTypes()[HeldService::serviceIdentifier()], &DemoCreator::staticClass());

  auto list = appkit::make<ToveAccountsVC>();
  // One row of the table: the kinds that are registered, those of them with a creator, the creator
  // class expected (null for none) and the start of the expected log line (empty for no check).
  struct Case {
    std::vector<ToveServiceID> kinds;
    std::vector<ToveServiceID> withCreator;
    const appkit::Class* made;
    std::string line;
  };
  auto alphaID = AlphaService::serviceIdentifier();
  auto heldID = HeldService::serviceIdentifier();
  for (const auto& c : std::vector<Case>{
           {{}, {}, nullptr, "No Services found?!"},
           {{alphaID}, {}, nullptr, "There is no service w/ a creator-VC:"},
           {{heldID}, {heldID}, &DemoCreator::staticClass(), ""},
           {{alphaID, heldID}, {heldID}, &DemoCreator::staticClass(), "More than one service type configured,"},
           // Two with creators: the first by identifier ("…alpha" < "…held").
           {{alphaID, heldID}, {alphaID, heldID}, &MuteCreator::staticClass(), "More than one service type configured,"},
       }) {
    // Each case runs in its own SetUp and TearDown pair, so that registrations made for one case
    // don't count in the next.
    SetUp();
    keepServiceTypes(c.kinds);
    for (const auto& id : c.withCreator) {
      // Each kind gets its own creator class, so the class of the result tells which kind was
      // chosen.
      VC::register_(RecordingEditor::staticClass(), id == alphaID ? &MuteCreator::staticClass() : &DemoCreator::staticClass(), id);
    }
    log().clear();
    auto made = list->makeCreatorViewController();
    // The class is compared and not the object, because a new controller is made on each call. The
    // count of kinds in the message tells which case failed.
    EXPECT_EQ(made ? &made->objcClass() : nullptr, c.made) << c.kinds.size() << " kinds";
    if (!c.line.empty()) {
      EXPECT_EQ(log().find("", c.line).size(), 1u) << log().dump();
    }
    TearDown();
  }
  // The last case ended with TearDown, and GoogleTest runs TearDown once more after the body. This
  // call gives that one a set-up fixture to take down.
  SetUp();
}

// Goes through what the new-account view can show: an error without services, an error without a
// creator, a placeholder when several kinds could be created, and the creator itself when there is
// one. Then it follows a created account to the closure, to the list or to the log.
TEST_F(AccountsListTest, NewAccountFacesAndWhereACreatedAccountGoes) {
  auto labelText = [](const std::shared_ptr<appkit::NSView>& view) {
    auto label = view->selfOrRequiredSubviewOfClass<appkit::NSTextField>();
    return label->stringValue();
  };
  keepServiceTypes({});
  EXPECT_EQ(labelText(appkit::make<ToveNewAccountVC>()->view()),
            std::string("Error: No Services found?!\nPlease report to ") + toveSupportContact());
  SetUp();
  keepServiceTypes({AlphaService::serviceIdentifier()});
  log().clear();
  EXPECT_EQ(labelText(appkit::make<ToveNewAccountVC>()->view()),
            std::string("Error: Account creation not supported.\nPlease report to ") + toveSupportContact());
  EXPECT_EQ(log().find("", "There is no service w/ a creator-VC:").size(), 1u);
  ToveAccountsVCBase::register_(RecordingEditor::staticClass(), &MuteCreator::staticClass(), AlphaService::serviceIdentifier());
  ToveAccountsVCBase::register_(RecordingEditor::staticClass(), &DemoCreator::staticClass(), HeldService::serviceIdentifier());
  // The call to keepServiceTypes above left only the alpha kind, so the held kind is added again
  // to have two kinds with creators.
  ToveServiceManager::shared()->registerServiceTypes({ToveServiceType::of<HeldService>()});
  auto several = appkit::make<ToveNewAccountVC>();
  EXPECT_EQ(labelText(several->view()), "TODO: account selection");
  // With a choice still open, no creator may be installed behind the placeholder label.
  EXPECT_TRUE(several->childViewControllers().empty());

  // One kind with a creator: it fills the view; cb wins over the list.
  keepServiceTypes({HeldService::serviceIdentifier()});
  auto list = appkit::make<ToveAccountsVC>();
  auto window = appkit::make<appkit::NSWindow>();
  window->setContentViewController(list);
  window->orderFront(nullptr);
  auto single = std::dynamic_pointer_cast<ToveNewAccountVC>(list->configVC()->visibleViewController);
  ASSERT_TRUE(single);
  auto creator = single->childViewControllerOfClass<DemoCreator>();
  ASSERT_TRUE(creator);
  std::vector<std::string> toClosure;
  // While the closure is set it receives the account and the list selects nothing; once it is
  // null, the second account reaches the list and gets selected. Both halves are needed to show
  // that one replaces the other.
  single->cb = [&](const std::shared_ptr<ToveAccount>& account) { toClosure.push_back(account->name()); };
  creator->create("First");
  EXPECT_EQ(toClosure, std::vector<std::string>{"First"});
  EXPECT_EQ(list->selectedAccount(), nullptr);
  single->cb = nullptr;
  auto second = creator->create("Second");
  EXPECT_EQ(list->selectedAccount(), second);
  // Without a list above it, the account is only logged.
  log().clear();
  // This controller has no parent, so it finds no list to pass the account to.
  appkit::make<ToveNewAccountVC>()->didCreateAccount(second);
  EXPECT_EQ(log().find("", "ignoring account creation:").size(), 1u);
}

TEST_F(AccountsListTest, EditorOrFallbackFollowsTheSelection) {
  ToveAccountsVCBase::register_(RecordingEditor::staticClass(), nullptr, HeldService::serviceIdentifier());
  auto held = create("held");
  auto alpha = create("other", AlphaService::serviceIdentifier());
  auto list = appkit::make<ToveAccountsVC>();
  list->view();
  // The list's view is loaded but not on screen, so the rows are brought up to date by hand before
  // anything is selected.
  list->tableVC()->reloadArrangedObjects();
  list->selectObject(AnyValue(held));
  // The held kind has a registered editor and the alpha kind has none, so selecting one after the
  // other shows the switch from the editor to the fallback view. The fallback also leaves one log
  // line.
  auto editor = std::dynamic_pointer_cast<RecordingEditor>(list->configVC()->visibleViewController);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->account(), held);
  EXPECT_TRUE(list->addRemoveControl()->isEnabledForSegment(1));
  EXPECT_EQ(list->tableVC()->selectedAccount(), held);
  log().clear();
  list->selectObject(AnyValue(alpha));
  EXPECT_TRUE(std::dynamic_pointer_cast<ToveUnsupportedAccountVC>(list->configVC()->visibleViewController));
  EXPECT_EQ(log().find("", "no editor for account:").size(), 1u);

  // The add button: new-account view, nothing selected, remove disabled.
  list->addRemoveControl()->clickSegment(0);
  EXPECT_TRUE(std::dynamic_pointer_cast<ToveNewAccountVC>(list->configVC()->visibleViewController));
  EXPECT_EQ(list->selectedAccount(), nullptr);
  EXPECT_EQ(list->tableVC()->tableView()->selectedRow(), -1);
  EXPECT_FALSE(list->addRemoveControl()->isEnabledForSegment(1));

  auto deleteItem = appkit::make<appkit::NSMenuItem>();
  deleteItem->setAction("delete:");
  // "delete:" depends on the selection: it is refused while the new-account view shows and allowed
  // once an account is selected again. Other actions are judged by whether the list knows them, so
  // an unknown name is refused.
  EXPECT_FALSE(list->validateMenuItem(deleteItem));
  list->selectObject(AnyValue(held));
  EXPECT_TRUE(list->validateMenuItem(deleteItem));
  auto other = appkit::make<appkit::NSMenuItem>();
  other->setAction("onTableViewButtonClick:");
  EXPECT_TRUE(list->validateMenuItem(other));
  other->setAction("noSuchAction:");
  EXPECT_FALSE(list->validateMenuItem(other));
}

TEST_F(AccountsListTest, DeleteAlertSheetRemovesOnlyOnTheFirstButtonAndOnce) {
  auto local = create("local");
  // The last argument makes this account not local-only, which changes the first button to the
  // text for removing it everywhere.
  auto cloud = create("cloud", HeldService::serviceIdentifier(), false);
  auto list = appkit::make<ToveAccountsVC>();
  auto window = appkit::make<appkit::NSWindow>();
  window->setContentViewController(list);
  window->orderFront(nullptr);

  struct Case {
    std::shared_ptr<ToveAccount> account;
    std::string firstButton;
    appkit::NSModalResponse answer;
    bool removed;
  };
  // The order of the cases matters: "local" is first kept by the second button, so it is still
  // there to be removed by the last case.
  for (const auto& c : std::vector<Case>{{local, Localized::Buttons::remove(), appkit::NSAlertSecondButtonReturn, false},
                                         {cloud, Localized::Buttons::removeFromAll(), appkit::NSAlertFirstButtonReturn, true},
                                         {local, Localized::Buttons::remove(), appkit::NSAlertFirstButtonReturn, true}}) {
    list->selectObject(AnyValue(c.account));
    list->deleteSelectedAccount();
    auto confirmation = list->deleteConfirmation();
    ASSERT_TRUE(confirmation);
    // The confirmation holds its alert weakly, so the pointer has to be locked and checked before
    // use.
    auto alert = confirmation->alert.lock();
    ASSERT_TRUE(alert);
    EXPECT_EQ(window->attachedSheet(), alert->window());
    ASSERT_EQ(alert->buttons().size(), 2u);
    EXPECT_EQ(alert->buttons()[0]->title(), c.firstButton);
    EXPECT_EQ(alert->buttons()[1]->title(), Localized::Buttons::cancel());
    EXPECT_EQ(alert->alertStyle(), appkit::NSAlertStyle::critical);
    // A second request while it asks opens no second alert.
    list->deleteSelectedAccount();
    EXPECT_EQ(list->deleteConfirmation(), confirmation);
    // Lets go of the test's own reference, so the confirmation has to live through the answer
    // without help from the test.
    confirmation.reset();
    window->endSheet(window->attachedSheet(), c.answer);
    EXPECT_FALSE(list->deleteConfirmation());
    // The store is asked, not the list: the account must be gone exactly when the first button was
    // the answer.
    EXPECT_EQ(store()->accounts.count(c.account->uuid()) == 0, c.removed) << c.account->name();
  }
  // Every account is gone: nothing is selected.
  EXPECT_EQ(list->selectedAccount(), nullptr);
  log().clear();
  // With nothing selected, the request opens no alert and leaves one line in the log.
  list->deleteSelectedAccount();
  EXPECT_EQ(log().find("", "No account selected").size(), 1u);
}

// Without a window there is no sheet to attach, so the alert runs its own modal session and the
// call returns only after an answer. First a confirmation is run by itself, with a callback that
// merely counts, so the account is still in the store for the second part.
TEST_F(AccountsListTest, DeleteWithoutWindowRunsModalAndConfirmsOnce) {
  auto first = create("first");
  auto second = create("second");
  auto list = appkit::make<ToveAccountsVC>();
  list->view();
  // Listening as on screen, in no window.
  list->tableVC()->willAppear();
  list->selectObject(AnyValue(first));
  int calls = 0;
  auto confirmation = std::make_shared<ToveAccountDeleteAlert>(first, [&](const std::shared_ptr<ToveAccount>&) { ++calls; });
  // Posted before run(), which blocks: the modal session's loop picks the block up and answers as
  // if the first button had been pressed.
  dispatch::postToMainThread([] { appkit::NSApplication::shared()->stopModalWithCode(appkit::NSAlertFirstButtonReturn); });
  confirmation->run(*list);
  EXPECT_EQ(calls, 1);
  // A second answer to the same confirmation must not run the callback again, or one alert could
  // delete twice.
  confirmation->handleResponse(appkit::NSAlertFirstButtonReturn);
  EXPECT_EQ(calls, 1);

  // Through the list: removed, and the first remaining account selected.
  dispatch::postToMainThread([&] {
    // Asked again while the modal alert shows: no second alert.
    list->deleteSelectedAccount();
    appkit::NSApplication::shared()->stopModalWithCode(appkit::NSAlertFirstButtonReturn);
  });
  list->deleteSelectedAccount();
  EXPECT_EQ(store()->accounts.count(first->uuid()), 0u);
  EXPECT_EQ(store()->accounts.count(second->uuid()), 1u);
  // The removal leaves one account, and the list moves its selection there instead of staying
  // empty.
  EXPECT_EQ(list->selectedAccount(), second);
  // No modal session may be left open, which a second alert from the repeated request could have
  // caused.
  EXPECT_EQ(appkit::NSApplication::shared()->modalWindow(), nullptr);
}

class EditorBaseTest : public AccountsUIFixture {};

// The editor accepts an account only if it belongs to its own kind of service, and reacts to a
// service only if both the account and the type match.
TEST_F(EditorBaseTest, FollowsItsAccountAndOnlyItsOwnService) {
  auto held = create("held");
  auto other = create("other");
  auto alpha = create("alpha", AlphaService::serviceIdentifier());
  auto editor = appkit::make<RecordingEditor>();
  editor->setRepresentedObject(AnyValue(held));
  EXPECT_EQ(editor->account(), held);
  EXPECT_TRUE(editor->isActive());
  EXPECT_TRUE(editor->isLocalOnly());
  ASSERT_TRUE(editor->cachesDirectoryURL());
  EXPECT_EQ(editor->cachesDirectoryURL()->path(), store()->cachesDirectoryURL(*held)->path());
  EXPECT_EQ(editor->accountSupportDirectoryURL()->path(), store()->accountSupportDirectoryURL(*held)->path());
  // An account of another kind is treated just like an empty value: account, service and folders
  // are gone, and both flags read false. Each of the two values leads to one "clear", as the
  // recorded calls show.
  for (const auto& value : {AnyValue(alpha), AnyValue()}) {
    editor->setRepresentedObject(value);
    EXPECT_EQ(editor->account(), nullptr);
    EXPECT_EQ(editor->service(), nullptr);
    EXPECT_FALSE(editor->cachesDirectoryURL());
    EXPECT_FALSE(editor->accountSupportDirectoryURL());
    EXPECT_FALSE(editor->isActive());
    EXPECT_FALSE(editor->isLocalOnly());
  }
  EXPECT_EQ(editor->calls, (std::vector<std::string>{"account:held", "clear", "clear"}));

  editor->setRepresentedObject(AnyValue(held));
  // Starts the listening for service events. The calls recorded so far are dropped, so that the
  // checks below see only what those events cause.
  editor->willAppear();
  editor->calls.clear();
  auto manager = ToveServiceManager::shared();
  // Each of the first two services misses one condition: the first has the right type but the
  // wrong account, the second the right account but the wrong type. Only the third meets both and
  // is recorded.
  manager->addService(std::make_shared<HeldService>(other, manager), other);  // another account's
  manager->addService(std::make_shared<AlphaService>(held, manager), held);   // not an S
  EXPECT_TRUE(editor->calls.empty());
  manager->addService(std::make_shared<HeldService>(held, manager), held);
  EXPECT_EQ(editor->calls, std::vector<std::string>{"service:held"});
  editor->didDisappear();
  // Sent after the editor has left the screen, so the recorded calls must stay as they were.
  manager->emitChange(nullptr);
  EXPECT_EQ(editor->calls, std::vector<std::string>{"service:held"});
}

TEST_F(EditorBaseTest, SetActiveListsTheAccountOnceAndAlertsWithoutWindowAreLogged) {
  auto held = create("held");
  auto editor = appkit::make<RecordingEditor>();
  editor->setRepresentedObject(AnyValue(held));
  editor->setActive(false);
  // Repeated on purpose: the stored list of inactive accounts must not gain a second entry for the
  // same identifier, or activating the account once might leave one behind.
  editor->setActive(false);
  EXPECT_FALSE(editor->isActive());
  // A missing list is read as an empty one, so the count fails with 0 instead of reading an empty
  // optional.
  auto inactive = store()->localDefaults->stringArray(ToveAccountConfigKeys::inactiveGUIDs).value_or(std::vector<std::string>());
  EXPECT_EQ(std::count(inactive.begin(), inactive.end(), held->uuid().uuidString()), 1);
  editor->setActive(true);
  EXPECT_TRUE(editor->isActive());

  editor->view();
  log().clear();
  bool completed = false;
  // With no window to attach to, the completion still runs before the call returns, so a caller
  // waiting for it isn't stuck. The alert's text goes to the log in place of the sheet, along with
  // an error about the missing window.
  editor->showAlertSheet("Title", "Message", [&] { completed = true; });
  EXPECT_TRUE(completed);
  EXPECT_EQ(log().find("", "Title:").size(), 1u) << log().dump();
  auto noWindow = log().find("", "cannot show alert, no window available!:");
  ASSERT_EQ(noWindow.size(), 1u);
  EXPECT_EQ(noWindow[0].level, basalt::LogLevel::error);
  // Neither presented nor in a window: nothing to close.
  editor->dismissOrClose();
}

}  // namespace
}  // namespace tove::testing
