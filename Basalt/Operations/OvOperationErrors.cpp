/*
 * Builds, extends, compares and prints the two error values of the operation layer. Each value is
 * a case tag with optional payload, and the factories fill just the payload that belongs to their
 * case. asError and both description methods dereference that payload on the strength of the tag
 * alone, so a new way of making a compound, an other or a type mismatch must fill it too.
 */
#include "Basalt/Operations/OvOperationErrors.h"

#include "Platform/Foundation/TypeName.h"

namespace basalt {

OvOperationError OvOperationError::compound(foundation::Error first, std::vector<foundation::Error> followUp) {
  OvOperationError error(Case::compound);
  error.first_ = std::move(first);
  error.followUp_ = std::move(followUp);
  return error;
}

OvOperationError OvOperationError::other(foundation::Error error) {
  OvOperationError value(Case::other);
  value.first_ = std::move(error);
  return value;
}

foundation::Error OvOperationError::asError() const {
  if (kind_ == Case::compound) return *first_;
  return foundation::Error(*this);
}

void OvOperationError::add(foundation::Error error) {
  if (kind_ == Case::compound) {
    followUp_.push_back(std::move(error));
    return;
  }
  // The former value is wrapped before the assignment replaces it. Starting from cancelled, adding
  // A and then B gives first cancelled with follow-ups A, B. An other(E) goes in whole, as
  // other(E), not reduced to E.
  foundation::Error former(*this);
  *this = compound(std::move(former), {std::move(error)});
}

std::string OvOperationError::description() const {
  switch (kind_) {
    case Case::compound: {
      std::string text = "compound(first: " + first_->description() + ", followUp: [";
      for (std::size_t i = 0; i < followUp_.size(); ++i) {
        // The separator goes before each element but the first: A and B print as [A, B], no
        // follow-ups as [].
        if (i) text += ", ";
        text += followUp_[i].description();
      }
      return text + "])";
    }
    case Case::other: return "other(" + first_->description() + ")";
    case Case::cancelled: return "cancelled";
    case Case::lostWeak: return "lostWeak";
    case Case::notImplemented: return "notImplemented";
  }
  return "unknown";
}

bool operator==(const OvOperationError& a, const OvOperationError& b) {
  // Follow-ups compare in order, so the same errors added in another order make an unequal value.
  return a.kind_ == b.kind_ && a.first_ == b.first_ && a.followUp_ == b.followUp_;
}

OvAdapterOperationError OvAdapterOperationError::inputTypeDoesNotMatchOutputType(std::type_index from, std::type_index to) {
  OvAdapterOperationError error(Case::inputTypeDoesNotMatchOutputType);
  error.from_ = from;
  error.to_ = to;
  return error;
}

std::string OvAdapterOperationError::description() const {
  switch (kind_) {
    case Case::inputTypeDoesNotMatchOutputType: {
      return "inputTypeDoesNotMatchOutputType(from: " + foundation::typeName(*from_) +
             ", to: " + foundation::typeName(*to_) + ")";
    }
    case Case::operationHandleLost: return "operationHandleLost";
    case Case::missingInputValueWithoutError: return "missingInputValueWithoutError";
    case Case::cancelled: return "cancelled";
    case Case::executionRace: return "executionRace";
  }
  return "unknown";
}

}  // namespace basalt
