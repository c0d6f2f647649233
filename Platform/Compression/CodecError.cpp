/*
 * Builds the printable form of a codec error from its reason.
 */
#include "Platform/Compression/CodecError.h"

namespace compression {

std::string CodecError::description() const { return "codecError(" + reason_ + ")"; }

}  // namespace compression
