// The licences window without a display: the text format, the rows the
// build found, resources that are missing, unreadable or no UTF-8, and the
// texts read once per process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "Platform/Foundation/Bundle.h"
#include "app/Shell/LicenseWC.h"
#include "app/Shell/UsedLicensesVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
namespace fs = std::filesystem;

namespace {

// Puts a bundle in place of the shared resources bundle while it lives.
struct SharedResourcesSwap {
  // Initialised before the constructor body runs, so it holds the bundle that was shared before
  // the swap and keeps it alive until the destructor puts it back.
  std::shared_ptr<foundation::Bundle> previous = foundation::Bundle::toveCoreResources();
  explicit SharedResourcesSwap(std::shared_ptr<foundation::Bundle> bundle) {
    foundation::Bundle::setToveCoreResources(std::move(bundle));
  }
  // Also runs when a failed ASSERT leaves the test early, so later tests in the process get the
  // earlier bundle back. Nested swaps must end in reverse order.
  ~SharedResourcesSwap() { foundation::Bundle::setToveCoreResources(previous); }
};

// A bundle that counts its resource look-ups.
class CountingBundle : public foundation::Bundle {
 public:
  using Bundle::Bundle;
  std::optional<std::string> pathForResource(const std::string& name, const std::string& extension) const override {
    // Counted before the base class searches, so a look-up that finds nothing counts too. The
    // method is const, hence the mutable counter.
    ++lookups;
    return Bundle::pathForResource(name, extension);
  }
  mutable int lookups = 0;
};

// Takes the string from the window's own text view instead of building it again, so a comparison
// covers what the window holds.
std::string windowText(wendaro::LicenseWC& wc) {
  return wc.window()->contentView()->requiredSubviewOfClass<NSTextView>()->string();
}

TEST(UsedLicenses, HeaderRuleTextAndThreeLineBreaksEach) {
  const std::string rule(78, '-');
  // The text goes in untrimmed: "BSD\n" keeps its own line break and gets three more, four in all,
  // while "two\nlines" ends with just the three.
  EXPECT_EQ(wendaro::usedLicensesText({{"CMark", "BSD\n"}, {"lz4", "two\nlines"}}),
            "License for: \"CMark\"\n" + rule + "\nBSD\n\n\n\n" + "License for: \"lz4\"\n" + rule + "\ntwo\nlines\n\n\n");
  EXPECT_EQ(wendaro::usedLicensesText({}), "");
}

TEST(UsedLicenses, RowsAreTheBuildsListInOrder) {
  std::vector<std::string> rows;
  for (const auto& row : wendaro::usedLicenses()) rows.push_back(row.name + "|" + row.resource);
  std::vector<std::string> expected;
  // The macro holds name|resource pairs joined by commas, so a comma inside a name or resource
  // would split one row into two.
  std::istringstream list(WENDARO_USED_LICENSE_ROWS);
  for (std::string row; std::getline(list, row, ',');) expected.push_back(row);
  EXPECT_EQ(rows, expected);
  // Two empty lists would compare equal above, and front() on an empty vector is undefined, so the
  // test stops here in that case.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "CMark|cmark-COPYING.txt");
}

// Every row's text is in the build's shared resources bundle and reads
// without a complaint.
TEST(UsedLicenses, TheBuildsBundleHoldsEveryText) {
  basalt::testing::LogCapture log;
  auto licenses = wendaro::loadLicenses(wendaro::usedLicenses());
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  // Rows that cannot be loaded are dropped from the result, so a shorter list means a lost text.
  ASSERT_EQ(licenses.size(), wendaro::usedLicenses().size());
  // An empty file loads without a log line, so only a length check notices a blank text. The size
  // is in bytes.
  for (const auto& license : licenses) EXPECT_GT(license.text.size(), 100u) << license.name;
}

TEST(UsedLicenses, UnusableResourcesAreLeftOutWithTheirLines) {
  const fs::path folder = wendaro::testing::testHome() / "licences";
  // Creates the parent folder as well, which the streams below need, and gives a directory the
  // name of a text file. Each temporary stream closes at the end of its statement, so the contents
  // are on disk before loading.
  fs::create_directories(folder / "folder.txt");
  std::ofstream(folder / "good.txt") << "Permission is granted — free of charge.\n";
  // A9 and FC are single Latin-1 bytes here; neither forms a valid UTF-8 sequence with its
  // neighbours.
  std::ofstream(folder / "latin1.txt") << "Copyright \xA9 1998 J\xFCrgen\n";
  std::ofstream(folder / "empty.txt");
  SharedResourcesSwap swap(foundation::Bundle::withPath(folder.string()));

  basalt::testing::LogCapture log;
  auto licenses = wendaro::loadLicenses({{"Good", "good.txt"},
                                         {"Missing", "missing.txt"},
                                         {"Latin", "latin1.txt"},
                                         {"Folder", "folder.txt"},
                                         {"Empty", "empty.txt"},
                                         {"Again", "good.txt"}});
  // Three of six rows stay, in the order given: an empty file counts as readable, and a resource
  // named twice yields two entries.
  ASSERT_EQ(licenses.size(), 3u);
  EXPECT_EQ(licenses[0].name, "Good");
  EXPECT_EQ(licenses[0].text, "Permission is granted — free of charge.\n");
  EXPECT_EQ(licenses[1].name, "Empty");
  EXPECT_EQ(licenses[1].text, "");
  EXPECT_EQ(licenses[2].name, "Again");
  // The blank before "resource:" is a no-break space. A folder is refused
  // with the readers' warn line first.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"ERROR: did not find\u00A0resource: missing.txt",
                                      "ERROR: could not load\u00A0resource: latin1.txt",
                                      "WARN:  refused to read: " + (folder / "folder.txt").string() + " a folder, not a regular file",
                                      "ERROR: could not load\u00A0resource: folder.txt"}));
}

TEST(LicensesWindow, APlainFixedPitchTextViewThatCannotBeEdited) {
  auto wc = make<wendaro::LicenseWC>();
  auto window = wc->window();
  EXPECT_EQ(window->title(), "About Wendaro License Usage");
  EXPECT_EQ(window->minSize(), (NSSize{800, 768}));
  EXPECT_TRUE(window->styleMask() & NSWindowStyleMaskResizable);
  EXPECT_TRUE(window->styleMask() & NSWindowStyleMaskMiniaturizable);
  auto content = window->contentView();
  // Layout has to run before the frame is compared with the minimum size.
  content->layoutSubtreeIfNeeded();
  EXPECT_EQ(content->frame().size, (NSSize{800, 768}));
  auto scroll = content->selfOrRequiredSubviewOfClass<NSScrollView>();
  // The cast yields null for a document view of another class, and the ASSERT then stops before it
  // is dereferenced.
  auto text = std::dynamic_pointer_cast<NSTextView>(scroll->documentView());
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->isEditable());
  ASSERT_NE(text->font(), nullptr);
  EXPECT_TRUE(text->font()->isFixedPitch()) << text->font()->description();
  EXPECT_EQ(text->font()->pointSize(), NSFont::systemFontSize());
  EXPECT_EQ(text->string(), wendaro::usedLicensesText(wendaro::loadedLicenses()));
  // The comparison above would also hold if both sides were empty; these literal ends rule that
  // out.
  EXPECT_TRUE(text->string().starts_with("License for: \"CMark\"\n" + std::string(78, '-') + "\n"));
  EXPECT_TRUE(text->string().ends_with("\n\n\n"));
}

// A child process, so that nothing has read the texts before.
TEST_CHILD(licensesReadOnce) {
  // Opens the same path as the real bundle, so the texts are found as usual while being counted.
  // It must be swapped in before the first window is made.
  auto counting = std::make_shared<CountingBundle>(foundation::Bundle::toveCoreResources()->bundlePath());
  SharedResourcesSwap swap(counting);
  auto first = make<wendaro::LicenseWC>();
  const std::string text = windowText(*first);
  // Copied now, because a second reading would raise the live counter. With 3 rows the child
  // should print "lookups 3 3": one look-up per row, then none.
  const int afterFirst = counting->lookups;
  auto second = make<wendaro::LicenseWC>();
  const bool same = windowText(*second) == text;
  std::printf("rows %zu lookups %d %d same %d\n", wendaro::usedLicenses().size(), afterFirst, counting->lookups, same);
}

TEST(LicensesWindow, ASecondWindowShowsTheTextsWithoutReadingThemAgain) {
  auto child = wendaro::testing::runTestChild("licensesReadOnce");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  const auto rows = wendaro::usedLicenses().size();
  EXPECT_EQ(child.out, "rows " + std::to_string(rows) + " lookups " + std::to_string(rows) + " " + std::to_string(rows) +
                           " same 1\n");
}

}  // namespace
