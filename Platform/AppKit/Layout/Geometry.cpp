/*
 * Turns a rectangle into text, leaving the format of each number to describeDouble.
 */
#include "Platform/AppKit/Layout/Geometry.h"

#include "Platform/Foundation/Description.h"

namespace appkit {

std::string NSRect::description() const {
  using foundation::describeDouble;
  // The second pair is the stored size, not the far corner.
  return "{{" + describeDouble(origin.x) + ", " + describeDouble(origin.y) + "}, {" + describeDouble(size.width) + ", " +
         describeDouble(size.height) + "}}";
}

}  // namespace appkit
