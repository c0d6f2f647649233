#pragma once
// The accounts demo's preferences window and authentication panels, shared
// by accounts-demo and the tests that drive them on a display:
// - the panes Accounts (the accounts list), Services (the running services
//   with title-icon rows) and Pop-up (the login kind's services in a typed
//   pop-up that remembers the choice), the last one after a flexible space;
// - a credentials view for the login kind's authentication panels: a
//   secure password field, "Sign In" (stores the password, then reports
//   success) and "Cancel" (reports an error).

#include <memory>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSSecureTextField.h"
#include "ToveCore/AccountsUI/OvPreferencesWindowController.h"
#include "ToveCore/AccountsUI/ToveAuthViewControllerType.h"
#include "ToveCore/AccountsUI/ToveServiceSelectPopUp.h"
#include "ToveCore/AccountsUI/ToveServiceTableVCBase.h"
#include "tests/ToveCore/Accounts/LoginKind.h"

namespace tove::demo {

// The user defaults key of the pop-up's remembered account.
inline constexpr const char* popUpChoiceKey = "AccountsDemoLoginChoice";

// The running services, one title-icon row each; a click on a row selects
// its service.
class DemoServicesPaneVC : public ToveServiceTableVCBase {
  APPKIT_CLASS(DemoServicesPaneVC, ToveServiceTableVCBase)

  // Rows tall enough for the large title.
  appkit::CGFloat rowHeight() const override { return 64; }
  std::shared_ptr<appkit::NSView> makeView() override;
  std::shared_ptr<appkit::NSView> tableView_viewFor(appkit::NSTableView& table, const std::shared_ptr<ToveService>& service) override;
};

// The login kind's services in a typed pop-up, with the chosen account's
// name in a label below.
class DemoPopUpPaneVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(DemoPopUpPaneVC, basalt::OvViewControllerBase)

  using PopUp = ToveServiceSelectPopUp<testing::LoginKind>;
  std::shared_ptr<PopUp> popUp;
  std::shared_ptr<appkit::NSTextField> choiceLabel;
  // The stored choice as each action arrived ("" for none).
  std::vector<std::string> storedAtAction;

  void choose(const std::shared_ptr<appkit::NSObject>& sender);
  std::shared_ptr<appkit::NSView> makeView() override;
};

// The login kind's credentials view in an authentication panel.
class DemoCredentialsVC : public basalt::OvViewControllerBase, public ToveAuthViewControllerType {
  APPKIT_CLASS(DemoCredentialsVC, basalt::OvViewControllerBase)

  static std::shared_ptr<DemoCredentialsVC> makeAuthViewController(const std::shared_ptr<ToveAccount>& account,
                                                                   Completion completion);

  std::shared_ptr<ToveAccount> account;
  Completion completion;
  std::shared_ptr<appkit::NSSecureTextField> password;
  std::shared_ptr<appkit::NSButton> signInButton;
  std::shared_ptr<appkit::NSButton> cancelButton;

  // Stores the typed password (the field is emptied at once), then reports
  // the keychain's outcome.
  void signIn(const std::shared_ptr<appkit::NSObject>& sender);
  // Reports that the user gave up.
  void cancel(const std::shared_ptr<appkit::NSObject>& sender);
  std::shared_ptr<appkit::NSView> makeView() override;
};

// The preferences window with the three panes (not shown yet).
std::shared_ptr<OvPreferencesWindowController> makeDemoPreferences();

// Registers the credentials view for the login kind and makes the panels
// the shared service manager's authentication provider.
void useDemoAuthPanels();

}  // namespace tove::demo
