/*
 * Runs the converter program on one text under limits of time, memory and output, and turns the
 * way it ended into a parsed answer or a line naming the failure. convertReadme and
 * convertTextBlock differ in arguments, output limit and parser; both go through start, which
 * picks the program, launches it and passes its outcome, with the text from failureOf, to their
 * callback. An empty failure text is the signal that there is an answer to parse. The test
 * settings are read as a conversion starts, so changing them leaves a running one alone.
 */
#include "app/Pages/MarkdownConversion.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "app/Pages/MarkdownConverterProtocol.h"

namespace wendaro {

// The converter writes its answer to one constant and LimitedRun has its own; if they differed,
// answers would go to a descriptor that is not the one agreed on, so the build stops instead.
static_assert(converter::answerDescriptor == foundation::LimitedRun::answerDescriptor);

namespace {

std::optional<std::chrono::milliseconds> timeLimitForTesting;
std::vector<std::string> converterCommandForTesting;
std::optional<std::string> programPathForTesting;

std::string secondsText(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(time.count()) / 1000);
  return text;
}

// What ended a converter that gave no answer, as a log line names it; empty
// for one that exited normally.
std::string failureOf(const foundation::LimitedRun::Outcome& outcome, const foundation::LimitedRun::Limits& limits) {
  using Ending = foundation::LimitedRun::Ending;
  switch (outcome.ending) {
    case Ending::timeLimit:
      return "the time limit of " + secondsText(limits.time);
    case Ending::answeredThenKilled:
      // Its whole answer had come when its time was up.
      return {};
    case Ending::outputLimit:
      return "the output limit of " + std::to_string(limits.outputBytes) + " bytes";
    case Ending::couldNotStart:
      return "the converter could not be started: " + outcome.reason;
    case Ending::signaled:
      // SIGXCPU is the signal a process gets for using up its processor time, so it is named as a
      // limit and not as a crash. reachedLimit draws the same line and has to be changed together
      // with this.
      if (outcome.status == SIGXCPU) return "the processor time limit";
      return std::string("the converter ended by signal ") + std::to_string(outcome.status) + " (" +
             sigabbrev_np(outcome.status) + ")";
    case Ending::exited:
      switch (outcome.status) {
        case 0:
          return {};
        case converter::outOfMemoryStatus:
          // The shift by 20 turns bytes into MiB: 512 << 20 bytes reads as "512 MiB".
          return "the memory limit of " + std::to_string(MarkdownConversion::memoryLimit >> 20) + " MiB";
        case converter::answerTooLargeStatus:
          return "the output limit of " + std::to_string(limits.outputBytes) + " bytes";
        default:
          return "the converter failed with exit status " + std::to_string(outcome.status);
      }
  }
  return "the converter failed";
}

// Whether what ended a converter that gave no answer was one of its limits.
bool reachedLimit(const foundation::LimitedRun::Outcome& outcome) {
  using Ending = foundation::LimitedRun::Ending;
  // Asked only once failureOf has given a text, so the false for answeredThenKilled, and for an
  // exit with status 0, never describes a conversion that succeeded.
  switch (outcome.ending) {
    case Ending::timeLimit:
    case Ending::outputLimit:
      return true;
    case Ending::signaled:
      return outcome.status == SIGXCPU;
    case Ending::exited:
      return outcome.status == converter::outOfMemoryStatus || outcome.status == converter::answerTooLargeStatus;
    case Ending::couldNotStart:
    case Ending::answeredThenKilled:
      break;
  }
  return false;
}

// A converter built with AddressSanitizer (as the whole program is, in the
// sanitizer's build) reserves terabytes of address space for its shadow
// memory as it starts, which a data limit refuses: such a build runs it
// without one.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t appliedMemoryLimit = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint64_t appliedMemoryLimit = 0;
#else
constexpr std::uint64_t appliedMemoryLimit = MarkdownConversion::memoryLimit;
#endif
#else
constexpr std::uint64_t appliedMemoryLimit = MarkdownConversion::memoryLimit;
#endif

}  // namespace

std::chrono::milliseconds MarkdownConversion::timeLimit(std::size_t markdownSize) {
  if (timeLimitForTesting) return *timeLimitForTesting;
  // The share for the size is computed in floating point and cut to whole milliseconds: 4 MiB
  // gives 2000 + 2000 * 4 = 10000 ms, and 100 KiB gives 2000 + 195 = 2195 ms, which secondsText
  // shows as "2.2 s".
  return baseTime + std::chrono::milliseconds(
                        static_cast<std::int64_t>(static_cast<double>(timePerMiB.count()) * static_cast<double>(markdownSize) /
                                                  (1024.0 * 1024.0)));
}

std::optional<std::string> MarkdownConversion::converterPathFor(const std::string& programPath) {
  const std::filesystem::path program(programPath);
  // A path ending in a slash names a folder and no program, so it is refused as well as a relative
  // one. "/opt/app/main" gives the converter's name inside "/opt/app".
  if (!program.is_absolute() || !program.has_filename()) return std::nullopt;
  return (program.parent_path() / converter::programName).string();
}

std::optional<std::string> MarkdownConversion::converterPath() {
  return converterPathFor(programPathForTesting.value_or(foundation::ProcessInfo::processInfo().executablePath()));
}

void MarkdownConversion::setProgramPathForTesting(std::optional<std::string> path) {
  programPathForTesting = std::move(path);
}

void MarkdownConversion::setTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
  timeLimitForTesting = limit;
}

void MarkdownConversion::setConverterCommandForTesting(std::vector<std::string> command) {
  converterCommandForTesting = std::move(command);
}

MarkdownConversion::~MarkdownConversion() { cancel(); }

void MarkdownConversion::cancel() {
  // At most one of the two is set: run_ when a converter was launched, noRun_ when only a failure
  // is waiting on the main queue.
  if (run_) run_->cancel();
  if (noRun_) noRun_->cancel();
}

int MarkdownConversion::processIdentifier() const { return run_ ? run_->processIdentifier() : 0; }

bool MarkdownConversion::isRunning() const { return run_ && run_->isRunning(); }

std::shared_ptr<MarkdownConversion> MarkdownConversion::start(
    std::vector<std::string> arguments, std::string input, std::size_t outputLimit,
    foundation::LimitedRun::AnswerCheck isWholeAnswer, std::function<void(foundation::LimitedRun::Outcome, std::string)> done) {
  // The time limit is taken from the input's size here, before the input is moved into the run
  // below.
  foundation::LimitedRun::Limits limits{.time = timeLimit(input.size()), .memoryBytes = appliedMemoryLimit, .outputBytes = outputLimit};
  std::optional<std::string> program = converterPath();
  if (!converterCommandForTesting.empty()) {
    program = converterCommandForTesting.front();
    // The command's remaining words go in front of the converter's own arguments: a command {"sh",
    // "x"} with arguments {"text", ...} runs sh with "x", "text" and so on.
    arguments.insert(arguments.begin(), converterCommandForTesting.begin() + 1, converterCommandForTesting.end());
  }
  auto conversion = std::shared_ptr<MarkdownConversion>(new MarkdownConversion());
  if (!program) {
    // Nothing is run, and the conversion fails as one whose converter could
    // not be started, later on the main loop.
    foundation::LimitedRun::Outcome outcome;
    outcome.ending = foundation::LimitedRun::Ending::couldNotStart;
    outcome.reason = "the program's own path is not known, and the converter is looked for nowhere else";
    // The work item does not hold the conversion. The caller has to keep the returned pointer,
    // since dropping it runs the destructor, which cancels this item before it can report.
    conversion->noRun_ = dispatch::DispatchWorkItem::make([limits, outcome, done = std::move(done)]() mutable {
      std::string failure = failureOf(outcome, limits);
      done(std::move(outcome), std::move(failure));
    });
    dispatch::DispatchQueue::main()->async(conversion->noRun_);
    return conversion;
  }
  conversion->run_ = foundation::LimitedRun::start(
      *program, arguments, std::move(input), limits,
      [limits, done = std::move(done)](foundation::LimitedRun::Outcome outcome) {
        // The text is made in a statement of its own because the next one moves the outcome away,
        // and the order in which a call's arguments are evaluated is not fixed.
        std::string failure = failureOf(outcome, limits);
        done(std::move(outcome), std::move(failure));
      },
      std::move(isWholeAnswer));
  return conversion;
}

std::shared_ptr<MarkdownConversion> MarkdownConversion::convertReadme(std::string markdown, bool dark,
                                                                      std::function<void(ReadmeOutcome)> completion) {
  // The page's limit, the text's and the sizes before them.
  const std::size_t outputLimit = readmePageLimit(markdown.size()) + readmeTextLimit + 64;
  // The 64 bytes have room for the head: two 64-bit sizes of at most 20 digits, a space and a
  // newline make 42. The limit was computed first because the text is moved away in this call.
  return start(converter::arguments(converter::Mode::readme, dark, outputLimit), std::move(markdown), outputLimit,
               [](std::string_view answer) { return converter::isWholeAnswer(converter::Mode::readme, answer); },
               [completion = std::move(completion)](foundation::LimitedRun::Outcome outcome, std::string failure) {
                 ReadmeOutcome result;
                 if (failure.empty()) {
                   // A converter can exit normally and still have written something malformed or
                   // cut short. That becomes a failure here, with overBudget left false because no
                   // limit was reached.
                   result.rendering = converter::readReadmeAnswer(std::move(outcome.output));
                   if (!result.rendering) result.failure = "the converter's answer is no answer";
                 } else {
                   result.failure = std::move(failure);
                   result.overBudget = reachedLimit(outcome);
                 }
                 completion(std::move(result));
               });
}

std::shared_ptr<MarkdownConversion> MarkdownConversion::convertTextBlock(std::string markdown, ShownTextBound bound,
                                                                         std::function<void(FragmentOutcome)> completion) {
  // A fragment as large as a README's page may be, and its size before it.
  const std::size_t outputLimit = readmePageLimit(markdown.size()) + 32;
  // The 32 bytes have room for one size of at most 20 digits and its newline.
  return start(converter::arguments(converter::Mode::text, false, outputLimit, bound), std::move(markdown), outputLimit,
               [](std::string_view answer) { return converter::isWholeAnswer(converter::Mode::text, answer); },
               [completion = std::move(completion)](foundation::LimitedRun::Outcome outcome, std::string failure) {
                 FragmentOutcome result;
                 if (failure.empty()) {
                   // Two levels of optional: an empty outer one means the answer could not be
                   // read, while a set outer one around an empty inner one is the converter's
                   // valid "none". The check below therefore tests the outer level only.
                   result.fragment = converter::readFragmentAnswer(outcome.output);
                   if (!result.fragment) result.failure = "the converter's answer is no answer";
                 } else {
                   result.failure = std::move(failure);
                 }
                 completion(std::move(result));
               });
}

}  // namespace wendaro
