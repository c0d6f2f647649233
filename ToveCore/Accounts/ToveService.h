#pragma once
// A service: the live object that serves one active account. A service kind
// is a class deriving from ToveServiceKind<Kind>, with
//   static ToveServiceID serviceIdentifier();
//   static std::shared_ptr<ToveAccount> make(const foundation::UUID&, const foundation::AnyDictionary&);
//   Kind(std::shared_ptr<ToveAccount>, std::shared_ptr<ToveServiceManager>);  // may throw
// and is registered with the service manager as ToveServiceType::of<Kind>().

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/TypeName.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"
#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/Accounts/ToveServiceID.h"
#include "ToveCore/Accounts/ToveServiceState.h"

namespace appkit {
class NSImage;
}

namespace tove {

class ToveServiceManager;
class ToveServiceType;

class ToveService : public std::enable_shared_from_this<ToveService> {
 public:
  virtual ~ToveService() = default;

  // The kind of this object.
  virtual const ToveServiceType& serviceType() const = 0;
  // The static identifier of this object's kind.
  ToveServiceID serviceIdentifier() const;

  virtual bool isOnline() const = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void becomeInteractive() {}
  virtual void resignInteractive() {}
  virtual ToveServiceState state() const = 0;
  // The service's own icon, preferred to the style's icon of the kind.
  virtual std::shared_ptr<appkit::NSImage> icon() const { return nullptr; }
  virtual std::optional<foundation::URL> url() const { return std::nullopt; }
  // The account object the store now holds; true when listeners must hear
  // of the change.
  virtual bool onAccountChange(const std::shared_ptr<ToveAccount>& account) = 0;
  virtual void reachabilityChanged(bool reachable) = 0;
  virtual void computerDidWake() = 0;
  virtual void computerWillSleep() = 0;
  virtual void enterForeground() {}
  virtual void enterBackground() {}

  // The localized status word: online; authentication failed when offline
  // with that error; else offline.
  std::string statusText() const;

  // "<" + the class name + ">" unless the kind says more.
  virtual std::string description() const;
};

// What the platform keeps of a service class: its current static
// identifier, its throwing factory, its account maker and an instance test.
class ToveServiceType {
 public:
  using Factory = std::function<std::shared_ptr<ToveService>(const std::shared_ptr<ToveAccount>& account,
                                                             const std::shared_ptr<ToveServiceManager>& manager)>;
  using AccountMaker =
      std::function<std::shared_ptr<ToveAccount>(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration)>;
  struct Init {
    std::string name;
    std::function<ToveServiceID()> serviceIdentifier;
    Factory init;
    AccountMaker make;
    std::function<bool(const ToveService&)> isInstance;
  };

  explicit ToveServiceType(Init init) : init_(std::move(init)) {}
  // The one descriptor of a service kind.
  template <class Kind>
  static const std::shared_ptr<const ToveServiceType>& of();

  ToveServiceID serviceIdentifier() const { return init_.serviceIdentifier(); }
  // Throws what the kind's initialiser throws (ToveServiceError for an
  // account it cannot serve).
  std::shared_ptr<ToveService> init(const std::shared_ptr<ToveAccount>& account,
                                    const std::shared_ptr<ToveServiceManager>& manager) const {
    return init_.init(account, manager);
  }
  std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) const {
    return init_.make(uuid, configuration);
  }
  bool isInstance(const ToveService& service) const { return init_.isInstance(service); }
  // The kind's class name.
  const std::string& description() const { return init_.name; }

 private:
  Init init_;
};

template <class Kind>
const std::shared_ptr<const ToveServiceType>& ToveServiceType::of() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static const auto& type = *new std::shared_ptr<const ToveServiceType>(std::make_shared<const ToveServiceType>(Init{
      .name = foundation::typeName<Kind>(),
      .serviceIdentifier = [] { return Kind::serviceIdentifier(); },
      .init = [](const std::shared_ptr<ToveAccount>& account,
                 const std::shared_ptr<ToveServiceManager>& manager) -> std::shared_ptr<ToveService> {
        auto service = std::make_shared<Kind>(account, manager);
        // Kinds that finish their set-up once they are shared do it here.
        if constexpr (requires { service->didInitialize(); }) service->didInitialize();
        return service;
      },
      .make = [](const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
        return Kind::make(uuid, configuration);
      },
      .isInstance = [](const ToveService& service) { return dynamic_cast<const Kind*>(&service) != nullptr; },
  }));
  return type;
}

// The base of a service kind: ties the objects to their kind's descriptor.
template <class Kind, class Base = ToveService>
class ToveServiceKind : public Base {
 public:
  using Base::Base;
  const ToveServiceType& serviceType() const override { return *ToveServiceType::of<Kind>(); }
};

}  // namespace tove
