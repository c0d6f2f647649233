// A README as a user sees it on a package page, in the light and the dark
// appearance: a catalog of the test's own names one repository on the
// fixture server, whose README (GitHub's Markdown with a table, a long
// word and a code block) the package page fetches from there. The page
// fits its box (room on both sides, no bar along its edge, nothing
// scrolling across), the table is drawn as one, the focus ring on a link
// stands out at least 3:1, a click on a contents link scrolls the README
// to its heading and Tab goes on from there, as after Return on a
// footnote's mark, and a screen reader finds the README view named, with
// the README's text as its description (its own objects cannot reach the
// bus under GTK 4.8: the view has no children).
// A README past its conversion's budget shows as plain text under its line;
// a README whose web process is killed says so, and shows again.
// Screenshots: build/tests/artifacts/e2e-readme-<light|dark|plain>-*.png, and the
// README view as the accessibility bus has it in
// e2e-readme-<light|dark>-atspi.txt.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Pages/MarkdownToHTML.h"
#include "tests/app/Shell/EndToEndFixture.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

const char* const sectionTitle = "README samples";

// The README view (its toggle and the toggle's label have its name too).
bool isReadmeView(const Accessible& node) { return node.name == "README" && node.role == ATSPI_ROLE_DOCUMENT_TEXT; }

std::string readmeMarkdown() {
  std::string text =
      "# Net Kit\n\n"
      "- [Installation](#installation)\n- [License](#license)\n\n"
      "A small networking kit -- requests, replies and retries; see https://example.com/net-kit. Its longest word: "
      "Requestsrepliesretriesandtimeoutsinonewordwithoutanyplacetobreakitwhatsoeverexceptanywhere.\n\n"
      "| Platform | Minimum | Notes |\n|:---|:---:|---:|\n| iOS | 13.0 | tested |\n| macOS | 10.15 | ~~Intel~~ |\n"
      "| Linux | 5.9 | best effort |\n\n"
      "```swift\nlet client = NetClient(base: URL(string: \"https://example.com/api/a/long/path/that/goes/on\")!)\n```\n\n";
  for (int i = 1; i <= 12; ++i) {
    text += "Paragraph " + std::to_string(i) + " of the overview, long enough to take a line or two of the page "
            "before the installation comes.\n\n";
  }
  // The first link after the heading a few lines below it (the top of the
  // pane shows no link once the heading is there), a footnote's mark
  // beside it.
  text += "## Installation\n\nAdd the package to your manifest.\n\n";
  for (int i = 1; i <= 12; ++i) {
    text += "Step " + std::to_string(i) + " of the installation" +
            (i == 4 ? " checks the [manifest](https://example.com/manifest)[^pin]" : "") + ".\n\n";
  }
  text += "## License\n\n[MIT](https://example.com/mit).\n\n## Changes\n\n";
  // Enough below the headings for each to come to the top of the pane.
  for (int i = 30; i >= 1; --i) text += "- Version 1." + std::to_string(i) + ": fixes.\n";
  return text + "\n[^pin]: Pin the version you tested with.\n";
}

// A README whose inline phase would take the converter minutes: 400 KB of
// quote marks under a heading.
std::string hostileMarkdown() {
  std::string text = "# Quote Kit\n\nQuotes, *and* more quotes:\n\n";
  while (text.size() < 400'000) text += "\"'";
  return text + "\n";
}

bool sameIn(const ScreenImage& a, const ScreenImage& b, const PixelRect& rect) {
  for (int y = rect.y; y < rect.bottom(); ++y) {
    for (int x = rect.x; x < rect.right(); ++x) {
      if (a.at(x, y) != b.at(x, y)) return false;
    }
  }
  return true;
}

class EndToEndReadmeUiTest : public EndToEndUiTest {
 protected:
  // The program with the test's catalog (one section, one repository on
  // the fixture server), in the light or the dark appearance.
  void launchWithReadme(bool dark);
  // The repository's package page, its README loaded and measured; the
  // README view's node.
  int openReadme();
  // Chooses the section; where the cell of the repository (by default the
  // one with the README) shows its title on the screen, none when either
  // is not there.
  std::optional<PixelRect> showCell(const std::string& repository = {});
  // Chooses the section and clicks the repository's cell; false when
  // either is not there.
  bool openPackagePage(const std::string& repository = {});
  // Go Back from the package page; true once the section's page shows.
  bool goBack();
  // The README view's place on the screen that shows, inside the page.
  PixelRect visibleReadme(int readme);
  // The README view as the bus has it, written beside the screenshots.
  void dumpReadmeNode(int readme);
  void checkPageFits(const PixelRect& readme, bool dark);
  // Tab to the README and on to its first link: the link's ring against
  // the page; where the ring is drawn.
  PixelRect checkLinkRing(bool dark);
  void checkContentsLinkScrolls(const PixelRect& link);
  // The README view (its node) once it stands still, then a key: the ring
  // it draws round a link, where, and on which colour.
  struct Ring {
    PixelRect place;
    PixelRect inside;  // the part of the view looked at
    std::uint32_t page = 0;
    std::map<std::uint32_t, int> drawn;
  };
  Ring ringAfterKey(int readme, const std::string& key, const std::string& step);
  // The same, where the ring is round one link below the top rows of what
  // shows, which stay (the README did not scroll elsewhere); its place.
  PixelRect ringInPlaceAfterKey(int readme, const std::string& key, const std::string& step);
  // Tab after the contents link goes to the link below its heading, and
  // on to the footnote's mark; Return there and Tab lands on the note's
  // way back.
  void checkTabGoesOnFromInPageLinks();
  // With the pointer held still over the README, the wheel down through
  // the page and the README, and back up to the banner.
  void checkWheelThroughTheReadme();
  // The package page's buttons (README, Share, Go Back) report the box
  // they draw: their frame line lies just outside the reported extents on
  // every side, with the page beyond it.
  void checkButtonExtents();
  void run(bool dark);

  std::string repository_;
  // A repository beside it whose server never answers for its README in
  // time: its README box says so.
  std::string silentRepository_;
  // One whose README the converter would take minutes over.
  std::string hostileRepository_;
};

void EndToEndReadmeUiTest::launchWithReadme(bool dark) {
  filesName_ = dark ? "readme-dark" : "readme-light";
  ASSERT_NO_FATAL_FAILURE(openDisplay());
  server_.emplace();
  repository_ = server_->url("/orvane/net-kit");
  silentRepository_ = server_->url("/orvane/quiet-kit");
  hostileRepository_ = server_->url("/orvane/quote-kit");
  // A section before the test's: the one the sidebar has chosen when the
  // catalog arrives, so that choosing the test's shows its page.
  json catalog = {{"sidebar", json::array({{{"title", "About"},
                                            {"content", json::array({{{"type", "text"}, {"value", "Samples."}}})}},
                                           {{"title", sectionTitle},
                                            {"content", json::array({{{"type", "list"},
                                                                      {"title", "Packages"},
                                                                      {"repositories", json::array({repository_, silentRepository_,
                                                                                                    hostileRepository_})}}})}}})}};
  server_->route("/catalog.json", FixtureReply::json(catalog.dump()));
  // A repository on no hosting site of its own has its files at its
  // address, whatever the branch.
  server_->route("/orvane/net-kit/README.md", FixtureReply::text(readmeMarkdown(), 200, "text/plain"));
  // Silent past the program's wait for data, on every branch it tries.
  server_->route("/orvane/quiet-kit/README.md", FixtureReply::text("# Quiet Kit\n", 200, "text/plain").withDelay(8s));
  server_->route("/orvane/quote-kit/README.md", FixtureReply::text(hostileMarkdown(), 200, "text/plain"));
  Section section;
  section.title = sectionTitle;
  Block block;
  block.kind = Block::Kind::urls;
  block.title = "Packages";
  block.urls = {repository_, silentRepository_, hostileRepository_};
  section.blocks = {block};
  Section about;
  about.title = "About";
  about.blocks = {Block{}};
  sections_ = {about, section};
  std::map<std::string, std::string> settings{{"CatalogInfoURL", server_->url("/catalog.json")}};
  if (dark) settings["CatalogAppearance"] = "darkAqua";
  writeSettings(settings);
  ASSERT_NO_FATAL_FAILURE(start());
}

std::optional<PixelRect> EndToEndReadmeUiTest::showCell(const std::string& repository) {
  // The section, chosen in the sidebar.
  EXPECT_TRUE(readTree());
  const int row = tree_.first(sidebar(), hasRoleAndName(ATSPI_ROLE_LABEL, sectionTitle));
  auto rowRect = row >= 0 ? extentsOf(row) : std::nullopt;
  EXPECT_TRUE(rowRect) << tree_.dump(sidebar());
  if (!rowRect) return std::nullopt;
  clickOnScreen(onScreen(*rowRect));
  const auto titleRect = settledCellTitle(titleOfURLOnlyRecord(repository.empty() ? repository_ : repository), 30s);
  if (!titleRect) return std::nullopt;
  return onScreen(*titleRect);
}

bool EndToEndReadmeUiTest::openPackagePage(const std::string& repository) {
  auto cell = showCell(repository);
  if (!cell) return false;
  clickOnScreen(*cell);
  return true;
}

bool EndToEndReadmeUiTest::goBack() {
  EXPECT_TRUE(readTree());
  const int back = backButton();
  auto backRect = back >= 0 ? extentsOf(back) : std::nullopt;
  EXPECT_TRUE(backRect) << tree_.dump(mainFrame());
  if (!backRect) return false;
  clickOnScreen(onScreen(*backRect));
  bool onSection = spinMainLoopUntil([&] { return readTree() && backButton() < 0; }, 30s);
  EXPECT_TRUE(onSection) << "back on the section's page:\n" << tree_.dump(mainFrame());
  return onSection;
}

int EndToEndReadmeUiTest::openReadme() {
  if (!openPackagePage()) return -1;
  int readme = -1;
  std::optional<PixelRect> rect;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    if (!readTree() || backButton() < 0) return false;
    readme = tree_.first(pagePane(), isReadmeView);
    if (readme < 0 || tree_.nodes[readme].description.find("License") == std::string::npos) return false;
    // Measured: taller than the view's first height.
    rect = extentsOf(readme);
    return rect && rect->height > 600;
  }, 60s)) << "the package page with its README loaded:\n" << tree_.dump(pagePane());
  // Its page drawn at its new height (the web process draws after the
  // load; on a machine loaded eight cores deep, half a minute after): text
  // down to the bottom of the pane.
  if (rect) {
    EXPECT_TRUE(spinMainLoopUntil([&] {
      shoot("page");
      const PixelRect visible = visibleReadme(readme);
      return visible.height > 200 && shot_.colours({visible.x, visible.bottom() - 60, visible.width, 60}) > 2;
    }, 90s)) << "the README drawn to the bottom of the pane";
  }
  return readme;
}

PixelRect EndToEndReadmeUiTest::visibleReadme(int readme) {
  auto rects = extentsOf({readme, pagePane()});
  if (!rects[0] || !rects[1]) return {};
  return onScreen(rects[0]->intersected(*rects[1]));
}

void EndToEndReadmeUiTest::dumpReadmeNode(int readme) {
  const Accessible& node = tree_.nodes[readme];
  std::ofstream(fs::path(WENDARO_ARTIFACTS_DIR) / ("e2e-" + filesName() + "-atspi.txt"))
      << tree_.describe(readme) << "\nchildren: " << node.children.size() << "\ndescription:\n"
      << node.description << "\n";
  std::cout << "the README view on the bus: " << tree_.describe(readme) << ", " << node.children.size()
            << " children, a description of " << node.description.size() << " bytes\n";
  // GTK 4.8 places nothing of the web process under the view.
  EXPECT_TRUE(node.children.empty()) << tree_.dump(readme);
  // The README's headings, text and link texts, in order, each heading on
  // a line of its own.
  const std::vector<std::string> inOrder{"Net Kit\n", "\u2022 Installation\n\u2022 License\n",
                                         "A small networking kit \u2013 requests",
                                         "https://example.com/net-kit",
                                         "Platform\tMinimum\tNotes\niOS\t13.0\ttested\n",
                                         "let client = NetClient(", "\nInstallation\n", "Step 12 of the installation.",
                                         "\nLicense\nMIT."};
  std::size_t at = 0;
  for (const auto& piece : inOrder) {
    std::size_t found = node.description.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "\"" << piece << "\" after byte " << at << " of:\n" << node.description;
    if (found != std::string::npos) at = found + piece.size();
  }
}

void EndToEndReadmeUiTest::checkPageFits(const PixelRect& readme, bool dark) {
  SCOPED_TRACE("the page fits its box");
  ASSERT_FALSE(readme.empty());
  const std::uint32_t page = commonColour(shot_, readme);
  EXPECT_LT(contrastRatio(page, dark ? 0x1e2022 : 0xffffff), 1.1) << hexColour(page);
  // Room on both sides, and nothing along the edges but the README's own
  // scroll bar (it scrolls inside its view, which is no taller than the
  // pane): the long word and the code end before the right padding, and
  // along the edge runs one grey bar of a few pixels, nothing else.
  const int band = 12, barStrip = 7;
  const PixelRect left{readme.x, readme.y, band, readme.height};
  const PixelRect right{readme.right() - band, readme.y, band - barStrip, readme.height};
  const PixelRect strip{readme.right() - barStrip, readme.y, barStrip, readme.height};
  EXPECT_EQ(shot_.pixelsUnlike(left), 0) << "drawn in the left padding " << left.description();
  EXPECT_EQ(shot_.pixelsUnlike(right), 0) << "drawn in the right padding " << right.description();
  std::map<int, int> barColumns;
  int notGrey = 0;
  for (int y = strip.y; y < strip.bottom(); ++y) {
    for (int x = strip.x; x < strip.right(); ++x) {
      const std::uint32_t pixel = shot_.at(x, y);
      if (contrastRatio(pixel, page) < 1.05) continue;
      const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
      notGrey += std::max({r, g, b}) - std::min({r, g, b}) > 12;
      ++barColumns[x];
    }
  }
  EXPECT_EQ(notGrey, 0) << "drawn along the edge, beside the scroll bar " << strip.description();
  EXPECT_LE(barColumns.size(), 5u) << "more than a scroll bar along the edge " << strip.description();
  // The table drawn as one: its rules run across, a long line of the
  // border's colour.
  const std::uint32_t border = dark ? 0x4a5058 : 0xd0d7de;
  int longest = 0;
  for (int y = readme.y; y < readme.bottom(); ++y) {
    int run = 0;
    for (int x = readme.x; x < readme.right(); ++x) {
      run = contrastRatio(shot_.at(x, y), border) < 1.1 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  std::cout << "the table's longest rule: " << longest << " px\n";
  EXPECT_GT(longest, 200) << "no table rule of " << hexColour(border);
}

EndToEndReadmeUiTest::Ring EndToEndReadmeUiTest::ringAfterKey(int readme, const std::string& key, const std::string& step) {
  // Once the README stands still (the view scrolls into sight as it takes
  // the keyboard), the key: what it draws.
  PixelRect visible;
  ScreenImage still;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    visible = visibleReadme(readme);
    still = screen_->capture();
    spinMainLoopFor(300ms);
    return !visible.empty() && visibleReadme(readme) == visible && sameIn(still, screen_->capture(), visible);
  }, 10s)) << "the page stands still";
  EXPECT_TRUE(input_->key(key));
  // Away from the view's own ring along its edge.
  const PixelRect inside{visible.x + 8, visible.y + 8, visible.width - 16, visible.height - 16};
  Ring ring;
  ring.inside = inside;
  ring.page = commonColour(still, inside);
  // The ring is the topmost band of rows that stand out more than before
  // (a ring that goes stands out less): the engine may flash a code block's
  // scroll bar further down as the view takes the keyboard.
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot(step);
    ring.drawn.clear();
    int left = inside.right(), top = -1, right = inside.x, bottom = inside.y;
    for (int y = inside.y; y < inside.bottom(); ++y) {
      bool changed = false;
      for (int x = inside.x; x < inside.right(); ++x) {
        const std::uint32_t before = still.at(x, y), after = shot_.at(x, y);
        if (before == after || contrastRatio(after, ring.page) <= contrastRatio(before, ring.page)) continue;
        ++ring.drawn[after];
        changed = true;
        left = std::min(left, x), right = std::max(right, x + 1);
      }
      if (changed) {
        if (top < 0) top = y;
        bottom = y + 1;
      } else if (top >= 0) {
        break;
      }
    }
    ring.place = {left, top, right - left, bottom - top};
    return !ring.drawn.empty() && ring.place.height >= 8;
  }, 10s)) << key << " gives a link of the README a ring: " << ring.place.description();
  return ring;
}

PixelRect EndToEndReadmeUiTest::checkLinkRing(bool dark) {
  SCOPED_TRACE("the focus ring of a README link");
  std::vector<std::string> stops;
  const int focused = pressUntilFocused("Tab", GdkModifierType(0), isReadmeView, 12, stops);
  EXPECT_GE(focused, 0) << "Tab reaches the README:\n" << joined(stops);
  if (focused < 0) return {};
  // The next Tab gives its first link the ring.
  const Ring ring = ringAfterKey(focused, "Tab", "link-focused");
  if (ring.drawn.empty()) return {};
  const std::uint32_t colour = std::max_element(ring.drawn.begin(), ring.drawn.end(), [](const auto& a, const auto& b) {
                                 return a.second < b.second;
                               })->first;
  const double ratio = contrastRatio(colour, ring.page);
  std::cout << "the README link's ring " << hexColour(colour) << " on " << hexColour(ring.page) << " ("
            << (dark ? "dark" : "light") << "): " << ratio << ":1, around " << ring.place.description() << "\n";
  EXPECT_GE(ratio, 3.0) << hexColour(colour) << " on " << hexColour(ring.page);
  // Round the contents list's first link, not more.
  EXPECT_LT(ring.place.height, 60) << ring.place.description();
  EXPECT_LT(ring.place.width, 300) << ring.place.description();
  return ring.place;
}

void EndToEndReadmeUiTest::checkContentsLinkScrolls(const PixelRect& link) {
  SCOPED_TRACE("a click on a contents link");
  ASSERT_TRUE(readTree());
  const int readme = tree_.first(pagePane(), isReadmeView);
  auto before = extentsOf(readme);
  auto pane = extentsOf(pagePane());
  ASSERT_TRUE(before && pane);
  // The contents list's links, blue, near the README's top.
  auto linksAtTop = [&](const ScreenImage& shot, const PixelRect& top) {
    int count = 0;
    for (int y = top.y; y < top.bottom(); ++y) {
      for (int x = top.x; x < top.right(); ++x) {
        const std::uint32_t pixel = shot.at(x, y);
        const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        count += b > r + 80 && b > g + 40;
      }
    }
    return count;
  };
  const PixelRect readmeTop = onScreen({before->x + 8, before->y + 8, before->width - 16, 150});
  ASSERT_GT(linksAtTop(shoot("before-contents-link"), readmeTop), 20) << "the contents links at the README's top";
  clickOnScreen(link);
  // The page moves up until the README view's top is at the pane's top,
  // and the README inside it until the Installation heading is: text at
  // the top, and the contents list gone from there.
  std::optional<PixelRect> now;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    now = extentsOf(readme);
    return now && std::abs(now->y - pane->y) <= 1;
  }, 10s)) << "the README stays at " << before->description() << " in the pane at " << pane->description();
  int firstTextRow = -1, links = -1;
  PixelRect where;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    const ScreenImage& shot = shoot("contents-link");
    // Inside the view's focus ring.
    const PixelRect visible = visibleReadme(readme);
    const PixelRect inside{visible.x + 8, visible.y + 8, visible.width - 16, visible.height - 16};
    where = inside;
    links = visible.empty() ? -1 : linksAtTop(shot, {inside.x, inside.y, inside.width, 150});
    if (links != 0) return false;
    const std::uint32_t page = commonColour(shot, inside);
    firstTextRow = -1;
    for (int y = inside.y; y < inside.y + 60 && firstTextRow < 0; ++y) {
      for (int x = inside.x; x < inside.right(); ++x) {
        if (contrastRatio(shot.at(x, y), page) > 4) {
          firstTextRow = y - inside.y;
          break;
        }
      }
    }
    return firstTextRow >= 0;
  }, 10s)) << "the heading at the top of the pane: the first text " << firstTextRow << " px below the ring in "
      << where.description() << ", " << links << " link pixels";
  ASSERT_TRUE(readTree());
  EXPECT_GE(backButton(), 0) << "the package page stays";
}

PixelRect EndToEndReadmeUiTest::ringInPlaceAfterKey(int readme, const std::string& key, const std::string& step) {
  const Ring ring = ringAfterKey(readme, key, step);
  // Round one link, below the top rows, which stayed: the README did not
  // scroll elsewhere.
  EXPECT_GT(ring.place.y, ring.inside.y + 30) << key << " moved the README: " << ring.place.description() << " of "
                                              << ring.inside.description();
  EXPECT_LT(ring.place.height, 60) << key << " drew " << ring.place.description() << " of " << ring.inside.description();
  EXPECT_LT(ring.place.width, 400) << key << " drew " << ring.place.description() << " of " << ring.inside.description();
  return ring.place;
}

void EndToEndReadmeUiTest::checkTabGoesOnFromInPageLinks() {
  SCOPED_TRACE("Tab after in-page links");
  ASSERT_TRUE(readTree());
  const int readme = tree_.first(pagePane(), isReadmeView);
  auto pane = extentsOf(pagePane());
  ASSERT_TRUE(pane && readme >= 0);
  // The heading is at the top: the first link below it, a few lines down.
  const PixelRect manifest = ringInPlaceAfterKey(readme, "Tab", "tab-after-contents-link");
  EXPECT_LT(manifest.y - onScreen(*pane).y, 400) << "the ring " << manifest.description() << " is not below the heading";
  // The mark beside it; Return follows it to the note at the README's end.
  const PixelRect mark = ringInPlaceAfterKey(readme, "Tab", "tab-to-footnote-mark");
  EXPECT_LT(std::abs(mark.centreY() - manifest.centreY()), 20) << mark.description() << " beside "
                                                                << manifest.description();
  const PixelRect area = visibleReadme(readme);
  const ScreenImage atMark = screen_->capture().cropped(area);
  ASSERT_TRUE(input_->key("Return"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return !(screen_->capture().cropped(area) == atMark); }, 10s))
      << "Return on the mark moved nothing";
  const PixelRect back = ringInPlaceAfterKey(readme, "Tab", "tab-after-footnote-mark");
  EXPECT_GT(back.y, mark.y + 100) << "the way back " << back.description() << " is the note's, at the README's end";
}

void EndToEndReadmeUiTest::checkWheelThroughTheReadme() {
  SCOPED_TRACE("the wheel through the page and the README, and back");
  ASSERT_TRUE(readTree());
  const int readme = tree_.first(pagePane(), isReadmeView);
  const int title = bannerTitle(titleOfURLOnlyRecord(repository_));
  auto pane = extentsOf(pagePane());
  auto titleAtTop = extentsOf(title);
  ASSERT_TRUE(pane && titleAtTop && readme >= 0) << tree_.dump(pagePane());
  // From the page's top, with the pointer held at one point near the
  // pane's foot, over the README.
  ASSERT_TRUE(spinMainLoopUntil([&] {
    auto at = extentsOf(readme);
    return at && at->y > pane->y;
  }, 10s));
  const PixelRect area = onScreen(*pane);
  input_->moveToScreenPoint(area.centreX(), area.bottom() - 60);
  // One notch: true once the pane's pixels changed.
  auto notch = [&](unsigned button) {
    const ScreenImage before = screen_->capture().cropped(area);
    input_->wheel(button);
    return spinMainLoopUntil([&] { return !(screen_->capture().cropped(area) == before); }, 10s);
  };
  int readmeNotches = 0;
  auto readmeTop = [&] { return extentsOf(readme).value_or(PixelRect{}).y; };
  // Down: the page until the README view's top meets the pane's, then the
  // README (its view stays while the text moves), up to its last lines.
  for (int i = 0; i < 60 && readmeNotches < 12; ++i) {
    const int top = readmeTop();
    ASSERT_TRUE(notch(5)) << "a notch down moved nothing, the README at " << top;
    if (top == pane->y && readmeTop() == pane->y) ++readmeNotches;
  }
  EXPECT_EQ(readmeTop(), pane->y) << "the README view stays at the pane's top while its text scrolls";
  EXPECT_EQ(readmeNotches, 12);
  shoot("wheel-down");
  // Up to the banner: every notch moves something, until the title is back
  // where it was.
  bool back = false;
  for (int i = 0; i < 80 && !back; ++i) {
    ASSERT_TRUE(notch(4)) << "a notch up moved nothing, the README at " << readmeTop();
    auto now = extentsOf(title);
    back = now && now->y == titleAtTop->y;
  }
  EXPECT_TRUE(back) << "the banner's title back at its place";
  shoot("wheel-back");
}

void EndToEndReadmeUiTest::checkButtonExtents() {
  ASSERT_TRUE(readTree());
  const std::vector<std::string> names{"README", "Share", "Go Back"};
  std::vector<int> nodes;
  for (const auto& name : names) {
    nodes.push_back(tree_.first(mainFrame(), hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, name)));
    ASSERT_GE(nodes.back(), 0) << name << ":\n" << tree_.dump(mainFrame());
  }
  auto unlike = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 16) return true;
    }
    return false;
  };
  // What is amiss on the screen now; empty when every button's frame lies
  // one pixel out on every side (a toggle's change of colour takes a moment).
  auto misfits = [&] {
    std::vector<std::string> found;
    const auto extents = extentsOf(nodes);
    const ScreenImage& shot = shoot("buttons");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!extents[i]) {
        found.push_back(names[i] + " has no extents");
        continue;
      }
      const PixelRect box = onScreen(*extents[i]);
      // The pixel `d` out of the box on a side, along its middle.
      const std::vector<std::pair<std::string, std::function<std::uint32_t(int)>>> sides{
          {"left", [&](int d) { return shot.at(box.x - d, box.centreY()); }},
          {"right", [&](int d) { return shot.at(box.right() - 1 + d, box.centreY()); }},
          {"top", [&](int d) { return shot.at(box.centreX(), box.y - d); }},
          {"bottom", [&](int d) { return shot.at(box.centreX(), box.bottom() - 1 + d); }},
      };
      for (const auto& [side, at] : sides) {
        // The frame line one pixel out, the page from two pixels out.
        if (unlike(at(1), at(3)) && !unlike(at(3), at(5))) continue;
        std::ostringstream line;
        line << names[i] << " " << extents[i]->description() << ", " << side << " side: " << std::hex << at(0) << " "
             << at(1) << " " << at(2) << " " << at(3) << " " << at(5);
        found.push_back(line.str());
      }
    }
    return found;
  };
  std::vector<std::string> found;
  EXPECT_TRUE(spinMainLoopUntil([&] { return (found = misfits()).empty(); }, 10s))
      << "the frame is not just outside the reported extents (pixels 0, 1, 2, 3 and 5 out):\n" << joined(found);
}

void EndToEndReadmeUiTest::run(bool dark) {
  ASSERT_NO_FATAL_FAILURE(launchWithReadme(dark));
  const int readme = openReadme();
  ASSERT_GE(readme, 0);
  ASSERT_NO_FATAL_FAILURE(checkButtonExtents());
  ASSERT_NO_FATAL_FAILURE(dumpReadmeNode(readme));
  const PixelRect visible = visibleReadme(readme);
  ASSERT_NO_FATAL_FAILURE(checkPageFits(visible, dark));
  ASSERT_NO_FATAL_FAILURE(checkWheelThroughTheReadme());
  const PixelRect link = checkLinkRing(dark);
  if (!link.empty()) {
    checkContentsLinkScrolls(link);
    checkTabGoesOnFromInPageLinks();
  }
  quit();
}

TEST_F(EndToEndReadmeUiTest, Light) {
  if (rerunInOwnNetwork()) return;
  run(false);
}

TEST_F(EndToEndReadmeUiTest, Dark) {
  if (rerunInOwnNetwork()) return;
  run(true);
}

// The web engine waits for the first page that needs it: after the start
// its library is not loaded and no process of it runs, nor once a page of
// cells shows; the pointer brought onto a cell and resting there starts
// it, before any click. A package page whose README server stays silent
// past the program's wait says why in its README box; the package page
// opened after it shows its README, and a screen reader finds the README
// view with the README's text, as again after going back and coming to
// the page once more.
TEST_F(EndToEndReadmeUiTest, WebEngineStartsWithThePackagePage) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launchWithReadme(false));
  filesName_ = "readme-engine";
  ASSERT_TRUE(spinMainLoopUntil([&] { return readTree() && pageShowing("Samples.") >= 0; }, 30s))
      << "the first section's page:\n" << tree_.dump(pagePane());
  EXPECT_FALSE(programMapsWebEngine());
  EXPECT_EQ(webEngineHelpers(), std::vector<std::string>{});

  auto cell = showCell();
  ASSERT_TRUE(cell);
  EXPECT_EQ(webEngineHelpers(), std::vector<std::string>{});
  input_->moveToScreenPoint(cell->x, cell->y);
  input_->moveToScreenPoint(cell->centreX(), cell->centreY());
  EXPECT_TRUE(spinMainLoopUntil([&] { return !webEngineHelpers().empty(); }, 60s)) << "resting on the cell";
  EXPECT_TRUE(programMapsWebEngine());
  ASSERT_TRUE(readTree());
  EXPECT_LT(backButton(), 0) << "the package page opened";

  ASSERT_TRUE(openPackagePage(silentRepository_));
  int status = -1;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    if (!readTree() || backButton() < 0) return false;
    status = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, "The README could not be loaded."));
    return status >= 0 && tree_.showing(status) &&
           tree_.first(status, hasRoleAndName(ATSPI_ROLE_LABEL, "The server did not answer in time.")) >= 0;
  }, 90s)) << "the README box says why:\n" << tree_.dump(pagePane());
  shoot("silent-server");
  ASSERT_TRUE(goBack());

  ASSERT_GE(openReadme(), 0);
  EXPECT_TRUE(programMapsWebEngine());
  EXPECT_FALSE(webEngineHelpers().empty());
  ASSERT_TRUE(goBack());
  EXPECT_GE(openReadme(), 0) << "the README shows again";
  quit();
}

// A README past its budget (the program's limit for its conversion is
// 2.8 s; the converter would take minutes): the package page shows it as
// plain text under its line, which is also the first a screen reader hears
// of the README view; its converter ended. Screenshot:
// e2e-readme-plain-page.png.
TEST_F(EndToEndReadmeUiTest, AReadmePastItsBudgetShowsAsPlainText) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launchWithReadme(false));
  filesName_ = "readme-plain";
  ASSERT_TRUE(openPackagePage(hostileRepository_));
  const std::string plain = std::string(plainTextLine) + "\n# Quote Kit\n\nQuotes, *and* more quotes:\n\n\"'\"'";
  int readme = -1;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!readTree() || backButton() < 0) return false;
    readme = tree_.first(pagePane(), isReadmeView);
    return readme >= 0 && tree_.nodes[readme].description.starts_with(plain);
  }, 90s)) << "the README as plain text:\n" << tree_.dump(pagePane());
  // Drawn: its line and its text down to the bottom of the pane.
  EXPECT_TRUE(spinMainLoopUntil([&] {
    shoot("page");
    const PixelRect visible = visibleReadme(readme);
    return visible.height > 200 && shot_.colours({visible.x, visible.y, visible.width, 60}) > 2 &&
           shot_.colours({visible.x, visible.bottom() - 60, visible.width, 60}) > 2;
  }, 90s)) << "the README drawn as plain text";
  EXPECT_TRUE(spinMainLoopUntil([&] {
    // (A command name holds 15 bytes.)
    auto names = descendantProcessNames(program_->pid());
    return std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("wendaro-markdow"); });
  }, 30s)) << "a converter is left";
  quit();
}

// The README's web process killed (as the kernel's out-of-memory killer
// does) while the README has the keyboard: within two seconds the README
// box says so, with the reason and Try Again, which has the keyboard; Tab
// and Shift+Tab go on from it and never into the README; one line of the
// program's log says why; Try Again shows the README again. Screenshot:
// e2e-readme-killed-stopped.png.
TEST_F(EndToEndReadmeUiTest, AReadmeWhoseWebProcessIsKilledSaysSoAndShowsAgain) {
  if (rerunInOwnNetwork()) return;
  ASSERT_NO_FATAL_FAILURE(launchWithReadme(false));
  filesName_ = "readme-killed";
  ASSERT_GE(openReadme(), 0);
  std::vector<std::string> stops;
  ASSERT_GE(pressUntilFocused("Tab", GdkModifierType(0), isReadmeView, 12, stops), 0)
      << "Tab reaches the README:\n" << joined(stops);
  // The README is the only web page of the run: its web process is the
  // program's only one.
  int killed = 0;
  for (const auto& process : descendantProcesses(program_->pid())) {
    if (process.name != "WebKitWebProces") continue;
    EXPECT_EQ(::kill(static_cast<pid_t>(process.pid), SIGKILL), 0) << process.pid;
    ++killed;
  }
  ASSERT_EQ(killed, 1) << joined(descendantProcessNames(program_->pid()));
  const std::string title = "The README view stopped.";
  auto isTryAgain = [&](const Accessible& node) {
    return node.role == ATSPI_ROLE_PUSH_BUTTON && node.name == "Try Again" &&
           tree_.ancestor(static_cast<int>(&node - tree_.nodes.data()), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, title)) >= 0;
  };
  int status = -1;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    status = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, title));
    if (status < 0 || !tree_.showing(status)) return false;
    const int button = tree_.first(status, hasRoleAndName(ATSPI_ROLE_PUSH_BUTTON, "Try Again"));
    return button >= 0 && tree_.showing(button) &&
           tree_.first(status, hasRoleAndName(ATSPI_ROLE_LABEL, "The web engine's process crashed or was killed.")) >= 0;
  }, 2s)) << "the README box says so:\n" << tree_.dump(pagePane());
  shoot("stopped");
  const int readme = tree_.first(pagePane(), isReadmeView);
  EXPECT_TRUE(readme < 0 || !tree_.showing(readme)) << "the dead README view shows:\n" << tree_.dump(pagePane());
  EXPECT_TRUE(spinMainLoopUntil([&] {
    const int focused = focusedNode();
    return focused >= 0 && isTryAgain(tree_.nodes[focused]);
  }, 10s)) << "Try Again has the keyboard";

  // Tab and Shift+Tab go on from Try Again; the README is no stop.
  auto elsewhere = [&](const Accessible& node) { return !isReadmeView(node) && !isTryAgain(node); };
  EXPECT_GE(pressUntilFocused("Tab", GdkModifierType(0), elsewhere, 1, stops), 0) << joined(stops);
  EXPECT_GE(pressUntilFocused("Tab", GDK_SHIFT_MASK, isTryAgain, 1, stops), 0) << joined(stops);
  EXPECT_GE(pressUntilFocused("Tab", GDK_SHIFT_MASK, elsewhere, 1, stops), 0) << joined(stops);
  EXPECT_GE(pressUntilFocused("Tab", GdkModifierType(0), isTryAgain, 1, stops), 0) << joined(stops);
  std::istringstream log(readFile(programErr_));
  int lines = 0;
  for (std::string line; std::getline(log, line);) {
    lines += line == "ERROR: README view: its web process crashed or was killed; the README view stopped";
  }
  EXPECT_EQ(lines, 1) << readFile(programErr_);

  // Try Again: the README in a new web process, with the keyboard.
  ASSERT_TRUE(input_->key("Return"));
  EXPECT_TRUE(spinMainLoopUntil([&] {
    if (!readTree()) return false;
    const int shown = tree_.first(pagePane(), isReadmeView);
    const int box = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, title));
    return shown >= 0 && tree_.showing(shown) && tree_.nodes[shown].description.find("License") != std::string::npos &&
           (box < 0 || !tree_.showing(box));
  }, 60s)) << "the README shows again:\n" << tree_.dump(pagePane());
  EXPECT_TRUE(spinMainLoopUntil([&] {
    const int focused = focusedNode();
    return focused >= 0 && isReadmeView(tree_.nodes[focused]);
  }, 10s)) << "the README has the keyboard";
  EXPECT_EQ(webEngineProcessCount(program_->pid()) > 0, true);
  quit();
}

// A run whose web engine cannot be loaded (its library cut short, which
// ended the program inside dlopen when it was opened): the package page
// shows the rest, its README box says the README could not be loaded and why
// (with no Try Again, which would fail the same way), one line of the
// program's log says why, and the program goes on.
TEST_F(EndToEndReadmeUiTest, WithoutTheWebEngineThePageShowsTheRest) {
  if (rerunInOwnNetwork()) return;
  const std::filesystem::path cut = testHome() / "cut-engine" / "libPlatformWebKitEngine.so";
  std::filesystem::create_directories(cut.parent_path());
  std::filesystem::copy_file(WENDARO_ENGINE_LIBRARY_FILE, cut, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(cut, 100'000);
  programEnvironment_["WENDARO_WEBKIT_ENGINE"] = cut.string();
  ASSERT_NO_FATAL_FAILURE(launchWithReadme(false));
  filesName_ = "readme-no-engine";
  const std::string name = titleOfURLOnlyRecord(repository_);
  const std::string reason = "the web engine could not be loaded";
  auto reasonLines = [&] {
    std::istringstream lines(readFile(programErr_) + readFile(programOut_));
    int count = 0;
    for (std::string line; std::getline(lines, line);) count += line.find(reason) != std::string::npos;
    return count;
  };
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit == 0 ? "first visit" : "second visit");
    ASSERT_TRUE(openPackagePage());
    EXPECT_TRUE(spinMainLoopUntil([&] { return readTree() && backButton() >= 0 && bannerTitle(name) >= 0; }, 30s))
        << "the package page with its banner:\n" << tree_.dump(pagePane());
    EXPECT_TRUE(spinMainLoopUntil([&] { return reasonLines() > 0; }, 30s)) << readFile(programErr_);
    int status = -1;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      if (!readTree()) return false;
      status = tree_.first(pagePane(), hasRoleAndName(ATSPI_ROLE_STATUS_BAR, "The README could not be loaded."));
      return status >= 0 && tree_.showing(status);
    }, 30s)) << "the README box says so:\n" << tree_.dump(pagePane());
    if (status >= 0) {
      EXPECT_GE(tree_.first(status, hasRoleAndName(ATSPI_ROLE_LABEL, "The web engine could not be loaded.")), 0)
          << tree_.dump(status);
      const int button = tree_.first(status, hasRole(ATSPI_ROLE_PUSH_BUTTON));
      EXPECT_TRUE(button < 0 || !tree_.showing(button)) << "no Try Again:\n" << tree_.dump(status);
      const int readme = tree_.first(pagePane(), isReadmeView);
      EXPECT_TRUE(readme < 0 || !tree_.showing(readme)) << "no empty README view:\n" << tree_.dump(pagePane());
      if (auto box = extentsOf(status)) expectNoBlankArea("the README box without the web engine", *box);
    }
    shoot("page");
    ASSERT_FALSE(program_->exited()) << "signal " << program_->signal() << "\n" << readFile(programErr_);
    ASSERT_TRUE(goBack());
  }
  EXPECT_EQ(reasonLines(), 1) << readFile(programErr_);
  EXPECT_FALSE(programMapsWebEngine());
  quit();
}

}  // namespace
}  // namespace wendaro::testing
