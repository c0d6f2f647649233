/*
 * Derives an account's keychain service, shown name and log text from the identifier, name and
 * UUID that its kind supplies.
 */
#include "ToveCore/Accounts/ToveAccount.h"

#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/TypeName.h"

namespace tove {

std::string ToveAccount::keychainService() const { return serviceIdentifier().identifier; }

std::string ToveAccount::displayName() const {
  std::string kind = serviceIdentifier().displayName();
  std::string accountName = name();
  if (accountName.empty()) return kind + " - " + uuid().uuidString();
  // With kind "Mail", "Home" becomes "Home (Mail)" while "My Mail" stays as it is; the search
  // minds upper and lower case.
  if (kind.empty() || accountName.find(kind) != std::string::npos) return accountName;
  return accountName + " (" + kind + ")";
}

std::string ToveAccount::description() const {
  return "<" + foundation::typeName(typeid(*this)) + " " + serviceIdentifier().identifier + " " + uuid().uuidString() +
         " " + foundation::quoted(name()) + ">";
}

}  // namespace tove
