/*
 * Runs one call of the swift tool as an operation and turns its standard output into an array of
 * lines or a parsed JSON value. The call is a single string, split into arguments, and runs in the
 * package's folder; main() blocks until the child has ended and then reports either an output or a
 * SwiftPackageError. The child is shared with cancel(), which may come from another thread,
 * through process_ under processLock_. Callers that only want the JSON of a call go through
 * jsonOfCall.
 */
#include "app/Updates/SwiftPackageOperation.h"

#include <glib.h>

#include <algorithm>

#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"

namespace wendaro {

using foundation::AnyArray;
using foundation::AnyValue;
using foundation::Data;
using foundation::Process;

// The driver's path is kept in text_, the same field that holds the error output of callFailed, so
// text_ can only be read together with kind_.
SwiftPackageOperation::SwiftPackageError SwiftPackageOperation::SwiftPackageError::swiftMissing(std::string driver) {
  SwiftPackageError error(Case::swiftMissing);
  error.text_ = std::move(driver);
  return error;
}

SwiftPackageOperation::SwiftPackageError SwiftPackageOperation::SwiftPackageError::callFailed(std::int64_t status,
                                                                                              std::string text) {
  SwiftPackageError error(Case::callFailed);
  error.status_ = status;
  error.text_ = std::move(text);
  return error;
}

SwiftPackageOperation::SwiftPackageError SwiftPackageOperation::SwiftPackageError::couldNotParseJSON(
    foundation::Error parserError) {
  SwiftPackageError error(Case::couldNotParseJSON);
  error.parserError_ = std::move(parserError);
  return error;
}

std::string_view SwiftPackageOperation::SwiftPackageError::caseName() const {
  switch (kind_) {
    case Case::swiftMissing: return "swiftMissing";
    case Case::callFailed: return "callFailed";
    case Case::couldNotParseJSON: return "couldNotParseJSON";
    case Case::noOutput: return "noOutput";
    case Case::couldNotMapJSON: return "couldNotMapJSON";
  }
  return "unknown";
}

std::string SwiftPackageOperation::SwiftPackageError::description() const {
  switch (kind_) {
    case Case::swiftMissing: return "swiftMissing(driver: " + foundation::quoted(text_) + ")";
    case Case::callFailed:
      return "callFailed(status: " + std::to_string(status_) + ", error: " + foundation::quoted(text_) + ")";
    case Case::couldNotParseJSON:
      return "couldNotParseJSON(" + (parserError_ ? parserError_->description() : std::string()) + ")";
    // These cases carry no further data, so the bare case name describes them.
    case Case::noOutput:
    case Case::couldNotMapJSON:
      break;
  }
  return std::string(caseName());
}

// The fallback is returned without a look at the disk; main() tests whether the path is executable
// before it runs anything.
std::string SwiftPackageOperation::swiftToolPath() {
  gchar* found = g_find_program_in_path("swift");
  if (!found) return "/usr/bin/swift";
  std::string path = found;
  // GLib hands over ownership of the found path, so it is freed once copied.
  g_free(found);
  return path;
}

SwiftPackageOperation::SwiftPackageOperation(foundation::URL packageURL, std::string call, std::string swift, Format format)
    : packageURL_(std::move(packageURL)), swift_(std::move(swift)), call_(std::move(call)), format_(format) {}

// Hands out a shared copy, so the caller can use the process after the lock is released, even if
// process_ changes.
std::shared_ptr<Process> SwiftPackageOperation::process() const {
  std::lock_guard lock(processLock_);
  return process_;
}

// Splits at spaces only and skips empty pieces, so "a  b" gives "a" and "b". Quotes and
// backslashes have no special meaning: an argument that contains a space cannot be expressed in a
// call.
std::vector<std::string> SwiftPackageOperation::words(std::string_view call) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < call.size()) {
    std::size_t stop = call.find(' ', start);
    if (stop == std::string_view::npos) stop = call.size();
    if (stop > start) result.emplace_back(call.substr(start, stop - start));
    start = stop + 1;
  }
  return result;
}

// Unlike FancyResult::outputLines, empty pieces are kept: "a\n" gives "a" and "", and empty output
// gives one empty string. Each separator counts by itself, so "a\r\nb" gives "a", "" and "b".
AnyArray SwiftPackageOperation::lines(const Data& output) {
  // Wrapped in a result only to reuse outputText(), which guarantees valid UTF-8. The byte tests
  // below rely on that: 0xC2 and 0xE2 can then only begin a character, never sit inside one.
  Process::FancyResult result{0, output, Data()};
  const std::string text = result.outputText();
  AnyArray pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // Line feed, vertical tab, form feed and carriage return.
    if (byte >= 0x0A && byte <= 0x0D) {
      length = 1;
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      length = 2;  // NEL
    } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      length = 3;  // LINE SEPARATOR, PARAGRAPH SEPARATOR
    }
    if (length == 0) {
      ++i;
      continue;
    }
    pieces.emplace_back(text.substr(start, i - start));
    i += length;
    start = i;
  }
  // What follows the last separator, possibly empty, so the array has at least one element.
  pieces.emplace_back(text.substr(start));
  return pieces;
}

AnyValue SwiftPackageOperation::jsonOutput(const Data& output) {
  const auto& bytes = output.bytes();
  // Whatever the tool prints ahead of the JSON is skipped: in "Fetching\n{}" parsing starts at
  // byte 9.
  auto brace = std::find(bytes.begin(), bytes.end(), std::uint8_t('{'));
  // Also thrown for output that has text but no brace. It has to come before the span, which
  // dereferences the iterator.
  if (brace == bytes.end()) throw SwiftPackageError::noOutput();
  try {
    return foundation::JSONSerialization::jsonObject(
        std::span<const std::uint8_t>(&*brace, static_cast<std::size_t>(bytes.end() - brace)));
  } catch (const foundation::JSONSerializationError& error) {
    throw SwiftPackageError::couldNotParseJSON(error);
  }
}

AnyValue SwiftPackageOperation::jsonOfCall(const foundation::URL& packageURL, std::string_view call) {
  auto tool = std::make_shared<SwiftPackageOperation>(packageURL, std::string(call), swiftToolPath(), Format::json);
  return tool->outputOrThrow();
}

void SwiftPackageOperation::main() {
  // Tested first so that a missing tool is reported as swiftMissing; otherwise it would surface as
  // callFailed with the launch's status 127.
  if (!foundation::FileManager::default_().isExecutableFileAtPath(swift_)) {
    fail(SwiftPackageError::swiftMissing(swift_));
    return;
  }
  auto willLaunch = [this](const std::shared_ptr<Process>& process) {
    {
      std::lock_guard lock(processLock_);
      process_ = process;
    }
    // cancel() marks the operation before it looks at `process_`: either it
    // finds this child, or the mark is seen here.
    if (isCancelled()) process->terminate();
  };
  // The callback captures this, which is sound because run() calls it before launching and returns
  // only after the child has ended.
  auto result = Process::run(swift_, words(call_), packageURL_.fileSystemRepresentation(), willLaunch);
  // On failure the standard output is discarded, and the error carries only the status and the
  // error text.
  if (result.status != 0) {
    fail(SwiftPackageError::callFailed(result.status, result.errorText()));
    return;
  }
  if (format_ == Format::lines) {
    finish(AnyValue(lines(result.outputData)));
    return;
  }
  try {
    finish(jsonOutput(result.outputData));
  } catch (const SwiftPackageError& error) {
    fail(error);
  }
}

void SwiftPackageOperation::cancel() {
  OvOutputOperation::cancel();
  // Null until main() has handed over a child; then only the mark set above takes effect. The lock
  // is already released when terminate() is called.
  std::shared_ptr<Process> running = process();
  if (running) running->terminate();
}

}  // namespace wendaro
