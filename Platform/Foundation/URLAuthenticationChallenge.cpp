/*
 * Builds the one-line text of a challenge from its protection space and failure count; credential,
 * reply and error stay out.
 */
#include "Platform/Foundation/URLAuthenticationChallenge.h"

namespace foundation {

std::string URLAuthenticationChallenge::description() const {
  const auto& space = init_.protectionSpace;
  return "<URLAuthenticationChallenge: " + space.authenticationMethod() + " " + space.host() + ":" +
         std::to_string(space.port()) + " #" + std::to_string(init_.previousFailureCount) + ">";
}

}  // namespace foundation
