/*
 * Interprets the single stored protocol string according to the proxy flag: it is either the
 * server's protocol or the proxy's type, so exactly one of the two getters yields it.
 */
#include "Platform/Foundation/URLProtectionSpace.h"

namespace foundation {

std::optional<std::string> URLProtectionSpace::protocol() const {
  if (init_.isProxy) return std::nullopt;
  return init_.protocol;
}

std::optional<std::string> URLProtectionSpace::proxyType() const {
  if (!init_.isProxy) return std::nullopt;
  return init_.protocol;
}

std::string URLProtectionSpace::description() const {
  // A proxy of type "http" prints "Server:(null)" and "Proxy-Type:http".
  return "<URLProtectionSpace: Host:" + init_.host + ", Server:" + (init_.isProxy ? "(null)" : init_.protocol) +
         ", Auth-Scheme:" + init_.authenticationMethod + ", Realm:" + init_.realm.value_or("(null)") +
         ", Port:" + std::to_string(init_.port) + ", Proxy:" + (init_.isProxy ? "YES" : "NO") +
         ", Proxy-Type:" + (init_.isProxy ? init_.protocol : "(null)") + ">";
}

}  // namespace foundation
