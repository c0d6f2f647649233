#pragma once
// ToveServiceSelectPopUp<S>: the pop-up for one service kind S (a service
// that holds its account). It lists S's services that are not suspended,
// by account name (code-point order), one item per service titled with the
// account's name as plain text; two accounts of one name get two items.
//
// With lastSelectionDefaultKey set it remembers the user's choice across
// launches: the chosen account's UUID goes to the standard user defaults
// under the key the moment the pop-up sends its action, and the first fill
// with services selects the remembered account's service when it is
// listed. A stored value that is not a UUID, or an account that is gone,
// restores nothing and stays stored. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/ToveServiceBase.h"
#include "ToveCore/AccountsUI/ToveAnyServiceSelectPopUp.h"

namespace tove {

template <class S>
class ToveServiceSelectPopUp : public ToveAnyServiceSelectPopUp {
 public:
  using ToveAnyServiceSelectPopUp::ToveAnyServiceSelectPopUp;

  static std::shared_ptr<ToveServiceSelectPopUp> make(appkit::CGFloat width) {
    return makeSized<ToveServiceSelectPopUp>(width);
  }

  const std::optional<std::string>& lastSelectionDefaultKey() const { return lastSelectionDefaultKey_; }
  // While the first item shows, the remembered choice is restored.
  virtual void setLastSelectionDefaultKey(const std::optional<std::string>& key) {
    lastSelectionDefaultKey_ = key;
    if (indexOfSelectedItem() == 0) restoreSelection();
  }

  virtual std::shared_ptr<S> selectedService() const { return std::dynamic_pointer_cast<S>(selectedAnyService()); }
  virtual void setSelectedService(const std::shared_ptr<S>& service) { setSelectedAnyService(service); }

  // None without a key, for nothing stored, or a value that is not a UUID.
  virtual std::optional<foundation::UUID> lastSelectedAccountID() const {
    if (!lastSelectionDefaultKey_) return std::nullopt;
    auto text = foundation::UserDefaults::standard()->string(*lastSelectionDefaultKey_);
    return text ? foundation::UUID::withUUIDString(*text) : std::nullopt;
  }
  // None removes the stored value; without a key nothing happens.
  virtual void setLastSelectedAccountID(const std::optional<foundation::UUID>& uuid) {
    if (!lastSelectionDefaultKey_) return;
    auto defaults = foundation::UserDefaults::standard();
    if (uuid) {
      defaults->set(foundation::AnyValue(uuid->uuidString()), *lastSelectionDefaultKey_);
    } else {
      defaults->removeObject(*lastSelectionDefaultKey_);
    }
  }

  // The listed service whose account has the remembered UUID.
  virtual std::shared_ptr<S> lastSelectedService() const {
    if (services().empty()) return nullptr;
    auto uuid = lastSelectedAccountID();
    if (!uuid) return nullptr;
    for (const auto& service : services()) {
      auto typed = std::dynamic_pointer_cast<S>(service);
      auto account = typed ? typed->heldAccount() : nullptr;
      if (account && account->uuid() == *uuid) return typed;
    }
    return nullptr;
  }
  virtual void setLastSelectedService(const std::shared_ptr<S>& service) {
    auto account = service ? service->heldAccount() : nullptr;
    setLastSelectedAccountID(account ? std::optional<foundation::UUID>(account->uuid()) : std::nullopt);
  }

  void startObserving() override {
    serviceFilter = [](const ToveService& service) {
      return service.state().isActive() && dynamic_cast<const S*>(&service) != nullptr;
    };
    serviceComparator = [](const ToveService& a, const ToveService& b) {
      auto* typedA = dynamic_cast<const S*>(&a);
      auto* typedB = dynamic_cast<const S*>(&b);
      if (typedA && typedB) return accountName(*typedA) < accountName(*typedB);
      return a.serviceIdentifier().identifier < b.serviceIdentifier().identifier;
    };
    ToveAnyServiceSelectPopUp::startObserving();
  }

  // One item per service through the menu, so a repeated name keeps its
  // own item (addItemsWithTitles would fold it into one).
  void updateItems() override {
    removeAllItems();
    auto popUpMenu = menu();
    for (const auto& service : services()) {
      auto typed = std::dynamic_pointer_cast<S>(service);
      if (!typed) continue;
      popUpMenu->addItem(appkit::make<appkit::NSMenuItem>(accountName(*typed), std::nullopt, ""));
    }
    itemsChanged();
  }

  void restoreSelection() override {
    if (services().empty()) return;
    auto service = lastSelectedService();
    if (!service) return;
    long index = indexOfService(service);
    if (index >= 0 && index < numberOfItems()) selectItemAtIndex(index);
  }

  // The choice is stored before the target hears of it.
  bool sendAction(const std::optional<appkit::Selector>& action, const std::shared_ptr<appkit::NSObject>& target) override {
    if (auto service = selectedService()) setLastSelectedService(service);
    return ToveAnyServiceSelectPopUp::sendAction(action, target);
  }

 private:
  static std::string accountName(const S& service) {
    auto account = service.heldAccount();
    return account ? account->name() : std::string();
  }

  std::optional<std::string> lastSelectionDefaultKey_;
};

}  // namespace tove
