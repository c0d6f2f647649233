// Resource paths of the shared bundle, the style's label factories and the
// plain box base.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Basalt/UI/AppKit/Views/OvClickableLabel.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSAppearance.h"
#include "ToveCore/Style/OvBoxBase.h"
#include "ToveCore/Style/ToveCoreResources.h"
#include "ToveCore/Style/ToveStyle.h"
#include "tests/ToveCore/Style/StyleTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using appkit::NSFont;
using appkit::NSLayoutConstraintOrientation;
using tove::ToveCoreResources;

// The resources bundle is one setting for the whole process, so this test swaps it for a folder of
// its own and puts the counting bundle back before it ends.
TEST(StyleResourcePaths, NamesNeedTheirExtensionAndFollowTheBundleSetting) {
  // Installs the counting bundle if no earlier test has, and keeps it at hand for the restore
  // below.
  const auto& counting = wendaro::testing::countingResources();
  auto folder = wendaro::testing::testHome() / "other-resources";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "LICENSE-Other.md") << "text";

  auto svg = ToveCoreResources::pathForResourceOfType("SlackServiceIcon", "svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(ToveCoreResources::pathForResource("SlackServiceIcon.svg"), svg);
  EXPECT_FALSE(ToveCoreResources::pathForResource("SlackServiceIcon"));
  // The file already exists on disk, but in the other folder, so the miss shows that a lookup
  // stays inside the bundle that is set.
  EXPECT_FALSE(ToveCoreResources::pathForResourceOfType("LICENSE-Other", "md"));
  EXPECT_FALSE(ToveCoreResources::pathForResource("../en.lproj"));

  // Both lookups must read the setting anew on each call: the new file is now found, and the icon
  // found a moment ago is not.
  foundation::Bundle::setToveCoreResources(foundation::Bundle::withPath(folder.string()));
  EXPECT_EQ(ToveCoreResources::pathForResourceOfType("LICENSE-Other", "md"), (folder / "LICENSE-Other.md").string());
  EXPECT_EQ(ToveCoreResources::pathForResource("LICENSE-Other.md"), (folder / "LICENSE-Other.md").string());
  EXPECT_FALSE(ToveCoreResources::pathForResource("SlackServiceIcon.svg"));
  // Without this, later tests in the process would look for their resources in the other folder.
  // The checks since the swap are EXPECTs, so a failed one still gets here.
  foundation::Bundle::setToveCoreResources(counting);
  EXPECT_EQ(ToveCoreResources::pathForResource("SlackServiceIcon.svg"), svg);
}

TEST(StyleLabels, FontsAlignmentHuggingWrappingAndClickable) {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto text = tove::ToveStyle::shared()->fonts().textFont();
  // Read at run time, so the expected sizes follow the platform's setting. Only h1 has a fixed
  // size, 48.
  const double sys = NSFont::systemFontSize();

  auto title = factory->makeTextFontLabel("Title");
  EXPECT_TRUE(title->font()->isEqualToFont(*text.h1()));
  EXPECT_EQ(title->font()->pointSize(), 48);
  EXPECT_EQ(title->textAlignment(), appkit::NSTextAlignment::left);
  EXPECT_EQ(title->stringValue(), "Title");
  EXPECT_FALSE(title->isEditable());

  auto h2 = factory->makeH2TextFontLabel("Sub");
  EXPECT_TRUE(h2->font()->isEqualToFont(*text.h2()));
  EXPECT_EQ(h2->font()->pointSize(), sys);
  EXPECT_EQ(h2->textAlignment(), appkit::NSTextAlignment::left);
  // At 750 the label holds on to the width of its text, so a layout gives spare width to views
  // that hug less.
  EXPECT_EQ(h2->contentHuggingPriorityForOrientation(NSLayoutConstraintOrientation::horizontal), 750);

  struct Case {
    const char* name;
    std::shared_ptr<appkit::NSTextField> label;
    bool clickable;
    double size;
  } paragraphs[] = {
      {"paragraph", factory->makeParagraphLabel("Body", false), false, sys},
      {"clickable paragraph", factory->makeParagraphLabel("Body", true), true, sys},
      {"large paragraph", factory->makeLargeParagraphLabel("Body", false), false, sys + 2},
      {"clickable large paragraph", factory->makeLargeParagraphLabel("Body", true), true, sys + 2},
  };
  for (const auto& c : paragraphs) {
    // Every case runs through the same checks, so a failure needs the name to tell which label it
    // came from.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.label->font()->isEqualToFont(*NSFont::systemFontOfSize(c.size)));
    EXPECT_EQ(c.label->lineBreakMode(), appkit::NSLineBreakMode::byWordWrapping);
    // The low priority lets a layout make the label narrower than its text on one line, which is
    // when word wrapping comes into play.
    EXPECT_EQ(c.label->contentCompressionResistancePriorityForOrientation(NSLayoutConstraintOrientation::horizontal), 250);
    // The cast gives null for a label of another class, so this also fails when a plain paragraph
    // turns out clickable.
    EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<basalt::OvClickableLabel>(c.label)), c.clickable);
    EXPECT_EQ(c.label->stringValue(), "Body");
    EXPECT_FALSE(c.label->isSelectable());
  }
}

// Counts its hooks and the appearance current during the last change.
class WatchedBox : public tove::OvBoxBase {
  APPKIT_CLASS(WatchedBox, tove::OvBoxBase)
  using OvBoxBase::OvBoxBase;
  void setup() override {
    // Counts only calls made on the finished object: a virtual call from a base constructor would
    // not reach this override. The expected count of 1 therefore needs setup to run after
    // construction.
    setupRuns++;
    boxTypeAtSetup = boxType();
  }
  void appearanceDidChange() override {
    appearanceChanges++;
    // Has to be recorded inside the hook, because the current appearance is expected to be back to
    // its old value once setAppearance returns.
    appearanceDuringChange = appkit::NSAppearance::currentAppearance();
  }
  int setupRuns = 0;
  // Starts as primary, so a later value of custom can only have been read in setup.
  appkit::NSBoxType boxTypeAtSetup = appkit::NSBoxType::primary;
  int appearanceChanges = 0;
  std::shared_ptr<appkit::NSAppearance> appearanceDuringChange;
};
APPKIT_DEFINE_CLASS(WatchedBox, tove::OvBoxBase)

TEST(StyleBoxBase, StartsPlainWithSetupRunAndHooksTheAppearance) {
  auto plain = appkit::make<tove::OvBoxBase>(appkit::NSMakeRect(0, 0, 40, 30));
  EXPECT_EQ(plain->boxType(), appkit::NSBoxType::custom);
  EXPECT_TRUE(plain->fillColor()->isEqualToColor(*appkit::NSColor::clearColor()));
  EXPECT_EQ(plain->borderType(), appkit::NSBorderType::noBorder);
  EXPECT_EQ(plain->borderWidth(), 0);
  EXPECT_EQ(plain->contentViewMargins(), (appkit::NSSize{0, 0}));
  EXPECT_EQ(plain->frame(), appkit::NSMakeRect(0, 0, 40, 30));

  auto box = appkit::make<WatchedBox>(appkit::NSMakeRect(0, 0, 10, 10));
  EXPECT_EQ(box->setupRuns, 1);
  // The base must have applied its plain look before the hook runs, so a subclass can change that
  // look in setup without having it overwritten.
  EXPECT_EQ(box->boxTypeAtSetup, appkit::NSBoxType::custom);

  auto before = appkit::NSAppearance::currentAppearance();
  auto dark = appkit::NSAppearance::named(appkit::NSAppearanceNameDarkAqua);
  box->setAppearance(dark);
  EXPECT_EQ(box->appearanceChanges, 1);
  EXPECT_EQ(box->appearanceDuringChange, dark);
  // The dark appearance is current for the length of the hook only; if it stayed, drawing code
  // elsewhere would pick up this box's appearance.
  EXPECT_EQ(appkit::NSAppearance::currentAppearance(), before);
}

}  // namespace
