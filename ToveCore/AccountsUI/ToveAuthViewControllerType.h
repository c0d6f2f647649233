#pragma once
// ToveAuthViewControllerType: what a service kind's credentials view
// controller offers the authentication panel. A kind registers a maker for
// it (ToveAuthPanelWC::register_); the maker answers a new controller for
// the account, or none. The controller calls the completion once it is done:
// no error means the new credentials are in place (the panel restarts the
// service), an error means the panel only closes.

#include <functional>
#include <memory>
#include <optional>

#include "Platform/AppKit/NSViewController.h"
#include "Platform/Foundation/Error.h"
#include "ToveCore/Accounts/ToveAccount.h"

namespace tove {

// Adopted by credentials view controllers.
class ToveAuthViewControllerType {
 public:
  using Completion = std::function<void(const std::optional<foundation::Error>& error)>;
  virtual ~ToveAuthViewControllerType() = default;
};

// A registered credentials controller class: its makeAuthViewController.
struct ToveAuthViewControllerClass {
  std::function<std::shared_ptr<appkit::NSViewController>(const std::shared_ptr<ToveAccount>& account,
                                                          ToveAuthViewControllerType::Completion completion)>
      makeAuthViewController;

  // T has a static makeAuthViewController(account, completion).
  template <class T>
  static ToveAuthViewControllerClass of() {
    return {[](const std::shared_ptr<ToveAccount>& account, ToveAuthViewControllerType::Completion completion) {
      return std::static_pointer_cast<appkit::NSViewController>(T::makeAuthViewController(account, std::move(completion)));
    }};
  }
};

}  // namespace tove
