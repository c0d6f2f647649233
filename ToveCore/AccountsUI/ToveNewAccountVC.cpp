/*
 * Chooses the view for creating an account and passes the created account on to whoever should get
 * it. The view controller matches the manager's service types with the registered creator classes,
 * and embeds the creator when exactly one matches. A created account travels from the creator's
 * closure to didCreateAccount, which tries the callback first and the parent controllers after it.
 */
#include "ToveCore/AccountsUI/ToveNewAccountVC.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/AccountsUI/ToveAccountsVC.h"

#ifndef TOVE_SUPPORT_CONTACT
#define TOVE_SUPPORT_CONTACT "support@orvane.org"
#endif

namespace tove {

APPKIT_DEFINE_CLASS(ToveNewAccountVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(ToveUnsupportedAccountVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(ToveCreateAccountViewBase, basalt::OvViewBase)

namespace {

// An unordered_map has no dependable iteration order, so the identifiers are copied out and sorted
// for a stable result.
std::vector<ToveServiceID> sortedIdentifiers(const ToveServiceTypes& types) {
  std::vector<ToveServiceID> identifiers;
  for (const auto& [identifier, type] : types) identifiers.push_back(identifier);
  std::sort(identifiers.begin(), identifiers.end());
  return identifiers;
}

// A box holding a centred label, inset by the standard spacing.
std::shared_ptr<appkit::NSView> centredMessageBox(const std::string& text) {
  auto factory = appkit::NSViewController::viewFactory();
  return factory->makeConfiguredBox([&](appkit::NSBox& box) {
    basalt::OvStyledLabelArguments arguments;
    arguments.text = text;
    arguments.alignment = appkit::NSTextAlignment::center;
    auto label = factory->makeStyledLabel(arguments);
    basalt::OvSubviewArguments layout;
    layout.hugging = 250;
    layout.constraints = {"H:|-[self]-|", "V:|-[self]-|"};
    box.addSubviewWithConstraints(label, layout);
  });
}

}  // namespace

std::vector<ToveCreatorChoice> registeredCreators(const ToveServiceTypes& types) {
  std::vector<ToveCreatorChoice> choices;
  const auto& creators = ToveAccountsVCBase::creatorVCTypes();
  for (const auto& identifier : sortedIdentifiers(types)) {
    auto found = creators.find(identifier);
    // An identifier registered with a null class counts as having no creator, so callers may use
    // the creator pointer unchecked.
    if (found != creators.end() && found->second) choices.push_back({types.at(identifier), found->second});
  }
  return choices;
}

std::string describeServiceTypes(const ToveServiceTypes& types) {
  std::string text = "[";
  for (const auto& identifier : sortedIdentifiers(types)) {
    // The text starts as "[" with size 1, so a separator is added only from the second entry on:
    // two kinds a and b give "[a: X, b: Y]", and no kinds give "[]".
    if (text.size() > 1) text += ", ";
    text += identifier.identifier + ": " + types.at(identifier)->description();
  }
  return text + "]";
}

const char* toveSupportContact() { return TOVE_SUPPORT_CONTACT; }

ToveNewAccountVC::ToveNewAccountVC() : serviceManager(ToveServiceManager::shared()) {}

// Exactly one receiver gets the account: the callback, else a list that is the direct parent, else
// one that is the grandparent. A list further up is not found, and the account is then only
// logged.
void ToveNewAccountVC::didCreateAccount(const std::shared_ptr<ToveAccount>& account) {
  if (cb) {
    cb(account);
    return;
  }
  auto parent = parentViewController();
  if (auto list = std::dynamic_pointer_cast<ToveAccountsVC>(parent)) {
    list->accountCreated(account);
    return;
  }
  if (auto list = std::dynamic_pointer_cast<ToveAccountsVC>(parent ? parent->parentViewController() : nullptr)) {
    list->accountCreated(account);
    return;
  }
  basalt::console::warn("ignoring account creation:", account);
}

std::shared_ptr<appkit::NSView> ToveNewAccountVC::makeErrorView(const std::string& text) {
  return centredMessageBox("Error: " + text + "\nPlease report to " + toveSupportContact());
}

std::shared_ptr<appkit::NSView> ToveNewAccountVC::makeView() {
  // The checks run from general to specific, so choices.front() below is reached only with exactly
  // one choice.
  const auto& types = serviceManager->serviceTypes;
  if (types.empty()) return makeErrorView("No Services found?!");
  auto choices = registeredCreators(types);
  if (choices.empty()) {
    basalt::console::warn("There is no service w/ a creator-VC:", describeServiceTypes(types));
    return makeErrorView("Account creation not supported.");
  }
  if (choices.size() > 1) return centredMessageBox("TODO: account selection");

  const auto& choice = choices.front();
  basalt::console::trace("a single service is configured:", choice.serviceType->description(), choice.creator->name());
  // The class is known only at run time, so the cast confirms that the instance really is a view
  // controller; null ends in the same error view as having no creator.
  auto creator = std::dynamic_pointer_cast<appkit::NSViewController>(choice.creator->makeInstance());
  if (!creator) return makeErrorView("Account creation not supported.");
  // The contract is optional: a creator without it is still embedded, but no closure is handed to
  // it.
  if (auto contract = std::dynamic_pointer_cast<ToveAccountCreatorVCType>(creator)) {
    // The creator becomes a child of this controller and keeps the closure, so a strong capture
    // would form a cycle.
    std::weak_ptr<ToveNewAccountVC> weak = sharedAs<ToveNewAccountVC>();
    contract->onCreateAccount([weak](const std::shared_ptr<ToveAccount>& account) {
      if (auto self = weak.lock()) self->didCreateAccount(account);
    });
  }
  return viewFactory()->makeConfiguredView([&](appkit::NSView& view) {
    uxAddChild(creator);
    basalt::OvSubviewArguments layout;
    layout.hugging = 250;
    layout.constraints = {"H:|[self]|", "V:|[self]|"};
    view.addSubviewWithConstraints(creator->view(), layout);
  });
}

std::shared_ptr<appkit::NSView> ToveUnsupportedAccountVC::makeView() { return centredMessageBox("Unsupported Account"); }

}  // namespace tove
