// The contract every tool of build/tests/ keeps: exit status 2 with one
// line on standard error for bad arguments or an input it cannot read (a
// folder, a link to /dev/zero, a FIFO without a writer, a file over the
// limit, a missing file), 1 with one line for input its parser refuses,
// never a signal and never a wait.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Platform/Foundation/FileManager.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using wendaro::testing::HostileFile;

// The status stays -1 when the shell itself did not exit normally, which matches no expected
// status.
struct ToolRun {
  int status = -1;  // the exit status; 128 + the signal when one ended it
  std::string out, err;
};

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
  std::string text = "'";
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// Runs the tool with standard input from a file; `timeout` ends a tool that
// waits (status 124).
ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments, const std::string& input) {
  const fs::path folder = wendaro::testing::testHome();
  // The count is taken as milliseconds, while the timeout command reads seconds: 30000 becomes 30.
  const auto seconds = wendaro::testing::scaledTimeout(std::chrono::seconds(30)).count() / 1000;
  std::string line = "timeout -s KILL " + std::to_string(seconds) + " " + quoted(std::string(WENDARO_TOOLS_DIR) + "/" + tool);
  for (const auto& argument : arguments) line += " " + quoted(argument);
  // The shell opens these files before timeout starts, so the input must be one that opens without
  // waiting; a FIFO with no writer would block outside the time limit. Each run overwrites out and
  // err, so they are read back before the next one.
  line += " <" + quoted(input) + " >" + quoted((folder / "out").string()) + " 2>" + quoted((folder / "err").string());
  int raw = std::system(line.c_str());
  ToolRun run;
  if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.out = wendaro::testing::readFile(folder / "out");
  run.err = wendaro::testing::withoutLeakSuppressionTable(wendaro::testing::readFile(folder / "err"));
  return run;
}

// Bytes no parser takes: NULs, bytes that are no UTF-8, brackets.
std::string garbage() {
  // A fixed seed gives the same bytes in every run, so a failure can be repeated. The unsigned
  // state wraps on overflow, and the byte comes from bits 16 to 23, because the low bits of such a
  // generator repeat after short periods. The first state is 3554416254, which gives the byte
  // 0xDC.
  std::string bytes;
  unsigned state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1103515245 + 12345;
    bytes += static_cast<char>((state >> 16) & 0xFF);
  }
  return "{[\xff\xfe" + bytes;
}

// Puts the input files into the test's home and maps a name in braces to the path of each, so that
// the table of cases can be written without knowing the paths.
class ToolContract : public ::testing::Test {
 protected:
  void SetUp() override {
    using foundation::FileManager;
    const fs::path home = wendaro::testing::testHome();
    files_["{garbage}"] = write("garbage", garbage());
    files_["{folder}"] = (home / "folder").string();
    fs::create_directories(home / "folder");
    // Only the path is recorded; nothing may create this file, or the missing-file cases would
    // test something else.
    files_["{missing}"] = (home / "missing").string();
    const std::pair<const char*, HostileFile> hostile[] = {
        {"{zero}", HostileFile::devZero}, {"{fifo}", HostileFile::fifo}, {"{big}", HostileFile::oversize}};
    for (const auto& [name, kind] : hostile) {
      const fs::path path = home / "hostile" / name;
      wendaro::testing::placeHostileFile(path, kind, FileManager::documentReadLimit);
      files_[name] = path.string();
    }
    // Package.resolved stops at 16 MiB.
    wendaro::testing::placeHostileFile(home / "big-pins", HostileFile::oversize, std::size_t(16) << 20);
    // A file of its own, because its size is set from the 16 MiB limit and not from
    // documentReadLimit as for {big}. The package-tool cases that read pins use it in place of
    // {big}.
    files_["{bigPins}"] = (home / "big-pins").string();
    files_["{pins}"] = write("pins", R"({"pins": [{"identity": "a", "location": "https://x/a.git",
                                                "state": {"revision": "1"}}], "version": 2})");
    files_["{text}"] = write("text.json", R"({"text": "Hello"})");
    // Valid JSON with a number where the text belongs, so the refusal has to come from checking
    // the content and not from the JSON syntax.
    files_["{textNumber}"] = write("text-number.json", R"({"text": 5})");
    files_["{runLocation}"] = write("run-location.json", R"({"text": "Hi", "runs": [{"location": "x"}]})");
    std::string deep;
    // 600 nested elements, none closed. The html mode is expected to refuse this depth with 1,
    // though it takes the garbage bytes with 0.
    for (int i = 0; i < 600; ++i) deep += "<div>";
    files_["{deep}"] = write("deep.html", deep);
    files_["{null}"] = "/dev/null";
    files_["{devzero}"] = "/dev/zero";
  }

  // Binary mode and the string's own length keep NULs and line ends as they are. The temporary
  // stream closes at the end of its statement, so the file is complete before a tool is started on
  // it.
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = wendaro::testing::testHome() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Looks up the whole word and returns an unknown one unchanged. Names inside a longer word are
  // replaced only in the loop over the cases.
  std::string file(const std::string& word) const {
    auto found = files_.find(word);
    return found == files_.end() ? word : found->second;
  }

  std::map<std::string, std::string> files_;
};

TEST_F(ToolContract, BadArgumentsUnreadableAndRefusedInput) {
  struct Case {
    std::string tool;
    std::vector<std::string> arguments;  // {names} stand for the files above
    int status;
    std::string input = "{null}";  // standard input
  };
  std::vector<Case> cases;
  // Adds five cases that expect 2, one for each kind of unreadable input, with the input placed
  // between `before` and `after`. With {"diff"} and {"{pins}"} the first is: diff {folder} {pins}.
  // A tool with a limit of its own passes another oversized file as `big`.
  auto unreadable = [&](const std::string& tool, std::vector<std::string> before, std::vector<std::string> after = {},
                        const std::string& big = "{big}") {
    for (const char* input : {"{folder}", "{zero}", "{fifo}", "{missing}"}) {
      std::vector<std::string> arguments = before;
      arguments.push_back(input);
      arguments.insert(arguments.end(), after.begin(), after.end());
      cases.push_back({tool, arguments, 2});
    }
    std::vector<std::string> arguments = before;
    arguments.push_back(big);
    arguments.insert(arguments.end(), after.begin(), after.end());
    cases.push_back({tool, arguments, 2});
  };

  cases.push_back({"strings-tool", {}, 2});
  cases.push_back({"strings-tool", {"{garbage}", "more"}, 2});
  unreadable("strings-tool", {});
  cases.push_back({"strings-tool", {"{garbage}"}, 1});

  cases.push_back({"markdown-tool", {}, 2});
  cases.push_back({"markdown-tool", {"--bogus"}, 2});
  unreadable("markdown-tool", {});
  unreadable("markdown-tool", {}, {"--page"});
  cases.push_back({"markdown-tool", {"{garbage}"}, 0});

  cases.push_back({"html-text-tool", {}, 2});
  cases.push_back({"html-text-tool", {"bogus", "{garbage}"}, 2});
  unreadable("html-text-tool", {"html"});
  unreadable("html-text-tool", {"markdown"});
  cases.push_back({"html-text-tool", {"html", "{garbage}"}, 0});
  cases.push_back({"html-text-tool", {"html", "{deep}"}, 1});

  cases.push_back({"text-tool", {}, 2});
  cases.push_back({"text-tool", {"{text}"}, 2});
  cases.push_back({"text-tool", {"{text}", "measure", "abc"}, 2});
  cases.push_back({"text-tool", {"{text}", "measure"}, 2});
  cases.push_back({"text-tool", {"{text}", "hit", "a", "b", "c"}, 2});
  cases.push_back({"text-tool", {"{text}", "lines", "-1", "2"}, 2});
  cases.push_back({"text-tool", {"{text}", "frobnicate"}, 2});
  unreadable("text-tool", {}, {"measure", "100"});
  // The endless input arrives on standard input here, so the tool has to stop reading by itself
  // and end with 2 before the time limit kills it.
  cases.push_back({"text-tool", {"-", "measure", "100"}, 2, "{devzero}"});
  cases.push_back({"text-tool", {"{garbage}", "measure", "100"}, 1});
  cases.push_back({"text-tool", {"{textNumber}", "measure", "100"}, 1});
  cases.push_back({"text-tool", {"{runLocation}", "measure", "100"}, 1});
  cases.push_back({"text-tool", {"{text}", "measure", "100"}, 0});

  cases.push_back({"layout-tool", {"--bogus"}, 2});
  cases.push_back({"layout-tool", {"--edits"}, 2});
  unreadable("layout-tool", {"--edits"});
  cases.push_back({"layout-tool", {}, 2, "{devzero}"});
  cases.push_back({"layout-tool", {}, 1, "{garbage}"});

  cases.push_back({"collection-layout-tool", {"extra"}, 2});
  cases.push_back({"collection-layout-tool", {}, 2, "{devzero}"});
  cases.push_back({"collection-layout-tool", {}, 1, "{garbage}"});

  cases.push_back({"compression-tool", {}, 2});
  cases.push_back({"compression-tool", {"decode", "0xZZ"}, 2});
  cases.push_back({"compression-tool", {"decode", "0x999"}, 2});
  for (const char* algorithm : {"0x100", "0x101", "0x205", "0x306", "0x801"}) {
    // Endless zeros count as refused data for the decoders and give 1, unlike the other tools fed
    // from {devzero}, which give 2. An unknown algorithm is a bad argument, as in the two cases
    // above.
    cases.push_back({"compression-tool", {"decode", algorithm}, 1, "{devzero}"});
    cases.push_back({"compression-tool", {"decode", algorithm}, 1, "{garbage}"});
  }

  cases.push_back({"repo-data-tool", {}, 2});
  cases.push_back({"repo-data-tool", {"bogus", "{garbage}"}, 2});
  unreadable("repo-data-tool", {"github"});
  cases.push_back({"repo-data-tool", {"github", "{garbage}"}, 1});
  cases.push_back({"repo-data-tool", {"package-index", "{garbage}"}, 1});
  cases.push_back({"repo-data-tool", {"readme", "{garbage}"}, 0});

  cases.push_back({"package-tool", {}, 2});
  cases.push_back({"package-tool", {"pins"}, 2});
  unreadable("package-tool", {"pins"}, {}, "{bigPins}");
  cases.push_back({"package-tool", {"pins", "{garbage}"}, 1});
  unreadable("package-tool", {"diff"}, {"{pins}"}, "{bigPins}");
  // The same inputs again as the second file of the diff, so that both positions are covered.
  unreadable("package-tool", {"diff", "{pins}"}, {}, "{bigPins}");
  cases.push_back({"package-tool", {"diff", "{pins}", "{garbage}"}, 1});
  unreadable("package-tool", {"describe"});
  cases.push_back({"package-tool", {"describe", "{garbage}"}, 1});
  unreadable("package-tool", {"deps"});
  cases.push_back({"package-tool", {"deps", "{garbage}"}, 1});

  cases.push_back({"icon-sheet-tool", {}, 2});
  cases.push_back({"icon-sheet-tool", {"--bogus"}, 2});
  cases.push_back({"icon-sheet-tool", {"--sizes", "abc", "--out", "x.png"}, 2});
  cases.push_back({"icon-sheet-tool", {"--only", "no-such-drawing", "--out", "x.png"}, 2});
  // The arguments are good but the picture cannot be written, since the folders do not exist; that
  // gives 1 and not 2.
  cases.push_back({"icon-sheet-tool", {"--style", "--out", "{folder}/no/such/folder/x.png"}, 1});

  for (const Case& c : cases) {
    std::vector<std::string> arguments;
    std::string call = c.tool;
    for (const auto& word : c.arguments) {
      std::string argument = word;
      for (const auto& [name, path] : files_) {
        // Replaces a name inside a longer word too, as in {folder}/no/such/folder/x.png. Each name
        // is tried once per word, so a path that contains its own name, such as hostile/{zero}, is
        // not expanded again.
        if (auto at = argument.find(name); at != std::string::npos) argument.replace(at, name.size(), path);
      }
      arguments.push_back(argument);
      // The trace keeps the names in braces, so a failing call reads like its entry in the table.
      call += " " + word;
    }
    call += " < " + c.input;
    SCOPED_TRACE(call);
    ToolRun run = runTool(c.tool, arguments, file(c.input));
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      // Both checks together mean exactly one complete line: a second line without a line end
      // would pass the count but fail the ending. Runs expected to succeed may print anything on
      // standard error.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    }
  }
}

}  // namespace
