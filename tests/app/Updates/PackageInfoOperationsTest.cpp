// The description and dependency operations: the mapping of the tool's JSON
// (handwritten from SwiftPM's documented formats), the walk of the
// dependency tree, and both operations against the fake `swift`.

#include <gtest/gtest.h>

#include "Platform/Foundation/JSONSerialization.h"
#include "app/Updates/PackageDependenciesOperation.h"
#include "app/Updates/PackageDescribeOperation.h"
#include "app/Updates/SwiftPackageOperation.h"
#include "tests/app/Updates/FakeSwiftFixture.h"

namespace wendaro {
namespace {

using foundation::URL;
using testing::json;
using Info = PackageDescribeOperation::Info;
using Target = Info::Target;
using SwiftPackageError = SwiftPackageOperation::SwiftPackageError;

// The first two tests feed canned answers straight to infoOfOutput and rootOfOutput, so mapping
// and error kinds are checked without starting a process. The fixture test then lets the fake
// `swift` print the same answers, runs both operations through main(), and reads back their
// output, error and cancelled flag, with the fake's log showing the arguments used. Failures are
// told apart by their SwiftPackageError kind: a failed call, output without JSON, JSON that does
// not parse, and JSON that does not fit.
const std::string describeAnswer = R"({
  "name": " Kit ", "path": "/src/Kit", "manifest_display_name": "Kit",
  "dependencies": [{"identity": "argument-parser", "type": "sourceControl", "url": "https://github.com/apple/swift-argument-parser"}],
  "targets": [
    {"name": "Kit", "c99name": "Kit", "type": "library", "module_type": "SwiftTarget", "path": "Sources/Kit",
     "sources": [" a.swift", "b.swift"], "product_memberships": ["Kit"]},
    {"name": "Shim", "c99name": "Shim", "type": "library", "path": "Sources/Shim", "sources": ["shim.c"]},
    {"name": "KitTests", "c99name": "KitTests", "type": "test", "module_type": "SwiftTarget", "path": "Tests/KitTests",
     "sources": ["t.swift", 3]},
    {"name": "Tool", "c99name": "Tool", "type": "executable", "module_type": "SwiftTarget", "path": "Sources/Tool"}
  ]})";

TEST(PackageDescribe, MapsTheAnswer) {
  // The line put before the answer stands for progress text, which must be skipped to reach the
  // JSON.
  auto info = PackageDescribeOperation::infoOfOutput(foundation::Data::fromText("Planning build\n" + describeAnswer));
  // The answer holds " Kit " and the name is trimmed, whereas the source " a.swift" below keeps
  // its space.
  EXPECT_EQ(info.name, "Kit");
  EXPECT_EQ(info.path, "/src/Kit");
  // Shim has no module_type and is left out. KitTests stays, but the number 3 among its sources
  // empties that whole list, "t.swift" included. Tool names no sources and gets an empty list as
  // well.
  EXPECT_EQ(info.targets, (std::vector<Target>{{"library", "Kit", "Sources/Kit", "Kit", "SwiftTarget", {" a.swift", "b.swift"}},
                                               {"test", "KitTests", "Tests/KitTests", "KitTests", "SwiftTarget", {}},
                                               {"executable", "Tool", "Sources/Tool", "Tool", "SwiftTarget", {}}}));
  struct Case {
    std::string output;
    SwiftPackageError::Case error;
  };
  // The first three rows parse but lack a usable name or path; a name of blanks counts as missing.
  // "error: no manifest" holds no JSON at all, so it is noOutput, while the last row opens an
  // object and never closes it, so it is couldNotParseJSON.
  for (const auto& c : std::vector<Case>{
           {R"({"name": "  ", "path": "/p"})", SwiftPackageError::Case::couldNotMapJSON},
           {R"({"name": "n"})", SwiftPackageError::Case::couldNotMapJSON},
           {R"({"name": "n", "path": 5})", SwiftPackageError::Case::couldNotMapJSON},
           {"error: no manifest", SwiftPackageError::Case::noOutput},
           {R"({"name": "n", "path": "/p")", SwiftPackageError::Case::couldNotParseJSON},
       }) {
    SCOPED_TRACE(c.output);
    try {
      PackageDescribeOperation::infoOfOutput(foundation::Data::fromText(c.output));
      // Reached when nothing was thrown; without it a row that maps by mistake would pass
      // unnoticed.
      ADD_FAILURE() << "mapped";
    } catch (const SwiftPackageError& error) {
      EXPECT_EQ(error.kind(), c.error);
    }
  }
  // Targets that are no list of objects give no targets.
  auto bare = PackageDescribeOperation::infoOfOutput(foundation::Data::fromText(
      R"({"name": "n", "path": "/p", "targets": [{"name": "a", "c99name": "a", "type": "t", "module_type": "m", "path": "p"}, 1]})"));
  // Shim above cost just itself, but an entry that is no object, here the trailing 1, discards the
  // complete target beside it too.
  EXPECT_TRUE(bare.targets.empty());
  EXPECT_FALSE(Info::fromJSON(foundation::AnyValue(foundation::AnyArray{})));
}

// show-dependencies: the root is the package itself.
const std::string dependenciesAnswer = R"({
  "identity": "app", "name": "App", "url": "/src/App", "version": "unspecified", "path": "/src/App",
  "dependencies": [
    {"identity": "a", "name": "A", "url": "https://github.com/o/a.git", "version": " 1.2.0 ", "path": "/b/a",
     "dependencies": [
       {"name": "C", "url": "https://github.com/o/c.git", "version": "2.0.0", "dependencies": [
         {"name": "D", "url": "https://github.com/o/d.git", "version": "1.0.0", "dependencies": []}]}]},
    {"name": "B", "url": "https://github.com/o/b.git", "version": "0.1.0", "dependencies": [
       {"name": "C again", "url": "https://github.com/o/c.git", "version": "2.0.0", "dependencies": [
         {"name": "E", "url": "https://github.com/o/e.git", "version": "1.0.0", "dependencies": []}]},
       {"name": "Bad", "url": "not a url", "version": "1.0.0", "dependencies": [
         {"name": "Below bad", "url": "https://github.com/o/f.git", "dependencies": []}]},
       {"name": "Local", "url": "/src/Local", "version": "unspecified", "dependencies": "none"}]}
  ]})";

// Keeps the list order, so one comparison checks both which packages the walk met and in what
// sequence.
std::vector<std::string> urls(const std::vector<DepPackage>& packages) {
  std::vector<std::string> texts;
  for (const auto& package : packages) texts.push_back(package.url.absoluteString());
  return texts;
}

TEST(PackageDependencies, MapsTheTreeAndWalksIt) {
  auto root = PackageDependenciesOperation::rootOfOutput(foundation::Data::fromText("Fetching\n" + dependenciesAnswer));
  EXPECT_EQ(root.name, "App");
  // A bare path given as url becomes a file URL, and the version "unspecified" becomes no version.
  EXPECT_EQ(root.url, URL::fileURLWithPath("/src/App"));
  EXPECT_EQ(root.version, std::nullopt);
  ASSERT_EQ(root.dependencies.size(), 2u);
  EXPECT_EQ(root.dependencies[0].version, "1.2.0");
  const DepPackage& b = root.dependencies[1];
  ASSERT_EQ(b.dependencies.size(), 2u);  // the package with the bad URL is left out with its subtree
  EXPECT_EQ(b.dependencies[1].name, "Local");
  EXPECT_TRUE(b.dependencies[1].url.isFileURL());
  // Its dependencies value is the string "none", which reads as an empty list and does not cost
  // the package itself.
  EXPECT_TRUE(b.dependencies[1].dependencies.empty());

  // Each URL once, as first met depth-first; "C again" and its subtree are
  // passed over; the root is not listed.
  EXPECT_EQ(urls(root.allDependencies()),
            (std::vector<std::string>{"https://github.com/o/a.git", "https://github.com/o/c.git", "https://github.com/o/d.git",
                                      "https://github.com/o/b.git", URL::fileURLWithPath("/src/Local").absoluteString()}));
  // This is D, reached through A and C: a leaf, and a package does not list itself.
  EXPECT_TRUE(root.dependencies[0].dependencies[0].dependencies[0].allDependencies().empty());

  // At the root a bad URL is an error, whereas further down, as with Bad, it merely drops that
  // subtree. The last output wraps a usable root in an array, which is not accepted either.
  for (const char* output : {R"({"name": "x", "url": "not a url"})", R"({"name": "", "url": "https://x/y"})",
                                   R"([{"name": "x", "url": "https://x/y"}])"}) {
    SCOPED_TRACE(output);
    try {
      PackageDependenciesOperation::rootOfOutput(foundation::Data::fromText(output));
      ADD_FAILURE() << "mapped";
    } catch (const SwiftPackageError& error) {
      // JSON is present in each of these outputs, so noOutput would be wrong; which other kind is
      // reported is left open.
      EXPECT_NE(error.kind(), SwiftPackageError::Case::noOutput);
    }
  }
}

// Gives the suite its own name; the base puts the fake first on PATH before each test and restores
// PATH afterwards.
class PackageInfoOperations : public testing::FakeSwiftTest {};

TEST_F(PackageInfoOperations, RunTheirCallsAndPassToolErrorsOn) {
  auto describe = std::make_shared<PackageDescribeOperation>(folderURL(makePackage("described", {{"stdout", describeAnswer}})));
  describe->main();
  ASSERT_TRUE(describe->output());
  EXPECT_EQ(describe->output()->name, "Kit");

  auto dependencies =
      std::make_shared<PackageDependenciesOperation>(folderURL(makePackage("dependent", {{"stdout", dependenciesAnswer}})));
  dependencies->main();
  ASSERT_TRUE(dependencies->output());
  // The five are A, C, D, B and Local.
  EXPECT_EQ(dependencies->output()->allDependencies().size(), 5u);

  // Both packages log to one file, so the entries follow the order of the runs. It is read before
  // the failing calls below add more.
  auto logged = runs();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["argv"], json::array({"package", "describe", "--type", "json"}));
  EXPECT_EQ(logged[1]["argv"], json::array({"package", "show-dependencies", "--format", "json"}));

  struct Case {
    json behaviour;
    SwiftPackageError::Case error;
  };
  // Each answer has to fail both operations alike: an object with just a name lacks the path that
  // describe needs and the url that the dependency root needs.
  for (const auto& c : std::vector<Case>{{{{"exit", 1}, {"stderr", "error: x"}}, SwiftPackageError::Case::callFailed},
                                         {{{"stdout", "nothing"}}, SwiftPackageError::Case::noOutput},
                                         {{{"stdout", "{\"name\": \"n\"}"}}, SwiftPackageError::Case::couldNotMapJSON}}) {
    SCOPED_TRACE(c.behaviour.dump());
    // The same folder is written anew on each pass, so the current row's behaviour replaces the
    // previous one.
    auto folder = folderURL(makePackage("failing", c.behaviour));
    auto describeFailing = std::make_shared<PackageDescribeOperation>(folder);
    auto dependenciesFailing = std::make_shared<PackageDependenciesOperation>(folder);
    describeFailing->main();
    dependenciesFailing->main();
    for (const auto& error : {describeFailing->error(), dependenciesFailing->error()}) {
      ASSERT_TRUE(error);
      ASSERT_TRUE(error->as<SwiftPackageError>()) << error->description();
      EXPECT_EQ(error->as<SwiftPackageError>()->kind(), c.error);
    }
    EXPECT_FALSE(describeFailing->output());
    // A failed run also marks its operation cancelled, so that flag alone does not mean somebody
    // called cancel.
    EXPECT_TRUE(describeFailing->isCancelled());
  }

  // The final check expects /usr/bin/swift to be reported as missing, so on a machine that has one
  // the test ends here.
  if (std::filesystem::exists("/usr/bin/swift")) return;  // another program of that name
  // Nothing in this test creates the folder "empty", so the search on PATH finds no `swift`, and
  // the fake in bin_ is out of reach.
  setenv("PATH", (root_ / "empty").c_str(), 1);
  auto missing = std::make_shared<PackageDescribeOperation>(folderURL(makePackage("no-tool", json::object())));
  missing->main();
  ASSERT_TRUE(missing->error() && missing->error()->as<SwiftPackageError>());
  EXPECT_EQ(missing->error()->as<SwiftPackageError>()->description(), "swiftMissing(driver: \"/usr/bin/swift\")");
}

}  // namespace
}  // namespace wendaro
