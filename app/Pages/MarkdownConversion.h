#pragma once
// Markdown from the network (a README, a catalog text block) converted
// within a budget. Some small texts take the converter library minutes
// (its inline phase grows with the square of some inputs) or gigabytes, and
// a library call cannot be stopped: so each text is converted by the
// converter program, wendaro-markdown (MarkdownConverterProtocol.h), in a
// process of its own, which is killed when the conversion passes its time
// limit or writes more than its answer may hold, and whose processor time
// and data memory are limited. Nothing waits for a conversion: the answer
// is read on the main loop as it comes, and a conversion that is cancelled
// (a page left, a newer text) kills its converter at once.
//
// The converter is found in the folder of the running program, never on the
// search path: the application's folder in the build tree and in an
// installation (which holds the program itself, not the link in the
// binary folder), and a link beside each test and benchmark program that
// shows Markdown. A run that cannot tell its program's absolute path (no
// /proc) runs no converter: every conversion fails, and the texts show as
// plain text.
//
// Main thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/Foundation/LimitedRun.h"
#include "app/Pages/MarkdownToHTML.h"

namespace wendaro {

class MarkdownConversion {
 public:
  // The wall-clock time a conversion may take, the converter's start
  // included: baseTime, and timePerMiB more for each MiB of the text (10 s
  // for the 4 MiB a README may hold). On two quiet cores an ordinary README
  // of 4 MiB took 0.7 s, the densest plausible ones (a list item, or a line
  // of quotes and dashes, every few bytes) 1.5 to 1.7 s, three to four
  // times that beside other work; hostile texts of 100 KB took 0.3 to 5 s,
  // of 200 KB 1 to 27 s, growing with the square of their size.
  static constexpr std::chrono::milliseconds baseTime{2000};
  static constexpr std::chrono::milliseconds timePerMiB{2000};
  static std::chrono::milliseconds timeLimit(std::size_t markdownSize);
  // The converter's data memory (what it allocates): an ordinary README of
  // 4 MiB took 75 MB, the densest plausible ones 260 to 330 MB; 4 MiB of
  // nothing but headings or emphasis take 600 to 860 MB and end here.
  static constexpr std::uint64_t memoryLimit = std::uint64_t(512) << 20;

  // How a conversion ended. Converted: what the converter gave (a README's
  // page and text; a text block's fragment, or none when the converter
  // gives none). Otherwise `failure` names the limit it reached, or what
  // else ended it ("the time limit of 2.2 s", "signal 11"), and
  // `overBudget` says whether that was one of its limits (time, processor
  // time, memory, the answer's size) rather than a converter that failed,
  // was missing or answered nonsense.
  struct ReadmeOutcome {
    std::optional<ReadmeRendering> rendering;
    std::string failure;
    bool overBudget = false;
  };
  struct FragmentOutcome {
    std::optional<std::optional<std::string>> fragment;
    std::string failure;
  };

  // Starts converting a README (already cut to its limit) for a page of the
  // given appearance; the completion runs on the main loop, unless the
  // conversion is cancelled first.
  static std::shared_ptr<MarkdownConversion> convertReadme(std::string markdown, bool dark,
                                                           std::function<void(ReadmeOutcome)> completion);
  // The same for a catalog text block (already cut to its limit), of which
  // only what can show within the bound is converted.
  static std::shared_ptr<MarkdownConversion> convertTextBlock(std::string markdown, ShownTextBound bound,
                                                              std::function<void(FragmentOutcome)> completion);

  // Kills the converter; the completion is not called. Going away does the
  // same.
  void cancel();
  ~MarkdownConversion();
  // The converter's process ID (0 when it could not be started).
  int processIdentifier() const;
  // Whether it has neither ended nor been cancelled.
  bool isRunning() const;

  // Where the converter is: wendaro-markdown in the folder of the program
  // at that path; none for a path that is empty or relative (the folder
  // the program was started from, or one along the search path, may hold
  // anybody's file of that name).
  static std::optional<std::string> converterPathFor(const std::string& programPath);
  // The same for the running program.
  static std::optional<std::string> converterPath();

  // Tests give conversions another time limit, whatever the text's size
  // (none: the rule above) ...
  static void setTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit);
  // ... and another converter: a command (program and its first arguments)
  // that the converter's arguments follow; empty for the real one ...
  static void setConverterCommandForTesting(std::vector<std::string> command);
  // ... or the running program's path as the converter's is found from it
  // (an empty one as where /proc is missing); none for the real one.
  static void setProgramPathForTesting(std::optional<std::string> path);

 private:
  MarkdownConversion() = default;
  static std::shared_ptr<MarkdownConversion> start(std::vector<std::string> arguments, std::string input,
                                                   std::size_t outputLimit, foundation::LimitedRun::AnswerCheck isWholeAnswer,
                                                   std::function<void(foundation::LimitedRun::Outcome, std::string)> done);
  std::shared_ptr<foundation::LimitedRun> run_;
  // The failure of a conversion that runs no converter, on its way to the
  // main loop.
  std::shared_ptr<dispatch::DispatchWorkItem> noRun_;
};

}  // namespace wendaro
