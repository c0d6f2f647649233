// layout-tool on the stack scenes of tests/data/layout/stack-scenes.json:
// each scene and its edits give AppKit's frames, and every solve agrees with
// a fresh engine (--check).

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

ToolRun runLayoutTool(const std::string& scene, const std::filesystem::path& edits) {
  ToolRun run;
  std::string editsPath = edits.string();
  const char* argv[] = {LAYOUT_TOOL, "--check", "--edits", editsPath.c_str(), nullptr};
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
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
  auto folder = std::filesystem::temp_directory_path() / ("stack-scenes-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& c : cases) {
    std::string name = c.at("name").get<std::string>();
    auto edits = folder / "edits.json";
    std::ofstream(edits) << c.value("edits", nlohmann::json::array()).dump();
    ToolRun run = runLayoutTool(c.at("scene").dump(), edits);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::size_t index = 0;
    for (const auto& expected : c.at("expected")) {
      ASSERT_TRUE(std::getline(lines, line)) << name << ": no frames for solve " << index;
      auto frames = nlohmann::json::parse(line);
      for (const auto& [id, frame] : expected.items()) {
        EXPECT_EQ(frames.value(id, nlohmann::json()), frame) << name << ", solve " << index << ", " << id << "\n" << line;
      }
      ++index;
    }
  }
  std::filesystem::remove_all(folder);
}
