/*
 * Turns JSON held in database columns into values and keeps parse failures from reaching the
 * caller. The routes meet in parseData, which catches the exceptions: parseText converts its text
 * to bytes first, and OvLiteRecord::json chooses by the type of the column's value. An empty
 * result covers absent, empty and malformed documents alike.
 */
#include "OvLite/OvLiteJSON.h"

#include "Basalt/console/Logger.h"
#include "OvLite/OvLiteRecord.h"
#include "Platform/Foundation/JSONSerialization.h"

namespace ovlite {

using foundation::AnyValue;

std::optional<AnyValue> OvLiteJSON::parseData(const foundation::Data& data, const std::optional<std::string>& column) {
  if (data.empty()) return std::nullopt;
  try {
    return foundation::JSONSerialization::jsonObject(data.span());
  } catch (...) {
    foundation::Error error = foundation::Error::current();
    basalt::globalLogger()->error("error parsing JSON column:", column.value_or("-"), "\n  error:", error, "\n  ", data);
    return std::nullopt;
  }
}

std::optional<AnyValue> OvLiteJSON::parseText(const std::optional<std::string>& text,
                                              const std::optional<std::string>& column) {
  if (!text || text->empty()) return std::nullopt;
  return parseData(foundation::Data::fromText(*text), column);
}

void OvLiteJSON::logUnexpectedShape(const AnyValue& parsed) {
  basalt::globalLogger()->error("unexpected reaction JSON:", parsed);
}

std::optional<AnyValue> OvLiteRecord::json(const std::string& name) const {
  Value value = valueNamed(name);
  // A nil column counts as ordinary and stays silent; a number or other type that cannot hold a
  // document reaches the log line at the end.
  if (value.isNil()) return std::nullopt;
  if (const auto* data = value.asData()) return OvLiteJSON::parseData(*data, name);
  if (const auto* text = value.asString()) return OvLiteJSON::parseText(*text, name);
  basalt::globalLogger()->error("unexpected value in JSON column:", name, value);
  return std::nullopt;
}

}  // namespace ovlite
