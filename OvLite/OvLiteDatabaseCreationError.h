#pragma once

#include <string>

#include "Platform/Foundation/Error.h"

namespace ovlite {

// Why OvLite::createDatabase failed; each case carries the underlying error.
class OvLiteDatabaseCreationError : public foundation::ErrorType {
 public:
  enum class Case { couldNotCreateTargetDirectory, couldNotCreateDatabase, migrationError };

  OvLiteDatabaseCreationError(Case kind, foundation::Error underlying) : kind_(kind), underlying_(std::move(underlying)) {}

  Case kind() const { return kind_; }
  const foundation::Error& underlying() const { return underlying_; }
  // "migrationError(<the underlying error's description>)"
  std::string description() const override;

 private:
  Case kind_;
  foundation::Error underlying_;
};

}  // namespace ovlite
