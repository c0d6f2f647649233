// Only web and mail addresses reach the desktop; every other scheme opens
// nothing and leaves a warn line with the URL.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AppKit/NSWorkspace.h"
#include "app/Pages/OpenURLOutside.h"
#include "tests/Basalt/Foundation/LogCapture.h"

namespace {

using foundation::URL;

// Each case checks both the return value and the effect: an opened URL comes with no log line, a
// refused one with exactly one.
TEST(OpenURLOutside, OpensWebAndMailAddressesOnly) {
  std::vector<std::string> opened;
  appkit::NSWorkspace::shared()->setOpenURLHookForTesting([&](const URL& url) { opened.push_back(url.absoluteString()); });
  basalt::testing::LogCapture log;
  struct Case {
    const char* url;
    bool opens;
  };
  // Schemes match whole and in either case: "MailTo" opens, while "httpsx" does not, though it
  // begins with "https".
  const Case cases[] = {
      {"https://example.com/page", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"MailTo:someone@example.com", true},
      {"mailto:?body=x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"smb://server/share", false},
      {"x-made-up:whatever", false},
      {"ftp://example.com/file", false},
      {"httpsx://example.com", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = URL::withString(c.url);
    ASSERT_TRUE(url);
    // Both records are emptied for each case, so the counts below belong to this URL alone.
    opened.clear();
    log.clear();
    EXPECT_EQ(wendaro::openURLOutside(*url), c.opens);
    if (c.opens) {
      EXPECT_EQ(opened, std::vector<std::string>{c.url});
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_TRUE(opened.empty());
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_NE(log.lines()[0].find(c.url), std::string::npos) << log.lines()[0];
      EXPECT_NE(log.lines()[0].find("not opening"), std::string::npos) << log.lines()[0];
    }
  }
  // The hook refers to a local of this test, and the shared workspace outlives it.
  appkit::NSWorkspace::shared()->setOpenURLHookForTesting(nullptr);
}

}  // namespace
