#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Data/Operations/FetchReadmeInfoOperation.h"

namespace wendaro {
namespace {

using foundation::URL;
using Texts = std::vector<std::string>;

Texts imageTexts(const ReadmeInfo& info) {
  Texts texts;
  for (const auto& image : info.images) texts.push_back(image.absoluteString());
  return texts;
}

TEST(ReadmeInfoParsing, BadgesAndPicturesOfSnippets) {
  struct Case {
    const char* text;
    Texts badges;
    Texts images;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"# Title\n\nNo links at all, only www-less words and http: mentions.", {}, {}},
      // One screenshot shown twice gives one picture.
      {"![a](https://h.test/shot.png) and again ![b](https://h.test/shot.png)", {}, {"https://h.test/shot.png"}},
      // Letter case and the extension do not tell links apart: the first wins.
      {"https://h.test/Shot.PNG https://h.test/shot.png", {}, {"https://h.test/Shot.PNG"}},
      {"https://h.test/docs/shot.png https://h.test/docs/shot.gif", {}, {"https://h.test/docs/shot.png"}},
      {"https://h.test/a.JPEG https://h.test/b.jpg https://h.test/c.gif?raw=true https://h.test/d.webp", {},
       {"https://h.test/a.JPEG", "https://h.test/b.jpg", "https://h.test/c.gif?raw=true"}},
      // The example host gives neither picture nor badge.
      {"![x](https://example.com/badge/a-b-red.png) https://sub.example.com/s.png", {}, {"https://sub.example.com/s.png"}},
      // An SVG badge is a badge, no picture; a PNG badge is both.
      {"![p](https://img.shields.io/badge/Platform-macOS-lightgrey.svg)", {"Platform-macOS-lightgrey"}, {}},
      {"![p](https://img.shields.io/badge/build-passing-green.png)", {"build-passing-green"},
       {"https://img.shields.io/badge/build-passing-green.png"}},
      // The badge rule: two or three pieces, the first two not empty; only
      // the last extension goes; "badge" anywhere in the first part, in any
      // case; the owner in the first part is no badge; any host.
      {"https://b.test/badge/license-MIT-blue https://b.test/badge/version-1.2.3-green.svg "
       "https://b.test/badge/a-b-c-d https://b.test/badge/build--passing https://b.test/badges/x-y "
       "https://b.test/owner/repo/workflows/CI/badge.svg https://b.test/BADGE/only https://b.test/Badge/k-v "
       "https://b.test/badge/-v https://b.test/badge/k- https://b.test//badge//p-q//",
       {"license-MIT-blue", "version-1.2.3-green", "x-y", "k-v", "p-q"}, {}},
      // Percent escapes in the path are decoded for the badge text.
      {"https://img.shields.io/badge/platforms-macOS%20%7C%20iOS-lightgrey.svg", {"platforms-macOS | iOS-lightgrey"}, {}},
      // Nested badge links, HTML pictures, links in code, trailing punctuation;
      // badges and pictures in the order of the text.
      {"[![CI](https://img.shields.io/badge/ci-ok-green.svg)](https://github.com/o/r/actions)\n"
       "<p><img src=\"https://h.test/logo.png\" width=\"100\"/><img src='https://h.test/icon.gif'></p>\n"
       "```\nfetch(\"https://h.test/in-code.jpg\")\n```\n"
       "Inline `https://h.test/inline.png` code; see https://h.test/end.png. Or (https://h.test/paren.png)!\n"
       "**https://h.test/bold.png** and _https://h.test/em.png_\n"
       "[swift](https://img.shields.io/badge/Swift-5.9-orange.svg), done.",
       {"ci-ok-green", "Swift-5.9-orange"},
       {"https://h.test/logo.png", "https://h.test/icon.gif", "https://h.test/in-code.jpg", "https://h.test/inline.png",
        "https://h.test/end.png", "https://h.test/paren.png", "https://h.test/bold.png", "https://h.test/em.png"}},
      // Only web pictures: file: and ftp: links are no pictures (their badge
      // texts still count).
      {"![f](file:///etc/secret.png) ![g](ftp://h.test/badge/a-b.png) ![h](HTTPS://h.test/ok.png)", {"a-b"},
       {"HTTPS://h.test/ok.png"}},
  };
  for (const auto& c : cases) {
    ReadmeInfo info = FetchReadmeInfoOperation::parseReadme(c.text);
    EXPECT_EQ(info.badges, c.badges) << c.text;
    EXPECT_EQ(imageTexts(info), c.images) << c.text;
    EXPECT_FALSE(info.title) << c.text;
    EXPECT_FALSE(info.info) << c.text;
  }
}

// The generated README (MakeLargeReadme.cmake): 300 sections of pictures,
// badges, links, code and prose, about 200 KB.
TEST(ReadmeInfoParsing, LargeGeneratedReadme) {
  std::ifstream file(LARGE_README);
  ASSERT_TRUE(file) << LARGE_README;
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_GT(text.str().size(), 150'000u);

  ReadmeInfo info = FetchReadmeInfoOperation::parseReadme(text.str());
  Texts badges, images;
  for (int i = 0; i < 300; ++i) {
    badges.push_back("feature" + std::to_string(i) + "-ready-green");
    images.push_back("https://raw.githubusercontent.com/acme/widgets/main/docs/screen-" + std::to_string(i) + ".png");
  }
  EXPECT_EQ(info.badges, badges);
  EXPECT_EQ(imageTexts(info), images);
}

}  // namespace
}  // namespace wendaro
