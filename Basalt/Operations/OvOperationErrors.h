#pragma once
// The error enumerations of the operation layer.

#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "Platform/Foundation/Error.h"

namespace basalt {

class OvOperationError : public foundation::ErrorType {
 public:
  enum class Case { compound, other, cancelled, lostWeak, notImplemented };

  static OvOperationError compound(foundation::Error first, std::vector<foundation::Error> followUp);
  static OvOperationError other(foundation::Error error);
  static OvOperationError cancelled() { return OvOperationError(Case::cancelled); }
  static OvOperationError lostWeak() { return OvOperationError(Case::lostWeak); }
  static OvOperationError notImplemented() { return OvOperationError(Case::notImplemented); }

  Case kind() const { return kind_; }
  // `compound`: its first error; `other`: its error.
  const std::optional<foundation::Error>& first() const { return first_; }
  const std::vector<foundation::Error>& followUp() const { return followUp_; }

  // The first error of a compound; the value itself for every other case.
  foundation::Error asError() const;
  // A compound gains a follow-up; any other case becomes a compound whose
  // first error is the former value.
  void add(foundation::Error error);

  std::string description() const override;
  // Same case and the same (identical) payload errors.
  friend bool operator==(const OvOperationError& a, const OvOperationError& b);

 private:
  explicit OvOperationError(Case kind) : kind_(kind) {}
  Case kind_;
  std::optional<foundation::Error> first_;
  std::vector<foundation::Error> followUp_;
};

class OvAdapterOperationError : public foundation::ErrorType {
 public:
  enum class Case { inputTypeDoesNotMatchOutputType, operationHandleLost, missingInputValueWithoutError, cancelled, executionRace };

  static OvAdapterOperationError inputTypeDoesNotMatchOutputType(std::type_index from, std::type_index to);
  static OvAdapterOperationError operationHandleLost() { return OvAdapterOperationError(Case::operationHandleLost); }
  static OvAdapterOperationError missingInputValueWithoutError() {
    return OvAdapterOperationError(Case::missingInputValueWithoutError);
  }
  static OvAdapterOperationError cancelled() { return OvAdapterOperationError(Case::cancelled); }
  static OvAdapterOperationError executionRace() { return OvAdapterOperationError(Case::executionRace); }

  Case kind() const { return kind_; }
  std::optional<std::type_index> from() const { return from_; }
  std::optional<std::type_index> to() const { return to_; }

  std::string description() const override;
  friend bool operator==(const OvAdapterOperationError& a, const OvAdapterOperationError& b) {
    return a.kind_ == b.kind_ && a.from_ == b.from_ && a.to_ == b.to_;
  }

 private:
  explicit OvAdapterOperationError(Case kind) : kind_(kind) {}
  Case kind_;
  std::optional<std::type_index> from_;
  std::optional<std::type_index> to_;
};

}  // namespace basalt
