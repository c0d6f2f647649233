// Levelled console logging: the environment, the exact bytes of a line, the
// streams lines go to, module loggers and the file stream beneath.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Basalt/console/Console.h"
#include "Basalt/console/FileOutputStream.h"
#include "Basalt/console/HeldLog.h"
#include "Basalt/console/Logger.h"
#include "Basalt/console/ModuleLogger.h"
#include "Basalt/console/TextViewLogger.h"
#include "tests/support/TestSupport.h"

using namespace basalt;
using wendaro::testing::runTestChild;

// --- Children: each runs in a fresh process, where the environment is read once.

TEST_CHILD(printGlobalLevel) { std::printf("%s", std::string(globalLogger()->logLevel().description()).c_str()); }

// The empty optional and the double are there for their formatting: the parent expects <nil> and
// 2.0. The child sets no level itself, so the LOGLEVEL it is started with decides which lines
// appear.
TEST_CHILD(logOneLineOfEachLevel) {
  std::optional<int> none;
  console::error("boom", 1);
  console::warn("abc", 42, none);
  console::log("plain");
  console::info("note", 2.0);
  console::trace("fine", "text");
}

// Prints the level with printf rather than through a logger, so the output is the bare level name
// whatever that level filters out.
TEST_CHILD(printSqlModuleLevel) {
  std::printf("%s", std::string(ModuleLogger::named("SQL")->logLevel().description()).c_str());
}

TEST_CHILD(modulePadding) {
  auto ae = ModuleLogger::named("AE");
  ae->log("before");
  // Registering the name is all that matters here. It is longer than eight letters and so widens
  // the name column for loggers that already exist.
  ModuleLogger::named("TenLetters");
  ae->log("after");
  ModuleLogger::named("SQL")->error("failed");
}

TEST_CHILD(moduleAtTraceUnderErrorGlobal) {
  // The module's own level would let the warning through, but the parent stands at error, and a
  // line has to pass both.
  auto module = ModuleLogger::make({.parent = globalLogger(), .prefix = "KC", .logLevel = LogLevel::trace});
  module->warn("hidden");
  module->error("shown");
}

TEST_CHILD(twoThreadsLogging) {
  auto writer = [](char tag) {
    // A run of forty equal letters makes it visible when pieces of the two threads' lines get
    // mixed.
    for (int i = 0; i < 2000; ++i) console::log("line", std::string(40, tag), i);
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  // Both threads must be joined before the function returns, since destroying a joinable
  // std::thread terminates the process.
  a.join();
  b.join();
}

// Killed right after its lines, as a program ended by a signal is: nothing
// flushes its streams on the way out.
TEST_CHILD(logThenGetKilled) {
  console::warn("last words", 1);
  console::error("really last");
  std::raise(SIGKILL);
}

TEST_CHILD(writeFailureIsReported) {
  // A stream without a handle behaves as a closed one, so each write to it fails.
  auto closed = std::make_shared<FileOutputStream>(nullptr);
  // The first stream takes ordinary lines and the second takes errors. The error line therefore
  // meets the closed stream, while the plain line still has a working one.
  Console2<FileOutputStream> logger(FileOutputStream::withHandle(stdout), closed, LogLevel::trace);
  logger.error("lost");
  logger.log("still usable");
}

namespace {

std::map<std::string, std::optional<std::string>> cleanEnvironment(std::map<std::string, std::optional<std::string>> extra = {}) {
  // These variables are unset first, so that values from the shell running the tests cannot reach
  // a child; entries in extra then replace them by name.
  std::map<std::string, std::optional<std::string>> env = {{"LOGLEVEL", std::nullopt}, {"LOGLEVEL_SQL", std::nullopt},
                                                           {"LOGLEVEL_AE", std::nullopt}, {"LOGLEVEL_KC", std::nullopt}};
  for (auto& [k, v] : extra) env[k] = v;
  return env;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  // The line feed that ends the text does not produce an extra empty line, so the count equals the
  // number of lines logged.
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

}  // namespace

TEST(GlobalLogLevel, ComesFromLowerCasedLogLevelVariable) {
  struct Case {
    std::optional<std::string> value;
    const char* level;
  };
  // The text is lower-cased before it is matched. Longer words that begin with warn or info are
  // accepted, such as Warning and informational, but traces is not taken for trace. Digits and
  // unknown words fall back to error.
  const Case cases[] = {
      {std::nullopt, "error"}, {"", "error"},         {"2", "error"},           {"Debug", "error"},
      {"WARN", "warn"},        {"Warning", "warn"},   {"informational", "info"}, {"traces", "error"},
      {"trace", "trace"},      {"TRACE", "trace"},    {"log", "log"},           {"error", "error"},
  };
  for (const auto& c : cases) {
    auto result = runTestChild("printGlobalLevel", cleanEnvironment({{"LOGLEVEL", c.value}}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.level) << "LOGLEVEL=" << c.value.value_or("(unset)");
  }
}

TEST(ConsoleLine, ExactBytesAndStreamsPerLevel) {
  auto result = runTestChild("logOneLineOfEachLevel", cleanEnvironment({{"LOGLEVEL", "trace"}}));
  ASSERT_EQ(result.exitCode, 0);
  // Only the error line goes to standard error; a warning goes to standard output with the rest.
  EXPECT_EQ(result.err, "ERROR: boom 1\n");
  // WARN: and INFO: are followed by two spaces, so that each prefix is seven characters wide, like
  // the one for errors. Plain log lines have no prefix.
  EXPECT_EQ(result.out, "WARN:  abc 42 <nil>\nplain\nINFO:  note 2.0\nTrace: fine text\n");
}

TEST(ConsoleLine, DefaultLevelShowsOnlyErrorsOnStandardError) {
  // With LOGLEVEL unset the level is error, so the other four lines of the child are dropped.
  auto result = runTestChild("logOneLineOfEachLevel", cleanEnvironment());
  EXPECT_EQ(result.err, "ERROR: boom 1\n");
  EXPECT_EQ(result.out, "");
}

TEST(ModuleLevel, EmptyVariableFollowsGlobalUnknownTextMeansError) {
  struct Case {
    std::optional<std::string> global, module;
    const char* level;
  };
  // An unset module variable takes over the global info. An unknown word does not: chatty gives
  // error although the global level is info. The last case shows that a module may report a wider
  // level than the global one.
  const Case cases[] = {
      {"info", "", "info"}, {"info", std::nullopt, "info"}, {"info", "chatty", "error"}, {"error", "Trace", "trace"}};
  for (const auto& c : cases) {
    auto result = runTestChild("printSqlModuleLevel", cleanEnvironment({{"LOGLEVEL", c.global}, {"LOGLEVEL_SQL", c.module}}));
    EXPECT_EQ(result.out, c.level) << "LOGLEVEL_SQL=" << c.module.value_or("(unset)");
  }
}

TEST(ModuleLine, AlignsNamesToEightOrTheLongestRegisteredName) {
  auto result = runTestChild("modulePadding", cleanEnvironment({{"LOGLEVEL", "log"}}));
  // The column is the longest name, but at least 8, plus a colon and a space. AE: is thus filled
  // up to 10 characters at first and to 12 once the ten-letter name is registered.
  EXPECT_EQ(result.out, "AE:       before\nAE:         after\n");
  // Registered after the ten-letter name, so the wider column holds here too.
  EXPECT_EQ(result.err, "ERROR: SQL:        failed\n");
}

TEST(ModuleLine, ModuleAtTraceUnderErrorGlobalStillEmitsOnlyErrors) {
  // The global level is error because LOGLEVEL is unset, so the warning is stopped at the parent
  // although the module itself stands at trace.
  auto result = runTestChild("moduleAtTraceUnderErrorGlobal", cleanEnvironment());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "ERROR: KC:       shown\n");
}

TEST(ConsoleLine, LinesOfTwoThreadsStayWhole) {
  auto result = runTestChild("twoThreadsLogging", cleanEnvironment({{"LOGLEVEL", "log"}}));
  auto all = lines(result.out);
  // Two threads write 2000 lines each; a lost or merged line would change the count.
  ASSERT_EQ(all.size(), 4000u);
  for (const auto& line : all) {
    // A whole line has the word and a space (5), the letters (40), a space (1) and a number of at
    // most four digits, since the counter ends at 1999. Anything longer carries part of another
    // line.
    bool whole = (line.starts_with("line " + std::string(40, 'a') + " ") || line.starts_with("line " + std::string(40, 'b') + " ")) &&
                 line.size() <= 5 + 40 + 1 + 4;
    ASSERT_TRUE(whole) << "torn line: " << line;
  }
}

TEST(ConsoleLine, LinesReachAPipeAsTheyAreWritten) {
  auto result = runTestChild("logThenGetKilled", cleanEnvironment({{"LOGLEVEL", "warn"}}));
  // SIGKILL cannot be handled, so no exit code runs and buffered text would be lost. Whatever the
  // parent reads must have left the process when the line was logged.
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(result.out, "WARN:  last words 1\n");
  EXPECT_EQ(result.err, "ERROR: really last\n");
}

TEST(ConsoleLine, FailedWriteIsReportedAndLoggerStaysUsable) {
  auto result = runTestChild("writeFailureIsReported", cleanEnvironment());
  // The lost line itself does not appear; a notice with the reason takes its place on the other
  // stream. The failure does not leave the logger as an exception, or the next line would never be
  // written.
  EXPECT_EQ(result.out, "ERROR LOG WRITE FAILED: Closed\nstill usable\n");
}

// A scope takes its thread's lines, the innermost of nested ones; the lines
// of other threads and those after it go to the global logger.
TEST(ThreadLoggerScope, TakesOnlyItsThreadsLinesWhileItLives) {
  const auto global = std::make_shared<HeldLog>();
  const auto outer = std::make_shared<HeldLog>();
  const auto inner = std::make_shared<HeldLog>();
  // The global logger is shared by the tests in this process, so it is kept here and put back once
  // the lines are collected.
  const auto previous = globalLogger();
  setGlobalLogger(global);
  {
    ThreadLoggerScope outerScope(outer);
    console::warn("outer", 1);
    {
      ThreadLoggerScope innerScope(inner);
      console::error("inner");
      // The new thread has no scope of its own, so its line goes to the global logger although two
      // scopes are alive in the thread that started it. Joining at once puts that line ahead of
      // the later one.
      std::thread([] { console::log("other thread"); }).join();
    }
    // The inner scope has ended, so the outer one takes the lines of this thread again.
    console::info("outer again");
  }
  console::log("after");
  setGlobalLogger(previous);
  const auto messages = [](const HeldLog& log) {
    std::vector<std::string> texts;
    for (const auto& line : log.lines()) texts.push_back(line.message);
    return texts;
  };
  // The extra value 1 passed with the first warning is not part of the message field, so the bare
  // text is expected.
  EXPECT_EQ(messages(*outer), (std::vector<std::string>{"outer", "outer again"}));
  EXPECT_EQ(messages(*inner), std::vector<std::string>{"inner"});
  EXPECT_EQ(messages(*global), (std::vector<std::string>{"other thread", "after"}));
}

TEST(Logger, FilteredMessageClosureNeverRuns) {
  auto sink = std::make_shared<FileOutputStream>(nullptr);
  Console2<FileOutputStream> logger(sink, sink, LogLevel::warn);
  int calls = 0;
  // The message is passed as a closure so that costly text is built only for a line that will be
  // written; the counter shows whether it ran.
  logger.info([&] {
    ++calls;
    return std::string("expensive");
  });
  logger.trace([&] {
    ++calls;
    return std::string("expensive");
  });
  // The module would accept a warning, but its parent stops at error. The parent's level therefore
  // has to be asked before the closure runs, not merely when the finished line is handed on.
  auto module = ModuleLogger::make({.parent = std::make_shared<Console2<FileOutputStream>>(sink, sink, LogLevel::error),
                                    .prefix = "M",
                                    .logLevel = LogLevel::trace});
  module->warn([&] {
    ++calls;
    return std::string("expensive");
  });
  EXPECT_EQ(calls, 0);
}

TEST(ModuleLogger, ConcurrentRequestsForANewNameGetOneLogger) {
  for (int round = 0; round < 20; ++round) {
    // Each round needs a fresh name, since a name requested before would only find the logger
    // already registered.
    std::string name = "Race" + std::to_string(round);
    std::shared_ptr<ModuleLogger> got[4];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        // Each thread waits here until all four have started, so that their requests fall as close
        // together as possible.
        while (ready < 4) {
        }
        // Each thread writes only its own slot, and the slots are read after the joins, so the
        // array needs no lock.
        got[t] = ModuleLogger::named(name);
      });
    }
    for (auto& t : threads) t.join();
    for (int t = 1; t < 4; ++t) EXPECT_EQ(got[t], got[0]);
  }
}

TEST(Logger, Descriptions) {
  auto sink = std::make_shared<FileOutputStream>(nullptr);
  Console2<FileOutputStream> atLog(sink, sink, LogLevel::log);
  Console2<FileOutputStream> atError(sink, sink, LogLevel::error);
  // The level is followed by error, except when the level is error itself, which is then named
  // once.
  EXPECT_EQ(atLog.description(), "<ConsoleLog: log error>");
  EXPECT_EQ(atError.description(), "<ConsoleLog: error>");
  auto module = ModuleLogger::make({.parent = std::make_shared<Console2<FileOutputStream>>(sink, sink, LogLevel::error),
                                    .prefix = "SQL",
                                    .logLevel = LogLevel::info});
  // A module logger puts the description of its parent inside its own, so the text shows both
  // levels that a line must pass.
  EXPECT_EQ(module->description(), "<ModLog[SQL]: info parent<ConsoleLog: error>>");
}

TEST(LogLevel, RawValuesPrefixesAndParsing) {
  // The values -1 and 5 lie just outside the valid range and give an empty optional instead of the
  // nearest level.
  EXPECT_FALSE(LogLevel::fromRawValue(-1).has_value());
  EXPECT_FALSE(LogLevel::fromRawValue(5).has_value());
  EXPECT_EQ(LogLevel::fromRawValue(3), LogLevel::info);
  EXPECT_EQ(LogLevel(LogLevel::warn).linePrefix(), "WARN:  ");
  EXPECT_EQ(LogLevel(LogLevel::log).linePrefix(), "");
  EXPECT_EQ(LogLevel(LogLevel::trace).linePrefix(), "Trace: ");
  EXPECT_LT(LogLevel::error, LogLevel::trace);
  // The parser itself does not fold case; the LOGLEVEL cases accept TRACE because that text is
  // lower-cased before parsing.
  EXPECT_EQ(LogLevel::fromString("Trace"), LogLevel::error) << "parsing is case-sensitive";
}

TEST(LogValue, DescribesValuesAsLogLinesShowThem) {
  struct Named {
    std::string description() const { return "<Named>"; }
  };
  // A null pointer to a type with a description must give <nil>, without calling description on
  // it.
  std::shared_ptr<Named> nothing;
  const char* kind = "text";
  // Whole doubles keep their .0, so they stay distinct from integers. Very small and very large
  // values switch to an exponent of at least two digits.
  EXPECT_EQ(LogValue(1.0).text(), "1.0");
  EXPECT_EQ(LogValue(0.1).text(), "0.1");
  EXPECT_EQ(LogValue(1e-05).text(), "1e-05");
  EXPECT_EQ(LogValue(1e16).text(), "1e+16");
  EXPECT_EQ(LogValue(123456.5).text(), "123456.5");
  EXPECT_EQ(LogValue(true).text(), "true");
  EXPECT_EQ(LogValue(std::string("as is")).text(), "as is");
  EXPECT_EQ(LogValue(kind).text(), "text");
  EXPECT_EQ(LogValue(Named{}).text(), "<Named>");
  EXPECT_EQ(LogValue(std::make_shared<Named>()).text(), "<Named>");
  EXPECT_EQ(LogValue(nothing).text(), "<nil>");
  // Strings inside a list are quoted so that their limits stay visible, while a string on its own
  // is shown as it is.
  EXPECT_EQ(LogValue(std::vector<std::string>{"a", "b"}).text(), "[\"a\", \"b\"]");
}

TEST_CHILD(logLongValues) {
  // The first value is exactly as long as the limit and must stay uncut and without a length note;
  // the second is far beyond it.
  console::error("long:", std::string(LogValue::lineLimit, 'a'), std::string(50'000'000, 'b'));
  // "é" is two bytes; the limit falls between them.
  console::error("cut:", std::string(LogValue::lineLimit - 1, 'c') + "\xC3\xA9");
}

TEST_CHILD(logOutsideText) {
  const std::string reply = "line one\nline two\r\nWARN:  forged";
  // The literal between the values keeps its line feed, while those inside the std::string values
  // are escaped. The last value has its line feed at byte 5001, behind the cut.
  console::error("failed:", reply, "\n  error:", std::string(5000, 'x') + "\n" + std::string(10, 'y'));
  // Joining a literal to a std::string gives a std::string, so the line feed that came from the
  // literal is escaped as well.
  console::error(std::string("from the reply:\n") + reply);
  // Text returned by a closure is treated like a std::string value and is escaped in the same way.
  console::error([&] { return "made: " + reply; });
  console::dump(reply);
}

// Text from outside (a reply, a document, a file name) cannot end a line
// early or start a forged one: its line breaks are shown escaped, after the
// cut at 4 KiB. The program's own literals keep their layout.
TEST(ConsoleLine, OutsideTextStaysOnOneLine) {
  auto result = runTestChild("logOutsideText", cleanEnvironment({{"LOGLEVEL", "log"}}));
  ASSERT_EQ(result.exitCode, 0);
  const std::string escaped = "line one\\nline two\\r\\nWARN:  forged";
  // The noted length is that of the original value, 5000 + 1 + 10 = 5011 bytes, and not that of
  // the part shown.
  EXPECT_EQ(result.err, "ERROR: failed: " + escaped + " \n  error: " + std::string(4096, 'x') +
                            "\u2026 (5011 bytes)\n"
                            "ERROR: from the reply:\\n" + escaped + "\n"
                            "ERROR: made: " + escaped + "\n");
  // The dumped text goes to standard output without a prefix, but with its line breaks escaped as
  // well.
  EXPECT_EQ(result.out, escaped + "\n");
}

// A value of 50 MB is not written whole into one line: values are cut at
// 4 KiB, at a character boundary, and say how long they were.
TEST(ConsoleLine, LongValuesAreCutAtFourKiB) {
  auto result = runTestChild("logLongValues", cleanEnvironment());
  ASSERT_EQ(result.exitCode, 0);
  // The third value has 4095 letters and one two-byte character, 4097 bytes in all. A cut at 4096
  // would split that character, so the cut falls back to 4095.
  const std::string expected = "ERROR: long: " + std::string(4096, 'a') + " " + std::string(4096, 'b') +
                               "\u2026 (50000000 bytes)\nERROR: cut: " + std::string(4095, 'c') + "\u2026 (4097 bytes)\n";
  EXPECT_EQ(result.err, expected);

  struct Sink : TextSink {
    std::string text;
    void appendText(const std::string& more) override { text += more; }
  };
  auto sink = std::make_shared<Sink>();
  // This logger does not write through the console streams, so the limit on a value is checked for
  // it separately.
  TextViewLogger(sink).error("long:", std::string(5000, 'x'));
  EXPECT_EQ(sink->text, "ERROR: long: " + std::string(4096, 'x') + "\u2026 (5000 bytes)\n");
}

TEST(TextViewLogger, AppendsErrorWarnAndLogLinesOnly) {
  struct Sink : TextSink {
    std::string text;
    void appendText(const std::string& more) override { text += more; }
  };
  auto sink = std::make_shared<Sink>();
  TextViewLogger logger(sink);
  std::optional<int> none;
  // The level is fixed by the logger without being passed in; at log, the info and trace lines
  // below are dropped.
  EXPECT_EQ(logger.logLevel(), LogLevel::log);
  logger.error("bad", none, 3);
  logger.info("skipped");
  logger.trace("skipped");
  logger.log("plain");
  EXPECT_EQ(sink->text, "ERROR: bad <nil> 3\nplain\n");
}

// --- FileOutputStream

namespace {
std::string readBack(std::FILE* file) {
  // Flushing hands buffered output to the file before the position moves back to the start.
  // Reading on to the end leaves the position there, so a later write would append.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  return text;
}
// The view only borrows the bytes of the string, so the string has to outlive it; the callers keep
// theirs in named variables for that reason.
ByteView bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
}  // namespace

TEST(FileOutputStream, SkipsEmptyChunksWhereverTheyStand) {
  std::FILE* file = std::tmpfile();
  FileOutputStream stream(file);
  std::string a = "ab", empty, c = "c";
  ByteView chunks[] = {bytes(empty), bytes(a), bytes(empty), bytes(c)};
  int done = 0;
  stream.write(std::span<const ByteView>(chunks), [&] { ++done; });
  // The completion runs once for the whole list of chunks, not once per chunk.
  EXPECT_EQ(done, 1);
  EXPECT_EQ(readBack(file), "abc");

  ByteView nothing[] = {bytes(empty), bytes(empty)};
  stream.write(std::span<const ByteView>(nothing), [&] { ++done; });
  stream.write(std::string_view(""), [&] { ++done; });
  // A write with nothing to send still completes: one call for the list of empty chunks and one
  // for the empty text bring the count from 1 to 3.
  EXPECT_EQ(done, 3);
  EXPECT_EQ(readBack(file), "abc");
  // The stream owns the temporary file and closes it here, so the test must not call fclose as
  // well.
  stream.close();
  EXPECT_EQ(stream.handle(), nullptr);
}

TEST(FileOutputStream, ClosedStreamThrowsClosedWithoutCallingCompletion) {
  FileOutputStream stream(nullptr);
  bool called = false;
  try {
    // Without a handle the write throws before anything is attempted, so the completion must not
    // run.
    stream.write(std::string_view("x"), [&] { called = true; });
    FAIL() << "writing without a handle succeeded";
  } catch (const FileOutputStream::Error& error) {
    EXPECT_EQ(error.code, FileOutputStream::Error::Closed);
  }
  EXPECT_FALSE(called);
}

TEST(FileOutputStream, ShortWriteThrowsWriteFailedAfterCompletion) {
  // On Linux this device accepts being opened but fails each write as if the disk were full.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Without buffering the failure shows in the write itself; with a buffer the few bytes would be
  // accepted and fail only at a later flush.
  std::setvbuf(full, nullptr, _IONBF, 0);
  FileOutputStream stream(full);
  bool called = false;
  try {
    stream.write(std::string_view("no room"), [&] { called = true; });
    FAIL() << "a write to /dev/full succeeded";
  } catch (const FileOutputStream::Error& error) {
    EXPECT_EQ(error.code, FileOutputStream::Error::WriteFailed);
  }
  // Unlike on a closed stream, the completion has already run when the exception arrives, so a
  // caller cannot read its call as success.
  EXPECT_TRUE(called);
  stream.close();
}

TEST(FileOutputStream, EndCallsCompletionThenClosesButNeverClosesStandardStreams) {
  std::FILE* file = std::tmpfile();
  auto stream = FileOutputStream::withHandle(file);
  std::vector<std::string> events;
  WritableByteStreamType& byteStream = *stream;
  // The completion records whether the handle is still there, which proves the order: first the
  // callback, then the close.
  end(byteStream, std::nullopt, [&] { events.push_back(stream->handle() ? "done, open" : "done, closed"); });
  EXPECT_EQ(events, (std::vector<std::string>{"done, open"}));
  EXPECT_EQ(stream->handle(), nullptr);

  FileOutputStream out(stdout);
  // A stream on stdout does not own its handle, so close leaves both the handle and the process's
  // output usable.
  EXPECT_FALSE(out.ownsHandle());
  out.close();
  EXPECT_EQ(out.handle(), stdout);
  EXPECT_TRUE(FileOutputStream(nullptr).ownsHandle());
}
