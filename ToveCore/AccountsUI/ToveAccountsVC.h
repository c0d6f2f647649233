#pragma once
// The accounts list: the accounts table with an add/remove bar under it on
// the left, and on the right the selected account's editor, the
// unsupported-account view for a kind without editor, or the new-account
// view when nothing is selected.
//
// Service kinds register their editor and creator view-controller classes
// by service identifier before a list is shown. Removing an account asks
// first (ToveAccountDeleteAlert): a sheet on the list's window, or an
// application-modal alert without one; only the first button removes, once.
//
// The right-hand side is a switch controller that makes a fresh editor
// every time it appears or its account changes, so input not yet saved in
// an editor is dropped then (as it is when the selection moves, see
// ToveAccountsTVC for why the selection can move by itself).
// Main thread only.

#include <functional>
#include <map>
#include <memory>

#include "Basalt/UI/AppKit/ViewControllers/OvSwitchViewController.h"
#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/Controls/NSSegmentedControl.h"
#include "Platform/AppKit/NSMenu.h"
#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/Accounts/ToveServiceID.h"
#include "ToveCore/AccountsUI/ToveAccountsTVC.h"

namespace appkit {
class NSAlert;
}

namespace tove {

class ToveAccountDeleteAlert;
class ToveAccountManager;
class ToveServiceType;

// A view controller that removes accounts.
class ToveAccountDeletingVCType {
 public:
  virtual ~ToveAccountDeletingVCType() = default;
  // Asks the user, then removes the account everywhere the store keeps it.
  virtual void deleteAccount(const std::shared_ptr<ToveAccount>& account) = 0;
};

class ToveAccountsVCBase : public basalt::OvViewControllerBase,
                           public appkit::NSMenuItemValidation,
                           public ToveAccountDeletingVCType {
  APPKIT_CLASS(ToveAccountsVCBase, basalt::OvViewControllerBase)

  using Registry = std::map<ToveServiceID, const appkit::Class*>;
  // Process-wide; a later registration under an identifier replaces the
  // earlier one, nothing is ever removed.
  static Registry& editorVCTypes();
  static Registry& creatorVCTypes();
  // The editor class serves as creator class too when none is given.
  static void register_(const appkit::Class& editor, const appkit::Class* creator, const ToveServiceID& serviceID);
  static void register_(const appkit::Class& editor, const appkit::Class* creator, const ToveServiceType& serviceType);

  ToveAccountsVCBase();
  ~ToveAccountsVCBase() override;

  const std::shared_ptr<ToveAccountManager> accountManager;

  // A new creator for the first registered kind (by identifier) that has
  // one; none after a log line.
  virtual std::shared_ptr<appkit::NSViewController> makeCreatorViewController();
  virtual std::shared_ptr<ToveAccount> selectedAccount() const { return selectedAccount_; }
  virtual void setSelectedAccount(const std::shared_ptr<ToveAccount>& account) { selectedAccount_ = account; }
  // An account, or anything else (none) for no selection.
  virtual void selectObject(const foundation::AnyValue& object);
  // Made, loaded and wired on first use.
  virtual std::shared_ptr<ToveAccountsTVC> tableVC();
  virtual void selectFirstAccount();
  virtual void deleteSelectedAccount();
  void deleteAccount(const std::shared_ptr<ToveAccount>& account) override;
  // Delete is enabled exactly when an account is selected.
  bool validateMenuItem(const std::shared_ptr<appkit::NSMenuItem>& item) override;
  // The action delete:.
  virtual void delete_(const std::shared_ptr<appkit::NSObject>& sender);

  // The confirmation that asks now, if any: a second request opens none.
  std::shared_ptr<ToveAccountDeleteAlert> deleteConfirmation() const { return deleteConfirmation_.lock(); }

 private:
  std::shared_ptr<ToveAccount> selectedAccount_;
  std::shared_ptr<ToveAccountsTVC> tableVC_;
  std::weak_ptr<ToveAccountDeleteAlert> deleteConfirmation_;
};

class ToveAccountsVC : public ToveAccountsVCBase {
  APPKIT_CLASS(ToveAccountsVC, ToveAccountsVCBase)

  // The indexes of the bar's two buttons.
  enum class ListButtons : long { add = 0, remove = 1 };

  ToveAccountsVC() = default;

  const appkit::CGFloat listWidth = 210;

  virtual void accountCreated(const std::shared_ptr<ToveAccount>& account);
  // The bar's action (onTableViewButtonClick:): add or remove by segment.
  virtual void buttonClicked(const std::shared_ptr<appkit::NSObject>& sender);
  virtual void showNewAccount();
  virtual std::shared_ptr<basalt::OvSwitchViewController> configVC();
  virtual std::shared_ptr<appkit::NSSegmentedControl> addRemoveControl();

  // Shows the account's editor and selects its row.
  void setSelectedAccount(const std::shared_ptr<ToveAccount>& account) override;
  void didAppear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  std::shared_ptr<appkit::NSViewController> editorForObject(const foundation::AnyValue& object);
  std::shared_ptr<basalt::OvSwitchViewController> configVC_;
  std::shared_ptr<appkit::NSSegmentedControl> addRemoveControl_;
};

// The confirmation of a removal. The alert's completion alone keeps it
// alive while the alert shows.
class ToveAccountDeleteAlert : public std::enable_shared_from_this<ToveAccountDeleteAlert> {
 public:
  using Confirm = std::function<void(const std::shared_ptr<ToveAccount>&)>;

  ToveAccountDeleteAlert(std::shared_ptr<ToveAccount> account, Confirm onConfirm);

  const std::shared_ptr<ToveAccountManager> accountManager;
  const std::shared_ptr<ToveAccount> account;
  Confirm onConfirm;
  // The alert while it shows.
  std::weak_ptr<appkit::NSAlert> alert;

  // A sheet on the controller's window (returns at once), else
  // application-modal (returns once answered).
  void run(appkit::NSViewController& controller);
  void handleResponse(long response);
};

}  // namespace tove
