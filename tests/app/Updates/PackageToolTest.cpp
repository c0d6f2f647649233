// The package-tool contract: JSON on standard output and exit status 0, or
// exit status 1 (input refused) or 2 (bad arguments, a file that cannot be
// read) with one line on standard error.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/Updates/FakeSwiftFixture.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using nlohmann::json;

// Runs the package tool as a separate program and checks the exit status, output and error text of
// its pins, diff, describe, deps and check commands. Most tests write their input under the test
// home, pass its path to runTool() and compare the ToolRun that comes back, parsing its output as
// JSON. Output and errors go through two files of fixed names, so runs must follow one another.
// The check tests build package folders whose fake `swift` acts as a JSON behaviour tells it, and
// use runs() to see what it logged. parsed() throws on output that is not JSON, which fails the
// test.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
  json parsed() const { return json::parse(out); }
  int errLines() const { return static_cast<int>(std::count(err.begin(), err.end(), '\n')); }
};

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the file and returns its path for the command line. The stream is a temporary, closed at
// the end of its statement, so the content is on disk before the tool starts. A name used again
// replaces the earlier file.
std::string input(const std::string& name, const std::string& content) {
  auto path = testing::testHome() / name;
  std::ofstream(path) << content;
  return path.string();
}

// Goes through the shell, which splits the line at blanks: names and paths in the arguments must
// hold no blanks or shell characters. Each call overwrites the files `out` and `err`, and both are
// read into the result before it returns.
ToolRun runTool(const std::string& arguments) {
  const auto folder = testing::testHome();
  std::string line = std::string(PACKAGE_TOOL) + " " + arguments + " >" + (folder / "out").string() + " 2>" +
                     (folder / "err").string();
  int raw = std::system(line.c_str());
  // A run that did not exit normally gives -1, which matches none of the statuses the tests
  // expect.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileText(folder / "out"), fileText(folder / "err")};
}

// One pin for each shape of state: a with a version, b on a branch, c with a revision alone, and
// "bad" with no state, which is dropped with a warning.
const std::string v1 = R"({"object": {"pins": [
  {"package": "a", "repositoryURL": "https://x/a.git", "state": {"branch": null, "revision": "1", "version": "1.0.0"}},
  {"package": "b", "repositoryURL": "https://x/b.git", "state": {"branch": "main", "revision": "2", "version": null}},
  {"package": "c", "repositoryURL": "https://x/c.git", "state": {"revision": "3"}},
  {"package": "bad", "repositoryURL": "https://x/bad.git"}]}, "version": 1})";
// Against v1, a is unchanged, b moves from revision 2 to 9, c is missing and d is new. The
// registry pin has no revision and is left out with a warning.
const std::string v2 = R"({"pins": [
  {"identity": "a", "kind": "remoteSourceControl", "location": "https://x/a.git", "state": {"revision": "1", "version": "1.0.0"}},
  {"identity": "b", "kind": "remoteSourceControl", "location": "https://x/b.git", "state": {"revision": "9", "branch": "main"}},
  {"identity": "d", "kind": "remoteSourceControl", "location": "https://x/d.git", "state": {"revision": "4"}},
  {"identity": "reg", "kind": "registry", "location": "https://r.example", "state": {"version": "2.0.0"}}], "version": 2})";

TEST(PackageTool, Pins) {
  auto run = runTool("pins " + input("v1.resolved", v1));
  ASSERT_EQ(run.status, 0) << run.err;
  json printed = run.parsed();
  ASSERT_EQ(printed["pins"].size(), 3u);
  // The whole object is compared, so a branch that is null in the input must be printed as null,
  // not dropped.
  EXPECT_EQ(printed["pins"][0], json::parse(R"({"package": "a", "repositoryURL": "https://x/a.git", "revision": "1",
                                                 "version": "1.0.0", "branch": null})"));
  EXPECT_EQ(printed["pins"][1]["branch"], "main");
  EXPECT_EQ(printed["pins"][1]["version"], nullptr);
  EXPECT_EQ(printed["pins"][2]["package"], "c");
  ASSERT_EQ(printed["warnings"].size(), 1u);
  EXPECT_TRUE(printed["warnings"][0].get<std::string>().starts_with("WARN: pin has no state object: ["));
  // The warning quotes the pin, and must do so on one line although the JSON it came from may span
  // several.
  EXPECT_EQ(printed["warnings"][0].get<std::string>().find('\n'), std::string::npos);
  EXPECT_EQ(run.err, "");

  // Valid JSON of the wrong shape, JSON that breaks off, and brackets nested 100,000 deep, which
  // must be refused like the others and not crash the parser.
  for (const std::string& content : {std::string("[1, 2]"), std::string("{\"object\": 1}"), std::string("{\"pins\": ["),
                                    std::string(100'000, '[')}) {
    SCOPED_TRACE(content.substr(0, 20));
    auto failed = runTool("pins " + input("bad.resolved", content));
    EXPECT_EQ(failed.status, 1);
    // A refused pins call still prints JSON, unlike diff, describe and deps, whose output is empty
    // when they refuse.
    EXPECT_EQ(failed.parsed()["pins"], nullptr);
    EXPECT_EQ(failed.errLines(), 1) << failed.err;
  }
  // A file that cannot be read is no refused input but an error of the call.
  auto missing = runTool("pins " + (testing::testHome() / "missing").string());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.errLines(), 1);
}

TEST(PackageTool, Diff) {
  auto run = runTool("diff " + input("old.resolved", v1) + " " + input("new.resolved", v2));
  ASSERT_EQ(run.status, 0) << run.err;
  json printed = run.parsed();
  ASSERT_EQ(printed["added"].size(), 1u);
  EXPECT_EQ(printed["added"][0]["package"], "d");
  ASSERT_EQ(printed["updated"].size(), 1u);
  EXPECT_EQ(printed["updated"][0]["old"]["revision"], "2");
  EXPECT_EQ(printed["updated"][0]["new"]["revision"], "9");
  ASSERT_EQ(printed["removed"].size(), 1u);
  EXPECT_EQ(printed["removed"][0]["package"], "c");
  EXPECT_EQ(printed["warnings"].size(), 2u);  // one per file

  // An old file holding an empty array counts as having no pins, so a, b and d of v2 are all
  // added.
  auto fromNothing = runTool("diff " + input("none.resolved", "[]") + " " + input("new.resolved", v2));
  ASSERT_EQ(fromNothing.status, 0);
  EXPECT_EQ(fromNothing.parsed()["added"].size(), 3u);
  EXPECT_EQ(fromNothing.parsed()["removed"].size(), 0u);

  // A new file without pins is refused instead of reporting every old pin as removed.
  auto toNothing = runTool("diff " + input("old.resolved", v1) + " " + input("none.resolved", "{}"));
  EXPECT_EQ(toNothing.status, 1);
  EXPECT_EQ(toNothing.out, "");
  EXPECT_EQ(toNothing.errLines(), 1);
}

TEST(PackageTool, DescribeAndDependencies) {
  // The line before the JSON is skipped, and module_type comes out as moduleType.
  auto described = runTool("describe " + input("describe.out", R"(Building for debugging...
{"name": "Kit", "path": "/src/Kit", "targets": [
  {"name": "Kit", "c99name": "Kit", "type": "library", "module_type": "SwiftTarget", "path": "Sources/Kit", "sources": ["a.swift"]}]})"));
  ASSERT_EQ(described.status, 0) << described.err;
  EXPECT_EQ(described.parsed(), json::parse(R"({"name": "Kit", "path": "/src/Kit", "targets": [
    {"type": "library", "name": "Kit", "path": "Sources/Kit", "c99name": "Kit", "moduleType": "SwiftTarget", "sources": ["a.swift"]}]})"));

  auto dependencies = runTool("deps " + input("deps.out", R"({"name": "App", "url": "/src/App", "version": "unspecified",
    "dependencies": [{"name": "A", "url": "https://x/a.git", "version": "1.0.0", "dependencies": [
      {"name": "B", "url": "https://x/b.git", "version": "2.0.0", "dependencies": []}]},
      {"name": "B", "url": "https://x/b.git", "version": "2.0.0", "dependencies": []}]})"));
  ASSERT_EQ(dependencies.status, 0) << dependencies.err;
  json tree = dependencies.parsed();
  // A plain path becomes a file URL, and the version "unspecified" becomes null.
  EXPECT_EQ(tree["url"], "file:///src/App");
  EXPECT_EQ(tree["version"], nullptr);
  EXPECT_EQ(tree["dependencies"][0]["dependencies"][0]["name"], "B");
  // B is reached both through A and directly but is listed once; the root itself is not listed.
  EXPECT_EQ(tree["allDependencies"], json::array({"https://x/a.git", "https://x/b.git"}));

  struct Case {
    std::string command, output, error;
  };
  // The expected error is the complete text with its newline, so anything more on standard error
  // fails the case.
  for (const auto& c : std::vector<Case>{{"describe", "error: no Package.swift", "noOutput\n"},
                                         {"describe", "{\"name\": \"Kit\"}", "couldNotMapJSON\n"},
                                         {"deps", "[{\"name\": \"A\"}, 1]", "couldNotParseJSON\n"},
                                         {"deps", "{\"name\": \"A\", \"url\": \"a b\"}", "couldNotMapJSON\n"}}) {
    SCOPED_TRACE(c.output);
    auto failed = runTool(c.command + " " + input("failing.out", c.output));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, c.error);
  }
  EXPECT_EQ(runTool("frobnicate x").status, 2);
}

// A suite of its own, since GoogleTest does not let TEST and TEST_F share one suite name.
class PackageToolCheck : public testing::FakeSwiftTest {};

TEST_F(PackageToolCheck, StatesAndNoPackageFolder) {
  using testing::resolvedV1;
  struct Case {
    std::string name;
    json behaviour;
    // Null leaves the package without a Package.resolved, as in the "fresh" case.
    json resolved;
    std::string state, text, button;
    std::size_t updated;
  };
  // The texts are spelled as UTF-8 bytes. The literal is split before the package name a because a
  // hex escape takes every hex digit that follows, and a is one.
  for (const auto& c : std::vector<Case>{
           {"update", {{"resolved", resolvedV1({{"a", "2"}})}}, resolvedV1({{"a", "1"}}), "updatesAvailable",
            "Package \xE2\x80\x9C" "a\xE2\x80\x9D has an update available.", "Update", 1},
           {"same", {{"resolved", resolvedV1({{"a", "1"}})}}, resolvedV1({{"a", "1"}}), "upToDate",
            "\xF0\x9F\x8E\x89 The package is up to date!", "Check", 0},
           {"fresh", json::object(), nullptr, "notResolved", "Package dependencies not fetched yet.", "Fetch", 0},
           {"broken", {{"exit", 1}}, resolvedV1({{"a", "1"}}), "failed",
            "\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies.", "Retry", 0},
       }) {
    SCOPED_TRACE(c.name);
    auto run = runTool("check " + makePackage(c.name, c.behaviour, c.resolved).string());
    // Even the "failed" state exits with 0: the check itself worked, and its outcome is in the
    // JSON.
    ASSERT_EQ(run.status, 0) << run.err;
    json out = run.parsed();
    EXPECT_EQ(out["state"], c.state);
    EXPECT_EQ(out["text"], c.text);
    EXPECT_EQ(out["button"], c.button);
    EXPECT_EQ(out["updated"].size(), c.updated);
    if (c.updated) {
      EXPECT_EQ(out["updated"][0]["old"]["revision"], "1");
      EXPECT_EQ(out["updated"][0]["new"]["revision"], "2");
    }
    EXPECT_TRUE(out["added"].empty() && out["removed"].empty());
  }

  // A folder without a package is refused; a path that is no folder cannot
  // be read at all.
  std::filesystem::create_directories(root_ / "plain");
  std::ofstream(root_ / "file") << "x";
  for (const auto& [name, status] : std::vector<std::pair<std::string, int>>{{"plain", 1}, {"missing", 2}, {"file", 2}}) {
    auto run = runTool("check " + (root_ / name).string());
    EXPECT_EQ(run.status, status) << name;
    EXPECT_EQ(run.errLines(), 1) << name << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << name;
  }
}

// Sorted, because a directory is listed in no fixed order and the lists are compared before and
// after a check.
std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A check whose `swift` hangs (ignoring SIGTERM, with a child of its own
// that sleeps) is stopped by the time-out or by SIGTERM, SIGINT or SIGHUP:
// the tool's group is ended, the copy removed.
TEST_F(PackageToolCheck, ATimeOutOrASignalStopsTheCheckAndCleansUp) {
  const auto caches = testing::testHome() / "cache";
  // Must exist before the first listing, since directory_iterator throws on a missing folder.
  std::filesystem::create_directories(caches);
  const auto before = entriesOf(caches);
  auto hung = makePackage("hung", {{"delay_ms", 60'000}, {"ignore_sigterm", true}, {"child_sleep_ms", 60'000}},
                          testing::resolvedV1({{"a", "1"}}));
  // Reads the newest logged run at the moment of the call, so at least one run must be logged.
  auto lastTool = [&] { return runs().back()["pid"].get<long long>(); };
  auto lastSleeper = [&] { return runs().back()["sleeper"].get<long long>(); };

  auto timedOut = runTool("check --timeout 1 " + hung.string());
  EXPECT_EQ(timedOut.status, 1);
  EXPECT_NE(timedOut.err.find("check timed out after 1 s"), std::string::npos) << timedOut.err;
  EXPECT_TRUE(timedOut.out.empty());
  // On a slow machine the second may end while the copy is made, before
  // `swift` starts; when it did start, it and its child are ended.
  ASSERT_LE(runs().size(), 1u);
  if (!runs().empty()) {
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(lastTool()); }));
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(lastSleeper()); }));
  }
  EXPECT_EQ(entriesOf(caches), before);

  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The log keeps the runs of earlier rounds, so a new start shows only as a higher count.
    const std::size_t started = runs().size();
    const std::string tool = PACKAGE_TOOL;
    char* const argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("check"),
                          const_cast<char*>(hung.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Spawned directly, not through runTool(), which would block until the end and never give the
    // process ID to signal.
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The signal must wait until `swift` runs, or there would be no hung tool to end.
    ASSERT_TRUE(testing::eventually([&] { return runs().size() > started; })) << "swift never ran";
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    // For example 143 for SIGTERM (15), 130 for SIGINT (2) and 129 for SIGHUP (1).
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(lastTool()); }));
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(lastSleeper()); }));
    // Checked without polling: the copy must be gone by the time the tool has exited.
    EXPECT_EQ(entriesOf(caches), before);
  }

  // Zero, a word, and no number at all: in the last, the folder's path stands where the seconds
  // belong.
  for (const char* arguments : {"check --timeout 0 ", "check --timeout ten ", "check --timeout "}) {
    EXPECT_EQ(runTool(arguments + hung.string()).status, 2) << arguments;
  }
}

}  // namespace
}  // namespace wendaro
