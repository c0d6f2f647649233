#pragma once

#include <string>

#include "Platform/Foundation/Error.h"

namespace compression {

// Why a codec gave up: its input is not a valid stream of the format, or
// the result would exceed the output limit. The reason names the broken rule.
class CodecError : public foundation::ErrorType {
 public:
  explicit CodecError(std::string reason) : reason_(std::move(reason)) {}

  const std::string& reason() const { return reason_; }
  // "codecError(<reason>)"
  std::string description() const override;

 private:
  std::string reason_;
};

}  // namespace compression
