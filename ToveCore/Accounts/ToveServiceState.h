#pragma once
// The state of a service. Two states are equal when their cases are, whatever
// their dates and errors: a change of state is a change of case.

#include <optional>
#include <string>
#include <variant>

#include "Platform/Foundation/Date.h"
#include "ToveCore/Accounts/ToveServiceError.h"

namespace tove {

class ToveServiceState {
 public:
  struct offline {
    foundation::Date since;
    std::optional<ToveServiceError> error;
  };
  struct connecting {
    foundation::Date started;
  };
  struct online {
    foundation::Date since;
  };
  struct suspended {};
  using Value = std::variant<offline, connecting, online, suspended>;

  // Every service starts suspended.
  ToveServiceState() : value(suspended{}) {}
  ToveServiceState(Value value) : value(std::move(value)) {}
  ToveServiceState(offline value) : value(std::move(value)) {}
  ToveServiceState(connecting value) : value(value) {}
  ToveServiceState(online value) : value(value) {}
  ToveServiceState(suspended value) : value(value) {}

  bool isOnline() const { return std::holds_alternative<online>(value); }
  // Every case but suspended.
  bool isActive() const { return !std::holds_alternative<suspended>(value); }
  // The case name: "offline", "connecting", "online", "suspended".
  std::string description() const;

  friend bool operator==(const ToveServiceState& a, const ToveServiceState& b) {
    return a.value.index() == b.value.index();
  }

  Value value;
};

}  // namespace tove
