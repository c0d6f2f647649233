/*
 * Builds texts fit for logs: a credential's description leaves its password out, and a URL's
 * password gives way to a marker.
 */
#include "Platform/Foundation/URLCredential.h"

namespace foundation {

std::string URLCredential::description() const {
  // Indexed by the enum's number, so the order must match Persistence.
  static constexpr const char* names[] = {"none", "forSession", "permanent", "synchronizable"};
  return "<URLCredential: user: " + user_ + ", persistence: " + names[static_cast<int>(persistence_)] + ">";
}

std::string redactingPassword(const URL& url) {
  const std::string& text = url.absoluteString();
  const auto password = url.parts().password;
  if (!password.present()) return text;
  return text.substr(0, password.begin) + "<redacted>" + text.substr(password.end);
}

}  // namespace foundation
