/*
 * Models a service failure as one case plus an optional payload. The main constructor is private,
 * so other code builds an error through the static factory named after its case. A reader looks at
 * kind() first and then at the accessor that belongs to that case, since the other payload says
 * nothing.
 */
#pragma once
// Why a service failed or went offline: thrown by service initialisers and
// carried in the offline state.

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"

namespace tove {

// A forward declaration is enough here because the header only holds the account through a
// shared_ptr.
class ToveAccount;

class ToveServiceError : public foundation::ErrorType {
 public:
  enum class Case {
    unsupportedAccountType,
    invalidConnectInfo,
    authenticationFailed,
    other,
    downloadFailed,
    notImplemented,
    missingStore,
    missingResult,
    offline,
    computerTurnedOff,
    applicationInBackground,
  };

  static ToveServiceError unsupportedAccountType(std::shared_ptr<ToveAccount> account);
  static ToveServiceError invalidConnectInfo(std::shared_ptr<ToveAccount> account);
  // The cause may be left out, so check underlying() for a value before using it, even when the
  // case fits.
  static ToveServiceError authenticationFailed(std::optional<foundation::Error> underlying = std::nullopt);
  static ToveServiceError other(foundation::Error underlying);
  static ToveServiceError downloadFailed(std::optional<foundation::Error> underlying = std::nullopt);
  static ToveServiceError notImplemented() { return ToveServiceError(Case::notImplemented); }
  static ToveServiceError missingStore() { return ToveServiceError(Case::missingStore); }
  static ToveServiceError missingResult() { return ToveServiceError(Case::missingResult); }
  static ToveServiceError offline() { return ToveServiceError(Case::offline); }
  static ToveServiceError computerTurnedOff() { return ToveServiceError(Case::computerTurnedOff); }
  static ToveServiceError applicationInBackground() { return ToveServiceError(Case::applicationInBackground); }

  Case kind() const { return kind_; }
  // The account of unsupportedAccountType and invalidConnectInfo.
  const std::shared_ptr<ToveAccount>& account() const { return account_; }
  // The underlying error of authenticationFailed, other and downloadFailed.
  const std::optional<foundation::Error>& underlying() const { return underlying_; }

  // "caseName" or "caseName(payload)".
  std::string description() const override;

 private:
  // Leaves both payloads empty: after offline(), account() is null and underlying() has no value.
  explicit ToveServiceError(Case kind) : kind_(kind) {}

  Case kind_;
  // Shared ownership: an error that is kept, as in an offline state, also keeps its account alive.
  std::shared_ptr<ToveAccount> account_;
  std::optional<foundation::Error> underlying_;
};

}  // namespace tove
