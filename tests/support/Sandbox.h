#pragma once
// Sandboxes (bwrap) for tests that run a program with a /tmp of its own.
// A checkout and its build may lie under /tmp like anywhere else: an empty
// tmpfs laid over /tmp would hide the test programs, the built programs,
// the test data and the artifacts folder, so the sandbox binds them back.

#include <filesystem>
#include <string>
#include <vector>

namespace wendaro::testing {

// The checkout and the build folder the test programs were configured from.
const std::filesystem::path& sourceFolder();
const std::filesystem::path& buildFolder();

// The bwrap arguments that lay an empty tmpfs over /tmp and bind back, at
// the same paths, each of the folders that lies under /tmp by the path it
// is given or by its real one (a folder reached through a symbolic link).
// Put them after the arguments that make the root ("--dev-bind / /") and
// before any of a folder under /tmp.
std::vector<std::string> privateTmpArguments(const std::vector<std::filesystem::path>& reachable = {sourceFolder(),
                                                                                                    buildFolder()});

// Runs the current test case again as `bwrap <sandbox> <this program>
// --gtest_filter=<the case>`, with `variable` set inside so that the inner
// run knows it is the one to do the work. True in the outer process, which
// only reports the inner one's result; false inside, or when `variable` is
// already set.
bool rerunCaseInSandbox(const char* variable, const std::vector<std::string>& sandbox);

}  // namespace wendaro::testing
