#pragma once
// One subcommand of the `swift` command-line tool in a package folder, and
// what it printed: the lines of its standard output, or the JSON value in it.
// The only place that starts the tool. The tool runs from an argument vector
// (the call's words), never through a shell, in the package folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

// Synchronous: its work is done when `main` returns. Output: for `lines` an
// array of texts, for `json` the parsed value.
class SwiftPackageOperation : public basalt::OvOutputOperation<foundation::AnyValue> {
 public:
  enum class Format { json, lines };

  class SwiftPackageError : public foundation::ErrorType {
   public:
    enum class Case { swiftMissing, callFailed, couldNotParseJSON, noOutput, couldNotMapJSON };

    // `driver` is the tool path that names no executable file.
    static SwiftPackageError swiftMissing(std::string driver);
    // The tool's termination status (never 0) and its standard error as text.
    static SwiftPackageError callFailed(std::int64_t status, std::string error);
    static SwiftPackageError couldNotParseJSON(foundation::Error parserError);
    static SwiftPackageError noOutput() { return SwiftPackageError(Case::noOutput); }
    // Raised by the operations that read the output, never by this one.
    static SwiftPackageError couldNotMapJSON() { return SwiftPackageError(Case::couldNotMapJSON); }

    Case kind() const { return kind_; }
    const std::string& driver() const { return text_; }
    std::int64_t status() const { return status_; }
    const std::string& errorText() const { return text_; }
    const std::optional<foundation::Error>& parserError() const { return parserError_; }

    // "swiftMissing", "callFailed", …
    std::string_view caseName() const;
    // "swiftMissing(driver: \"/usr/bin/swift\")", "callFailed(status: 1,
    // error: \"…\")", "couldNotParseJSON(…)", "noOutput", "couldNotMapJSON".
    std::string description() const override;

   private:
    explicit SwiftPackageError(Case kind) : kind_(kind) {}
    Case kind_;
    std::int64_t status_ = 0;
    std::string text_;
    std::optional<foundation::Error> parserError_;
  };

  // The tool the operations run: `swift` as found on the search path at the
  // time of the call, else "/usr/bin/swift".
  static std::string swiftToolPath();

  // The calls the application makes.
  static constexpr std::string_view updateCall = "package update";
  static constexpr std::string_view resolveCall = "package resolve";
  static constexpr std::string_view describeCall = "package describe --type json";
  static constexpr std::string_view showDependenciesCall = "package show-dependencies --format json";

  SwiftPackageOperation(foundation::URL packageURL, std::string call, std::string swift, Format format);

  const foundation::URL& packageURL() const { return packageURL_; }
  const std::string& swift() const { return swift_; }
  const std::string& call() const { return call_; }
  Format format() const { return format_; }
  // The child of the current or last run.
  std::shared_ptr<foundation::Process> process() const;

  // The tool's arguments: the call split at blanks, empty words dropped.
  static std::vector<std::string> words(std::string_view call);
  // Standard output as lines: split at every newline character (LF, VT, FF,
  // CR, NEL, LS, PS), each ending one piece, empty pieces kept; output that
  // is no UTF-8 gives the one line "<binary data>".
  static foundation::AnyArray lines(const foundation::Data& output);
  // The JSON value that starts at the first "{" of standard output (text
  // before it, like progress lines, is skipped). Throws SwiftPackageError:
  // noOutput without a "{", couldNotParseJSON when the rest is no JSON.
  static foundation::AnyValue jsonOutput(const foundation::Data& output);
  // Runs the call with the `json` format in the folder, on this thread, with
  // the tool from `swiftToolPath`: the value, or throws the operation's error.
  static foundation::AnyValue jsonOfCall(const foundation::URL& packageURL, std::string_view call);

  void main() override;
  // Marks the operation cancelled, then terminates the running child (its
  // whole process group). A cancel that races the launch still ends it.
  void cancel() override;

 private:
  const foundation::URL packageURL_;
  const std::string swift_;
  const std::string call_;
  const Format format_;
  mutable std::mutex processLock_;
  std::shared_ptr<foundation::Process> process_;
};

// The tool an operation runs on its own thread, kept where a cancel from
// another thread reaches it. The owner's cancel() marks the owner before it
// calls cancel() here, so either the cancel finds the tool or run() sees the
// mark.
class RunningToolSlot {
 public:
  void run(const std::shared_ptr<SwiftPackageOperation>& tool, const std::function<bool()>& ownerCancelled) {
    {
      std::lock_guard lock(lock_);
      tool_ = tool;
    }
    if (ownerCancelled()) tool->cancel();
    tool->main();
    std::lock_guard lock(lock_);
    tool_.reset();
  }
  void cancel() {
    std::shared_ptr<SwiftPackageOperation> running;
    {
      std::lock_guard lock(lock_);
      running = tool_;
    }
    if (running) running->cancel();
  }

 private:
  std::mutex lock_;
  std::shared_ptr<SwiftPackageOperation> tool_;
};

}  // namespace wendaro
