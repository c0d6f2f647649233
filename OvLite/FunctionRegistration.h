#pragma once
// Keeps one registered SQL function's body alive for its connection.

#include "OvLite/OvLite.h"

namespace ovlite {

class FunctionRegistration {
 public:
  explicit FunctionRegistration(OvLite::FunctionBody execute) : execute(std::move(execute)) {}
  const OvLite::FunctionBody execute;
};

}  // namespace ovlite
