#pragma once
// The new-account side of the accounts list. ToveNewAccountVC decides once,
// when its view is made, what it shows: an error for no service kinds, an
// error for kinds without a creator, the one registered creator embedded
// edge to edge, or a placeholder when several kinds have creators. An
// account the creator reports goes to `cb` when set, else to the accounts
// list among its parents.
//
// Also here: the unsupported-account view, the base of account-creation
// views and the creator contract. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/Accounts/ToveServiceID.h"

namespace tove {

class ToveServiceManager;
class ToveServiceType;

using ToveAccountCallback = std::function<void(const std::shared_ptr<ToveAccount>&)>;

// What a creator view controller offers: it keeps the closure and calls it
// once it has created an account.
class ToveAccountCreatorVCType {
 public:
  virtual ~ToveAccountCreatorVCType() = default;
  virtual void onCreateAccount(ToveAccountCallback callback) = 0;
};

// A registered kind and its creator class.
struct ToveCreatorChoice {
  std::shared_ptr<const ToveServiceType> serviceType;
  const appkit::Class* creator;
};
using ToveServiceTypes = std::unordered_map<ToveServiceID, std::shared_ptr<const ToveServiceType>>;
// The kinds with a registered creator, in identifier order (so "the first"
// is the same on every run).
std::vector<ToveCreatorChoice> registeredCreators(const ToveServiceTypes& types);
// "[identifier: TypeName, …]" in identifier order, for log lines.
std::string describeServiceTypes(const ToveServiceTypes& types);
// The address error views ask users to report to (set at build time).
const char* toveSupportContact();

class ToveNewAccountVC : public basalt::OvViewControllerBase, public ToveAccountCreatorVCType {
  APPKIT_CLASS(ToveNewAccountVC, basalt::OvViewControllerBase)

  ToveNewAccountVC();

  const std::shared_ptr<ToveServiceManager> serviceManager;
  ToveAccountCallback cb;

  void onCreateAccount(ToveAccountCallback callback) override { cb = std::move(callback); }
  virtual void didCreateAccount(const std::shared_ptr<ToveAccount>& account);
  // A box with the centred text "Error: <text>", a line break and the
  // support line.
  virtual std::shared_ptr<appkit::NSView> makeErrorView(const std::string& text);

  std::shared_ptr<appkit::NSView> makeView() override;
};

class ToveUnsupportedAccountVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(ToveUnsupportedAccountVC, basalt::OvViewControllerBase)
  std::shared_ptr<appkit::NSView> makeView() override;
};

// The base offered for account-creation views.
class ToveCreateAccountViewBase : public basalt::OvViewBase {
  APPKIT_CLASS(ToveCreateAccountViewBase, basalt::OvViewBase)
  using OvViewBase::OvViewBase;
};

}  // namespace tove
