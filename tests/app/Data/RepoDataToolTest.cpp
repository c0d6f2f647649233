// The repo-data-tool contract: the coded value on standard output and exit
// status 0, or the parsing's log line on standard error and a non-zero exit.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

// The result of one run; status stays -1 when the tool did not exit normally, for instance when a
// signal ended it.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

using testing::readFile;

// Runs the tool through the shell with both output streams sent to files, as std::system gives
// back nothing but a status.
ToolRun runTool(const std::string& command, const std::string& content) {
  const auto folder = testing::testHome();
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // tool starts.
  std::ofstream(folder / "input") << content;
  std::string line = std::string(REPO_DATA_TOOL) + " " + command + " " + (folder / "input").string() + " >" +
                     (folder / "out").string() + " 2>" + (folder / "err").string();
  int raw = std::system(line.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512
  // and has to be unpacked.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(folder / "out"), readFile(folder / "err")};
}

TEST(RepoDataTool, PrintsTheCodedValueOrTheRejection) {
  struct Case {
    std::string command, input;
    int status;
    // An empty part is found in any text, so an empty expectation checks nothing by itself.
    std::string out;  // contained in standard output
    std::string err;  // contained in standard error
  };
  // The second package lacks the needed fields, yet its row expects status 0: a bad element does
  // not reject the reply, while a results list without a usable one does.
  for (const auto& c : std::vector<Case>{
           {"github", R"({"id": 7, "name": "n", "owner": {"login": "o"}, "stargazers_count": 42, "description": ""})", 0,
            "\"stars\" : 42", ""},
           {"github", R"({"id": 7, "name": "n", "owner": "o", "stargazers_count": 42})", 1, "",
            "ERROR: unexpected top-level GH json, could not map:"},
           {"github", "[[[", 1, "", "ERROR: could not parse JSON data:"},
           {"package-index", R"({"results": [{"packageId": "X", "packageName": "A", "repositoryOwner": "o"}, {"packageName": 1}]})", 0,
            "\"url\" : \"https://github.com/o/A.git\"", ""},
           {"package-index", R"({"results": ["A"]})", 1, "", "ERROR: unexpected top-level B&M json:"},
           {"readme", "![b](https://img.shields.io/badge/a-b-c.svg)", 0, "\"a-b-c\"", ""},
           {"wiki", "x", 2, "", "usage: repo-data-tool github|package-index|readme FILE"},
       }) {
    SCOPED_TRACE(c.command + " " + c.input);
    auto run = runTool(c.command, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // The containment check above would let partial output pass, so a failed run is also held to
    // printing nothing.
    if (c.status != 0) {
      EXPECT_EQ(run.out, "");
    }
  }
}

}  // namespace
}  // namespace wendaro
