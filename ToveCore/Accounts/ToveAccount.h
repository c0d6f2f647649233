#pragma once
// An account: the stored description of one login at an outside service.
// Account kinds derive from this interface; the account store keeps one
// object per account and hands its configuration to the stored copy.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/UUID.h"
#include "ToveCore/Accounts/ToveServiceID.h"

namespace tove {

class ToveAccount : public std::enable_shared_from_this<ToveAccount> {
 public:
  virtual ~ToveAccount() = default;

  // The name the user gave; may be empty.
  virtual std::string name() const = 0;
  virtual ToveServiceID serviceIdentifier() const = 0;
  virtual foundation::UUID uuid() const = 0;
  // What the store saves for the account. Never the password: that lives in
  // the keychain only.
  virtual foundation::AnyDictionary configuration() const = 0;
  // The key of the account's secret in the keychain; none without password.
  virtual std::optional<std::string> keychainAccount() const = 0;
  // Takes new values from a stored configuration; true when anything changed.
  virtual bool applyConfiguration(const foundation::AnyDictionary& configuration) = 0;

  // The service identifier's text.
  virtual std::string keychainService() const;
  // With D the kind's display name: "D - UUID" for an empty name; the name
  // when D is empty or the name contains D; else "name (D)".
  virtual std::string displayName() const;

  // Kind, UUID and name only: configurations stay out of log lines.
  virtual std::string description() const;
};

}  // namespace tove
