#pragma once

#include <string>
#include <typeinfo>

#include "Platform/Foundation/TypeName.h"

namespace basalt {

// A description built as "<", the type's name, what `appendToDescription`
// adds, ">". Conformers that want more than the name override
// `appendToDescription` only.
class SmartDescription {
 public:
  virtual ~SmartDescription() = default;

  // The dynamic type's name, a generic type with its arguments in angle brackets.
  virtual std::string descriptionTypeName() const { return foundation::typeName(typeid(*this)); }
  virtual void appendToDescription(std::string&) const {}
  virtual std::string description() const {
    std::string text(1, '<');
    text += descriptionTypeName();
    appendToDescription(text);
    text += '>';
    return text;
  }
};

}  // namespace basalt
