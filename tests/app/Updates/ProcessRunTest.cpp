// Process::run and its result: the text accessors, the printable form with
// its 72-character preview, and complete output of children that print a
// lot, die by a signal or cannot be started.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "Platform/Foundation/Process.h"
#include "tests/app/Updates/FakeSwiftFixture.h"

namespace wendaro {
namespace {

using foundation::Data;
using foundation::Process;
using testing::json;

Data bytes(const std::string& text) { return Data::fromText(text); }

// The count is of pieces, not bytes: 73 times "\r\n" is 146 bytes but 73 characters. A count of
// zero or below gives an empty string.
std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The output stands bare only when the status is 0 and standard error is empty. Otherwise the long
// form quotes it, after any status other than 0 and before any standard error.
TEST(FancyResult, DescriptionAndPreview) {
  // Three emoji held together by two joiners: 5 scalars and 18 bytes. 72 of them are 1296 bytes
  // and must still come out uncut.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character
  // Two regional indicators pair up into one character. In the row with 72 flags and a single
  // indicator, the unpaired one is character 73, so it alone is cut.
  const std::string flag = "\U0001F1E9\U0001F1EA";
  const std::string accented = "e\u0301";
  struct Case {
    std::int64_t status;
    std::string out, err, description;
  };
  // The limit is inclusive: 72 letters stay whole and 73 become 72 plus the dots. Data that is not
  // UTF-8 shows its size instead, as for the lone lead byte 0xC3, which gives "1 bytes".
  for (const auto& c : std::vector<Case>{
           {0, "hello", "", "hello"},
           {1, "", "", "<ProcessResult: 1 \"\">"},
           {0, "out", "warning", "<ProcessResult: \"out\" stderr=\"warning\">"},
           {-15, "x", "", "<ProcessResult: -15 \"x\">"},
           {0, std::string(72, 'a'), "", std::string(72, 'a')},
           {0, std::string(73, 'a'), "", std::string(72, 'a') + "..."},
           {0, "\xff\xfe\x01", "", "3 bytes"},
           {2, "ok", "\xc3", "<ProcessResult: 2 \"ok\" stderr=\"1 bytes\">"},
           // Characters, not bytes or scalars, are counted.
           {0, repeated(family, 72), "", repeated(family, 72)},
           {0, repeated(family, 73), "", repeated(family, 72) + "..."},
           {0, repeated(flag, 73), "", repeated(flag, 72) + "..."},
           {0, repeated(flag, 72) + "\U0001F1E9", "", repeated(flag, 72) + "..."},
           {0, repeated(accented, 73), "", repeated(accented, 72) + "..."},
           {0, repeated("\r\n", 73), "", repeated("\r\n", 72) + "..."},
           {0, repeated("\u1100\u1161\u11A8", 73), "", repeated("\u1100\u1161\u11A8", 72) + "..."},
           {0, repeated("\u0915\u093F", 73), "", repeated("\u0915\u093F", 72) + "..."},
       }) {
    SCOPED_TRACE(c.description);
    // The parentheses around the braced result are needed: the preprocessor does not group by
    // braces and would split the macro's arguments at the commas.
    EXPECT_EQ((Process::FancyResult{c.status, bytes(c.out), bytes(c.err)}.description()), c.description);
  }
}

TEST(FancyResult, TextAccessors) {
  Process::FancyResult result{0, bytes("a\n\nb\n"), bytes("\xff")};
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.outputText(), "a\n\nb\n");
  // The byte 0xFF never occurs in UTF-8, so the accessor answers a fixed placeholder instead of
  // damaged text.
  EXPECT_EQ(result.errorText(), "<binary data>");
  // Empty pieces are dropped, both between the two newlines and after the last one.
  EXPECT_EQ(result.outputLines(), (std::vector<std::string>{"a", "b"}));
  // The separator is a whole code point. One that does not occur leaves the text as a single
  // piece, newlines included.
  EXPECT_EQ(result.outputLines(U'\u00e9'), (std::vector<std::string>{"a\n\nb\n"}));
  // A NUL is a character of UTF-8 text.
  EXPECT_EQ((Process::FancyResult{1, bytes(std::string("a\0b", 3)), {}}.outputText()), std::string("a\0b", 3));
  EXPECT_FALSE((Process::FancyResult{1, {}, {}}.succeeded()));
}

class ProcessRun : public testing::FakeSwiftTest {};

TEST_F(ProcessRun, CollectsBothPipesCompletely) {
  // More than a pipe holds on each stream: a reader that finished one pipe
  // before the other would wait for ever.
  auto folder = makePackage("big", {{"stdout", {{"filler", 1 << 20}}}, {"stderr", {{"filler", 1 << 20}}}});
  auto result = Process::run((bin_ / "swift").string(), {"package", "update"}, folder.string());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.outputData.size(), 1u << 20);
  EXPECT_EQ(result.errorData.size(), 1u << 20);
  // The status is 0, but text on standard error still forces the long form. Each stream is cut to
  // 72 characters on its own.
  EXPECT_EQ(result.description(), "<ProcessResult: \"" + std::string(72, 'x') + "...\" stderr=\"" + std::string(72, 'x') + "...\">");
}

// A normal exit gives its code and death by a signal gives the signal's plain number, so SIGKILL
// is 9 and not 128 + 9. What the child printed before its end is kept in either case.
TEST_F(ProcessRun, StatusOfEveryEnding) {
  struct Case {
    json behaviour;
    std::int64_t status;
    std::string out;
  };
  for (const auto& c : std::vector<Case>{
           {{{"stdout", "done\n"}}, 0, "done\n"},
           {{{"exit", 3}, {"stdout", "partial"}}, 3, "partial"},
           {{{"signal", SIGKILL}, {"stdout", "before"}}, SIGKILL, "before"},
           {{{"signal", SIGSEGV}}, SIGSEGV, ""},
           {json::object(), 0, ""},
       }) {
    SCOPED_TRACE(c.behaviour.dump());
    auto folder = makePackage("endings", c.behaviour);
    auto result = Process::run((bin_ / "swift").string(), {}, folder.string());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.outputText(), c.out);
  }
}

// A tool that cannot be started gives an ordinary result, with the reason as error text and no
// output. The last of the four tools is an empty path.
TEST_F(ProcessRun, ALaunchFailureIsStatus127) {
  auto scripts = testing::testHome() / "scripts";
  std::filesystem::create_directories(scripts);
  testing::writeText(scripts / "no-interpreter", "#!/nonexistent/interpreter\necho hi\n");
  // With the execute bit set, only the missing interpreter can stop the launch. Without it this
  // would repeat the case of the file that is not executable.
  std::filesystem::permissions(scripts / "no-interpreter", std::filesystem::perms::owner_all);
  testing::writeText(scripts / "not-executable", "plain");
  for (const std::string& tool : {(scripts / "no-interpreter").string(), (scripts / "not-executable").string(),
                                 (scripts / "missing").string(), std::string()}) {
    SCOPED_TRACE(tool);
    auto result = Process::run(tool, {"package", "update"});
    EXPECT_EQ(result.status, 127);
    EXPECT_TRUE(result.outputData.empty());
    EXPECT_FALSE(result.errorText().empty());
  }
  // A working folder that does not exist cannot be entered.
  EXPECT_EQ(Process::run((bin_ / "swift").string(), {}, (scripts / "nowhere").string()).status, 127);
}

TEST_F(ProcessRun, WithoutAFolderTheChildStartsInOurs) {
  auto folder = makePackage("here", {{"stdout", "ran"}});
  char previous[4096];
  ASSERT_TRUE(::getcwd(previous, sizeof previous));
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  auto withEmpty = Process::run((bin_ / "swift").string(), {}, "");
  auto withNone = Process::run((bin_ / "swift").string(), {});
  // The working folder belongs to the whole test process, so it is put back before any expectation
  // on the results is checked. A fatal assertion between the two changes would leave later tests
  // in the package folder.
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(withEmpty.outputText(), "ran");
  EXPECT_EQ(withNone.outputText(), "ran");
  auto logged = runs();
  // The loop below would pass without checking anything if the log were empty, so the count comes
  // first.
  ASSERT_EQ(logged.size(), 2u);
  // The kernel reports a working folder with its links resolved, so the expected path has to be
  // canonical too.
  for (const auto& run : logged) EXPECT_EQ(run["cwd"], std::filesystem::canonical(folder).string());
}

}  // namespace
}  // namespace wendaro
