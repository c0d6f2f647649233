/*
 * Renders an error as text, with its chain of underlying errors nested by recursion, so that chain
 * must come to an end.
 */
#include "Platform/Foundation/NSError.h"

#include "Platform/Foundation/Description.h"

namespace foundation {

std::string NSError::description() const {
  std::string text = "Error Domain=" + init_.domain + " Code=" + std::to_string(init_.code) + " " +
                     foundation::quoted(init_.localizedDescription);
  std::string info;
  if (init_.failingURLString) info += "NSErrorFailingURLStringKey=" + *init_.failingURLString;
  if (init_.underlyingError) {
    if (!info.empty()) info += ", ";
    info += "NSUnderlyingError=" + init_.underlyingError->description();
  }
  // The UserInfo part is left out when there is neither a URL nor an underlying error.
  if (!info.empty()) text += " UserInfo={" + info + "}";
  return text;
}

}  // namespace foundation
