/*
 * Builds service errors together with the account or underlying error they concern, and turns
 * errors and states into short texts. Each factory fills at most one of the two payloads, and
 * description() appends whichever is present to the case name.
 */
#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/Accounts/ToveServiceError.h"
#include "ToveCore/Accounts/ToveServiceState.h"

namespace tove {

ToveServiceError ToveServiceError::unsupportedAccountType(std::shared_ptr<ToveAccount> account) {
  ToveServiceError error(Case::unsupportedAccountType);
  error.account_ = std::move(account);
  return error;
}

ToveServiceError ToveServiceError::invalidConnectInfo(std::shared_ptr<ToveAccount> account) {
  ToveServiceError error(Case::invalidConnectInfo);
  error.account_ = std::move(account);
  return error;
}

ToveServiceError ToveServiceError::authenticationFailed(std::optional<foundation::Error> underlying) {
  ToveServiceError error(Case::authenticationFailed);
  error.underlying_ = std::move(underlying);
  return error;
}

ToveServiceError ToveServiceError::other(foundation::Error underlying) {
  ToveServiceError error(Case::other);
  error.underlying_ = std::move(underlying);
  return error;
}

ToveServiceError ToveServiceError::downloadFailed(std::optional<foundation::Error> underlying) {
  ToveServiceError error(Case::downloadFailed);
  error.underlying_ = std::move(underlying);
  return error;
}

std::string ToveServiceError::description() const {
  // Indexed by the number of the case, so the order must match the Case enumeration. A new case
  // needs its name at the same position, or the lookup reads a wrong entry or past the end.
  static constexpr const char* names[] = {
      "unsupportedAccountType", "invalidConnectInfo", "authenticationFailed", "other",
      "downloadFailed", "notImplemented", "missingStore", "missingResult",
      "offline", "computerTurnedOff", "applicationInBackground",
  };
  std::string text = names[static_cast<int>(kind_)];
  if (account_) return text + "(" + account_->description() + ")";
  if (underlying_) return text + "(" + underlying_->description() + ")";
  // These two cases may come without an underlying error and then say so, as in
  // "downloadFailed(nil)"; other cases without a payload stay bare.
  if (kind_ == Case::authenticationFailed || kind_ == Case::downloadFailed) return text + "(nil)";
  return text;
}

std::string ToveServiceState::description() const {
  // Follows the order of the alternatives in ToveServiceState::Value; reordering the variant means
  // reordering these names.
  static constexpr const char* names[] = {"offline", "connecting", "online", "suspended"};
  return names[value.index()];
}

}  // namespace tove
