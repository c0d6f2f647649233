/*
 * Keeps one selected account in step across the table, the editor pane and the add/remove bar.
 * Table clicks, new accounts and deletions reach setSelectedAccount through selectObject, which
 * stores the account first and then updates the three views. Editors are looked up by service
 * identifier in a process-wide registry, so a service kind must be registered before one of its
 * accounts is selected. A removal passes through ToveAccountDeleteAlert, whose callback deletes
 * the account and then selects the first row. The child controllers and the bar are made on first
 * use and hold their owner weakly in callbacks.
 */
#include "ToveCore/AccountsUI/ToveAccountsVC.h"

#include <algorithm>
#include <vector>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSAlert.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSScrollView.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/AccountsUI/ToveNewAccountVC.h"
#include "ToveCoreResourcesAppKit/Localized.h"

namespace tove {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraintOrientation;

// The action names are plain strings that menus and controls send. validateMenuItem and
// addRemoveControl spell the same names, so a rename has to be made in both places.
APPKIT_DEFINE_CLASS(ToveAccountsVCBase, basalt::OvViewControllerBase,
                    cls.addAction("delete:", &ToveAccountsVCBase::delete_);)
APPKIT_DEFINE_CLASS(ToveAccountsVC, ToveAccountsVCBase,
                    cls.addAction("onTableViewButtonClick:", &ToveAccountsVC::buttonClicked);)

// --- Registries

ToveAccountsVCBase::Registry& ToveAccountsVCBase::editorVCTypes() {
  // The map is allocated once and never destroyed, so registrations from static initializers find
  // it ready and code running at exit can still read it.
  static Registry& registry = *new Registry();
  return registry;
}

ToveAccountsVCBase::Registry& ToveAccountsVCBase::creatorVCTypes() {
  static Registry& registry = *new Registry();
  return registry;
}

void ToveAccountsVCBase::register_(const appkit::Class& editor, const appkit::Class* creator, const ToveServiceID& serviceID) {
  // Only the address of the class object is stored, so it has to outlive the map. Both maps
  // receive an entry on each call and therefore hold the same identifiers.
  editorVCTypes()[serviceID] = &editor;
  creatorVCTypes()[serviceID] = creator ? creator : &editor;
}

void ToveAccountsVCBase::register_(const appkit::Class& editor, const appkit::Class* creator,
                                   const ToveServiceType& serviceType) {
  register_(editor, creator, serviceType.serviceIdentifier());
}

// --- The base

ToveAccountsVCBase::ToveAccountsVCBase() : accountManager(ToveAccountManager::shared()) {}

ToveAccountsVCBase::~ToveAccountsVCBase() = default;

std::shared_ptr<appkit::NSViewController> ToveAccountsVCBase::makeCreatorViewController() {
  const auto& types = ToveServiceManager::shared()->serviceTypes;
  if (types.empty()) {
    basalt::console::error("No Services found?!");
    return nullptr;
  }
  std::vector<const appkit::Class*> found;
  // The creators are gathered before the choice is made, so that types without one can be told
  // apart from having no types at all.
  for (const auto& kind : registeredCreators(types)) found.push_back(kind.creator);
  if (found.empty()) {
    basalt::console::warn("There is no service w/ a creator-VC:", describeServiceTypes(types));
    return nullptr;
  }
  // This counts configured types, not creators: two types with one creator between them still log
  // the warning, and that one creator is used.
  if (types.size() > 1) {
    basalt::console::warn("More than one service type configured,", "we only support one. Using first:", found.front()->name());
  }
  // The cast gives null when the registered class does not make a view controller, so callers must
  // expect null here too.
  return std::dynamic_pointer_cast<appkit::NSViewController>(found.front()->makeInstance());
}

void ToveAccountsVCBase::selectObject(const foundation::AnyValue& object) { setSelectedAccount(object.object<ToveAccount>()); }

std::shared_ptr<ToveAccountsTVC> ToveAccountsVCBase::tableVC() {
  if (tableVC_) return tableVC_;
  // The member is set before view() loads the table, so a nested call to tableVC during loading
  // gets this same controller.
  tableVC_ = appkit::make<ToveAccountsTVC>();
  if (auto scroll = std::dynamic_pointer_cast<appkit::NSScrollView>(tableVC_->view())) {
    scroll->setBorderType(appkit::NSBorderType::bezelBorder);
  }
  // This controller owns the table controller, which keeps the callback. A strong capture would
  // close a cycle and neither would be released.
  std::weak_ptr<ToveAccountsVCBase> weak = sharedAs<ToveAccountsVCBase>();
  tableVC_->onSelectAccount([weak](const std::shared_ptr<ToveAccount>& account) {
    if (auto self = weak.lock()) self->selectObject(foundation::AnyValue(account));
  });
  return tableVC_;
}

void ToveAccountsVCBase::selectFirstAccount() {
  const auto& rows = tableVC()->arrangedObjects;
  // With no rows the empty value clears the selection, which in ToveAccountsVC brings up the
  // new-account view and disables the remove button.
  selectObject(rows.empty() ? foundation::AnyValue() : foundation::AnyValue(rows.front()));
}

void ToveAccountsVCBase::deleteSelectedAccount() {
  auto account = selectedAccount();
  if (!account) {
    basalt::console::warn("No account selected");
    return;
  }
  deleteAccount(account);
}

void ToveAccountsVCBase::deleteAccount(const std::shared_ptr<ToveAccount>& account) {
  if (!account) return;
  // The alert runs as a sheet or in a nested loop: a request that arrives
  // while it asks opens no second one.
  if (deleteConfirmation_.lock()) return;
  // The list may be gone by the time a sheet is answered. The callback then returns early and the
  // account is not deleted.
  std::weak_ptr<ToveAccountsVCBase> weak = sharedAs<ToveAccountsVCBase>();
  auto confirmation = std::make_shared<ToveAccountDeleteAlert>(account, [weak](const std::shared_ptr<ToveAccount>& confirmed) {
    auto self = weak.lock();
    if (!self) return;
    basalt::console::log("deleting account:", confirmed);
    self->accountManager->deleteAccount(confirmed);
    // Selecting comes after the deletion: in the other order the account being deleted would be
    // picked again whenever it is the first row.
    self->selectFirstAccount();
  });
  // Stored before run, because a modal alert does not return until it is answered and the check
  // above has to see it meanwhile. The pointer is weak, so the guard lifts by itself once the
  // confirmation is released.
  deleteConfirmation_ = confirmation;
  confirmation->run(*this);
}

bool ToveAccountsVCBase::validateMenuItem(const std::shared_ptr<appkit::NSMenuItem>& item) {
  const auto& action = item->action();
  // An item without an action is disabled. Actions other than delete: are enabled if this
  // controller responds to them.
  if (!action) return false;
  if (*action == "delete:") return selectedAccount() != nullptr;
  return respondsToSelector(*action);
}

void ToveAccountsVCBase::delete_(const std::shared_ptr<appkit::NSObject>&) { deleteSelectedAccount(); }

// --- The list

void ToveAccountsVC::accountCreated(const std::shared_ptr<ToveAccount>& account) {
  // A null account leaves the current selection alone, whereas passing it on to selectObject would
  // clear it.
  if (account) selectObject(foundation::AnyValue(account));
}

void ToveAccountsVC::buttonClicked(const std::shared_ptr<appkit::NSObject>& sender) {
  auto control = std::dynamic_pointer_cast<appkit::NSSegmentedControl>(sender);
  if (!control) return;
  // With no segment selected the index is -1, which ends in the default case and does nothing.
  switch (control->selectedSegment()) {
    case static_cast<long>(ListButtons::add): showNewAccount(); break;
    case static_cast<long>(ListButtons::remove): deleteSelectedAccount(); break;
    default: break;
  }
}

void ToveAccountsVC::showNewAccount() {
  // The empty value makes the switch controller use the nilViewControllerClass set in configVC.
  // The row is deselected as well, so that no account stays highlighted beside the new-account
  // view.
  configVC()->setRepresentedObject(foundation::AnyValue());
  if (auto table = tableVC()->tableView()) table->deselectAll(nullptr);
}

std::shared_ptr<appkit::NSViewController> ToveAccountsVC::editorForObject(const foundation::AnyValue& object) {
  if (object.isNil()) return nullptr;
  auto account = object.object<ToveAccount>();
  basalt::console::trace("OBJECT:", object.description(), account);
  if (!account) return nullptr;
  const auto& editors = editorVCTypes();
  auto found = editors.find(account->serviceIdentifier());
  if (found != editors.end()) {
    // A registered class that does not make a view controller is treated like a missing
    // registration: it falls through to the warning, and the null result leaves the pane to the
    // fallback class.
    if (auto editor = std::dynamic_pointer_cast<appkit::NSViewController>(found->second->makeInstance())) return editor;
  }
  basalt::console::warn("no editor for account:", account);
  return nullptr;
}

std::shared_ptr<basalt::OvSwitchViewController> ToveAccountsVC::configVC() {
  if (configVC_) return configVC_;
  configVC_ = appkit::make<basalt::OvSwitchViewController>();
  configVC_->nilViewControllerClass = &ToveNewAccountVC::staticClass();
  configVC_->fallbackViewControllerClass = &ToveUnsupportedAccountVC::staticClass();
  std::weak_ptr<ToveAccountsVC> weak = sharedAs<ToveAccountsVC>();
  configVC_->setConstruct([weak](const foundation::AnyValue& object) -> std::shared_ptr<appkit::NSViewController> {
    auto self = weak.lock();
    return self ? self->editorForObject(object) : nullptr;
  });
  return configVC_;
}

std::shared_ptr<appkit::NSSegmentedControl> ToveAccountsVC::addRemoveControl() {
  if (addRemoveControl_) return addRemoveControl_;
  // The last argument is what the list's width leaves beside the buttons: 210 - 50 - 2 = 158.
  // ToveAddRemoveTableViewButtons::fillerWidth arrives at the same number for a bar of 210.
  addRemoveControl_ = viewFactory()->makeSegmentedControl(
      {basalt::OvSegmentItem(appkit::NSImageNameAddTemplate), basalt::OvSegmentItem(appkit::NSImageNameRemoveTemplate)}, 24,
      listWidth - 50 - 2);
  // The starting state is set here because setSelectedAccount touches the button only when the
  // selection changes.
  addRemoveControl_->setEnabled(selectedAccount() != nullptr, static_cast<long>(ListButtons::remove));
  // The image-only buttons need words for screen readers.
  addRemoveControl_->setAccessibilityLabel("Add", static_cast<long>(ListButtons::add));
  addRemoveControl_->setAccessibilityLabel("Remove", static_cast<long>(ListButtons::remove));
  addRemoveControl_->setTarget(shared_from_this());
  addRemoveControl_->setAction("onTableViewButtonClick:");
  return addRemoveControl_;
}

void ToveAccountsVC::setSelectedAccount(const std::shared_ptr<ToveAccount>& account) {
  auto previous = selectedAccount();
  // The new account is stored before any view is updated. If selectAccount below reports the row
  // back through the table's callback, the nested call finds previous equal to account and stops.
  // When B is clicked while A is selected, the first call moves A to B, and an echo compares B
  // with B and returns.
  ToveAccountsVCBase::setSelectedAccount(account);
  if (previous == account) return;
  configVC()->setRepresentedObject(account ? foundation::AnyValue(account) : foundation::AnyValue());
  tableVC()->selectAccount(account);
  addRemoveControl()->setEnabled(account != nullptr, static_cast<long>(ListButtons::remove));
}

void ToveAccountsVC::didAppear() {
  ToveAccountsVCBase::didAppear();
  // Each appearance puts the selection back on the first row, whichever account was selected
  // before.
  selectFirstAccount();
}

std::shared_ptr<appkit::NSView> ToveAccountsVC::makeView() {
  auto root = viewFactory()->makeView();
  root->setIdentifier("AccountsView");
  // The root becomes the controller's view before the children are embedded, so code that asks for
  // view() meanwhile finds it instead of starting to load again.
  setView(root);
  auto list = embedChild(basalt::OvEmbeddedChild(tableVC()))->view();
  list->setIdentifier("list");
  auto config = embedChild(basalt::OvEmbeddedChild(configVC()))->view();
  config->setIdentifier("config");
  // The table's scroll view comes with autoresizing-mask constraints,
  // which would fight the layout below.
  list->setTranslatesAutoresizingMaskIntoConstraints(false);
  config->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto bar = addRemoveControl();
  root->addSubview(bar);
  bar->setIdentifier("addremove");
  // The map has to be built after all three subviews are added and have identifiers, since the
  // format strings below find list, config and addremove through it.
  auto views = root->ovIdToSubview();
  // The list is 210 wide and at least 280 high, with 42 points left under it for the bar. The bar
  // takes the list's width, and its constant of -1 lifts it one point over the list's bottom edge
  // so the two borders overlap.
  appkit::NSLayoutConstraint::activateConstraintsFrom(
      basalt::OvConstraintArgument::List{
          "H:|-[list]-[config]-|",
          "H:|-[addremove(==list)]",
          appkit::NSLayoutConstraint::make({.item = list, .attribute = NSLayoutAttribute::width, .secondItem = listWidth}),
          "V:|-[list(>=" + std::to_string(280) + ")]-" + std::to_string(42) + "-|",
          "V:|-[config]-|",
          appkit::NSLayoutConstraint::make({.item = bar,
                                            .attribute = NSLayoutAttribute::top,
                                            .secondItem = list,
                                            .secondAttribute = NSLayoutAttribute::bottom,
                                            .constant = -1}),
      },
      &views);
  // The priority is below the required 1000, so the constraints that tie both panes to the root
  // can stretch them beyond the height of their content.
  list->setContentHuggingPriority(499, NSLayoutConstraintOrientation::vertical);
  config->setContentHuggingPriority(499, NSLayoutConstraintOrientation::vertical);
  return root;
}

// --- The confirmation

ToveAccountDeleteAlert::ToveAccountDeleteAlert(std::shared_ptr<ToveAccount> account, Confirm onConfirm)
    : accountManager(ToveAccountManager::shared()), account(std::move(account)), onConfirm(std::move(onConfirm)) {}

void ToveAccountDeleteAlert::run(appkit::NSViewController& controller) {
  auto alert = appkit::make<appkit::NSAlert>();
  this->alert = alert;
  alert->setAlertStyle(appkit::NSAlertStyle::critical);
  alert->setMessageText(Localized::AccountManager::RemoveAlert::title(account->serviceIdentifier().displayName(), account->name()));
  alert->setInformativeText(Localized::AccountManager::RemoveAlert::message());
  // The removing button must be added first: handleResponse recognizes it by
  // NSAlertFirstButtonReturn, which depends on the order of adding and not on the title.
  alert->addButtonWithTitle(accountManager->isLocalOnly(*account) ? Localized::Buttons::remove()
                                                                  : Localized::Buttons::removeFromAll());
  alert->addButtonWithTitle(Localized::Buttons::cancel());
  // viewIfLoaded does not load a view just to ask for its window. A controller without a loaded
  // view takes the modal path.
  auto view = controller.viewIfLoaded();
  auto window = view ? view->window() : nullptr;
  if (window) {
    // Here run returns at once and deleteAccount drops its own pointer, so the completion has to
    // own this object until the answer comes.
    auto self = shared_from_this();
    alert->beginSheetModalForWindow(window, [self](appkit::NSModalResponse response) { self->handleResponse(response); });
    return;
  }
  auto self = shared_from_this();
  handleResponse(alert->runModal());
}

void ToveAccountDeleteAlert::handleResponse(long response) {
  if (response == appkit::NSAlertFirstButtonReturn) {
    // The callback is moved out before it runs, so a second response finds nothing to call. The
    // explicit null is needed because a moved-from std::function may still hold something.
    auto confirm = std::move(onConfirm);
    onConfirm = nullptr;
    if (confirm) confirm(account);
    return;
  }
  basalt::console::trace("not deleting account:", account);
}

}  // namespace tove
