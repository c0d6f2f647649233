// package-tool: runs files through the package tracking's readers and prints
// the result as JSON on standard output.
//
//   build/tests/package-tool pins FILE       the pins of a Package.resolved:
//     {"pins": [{"package", "repositoryURL", "revision", "version", "branch"}...],
//      "warnings": [...]}, absent values as null, pins in file order, each
//     warning its "WARN:" line without the line feed. A file that yields no
//     pin list (not JSON, no pins) gives "pins": null, exit status 1 and one
//     line on standard error; one that cannot be read (missing, no regular
//     file, more than 16 MiB) nothing on standard output, exit status 2 and
//     one line.
//   build/tests/package-tool diff OLD NEW    what an update from OLD to NEW
//     changes, as the update check computes it (keyed by repository URL as
//     exact text): {"added": [pin...], "updated": [{"old": pin, "new": pin}...],
//     "removed": [pin...], "warnings": [...]}. An OLD without pins counts as
//     no current pins; a NEW without pins gives exit status 1 and one line on
//     standard error, either file that cannot be read exit status 2.
//   build/tests/package-tool describe FILE   recorded output of `swift package
//     describe --type json` through the operation's brace search, parse and
//     mapping: {"name", "path", "targets": [{"type", "name", "path",
//     "c99name", "moduleType", "sources"}...]}.
//   build/tests/package-tool deps FILE       recorded output of `swift package
//     show-dependencies --format json`: the root package {"name", "url",
//     "version", "dependencies": [...]} and "allDependencies", the URLs of
//     every package below it in walk order.
//
//   build/tests/package-tool check [--timeout SECONDS] FOLDER   one update
//     check of a package folder as the update service runs it (the `swift`
//     first on PATH) and what its row then shows: {"state": case name,
//     "text": state line, "button": button title, "added": [pin...],
//     "updated": [{"old", "new"}...], "removed": [pin...]}, the changes being
//     those of an available update. Exit status 0 when the check ended in a
//     state; 2 with one line on standard error when FOLDER is missing or
//     no folder; 1 with one line when it holds no package or the check did
//     not end within SECONDS (600 unless given: its
//     `swift` is ended and the copy removed); 128 + the signal's number when
//     SIGTERM, SIGINT or SIGHUP stopped it (likewise cleaned up). On every
//     way it ends, the check's copy is removed before the tool ends; copies
//     that earlier runs left (killed with SIGKILL) are removed beside the
//     check, as the application removes its own at start. Log lines of the
//     check go to standard error.
//
// A mapping error of describe or deps gives exit status 1 and the error's
// case name on standard error; usage errors and a describe or deps file that
// cannot be read (no regular file, more than 64 MiB) give status 2.

#include <pthread.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "app/Updates/PackageDependenciesOperation.h"
#include "app/Updates/PackageDescribeOperation.h"
#include "Platform/Foundation/FileManager.h"
#include "app/Updates/PackagePins.h"
#include "app/Updates/PackageRowTexts.h"
#include "app/Updates/PackageUpdateService.h"
#include "app/Updates/SwiftPackageOperation.h"

namespace {

using json = nlohmann::ordered_json;
using wendaro::PackagePins;
using SwiftPackageError = wendaro::SwiftPackageOperation::SwiftPackageError;

json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json pinJSON(const PackagePins::Pin& pin) {
  return {{"package", pin.package},
          {"repositoryURL", pin.repositoryURL.absoluteString()},
          {"revision", pin.revision},
          {"version", optionalText(pin.version)},
          {"branch", optionalText(pin.branch)}};
}

json pinList(const std::vector<PackagePins::Pin>& pins) {
  json list = json::array();
  for (const auto& pin : pins) list.push_back(pinJSON(pin));
  return list;
}

int print(const json& value) {
  std::string text = value.dump(2);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

int fail(const std::string& line, int status = 1) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}

// The file's pins as the loader reads them, with the reason and exit status
// when there are none: 2 when the file cannot be read (the pins loader's
// limit of 16 MiB), 1 when it holds no pin list.
struct LoadedPins {
  std::optional<PackagePins> pins;
  std::string reason;
  int status = 0;
};

LoadedPins loadPins(const char* path, json& warnings) {
  foundation::Data bytes;
  try {
    bytes = wendaro::readFileContents(path, PackagePins::fileReadLimit);
  } catch (const wendaro::FileError& error) {
    return {std::nullopt, "could not load: " + error.description(), 2};
  }
  foundation::AnyValue value;
  try {
    value = foundation::JSONSerialization::jsonObject(bytes);
  } catch (const foundation::JSONSerializationError& error) {
    return {std::nullopt, std::string("invalid JSON: ") + path + ": " + error.description(), 1};
  }
  const foundation::AnyDictionary* object = value.asDictionary();
  if (!object) return {std::nullopt, std::string("not a JSON object: ") + path, 1};
  auto pins = PackagePins::fromJSON(*object, [&](const std::string& line) { warnings.push_back(line.substr(0, line.size() - 1)); });
  if (!pins) return {std::nullopt, std::string("no pin list: ") + path, 1};
  return {std::move(pins), {}};
}

int runPins(char** files) {
  json warnings = json::array();
  LoadedPins loaded = loadPins(files[0], warnings);
  if (loaded.status == 2) return fail(loaded.reason, 2);
  print({{"pins", loaded.pins ? pinList(loaded.pins->pins) : json(nullptr)}, {"warnings", warnings}});
  return loaded.pins ? 0 : fail(loaded.reason);
}

int runDiff(char** files) {
  json warnings = json::array();
  LoadedPins old = loadPins(files[0], warnings);
  // An OLD that holds no pin list counts as no pins; one that cannot be
  // read is an error, as is any NEW without pins.
  if (old.status == 2) return fail(old.reason, 2);
  LoadedPins updated = loadPins(files[1], warnings);
  if (!updated.pins) return fail(updated.reason, updated.status);
  auto changes = PackagePins::changes(old.pins, *updated.pins);
  json pairs = json::array();
  for (const auto& update : changes.updated) pairs.push_back({{"old", pinJSON(update.old)}, {"new", pinJSON(update.new_)}});
  return print({{"added", pinList(changes.added)},
                {"updated", pairs},
                {"removed", pinList(changes.removed)},
                {"warnings", warnings}});
}

json targetJSON(const wendaro::PackageDescribeInfo::Target& target) {
  return {{"type", target.type},       {"name", target.name},          {"path", target.path},
          {"c99name", target.c99name}, {"moduleType", target.moduleType}, {"sources", target.sources}};
}

json packageJSON(const wendaro::DepPackage& package) {
  json dependencies = json::array();
  for (const auto& dependency : package.dependencies) dependencies.push_back(packageJSON(dependency));
  return {{"name", package.name},
          {"url", package.url.absoluteString()},
          {"version", optionalText(package.version)},
          {"dependencies", dependencies}};
}

int runDescribe(const foundation::Data& output) {
  auto info = wendaro::PackageDescribeOperation::infoOfOutput(output);
  json targets = json::array();
  for (const auto& target : info.targets) targets.push_back(targetJSON(target));
  return print({{"name", info.name}, {"path", info.path}, {"targets", targets}});
}

int runDependencies(const foundation::Data& output) {
  auto root = wendaro::PackageDependenciesOperation::rootOfOutput(output);
  json all = json::array();
  for (const auto& package : root.allDependencies()) all.push_back(package.url.absoluteString());
  json printed = packageJSON(root);
  printed["allDependencies"] = all;
  return print(printed);
}

int runToolOutput(const char* path, int (*run)(const foundation::Data&)) {
  foundation::Data bytes;
  try {
    bytes = wendaro::readFileContents(path);
  } catch (const wendaro::FileError& error) {
    std::fprintf(stderr, "%s\n", error.description().c_str());
    return 2;
  }
  try {
    return run(bytes);
  } catch (const SwiftPackageError& error) {
    return fail(std::string(error.caseName()));
  }
}

json changesJSON(const PackagePins::Changes& changes) {
  json pairs = json::array();
  for (const auto& update : changes.updated) pairs.push_back({{"old", pinJSON(update.old)}, {"new", pinJSON(update.new_)}});
  return {{"added", pinList(changes.added)}, {"updated", pairs}, {"removed", pinList(changes.removed)}};
}

// The check runs on a thread of its own while this one waits, with the
// termination signals blocked (so only it takes them), for the first of: the
// check's end, the time-out, SIGTERM, SIGINT or SIGHUP (its terminal went
// away). Any of the last four cancels the check, which stops its copy or ends
// its `swift` (the process group, SIGKILL after the grace). The tool ends
// once the copy is removed.
int runCheck(const char* path, long long timeoutSeconds) {
  using Check = wendaro::FetchAvailablePackageUpdatesOperation;
  // A path that is no folder at all cannot be read, like the other inputs.
  struct stat info {};
  if (::stat(path, &info) != 0) {
    std::fprintf(stderr, "cannot read %s: %s\n", path, std::strerror(errno));
    return 2;
  }
  if (!S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "cannot read %s: not a folder\n", path);
    return 2;
  }
  auto folder = foundation::URL::fileURLWithPath(path, true);
  auto found = foundation::FileManager::default_().packageFolders(folder, false);
  if (found.empty()) return fail(std::string("no package folder: ") + path);

  auto package = std::make_shared<wendaro::LocalPackageInfo>(folder);
  auto check = std::make_shared<Check>(folder);
  package->setState(wendaro::LocalPackageInfo::State::loading(check));
  // The check's log and "WARN: " lines must not mix with the JSON.
  std::fflush(stdout);
  int savedOutput = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);

  sigset_t awaited;
  sigemptyset(&awaited);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&awaited, signal);
  pthread_sigmask(SIG_BLOCK, &awaited, nullptr);
  const pthread_t waiter = pthread_self();
  std::thread sweep([folder] { Check::removeAbandonedTemporaryFolders({folder}); });
  std::thread worker([check, waiter] {
    check->main();
    pthread_kill(waiter, SIGUSR1);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int received = 0;
  bool timedOut = false;
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      timedOut = true;
      break;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    const int signal = sigtimedwait(&awaited, nullptr, &wait);
    if (signal == SIGUSR1) break;
    if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
      received = signal;
      break;
    }
    if (signal < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  if (received || timedOut) check->cancel();
  worker.join();
  sweep.join();
  Check::waitForRemovals();
  std::fflush(stdout);
  ::dup2(savedOutput, STDOUT_FILENO);
  ::close(savedOutput);
  if (received) {
    std::fprintf(stderr, "package-tool: check stopped by signal %d\n", received);
    return 128 + received;
  }
  if (timedOut) return fail("check timed out after " + std::to_string(timeoutSeconds) + " s");

  std::optional<foundation::Error> error = check->error();
  std::optional<wendaro::AvailablePackageUpdates> output = error ? std::nullopt : check->output();
  if (!error && !output) error = foundation::Error(basalt::OvAdapterOperationError::missingInputValueWithoutError());
  wendaro::PackageUpdateService::applyCheckResult(*package, check, error, output);

  auto texts = wendaro::PackageRowTexts::of(*package);
  const PackagePins* newPins = package->state().newPins();
  json printed = {{"state", std::string(package->state().caseName())}, {"text", texts.state}, {"button", texts.buttonTitle}};
  printed.update(changesJSON(newPins ? PackagePins::changes(package->pins(), *newPins) : PackagePins::Changes{}));
  return print(printed);
}

// check [--timeout SECONDS] FOLDER
int runCheckCommand(int count, char** words) {
  long long timeout = 600;
  if (count == 3 && std::strcmp(words[0], "--timeout") == 0) {
    const char* text = words[1];
    auto [end, error] = std::from_chars(text, text + std::strlen(text), timeout);
    if (error != std::errc() || *end != '\0' || timeout <= 0 || timeout > 1'000'000'000) {
      std::fprintf(stderr, "package-tool: --timeout needs a whole number of seconds above 0: %s\n", text);
      return 2;
    }
    return runCheck(words[2], timeout);
  }
  if (count == 1) return runCheck(words[0], timeout);
  return -1;
}

int usage() {
  std::fprintf(stderr,
               "usage: package-tool pins FILE | diff OLD NEW | describe FILE | deps FILE | check [--timeout SECONDS] FOLDER\n");
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "pins") == 0) return runPins(argv + 2);
  if (argc == 4 && std::strcmp(argv[1], "diff") == 0) return runDiff(argv + 2);
  if (argc == 3 && std::strcmp(argv[1], "describe") == 0) return runToolOutput(argv[2], runDescribe);
  if (argc >= 3 && std::strcmp(argv[1], "check") == 0) {
    if (int status = runCheckCommand(argc - 2, argv + 2); status >= 0) return status;
  }
  if (argc == 3 && std::strcmp(argv[1], "deps") == 0) return runToolOutput(argv[2], runDependencies);
  return usage();
}
