/*
 * Serializes a value to JSON text and logs a failure before the exception goes on to the caller.
 */
#include <glib.h>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/JSONSerialization.h"

namespace foundation {

std::string JSONSerialization::OvJSONError::description() const { return "couldNotCreateStringFromData"; }

std::string JSONSerialization::jsonString(const AnyValue& value, WritingOptions options) {
  Data bytes;
  try {
    bytes = data(value, options);
  } catch (const JSONSerializationError& error) {
    basalt::console::error("could not serialize JSON:", error, value);
    throw;
  }
  // The length is passed because the bytes need not end in a zero. With a length given, a zero
  // byte inside the data fails validation too.
  if (!g_utf8_validate(reinterpret_cast<const gchar*>(bytes.data()), static_cast<gssize>(bytes.size()), nullptr)) {
    basalt::console::error("could not create string from serialized JSON data:", bytes);
    throw OvJSONError::couldNotCreateStringFromData();
  }
  return std::string(bytes.textView());
}

}  // namespace foundation
