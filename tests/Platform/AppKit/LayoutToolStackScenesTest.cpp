// layout-tool on the stack scenes of tests/data/layout/stack-scenes.json:
// each scene and its edits give AppKit's frames, and every solve agrees with
// a fresh engine (--check); --ambiguous finds the loose views a window's
// check reports.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// The status stays -1 unless the tool ran and its output was collected, so a failed start can't
// pass a test that expects 0.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Feeds the scene to the tool's standard input and blocks until it ends, with both output streams
// collected. Launch and pipe errors don't throw: their message lands in err, which the tests print
// beside the failed status check.
ToolRun runLayoutTool(const std::string& scene, const std::vector<std::string>& arguments) {
  ToolRun run;
  std::vector<const char*> argv{LAYOUT_TOOL};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  // GLib finds the end of the argument list by this null. The other pointers borrow from the
  // arguments, which outlive the call.
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error);
  if (!process) {
    run.err = error->message;
    g_error_free(error);
    return run;
  }
  char* out = nullptr;
  char* err = nullptr;
  if (g_subprocess_communicate_utf8(process, scene.c_str(), nullptr, &out, &err, &error)) {
    run.status = g_subprocess_get_exit_status(process);
  } else {
    run.err = error->message;
    g_error_free(error);
  }
  if (out) run.out = out;
  // Appended, so that a communication error stored above is not overwritten.
  if (err) run.err += err;
  g_free(out);
  g_free(err);
  g_object_unref(process);
  return run;
}

}  // namespace

TEST(LayoutToolStackScenes, FramesAsAppKitLaysThemOut) {
  std::ifstream file(std::filesystem::path(WENDARO_TEST_DATA_DIR) / "layout" / "stack-scenes.json");
  ASSERT_TRUE(file);
  auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.empty());
  // The process id keeps test processes running at the same time out of each other's folder.
  auto folder = std::filesystem::temp_directory_path() / ("stack-scenes-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& c : cases) {
    std::string name = c.at("name").get<std::string>();
    auto edits = folder / "edits.json";
    // The temporary stream closes at the end of this statement, so the edits are on disk before
    // the tool starts. A scene without edits gets an empty array.
    std::ofstream(edits) << c.value("edits", nlohmann::json::array()).dump();
    ToolRun run = runLayoutTool(c.at("scene").dump(), {"--check", "--edits", edits.string()});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::size_t index = 0;
    // Each expected entry uses up one line of output, in order: entry 0 is compared with the first
    // line, entry 1 with the second.
    for (const auto& expected : c.at("expected")) {
      ASSERT_TRUE(std::getline(lines, line)) << name << ": no frames for solve " << index;
      auto frames = nlohmann::json::parse(line);
      for (const auto& [id, frame] : expected.items()) {
        // An id the tool left out reads as null and fails the comparison by name instead of
        // throwing. Views that are printed but not expected are ignored.
        EXPECT_EQ(frames.value(id, nlohmann::json()), frame) << name << ", solve " << index << ", " << id << "\n" << line;
      }
      ++index;
    }
  }
  std::filesystem::remove_all(folder);
}

// A stack aligned at the leading edge stretches nothing: a plain view in it
// has no width until a constraint gives it one; labels have theirs. Hidden
// views are not reported, islands are searched.
TEST(LayoutToolStackScenes, AmbiguousListsTheShownLooseViews) {
  // The header has a height of 20 but, with -1, no width of its own; the label brings both, 120 by
  // 17.
  const std::string stack = R"({"id": "stack", "stack": {"orientation": "vertical", "alignment": "leading", "spacing": 16}},
      {"id": "header", "parent": "stack", "intrinsic": [-1, 20]},
      {"id": "label", "parent": "stack", "intrinsic": [120, 17]})";
  const std::string formats = R"("formats": ["H:|[stack]|", "V:|[stack]"])";
  struct Case {
    const char* name;
    std::string scene;
    const char* ambiguous;
  };
  // Giving the header the stack's width empties the list. The island's inner view is fixed only
  // vertically, by its top edge and a height of 10, so its horizontal place stays open.
  const Case cases[] = {
      {"a plain view in a leading stack", R"({"root": {"width": 400, "height": 300}, "views": [)" + stack + "], " + formats + "}",
       R"({"ambiguous":["header"]})"},
      {"the same with the stack's width", R"({"root": {"width": 400, "height": 300}, "views": [)" + stack + "], " + formats +
       R"(, "constraints": [{"first": "header", "attribute": "width", "second": "stack", "secondAttribute": "width"}]})",
       R"({"ambiguous":[]})"},
      {"hidden", R"({"root": {"width": 400, "height": 300}, "views": [)" + stack +
       R"(, {"id": "ghost", "hidden": true}], )" + formats + "}",
       R"({"ambiguous":["header"]})"},
      {"inside an island", R"({"root": {"width": 400, "height": 300}, "views": [
          {"id": "island", "translatesMask": true, "frame": [0, 0, 100, 100]},
          {"id": "inner", "parent": "island"}], "formats": ["V:|[inner(10)]"]})",
       R"({"ambiguous":["inner"]})"},
  };
  for (const auto& c : cases) {
    ToolRun run = runLayoutTool(c.scene, {"--ambiguous"});
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    std::istringstream lines(run.out);
    std::string frames, ambiguous;
    // The frames come first and are read only to reach the second line, which holds the list.
    std::getline(lines, frames);
    std::getline(lines, ambiguous);
    EXPECT_EQ(ambiguous, c.ambiguous) << c.name << "\n" << run.out;
  }
}
