// The README view's conversion within its budget: READMEs whose conversion
// takes past its time limit, and a converter that crashes, writes too much,
// answers nonsense, runs out of memory or is missing, or a run that cannot
// tell its program's own path. Each shows the README as plain text under
// its line (too complex to format only past a limit of the budget), with
// one warn line that names the README's address and what ended the
// conversion; its converter is gone, and the view converts the next README
// as before.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Pages/MarkdownConversion.h"
#include "app/Pages/MarkdownInlineView.h"
#include "app/Pages/MarkdownToHTML.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/app/Pages/PagesWebTestSupport.h"
#include "tests/support/HomeRemoval.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using foundation::URL;
using wendaro::MarkdownConversion;
using wendaro::MarkdownInlineView;
using wendaro::testing::evaluated;
using wendaro::testing::processEnded;
using wendaro::testing::spinMainLoopUntil;

class LoadCountingReadmeView : public MarkdownInlineView {
 public:
  using MarkdownInlineView::MarkdownInlineView;
  void webView_didFinishNavigation(const std::shared_ptr<webkit::WKWebView>& view,
                                   const std::shared_ptr<webkit::WKNavigation>& navigation) override {
    MarkdownInlineView::webView_didFinishNavigation(view, navigation);
    ++finishes;
  }
  int finishes = 0;
};

std::string repeated(std::string_view before, std::string_view piece, std::size_t size) {
  std::string text(before);
  while (text.size() < size) text += piece;
  return text;
}

// The warn lines of the capture.
std::vector<std::string> warnings(basalt::testing::LogCapture& log) {
  std::vector<std::string> found;
  for (const auto& line : log.lines()) {
    if (line.starts_with("WARN:")) found.push_back(line);
  }
  return found;
}

class ReadmeBudgetUi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    view = appkit::make<LoadCountingReadmeView>(appkit::NSMakeRect(0, 0, 480, 240));
    ASSERT_TRUE(spinMainLoopUntil([&] { return view->finishes >= 1; }, 30s)) << "the empty page";
  }
  void TearDown() override {
    MarkdownConversion::setTimeLimitForTesting(std::nullopt);
    MarkdownConversion::setConverterCommandForTesting({});
    MarkdownConversion::setProgramPathForTesting(std::nullopt);
  }

  // Sets the README and waits for its page; the converter that converted
  // it (0 when none was seen) has ended by then.
  int show(const std::string& address, const std::string& markdown) {
    view->setBaseURL(URL::withString(address));
    const int finishes = view->finishes;
    view->setMarkdown(markdown);
    int converter = 0;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      if (!converter) converter = view->converterProcessIdentifier();
      return view->finishes > finishes;
    }, 60s)) << "the page never came";
    EXPECT_EQ(view->converterProcessIdentifier(), 0);
    if (converter) {
      EXPECT_TRUE(spinMainLoopUntil([&] { return processEnded(converter); })) << "the converter lives on";
    }
    return converter;
  }

  // The page and the screen reader's text show the README as plain text
  // under the line, and one warn line says why.
  void expectPlainText(basalt::testing::LogCapture& log, const std::string& address, const std::string& markdown,
                       const std::string& ended, std::string_view line) {
    EXPECT_EQ(evaluated(*view, "document.querySelector('p.readme-plain').textContent"), "text " + std::string(line));
    EXPECT_EQ(evaluated(*view, "document.querySelector('pre.readme-plain').textContent.length"),
              "number " + std::to_string(markdown.size()));
    EXPECT_EQ(evaluated(*view, "document.querySelector('pre.readme-plain').textContent.slice(0, 60)"),
              "text " + markdown.substr(0, 60));
    EXPECT_TRUE(view->accessibilityHelp().value_or("").starts_with(std::string(line) + "\n" + markdown.substr(0, 60)));
    auto lines = warnings(log);
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + "\n" + lines.back());
    EXPECT_TRUE(lines[0].starts_with("WARN:  README view: the README of " + address +
                                     " is shown as plain text: its conversion reached " + ended))
        << lines[0];
  }

  std::shared_ptr<LoadCountingReadmeView> view;
};

// The hostile inputs past their budget: minutes of the converter's time
// each (its inline phase grows with the square of these), here limited to
// 0.3 s.
TEST_F(ReadmeBudgetUi, HostileReadmesPastTheBudgetShowAsPlainText) {
  MarkdownConversion::setTimeLimitForTesting(300ms);
  struct Case {
    const char* name;
    std::string markdown;
  };
  for (const auto& c : std::vector<Case>{{"quotes", repeated("", "\"'", 400'000)},
                                         {"processing", repeated("a", "<?", 400'000)},
                                         {"pictures", repeated("", "![[]()", 400'000)},
                                         {"cdata", repeated("a", "<![CDATA[", 400'000)}}) {
    SCOPED_TRACE(c.name);
    basalt::testing::LogCapture log;
    const std::string address = std::string("https://github.com/hostile/") + c.name + "/blob/master/README.md";
    EXPECT_GT(show(address, c.markdown), 0) << "no converter was seen";
    expectPlainText(log, address, c.markdown, "the time limit of 0.3 s", wendaro::plainTextLine);
  }
}

TEST_F(ReadmeBudgetUi, AConverterThatFailsGivesThePlainTextAndTheNextReadmeConverts) {
  using wendaro::plainTextLine;
  using wendaro::unconvertedLine;
  struct Case {
    const char* name;
    std::vector<std::string> converter;
    std::string ended;
    std::string_view line;
  };
  for (const auto& c : std::vector<Case>{
           {"crash", {"/bin/sh", "-c", "kill -SEGV $$", "sh"}, "the converter ended by signal 11 (SEGV)", unconvertedLine},
           {"flood", {"/bin/sh", "-c", "exec yes >&3", "sh"}, "the output limit of ", plainTextLine},
           {"nonsense", {"/bin/sh", "-c", "echo nonsense >&3", "sh"}, "the converter's answer is no answer", unconvertedLine},
           {"memory", {"/bin/sh", "-c", "exit 4", "sh"},
            "the memory limit of " + std::to_string(MarkdownConversion::memoryLimit >> 20) + " MiB", plainTextLine},
           {"missing", {"/nonexistent/wendaro-markdown"}, "the converter could not be started: ", unconvertedLine},
       }) {
    SCOPED_TRACE(c.name);
    MarkdownConversion::setConverterCommandForTesting(c.converter);
    basalt::testing::LogCapture log;
    const std::string address = std::string("https://github.com/failing/") + c.name + "/blob/master/README.md";
    const std::string markdown = std::string("# Fine\n\nA README with <b>some</b> & *more* text, of ") + c.name + ".\n";
    show(address, markdown);
    expectPlainText(log, address, markdown, c.ended, c.line);
  }
  MarkdownConversion::setConverterCommandForTesting({});
  basalt::testing::LogCapture log;
  show("https://github.com/failing/after/blob/master/README.md", "# Converted\n\nAs *before*.\n");
  EXPECT_EQ(evaluated(*view, "document.body.innerHTML.trim()"),
            "text <h1 id=\"converted\">\nConverted\n</h1>\n<p>As <em>before</em>.</p>");
  EXPECT_EQ(view->accessibilityHelp(), "Converted\nAs before.");
  EXPECT_TRUE(warnings(log).empty());
}

// Without the program's own path (no /proc), or with a relative one, no
// converter runs: not the one of that name in the folder the program runs
// in, which would tell if it ran.
TEST_F(ReadmeBudgetUi, WithoutTheProgramsAbsolutePathNoConverterRuns) {
  const std::filesystem::path folder = wendaro::testing::testHome() / "working-folder";
  std::filesystem::create_directories(folder / "bin");
  for (const auto& converter : {folder / "wendaro-markdown", folder / "bin" / "wendaro-markdown"}) {
    std::ofstream(converter) << "#!/bin/sh\ntouch '" << (folder / "ran").string() << "'\n";
    std::filesystem::permissions(converter, std::filesystem::perms::owner_all);
  }
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  for (const char* program : {"", "wendaro", "bin/wendaro"}) {
    SCOPED_TRACE(std::string("the program at \"") + program + "\"");
    MarkdownConversion::setProgramPathForTesting(program);
    basalt::testing::LogCapture log;
    const std::string address = "https://github.com/nowhere/kit/blob/master/README.md";
    const std::string markdown = std::string("# Kit\n\nA README of *some* text, for \"") + program + "\".\n";
    EXPECT_EQ(show(address, markdown), 0) << "a converter ran";
    expectPlainText(log, address, markdown, "the converter could not be started: the program's own path is not known",
                    wendaro::unconvertedLine);
  }
  std::filesystem::current_path(before);
  EXPECT_FALSE(std::filesystem::exists(folder / "ran")) << "the converter in the working folder ran";
}

}  // namespace
