#pragma once
// An object that user-interface code finds again by its identifier.

#include <optional>
#include <string>

namespace appkit {

class NSUserInterfaceItemIdentification {
 public:
  virtual ~NSUserInterfaceItemIdentification() = default;
  virtual const std::optional<std::string>& identifier() const = 0;
  virtual void setIdentifier(const std::optional<std::string>& identifier) = 0;
};

}  // namespace appkit
