#pragma once
// Helpers of the catalog tests: documents from JSON text, log lines as text,
// and a binary property list nested deeper than any reader should follow.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"

namespace wendaro::testing {

inline foundation::AnyValue json(const std::string& text) { return foundation::JSONSerialization::jsonObject(text); }

// "ERROR", "WARN", "LOG", "INFO", "TRACE"
inline std::string levelName(basalt::LogLevel level) {
  std::string name(level.description());
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name;
}

// "LEVEL message value value"
inline std::vector<std::string> lines(RecordingLogger::Installed& logger) {
  std::vector<std::string> texts;
  for (const auto& line : logger.take()) {
    std::string text = levelName(line.level);
    text += " " + line.message;
    for (const auto& value : line.values) text += " " + value;
    texts.push_back(text);
  }
  return texts;
}

// "bplist00" with `depth` arrays, each holding the next, the innermost
// empty: object i at offset 8 + 5 i, one marker byte and a 4-byte reference.
inline foundation::Data deepBinaryPropertyList(std::uint32_t depth) {
  std::vector<std::uint8_t> bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  auto put32 = [&bytes](std::uint64_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  auto put64 = [&bytes](std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  for (std::uint32_t i = 0; i < depth; ++i) {
    bytes.push_back(0xA1);
    put32(i + 1);
  }
  bytes.push_back(0xA0);
  const std::uint64_t offsetTable = bytes.size();
  for (std::uint32_t i = 0; i <= depth; ++i) put32(8 + 5ull * i);
  for (int i = 0; i < 6; ++i) bytes.push_back(0);
  bytes.push_back(4);  // offset size
  bytes.push_back(4);  // reference size
  put64(depth + 1ull);
  put64(0);
  put64(offsetTable);
  return foundation::Data(std::move(bytes));
}

}  // namespace wendaro::testing
