// html-text-tool's contract: the imported text and its runs as JSON, exit
// status 1 with one line on standard error when the import gives nothing, 2
// for what it cannot run.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/AppKit/Text/NSFont.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/TestSupport.h"

namespace {

struct HTMLToolRun {
  int status = -1;
  std::string out, err;
};

HTMLToolRun runHTMLTextTool(const std::string& mode, const std::filesystem::path& input) {
  const auto folder = wendaro::testing::testHome();
  std::string line = std::string(HTML_TEXT_TOOL) + " " + mode + " '" + input.string() + "' >" + (folder / "out").string() +
                     " 2>" + (folder / "err").string();
  int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, wendaro::testing::readFile(folder / "out"),
          wendaro::testing::withoutLeakSuppressionTable(wendaro::testing::readFile(folder / "err"))};
}

TEST(HTMLTextTool, PrintsTextAndRuns) {
  auto run = runHTMLTextTool("html", std::filesystem::path(WENDARO_TEST_DATA_DIR) / "html" / "text-block.html");
  ASSERT_EQ(run.status, 0) << run.err;
  auto out = nlohmann::json::parse(run.out);
  EXPECT_EQ(out["text"], "Networking\nPackages that talk to the web.\n• Clients\n\nDone 😀");
  auto menlo = appkit::mapFontFamily("Menlo");
  ASSERT_TRUE(menlo);
  const auto& runs = out["runs"];
  ASSERT_GE(runs.size(), 5u);
  // The heading: bold, one and a half times the sheet's size.
  EXPECT_EQ(runs[0]["start"], 0);
  EXPECT_EQ(runs[0]["length"], 11);
  EXPECT_EQ(runs[0]["font"], (nlohmann::json{{"family", menlo->family}, {"size", 27.0}, {"bold", true}, {"italic", false}}));
  EXPECT_TRUE(runs[0]["link"].is_null());
  // The link over plain and bold text.
  std::size_t linked = 0;
  for (const auto& r : runs) {
    if (r["link"] == "https://example.org/web") linked += r["length"].get<std::size_t>();
  }
  EXPECT_EQ(linked, 7u);
  // The list item is indented; the last run ends at the end of the text in
  // UTF-16 units (the emoji counts two).
  bool indented = false;
  for (const auto& r : runs) indented = indented || r["headIndent"] == 40.0;
  EXPECT_TRUE(indented);
  const auto& last = runs.back();
  EXPECT_EQ(last["start"].get<std::size_t>() + last["length"].get<std::size_t>(), 60u);
  EXPECT_EQ(last["paragraphSpacing"], 18.0);
}

TEST(HTMLTextTool, FailuresAndModes) {
  const auto folder = wendaro::testing::testHome();
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<div>";
  std::ofstream(folder / "deep.html") << deep;
  std::ofstream(folder / "text.md") << "# Title\n";

  auto run = runHTMLTextTool("html", folder / "deep.html");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  std::ofstream(folder / "deep.md") << deep << "\n";
  run = runHTMLTextTool("markdown", folder / "deep.md");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  EXPECT_EQ(runHTMLTextTool("html", folder / "missing.html").status, 2);
  EXPECT_EQ(runHTMLTextTool("rtf", folder / "text.md").status, 2);
}

// The text block's way: every run in the 18-point label font with its own
// traits, the last paragraph without spacing.
TEST(HTMLTextTool, MarkdownModeGivesTheTextBlocksString) {
  const auto folder = wendaro::testing::testHome();
  std::ofstream(folder / "text.md") << "# Title\n\nSee **the [guide](https://example.org/g)**.\n";
  auto run = runHTMLTextTool("markdown", folder / "text.md");
  ASSERT_EQ(run.status, 0) << run.err;
  auto out = nlohmann::json::parse(run.out);
  EXPECT_EQ(out["text"], "Title\nSee the guide.");
  const auto family = appkit::NSFont::systemFontOfSize(18)->familyName();
  std::vector<std::string> runs;
  for (const auto& r : out["runs"]) {
    EXPECT_EQ(r["font"]["family"], family);
    EXPECT_EQ(r["font"]["size"], 18.0);
    runs.push_back(r["start"].dump() + "+" + r["length"].dump() + (r["font"]["bold"] == true ? " bold" : "") +
                   (r["link"].is_null() ? "" : " " + r["link"].get<std::string>()) + " " + r["paragraphSpacing"].dump());
  }
  EXPECT_EQ(runs.back().substr(runs.back().rfind(' ')), " 0.0") << "the last paragraph ends without spacing";
  EXPECT_EQ(runs.front().substr(0, runs.front().find(' ')), "0+6") << "the heading with its line end";
  EXPECT_NE(runs.front().find(" bold"), std::string::npos);
  bool boldLink = false;
  for (const auto& r : runs) boldLink = boldLink || r.find("bold https://example.org/g") != std::string::npos;
  EXPECT_TRUE(boldLink) << ::testing::PrintToString(runs);
}

}  // namespace
