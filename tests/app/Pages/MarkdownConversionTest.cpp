// A conversion in the converter program: an answer that came within the
// time limit is taken, though the main loop was held past the limit (the
// converter had written its answer and exited, unread).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/Pages/MarkdownConversion.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/support/HomeRemoval.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using wendaro::MarkdownConversion;
using wendaro::testing::processEnded;

struct Reset {
  Reset() { MarkdownConversion::setConverterCommandForTesting({MARKDOWN_CONVERTER}); }
  ~Reset() {
    MarkdownConversion::setTimeLimitForTesting(std::nullopt);
    MarkdownConversion::setConverterCommandForTesting({});
  }
};

// Holds the main loop (runs none of it) until the converter has ended.
::testing::AssertionResult holdMainLoopUntilEnded(int pid) {
  if (pid <= 0) return ::testing::AssertionFailure() << "no converter runs";
  const auto deadline = std::chrono::steady_clock::now() + wendaro::testing::scaledTimeout(30s);
  while (!processEnded(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return ::testing::AssertionFailure() << "the converter never ended";
    std::this_thread::sleep_for(5ms);
  }
  return ::testing::AssertionSuccess();
}

// 60 KB of web addresses, whose answer (a page, a fragment) is larger
// than a pipe holds by default: the converter took hundredths of a second,
// and its answer was shown as plain text, for the time limit.
TEST(MarkdownConversion, AnAnswerThatCameInTimeIsTakenThoughTheMainLoopWasHeld) {
  Reset reset;
  MarkdownConversion::setTimeLimitForTesting(1ms);
  basalt::testing::LogCapture log;
  std::string addresses;
  for (int i = 0; i < 3150; ++i) addresses += "http://e.example/a ";

  std::optional<MarkdownConversion::ReadmeOutcome> readme;
  auto readmeConversion = MarkdownConversion::convertReadme(
      addresses, false, [&](MarkdownConversion::ReadmeOutcome outcome) { readme = std::move(outcome); });
  EXPECT_TRUE(holdMainLoopUntilEnded(readmeConversion->processIdentifier()));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return readme.has_value(); }));
  EXPECT_EQ(readme->failure, "");
  ASSERT_TRUE(readme->rendering);
  EXPECT_GT(readme->rendering->page.size(), 64u * 1024);
  EXPECT_NE(readme->rendering->page.find("<a href=\"http://e.example/a\">http://e.example/a</a>"), std::string::npos);

  std::optional<MarkdownConversion::FragmentOutcome> text;
  auto textConversion = MarkdownConversion::convertTextBlock(
      addresses, wendaro::ShownTextBound{1000, 1000}, [&](MarkdownConversion::FragmentOutcome outcome) { text = std::move(outcome); });
  EXPECT_TRUE(holdMainLoopUntilEnded(textConversion->processIdentifier()));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return text.has_value(); }));
  EXPECT_EQ(text->failure, "");
  ASSERT_TRUE(text->fragment && *text->fragment);
  EXPECT_GT((*text->fragment)->size(), 64u * 1024);
  EXPECT_TRUE((*text->fragment)->starts_with("<p><a href=\"http://e.example/a\">http://e.example/a</a> "));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
