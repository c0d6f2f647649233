/*
 * Renders a decoding error as its case name with the quoted message in brackets; the return after
 * the switch covers a kind outside the four cases.
 */
#include "Platform/Foundation/Coding.h"

#include "Platform/Foundation/Description.h"

namespace foundation {

std::string DecodingError::description() const {
  switch (kind_) {
    case Case::keyNotFound: return "keyNotFound(" + foundation::quoted(message_) + ")";
    case Case::typeMismatch: return "typeMismatch(" + foundation::quoted(message_) + ")";
    case Case::valueNotFound: return "valueNotFound(" + foundation::quoted(message_) + ")";
    case Case::dataCorrupted: return "dataCorrupted(" + foundation::quoted(message_) + ")";
  }
  return "unknown";
}

}  // namespace foundation
