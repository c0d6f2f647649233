// markdown-tool --page on READMEs in the shape of real ones (a platform
// matrix, an installation table): a table per table with its rows, its
// cells' own text, nothing of a delimiter row; the application's converter,
// which gives the same pages; and where the application looks for it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Pages/MarkdownConversion.h"
#include "app/Pages/MarkdownConverterProtocol.h"
#include "app/Pages/MarkdownToHTML.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

// The rows of each table of the page, in order.
std::vector<int> tableRows(const std::string& page) {
  std::vector<int> rows;
  for (std::size_t at = page.find("<table>"); at != std::string::npos; at = page.find("<table>", at + 1)) {
    std::size_t end = page.find("</table>", at);
    int count = 0;
    for (std::size_t row = page.find("<tr>", at); row < end; row = page.find("<tr>", row + 1)) ++count;
    rows.push_back(count);
  }
  return rows;
}

std::string withoutCode(std::string page) {
  for (std::size_t at; (at = page.find("<code>")) != std::string::npos;) {
    page.erase(at, page.find("</code>", at) + 7 - at);
  }
  return page;
}

TEST(MarkdownTool, PagesOfReadmesWithTables) {
  struct Case {
    const char* file;
    std::vector<int> rows;          // header row included
    std::vector<std::string> cells; // shown as written, with typography
  };
  for (const auto& c : std::vector<Case>{
           {"platform-matrix.md", {6, 4},
            {"<td align=\"center\">Tested \u2013 no UI tests</td>", "<td align=\"center\"><del>Unsupported</del> Beta</td>",
             "<td><a href=\"#swift-package-manager\">Swift Package Manager</a></td>", "<th align=\"right\">NetKit</th>"}},
           {"installation-table.md", {6, 3, 4},
            {"<td align=\"left\">Deprecated \u2013 see the note</td>", "<td align=\"left\">\u201cBinary\u201d builds only</td>",
             "<td align=\"left\"><code>swift package add-dependency ... | tee log</code></td>", "<td>Partial</td>"}},
       }) {
    SCOPED_TRACE(c.file);
    const auto out = testing::testHome() / "page.html";
    const std::string command = std::string(MARKDOWN_TOOL) + " " + WENDARO_TEST_DATA_DIR + "/readmes/" + c.file +
                                " --page >" + out.string();
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const std::string page = testing::readFile(out);
    EXPECT_EQ(tableRows(page), c.rows);
    for (const auto& cell : c.cells) EXPECT_NE(page.find(cell), std::string::npos) << cell;
    // Nothing of a table's source is left: no pipe outside code, no
    // delimiter row's dashes.
    EXPECT_EQ(withoutCode(page).find('|'), std::string::npos);
    EXPECT_EQ(page.find("---"), std::string::npos);
    EXPECT_EQ(page.find("\u2014\u2014"), std::string::npos);
  }
}

// The converter that the application runs gives the page that
// markdown-tool gives, for each README of the tree, in both appearances
// (the tool's page is the light one), with the text for screen readers of
// the in-process conversion.
TEST(MarkdownTool, TheConverterGivesTheToolsPage) {
  std::vector<std::filesystem::path> readmes{std::filesystem::path(WENDARO_TEST_DATA_DIR) / "readmes/platform-matrix.md",
                                             std::filesystem::path(WENDARO_TEST_DATA_DIR) / "readmes/installation-table.md",
                                             std::filesystem::path(WENDARO_TEST_DATA_DIR) / "package-page/README.md"};
  const auto home = testing::testHome();
  for (const auto& readme : readmes) {
    SCOPED_TRACE(readme.string());
    const auto toolPage = home / "tool.html";
    const std::string tool = std::string(MARKDOWN_TOOL) + " '" + readme.string() + "' --page >" + toolPage.string();
    int status = std::system(tool.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool;
    for (bool dark : {false, true}) {
      const auto answer = home / "answer";
      const std::string converter = std::string(MARKDOWN_CONVERTER) + " readme" + (dark ? " --dark" : "") +
                                    " --output-limit 100000000 <'" + readme.string() + "' 3>" + answer.string() + " >/dev/null";
      status = std::system(converter.c_str());
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << converter;
      auto rendering = converter::readReadmeAnswer(testing::readFile(answer));
      ASSERT_TRUE(rendering) << testing::readFile(answer).substr(0, 200);
      const std::string markdown = testing::readFile(readme);
      EXPECT_EQ(rendering->page, makeReadmePageOfMarkdown(markdown, dark));
      EXPECT_EQ(rendering->text, renderReadme(markdown, dark).text);
      if (!dark) {
        EXPECT_EQ(rendering->page, testing::readFile(toolPage));
      }
    }
  }
}

// The converter beside the program, found only from the program's
// absolute path: none from an empty one (no /proc) or a relative one, which
// the folder the program was started from would complete.
TEST(MarkdownConverterPath, BesideTheProgramOnlyByItsAbsolutePath) {
  struct Case {
    std::string program;
    std::optional<std::string> converter;
  };
  for (const auto& c : std::vector<Case>{
           {"/usr/lib/wendaro/wendaro", "/usr/lib/wendaro/wendaro-markdown"},
           {"/opt/Wendaro Kit/bin/wendaro (deleted)", "/opt/Wendaro Kit/bin/wendaro-markdown"},
           {"/wendaro", "/wendaro-markdown"},
           {"", std::nullopt},
           {"wendaro", std::nullopt},
           {"bin/wendaro", std::nullopt},
           {"./wendaro", std::nullopt},
           {"/usr/lib/wendaro/", std::nullopt},
       }) {
    EXPECT_EQ(MarkdownConversion::converterPathFor(c.program), c.converter) << "\"" << c.program << "\"";
  }
}

}  // namespace
}  // namespace wendaro
