// The package tool operation against the fake `swift`: how the child is
// started (argument vector, folder, standard input, environment, no
// terminal), what becomes of its output (lines, the JSON after the first
// brace) and its failures, and cancelling: the child's whole process group
// ends, also when it ignores SIGTERM or a cancel races the launch (a child
// in a PID namespace of its own gets SIGKILL at once).

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "app/Updates/SwiftPackageOperation.h"
#include "tests/app/Updates/FakeSwiftFixture.h"

namespace wendaro {
namespace {

using foundation::AnyArray;
using foundation::AnyValue;
using testing::json;
using Format = SwiftPackageOperation::Format;
using SwiftPackageError = SwiftPackageOperation::SwiftPackageError;

class SwiftPackageOperationTest : public testing::FakeSwiftTest {
 protected:
  // Only builds the operation, so that a test can choose the thread and the moment of main() and
  // cancel(). The tool is looked up on each call, which needs the fake to be on the search path by
  // then.
  std::shared_ptr<SwiftPackageOperation> operation(const std::filesystem::path& folder, Format format,
                                                   const std::string& call = "package update") {
    return std::make_shared<SwiftPackageOperation>(folderURL(folder), call, SwiftPackageOperation::swiftToolPath(), format);
  }
  // Calls main() on the test's own thread. It returns once the run is over, so the output and the
  // error can be read without waiting.
  std::shared_ptr<SwiftPackageOperation> run(const std::filesystem::path& folder, Format format) {
    auto op = operation(folder, format);
    op->main();
    return op;
  }
};

// Null means either no error or an error of another type, so the callers check the pointer before
// they read the kind.
const SwiftPackageError* swiftError(const SwiftPackageOperation& op) {
  auto error = op.error();
  return error ? error->as<SwiftPackageError>() : nullptr;
}

// The value that the lines format is expected to give: an array of strings. No output at all is
// texts({""}), one empty line, and not an empty array.
AnyValue texts(const std::vector<std::string>& lines) { return AnyValue(AnyArray(lines.begin(), lines.end())); }

TEST_F(SwiftPackageOperationTest, StartsTheToolFromAnArgumentVectorInThePackageFolder) {
  // Standard input of the test holds data: the child must not get it.
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::write(input[1], "y\n", 2), 2);
  // The write end stays open in the test, so a child that inherited this input would read "y" and
  // not the end of file expected below.
  ASSERT_EQ(::dup2(input[0], STDIN_FILENO), STDIN_FILENO);

  // The name is a trap for a shell, which would split it at the blank and run "touch x" after the
  // semicolon. The three checks for a file "x" below cover the folders where such a command could
  // have run.
  auto folder = makePackage("a b;touch x", {{"stdout", "Updating\n"}});
  auto op = run(folder, Format::lines);
  ASSERT_FALSE(op->error()) << op->error()->description();
  // The text after the last newline counts as a line, here an empty one.
  EXPECT_EQ(op->output(), texts({"Updating", ""}));

  auto logged = runs();
  ASSERT_EQ(logged.size(), 1u);
  const json& child = logged[0];
  EXPECT_EQ(child["argv"], json::array({"package", "update"}));
  EXPECT_EQ(child["cwd"], folder.string());
  EXPECT_EQ(child["pwd"], folder.string());
  EXPECT_EQ(child["stdin"], "eof");
  // With this setting git fails when it needs credentials instead of asking for them.
  EXPECT_EQ(child["git_terminal_prompt"], "0");
  // A session without a terminal, led by the process started (the tool, or
  // the bwrap holding its PID namespace): a prompt fails at once.
  EXPECT_NE(child["tty"], "opened");
  EXPECT_EQ(child["sid"], op->process()->processIdentifier());
  // The child's group carries the id of the process started, so one signal to that group reaches
  // the tool and the children that stay in it.
  EXPECT_EQ(child["pgid"], op->process()->processIdentifier());
  EXPECT_FALSE(std::filesystem::exists(folder / "x"));
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "x"));
  EXPECT_FALSE(std::filesystem::exists("x"));
  EXPECT_EQ(op->process()->terminationStatus(), 0);
}

TEST_F(SwiftPackageOperationTest, OutputOrError) {
  // Each row expects either an output or an error, and the other stays empty. The status and the
  // error text are compared only for callFailed.
  struct Case {
    std::string name;
    json behaviour;
    Format format;
    std::optional<AnyValue> output;
    std::optional<SwiftPackageError::Case> error;
    std::int64_t status = 0;
    std::string errorText;
  };
  // The brackets balance, so the text is well-formed JSON and only its depth can make the parser
  // refuse it.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // Holds no brace, because the JSON is taken to start at the first one in the output.
  const std::string progress = "Fetching https://github.com/o/a.git\nComputing version\n";
  // Cutting at the first brace decides the array rows. "[1, 2]" has none and counts as no output,
  // while the array of objects is cut to {"a": 1}, {"b": 2}] and fails on what follows the first
  // object. A failed call wins over its output: the "status 1" row prints a valid {} and still
  // ends in callFailed. In the CRLF row the two characters break the line separately, hence the
  // empty text between "a" and "b".
  for (const auto& c : std::vector<Case>{
           {"lines with CRLF", {{"stdout", "a\r\nb\n"}}, Format::lines, texts({"a", "", "b", ""}), {}, 0, ""},
           {"lines of every newline", {{"stdout", "a\u2028b\u0085c\x0b" "d"}}, Format::lines, texts({"a", "b", "c", "d"}), {}, 0, ""},
           {"no output", json::object(), Format::lines, texts({""}), {}, 0, ""},
           {"binary lines", {{"stdout", {{"base64", "/wA+"}}}}, Format::lines, texts({"<binary data>"}), {}, 0, ""},
           {"stderr ignored", {{"stdout", "ok"}, {"stderr", "warning: x"}}, Format::lines, texts({"ok"}), {}, 0, ""},
           {"json after progress", {{"stdout", progress + "{\"name\": \"a\", \"n\": [1]}\n"}}, Format::json,
            AnyValue(foundation::AnyDictionary{{"name", "a"}, {"n", AnyArray{1}}}), {}, 0, ""},
           {"json nothing", json::object(), Format::json, {}, SwiftPackageError::Case::noOutput, 0, ""},
           {"json no brace", {{"stdout", "[1, 2]\n"}}, Format::json, {}, SwiftPackageError::Case::noOutput, 0, ""},
           {"json top-level array", {{"stdout", "[{\"a\": 1}, {\"b\": 2}]"}}, Format::json, {},
            SwiftPackageError::Case::couldNotParseJSON, 0, ""},
           {"json trailing text", {{"stdout", "{\"a\": 1} done"}}, Format::json, {}, SwiftPackageError::Case::couldNotParseJSON, 0, ""},
           {"json too deep", {{"stdout", "{\"a\": " + deep + "}"}}, Format::json, {}, SwiftPackageError::Case::couldNotParseJSON, 0, ""},
           {"status 1", {{"exit", 1}, {"stdout", "{}"}, {"stderr", "error: no Package.swift"}}, Format::json, {},
            SwiftPackageError::Case::callFailed, 1, "error: no Package.swift"},
           {"status 1 binary stderr", {{"exit", 1}, {"stderr", {{"base64", "/w=="}}}}, Format::lines, {},
            SwiftPackageError::Case::callFailed, 1, "<binary data>"},
           {"killed", {{"signal", SIGKILL}, {"stdout", "a\n"}}, Format::lines, {}, SwiftPackageError::Case::callFailed,
            SIGKILL, ""},
       }) {
    SCOPED_TRACE(c.name);
    auto op = run(makePackage("outputs", c.behaviour), c.format);
    EXPECT_EQ(op->output(), c.output);
    const SwiftPackageError* error = swiftError(*op);
    // Compares presence in both directions, so an unexpected error stops the test just as a
    // missing one does.
    ASSERT_EQ(error != nullptr, c.error.has_value());
    if (!error) continue;
    EXPECT_EQ(error->kind(), *c.error);
    // Nobody called cancel() here: a failure marks the operation as cancelled by itself, so the
    // flag alone does not tell a cancel from a failure.
    EXPECT_TRUE(op->isCancelled());
    if (error->kind() == SwiftPackageError::Case::callFailed) {
      EXPECT_EQ(error->status(), c.status);
      EXPECT_EQ(error->errorText(), c.errorText);
    }
  }
}

TEST_F(SwiftPackageOperationTest, AMissingToolStartsNothing) {
  auto folder = makePackage("missing", {{"stdout", "x"}});
  auto op = std::make_shared<SwiftPackageOperation>(folderURL(folder), "package update", "/nonexistent/swift", Format::lines);
  op->main();
  const SwiftPackageError* error = swiftError(*op);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), SwiftPackageError::Case::swiftMissing);
  EXPECT_EQ(error->description(), "swiftMissing(driver: \"/nonexistent/swift\")");
  // The missing tool is noticed before a process object exists, so there is neither a status nor a
  // log entry.
  EXPECT_FALSE(op->process());
  EXPECT_TRUE(runs().empty());

  // Without `swift` on the search path the operations try the usual place.
  setenv("PATH", (root_ / "empty").c_str(), 1);
  EXPECT_EQ(SwiftPackageOperation::swiftToolPath(), "/usr/bin/swift");
}

TEST_F(SwiftPackageOperationTest, CancelEndsTheChildAndItsGrandchild) {
  struct Case {
    bool ignoreTerm;
    int signal;
  };
  // Applies to the child that heeds SIGTERM. The one that ignores it ends by SIGKILL either way.
  const int terminated = foundation::Process::ownPidNamespacesAvailable() ? SIGKILL : SIGTERM;
  for (const auto& c : {Case{false, terminated}, Case{true, SIGKILL}}) {
    SCOPED_TRACE(c.ignoreTerm);
    // A log left from the first round would satisfy the wait below at once, and runs()[0] would
    // then name the earlier child.
    std::filesystem::remove(logFile_);
    auto op = operation(
        makePackage("cancel", {{"delay_ms", 60'000}, {"grandchild_ms", 60'000}, {"ignore_sigterm", c.ignoreTerm}}),
        Format::lines);
    // main() blocks until the child has ended, so it needs a thread of its own. The lambda holds a
    // copy of the shared pointer.
    std::thread worker([op] { op->main(); });
    // The log entry proves that the child is running, which keeps this case apart from a cancel
    // before the launch.
    ASSERT_TRUE(testing::eventually([&] { return !runs().empty(); }));
    op->cancel();
    // The error is set by main() on the worker, so it is read only after the join.
    worker.join();
    const SwiftPackageError* error = swiftError(*op);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SwiftPackageError::Case::callFailed);
    EXPECT_EQ(error->status(), c.signal);
    EXPECT_TRUE(op->isCancelled());
    const json child = runs()[0];
    // Polled, because the grandchild may vanish a little later than main() returns.
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(child["grandchild"].get<long long>()); }));
  }
}

TEST_F(SwiftPackageOperationTest, ACancelBeforeTheLaunchStillEndsTheChild) {
  auto op = operation(makePackage("early", {{"delay_ms", 60'000}}), Format::lines);
  // An early cancel does not skip the launch: main() still starts the child and then ends it, so
  // the error carries a signal as its status and is not a special kind.
  op->cancel();
  op->main();
  const SwiftPackageError* error = swiftError(*op);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), SwiftPackageError::Case::callFailed);
  EXPECT_EQ(error->status(), foundation::Process::ownPidNamespacesAvailable() ? SIGKILL : SIGTERM);
}

// The tool exits at once, but its grandchild lives on with the output pipe open, so a reader that
// waited for the end of file would be held for a minute.
TEST_F(SwiftPackageOperationTest, AGrandchildHoldingTheOutputIsNotWaitedFor) {
  auto op = operation(makePackage("held", {{"stdout", "{\"done\": true}"}, {"grandchild_ms", 60'000}}), Format::json);
  op->main();  // returns within the kill grace, not the grandchild's minute
  EXPECT_EQ(op->output(), AnyValue(foundation::AnyDictionary{{"done", true}}));
  const json child = runs()[0];
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(child["grandchild"].get<long long>()); }));
  // No child may stay registered once main() has returned, even after a run that had to stop a
  // grandchild.
  EXPECT_EQ(foundation::Process::runningChildrenCount(), 0u);
}

TEST(SwiftPackageOperationWords, SplitsTheCallAtBlanks) {
  EXPECT_EQ(SwiftPackageOperation::words(SwiftPackageOperation::describeCall),
            (std::vector<std::string>{"package", "describe", "--type", "json"}));
  // A run of blanks separates only once, and blanks at either end add no empty words.
  EXPECT_EQ(SwiftPackageOperation::words("  package   update "), (std::vector<std::string>{"package", "update"}));
  EXPECT_TRUE(SwiftPackageOperation::words("").empty());
}

}  // namespace
}  // namespace wendaro
