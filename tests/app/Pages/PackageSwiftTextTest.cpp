// The Package.swift panel: the filled manifest, the quoting of every value
// that goes into it, the version menu with its default entry, and the
// panel's pop-up, actions and clearing over them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Data/CatalogRepositoryInfo.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "app/Pages/PackageSwiftText.h"
#include "app/Pages/PackageSwiftVC.h"

namespace {

using wendaro::CatalogRepositoryInfo;
using wendaro::PackageSwiftText;
using Menu = std::vector<PackageSwiftText::MenuEntry>;

// Builds the catalog record that the tests below feed to the menu and the panel. Just the
// branches, tags and default branch vary; the URL, owner and name are fixed and the four URL lists
// stay empty. The default branch is "master" unless given, so a package whose branches lack
// "master" has to name its own, as the "main" cases do.
std::shared_ptr<CatalogRepositoryInfo> packageWith(std::vector<std::string> branches, std::vector<std::string> tags,
                                                   std::string defaultBranch = "master") {
  return std::make_shared<CatalogRepositoryInfo>(*foundation::URL::withString("https://github.com/acme/Widgets.git"),
                                                 "acme", "Widgets", std::move(defaultBranch), std::move(branches),
                                                 std::move(tags), std::vector<foundation::URL>{},
                                                 std::vector<foundation::URL>{}, std::vector<foundation::URL>{},
                                                 std::vector<foundation::URL>{});
}

// A menu entry is an optional string, and none marks a separator line. Separators take up an index
// of their own, which matters wherever an entry is picked by position.
const PackageSwiftText::MenuEntry separator = std::nullopt;

TEST(PackageSwiftText, FillsTheTemplate) {
  // Pins the template's exact length, so that even a changed space in it fails here before the
  // full text is compared.
  EXPECT_EQ(PackageSwiftText::manifestTemplate.size(), 400u);
  // The project name has to land in four places: the package, the product, the product's target
  // list and the target. The dependency name appears just once, in the target's dependencies.
  EXPECT_EQ(PackageSwiftText::make({.projectName = "AwesomeO",
                                    .projectType = "library",
                                    .url = "https://github.com/acme/Widgets.git",
                                    .dependencyName = "Widgets",
                                    .version = "2.0.0",
                                    .isBranch = false}),
            "// swift-tools-version:5.0\n"
            "\n"
            "import PackageDescription\n"
            "\n"
            "let package = Package(\n"
            "  name: \"AwesomeO\",\n"
            "  products: [\n"
            "    .library(name: \"AwesomeO\", targets: [ \"AwesomeO\" ])\n"
            "  ],\n"
            "  dependencies: [\n"
            "    .package(url: \"https://github.com/acme/Widgets.git\",\n"
            "             from: \"2.0.0\")\n"
            "  ],\n"
            "  targets: [\n"
            "    .target(name: \"AwesomeO\", dependencies: [\n"
            "      \"Widgets\" // Update!\n"
            "    ])\n"
            "  ]\n"
            ")");
}

TEST(PackageSwiftText, VersionSourceProductKindAndEmptyName) {
  struct Row {
    PackageSwiftText::Fields fields;
    std::vector<std::string> lines;  // each must appear in the text
  };
  // Each row sets the fields it is about and leaves the others at their defaults. The expected
  // pieces include leading spaces and line ends, so indentation and closing brackets are checked
  // too.
  const Row rows[] = {
      {{.version = "develop", .isBranch = true}, {"             .branch(\"develop\"))\n"}},
      // A tag that is no version still follows the tag form.
      {{.version = "beta", .isBranch = false}, {"             from: \"beta\")\n"}},
      {{.projectName = "Tool", .projectType = "executable"},
       {"    .executable(name: \"Tool\", targets: [ \"Tool\" ])\n"}},
      {{.projectName = ""}, {"  name: \"\",\n", "    .target(name: \"\", dependencies: [\n"}},
  };
  for (const Row& row : rows) {
    const std::string text = PackageSwiftText::make(row.fields);
    for (const std::string& line : row.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }
}

TEST(PackageSwiftText, QuotesEveryValueAsASwiftLiteral) {
  struct Row {
    std::string text;
    std::string literal;
  };
  // Each literal includes its surrounding quotes, so an empty text becomes two quote characters.
  // The NUL row passes its length, 9 (3 + 1 + 4 + 1), because a plain C string would end at the
  // NUL. The strings split after \x7f and \x85 keep the following letter from being read as
  // another hex digit.
  const Row rows[] = {
      {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      // A backslash can no longer open an interpolation or escape the quote.
      {R"x(\(run()))x", R"x("\\(run())")x"},
      {R"(end\)", R"("end\\")"},
      {"a\r\nb\tc", R"("a\r\nb\tc")"},
      {std::string("nul\0bell\a", 9), R"("nul\u{0}bell\u{7}")"},
      {"del\x7f" "esc\x1b", R"("del\u{7F}esc\u{1B}")"},
      // U+0085 (next line) is a C1 control; U+00E9 and U+2028's bytes are kept.
      {"a\xc2\x85" "b", R"("a\u{85}b")"},
      {"caf\xc3\xa9 \xe2\x80\xa8", "\"caf\xc3\xa9 \xe2\x80\xa8\""},
  };
  for (const Row& row : rows) EXPECT_EQ(PackageSwiftText::quoted(row.text), row.literal) << row.text;

  // Every quoted value of the manifest goes through it, the URL included.
  const std::string text = PackageSwiftText::make({.projectName = "My \"App\"",
                                                   .url = "https://example.com/a\"b",
                                                   .dependencyName = "Dep\\\"\n",
                                                   .version = "feature/\"x\"",
                                                   .isBranch = true});
  // Counts the escaped name by searching on from one character past each hit.
  std::size_t names = 0;
  for (std::size_t at = text.find(R"("My \"App\"")"); at != std::string::npos;
       at = text.find(R"("My \"App\"")", at + 1))
    ++names;
  // Four are the package, the product, its target list and the target. A place that skipped the
  // quoting would lower the count, because its text would lack the backslashes.
  EXPECT_EQ(names, 4u) << text;
  EXPECT_NE(text.find(R"(.package(url: "https://example.com/a\"b",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(.branch("feature/\"x\""))"), std::string::npos) << text;
  // The name ends in a backslash, a quote and a newline, and each gets its own escape: \\, then
  // \", then \n. A raw newline here would split the literal over two lines.
  EXPECT_NE(text.find(R"(      "Dep\\\"\n" // Update!)"), std::string::npos) << text;
}

TEST(PackageSwiftText, FieldsHoldingPlaceholdersStayText) {
  const std::string text = PackageSwiftText::make({.projectName = "$$URL_QSTRING$$",
                                                   .url = "https://example.com/$$NAME_QSTRING$$",
                                                   .dependencyName = "$$VERSION_SOURCE$$",
                                                   .version = "$$DEPENDENCY_QSTRING$$"});
  // Every value is spelled like the placeholder of another field. Filling the template by one
  // replacement pass after another could expand a value already put in; these checks require that
  // inserted text is not scanned again.
  EXPECT_NE(text.find("  name: \"$$URL_QSTRING$$\",\n"), std::string::npos) << text;
  EXPECT_NE(text.find(".package(url: \"https://example.com/$$NAME_QSTRING$$\",\n"), std::string::npos) << text;
  // The fields leave out isBranch, and the "from:" form is expected, so a version counts as a tag
  // unless told otherwise.
  EXPECT_NE(text.find("from: \"$$DEPENDENCY_QSTRING$$\")\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      \"$$VERSION_SOURCE$$\" // Update!\n"), std::string::npos) << text;
}

TEST(PackageSwiftText, VersionMenuSectionsAndDefaultEntry) {
  struct Row {
    const char* name;
    std::shared_ptr<CatalogRepositoryInfo> info;
    Menu menu;
    // An index into the menu, with separators counted; none when no entry qualifies.
    std::optional<std::size_t> selected;
  };
  std::vector<std::string> twelve;
  for (int minor = 0; minor < 12; ++minor) twelve.push_back("1." + std::to_string(minor) + ".0");
  Menu twelveMenu;
  // The first section holds just the eight newest versions, 1.11.0 down to 1.4.0, while the last
  // section repeats all twelve. The order is numeric: sorted as text, 1.9.0 would come before
  // 1.11.0.
  for (int minor = 11; minor >= 4; --minor) twelveMenu.emplace_back("1." + std::to_string(minor) + ".0");
  twelveMenu.push_back(separator);
  twelveMenu.emplace_back("main");
  twelveMenu.push_back(separator);
  for (int minor = 11; minor >= 0; --minor) twelveMenu.emplace_back("1." + std::to_string(minor) + ".0");

  // A menu has up to three sections: the versions newest first, the branches, then all tags with
  // the non-versions at the end. Without versions the first section and its separator are both
  // left out, but the separator after the branches stays even when no tags follow. In "branch
  // order", alpha precedes Zeta, so case is ignored; by byte value Zeta would lead.
  const Row rows[] = {
      {"tags and branches", packageWith({"develop", "master"}, {"1.0.0", "1.2.0", "2.0.0", "beta"}),
       {"2.0.0", "1.2.0", "1.0.0", separator, "master", "develop", separator, "2.0.0", "1.2.0", "1.0.0", "beta"},
       0},
      {"no tags", packageWith({"develop", "master"}, {}), {"master", "develop", separator}, 0},
      {"twelve tags", packageWith({"main"}, twelve, "main"), twelveMenu, 0},
      // The default branch leads, then master and develop, then by name.
      {"branch order", packageWith({"Zeta", "develop", "alpha", "master", "trunk"}, {}, "trunk"),
       {"trunk", "master", "develop", "alpha", "Zeta", separator}, 0},
      // A lone branch is not sorted; nothing here is a version or the
      // default branch, so nothing is selected.
      {"nothing to select", packageWith({"feature"}, {"beta", "nightly"}, "main"),
       {"feature", separator, "beta", "nightly"}, std::nullopt},
      {"default branch after a tag that is no version", packageWith({"dev", "main"}, {"beta"}, "main"),
       {"main", "dev", separator, "beta"}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row has at least two tags and branches together, the condition for offering a menu. A
    // failure here ends the whole test, not just this row.
    ASSERT_TRUE(PackageSwiftText::offersVersions(*row.info));
    const Menu menu = PackageSwiftText::versionMenu(*row.info);
    EXPECT_EQ(menu, row.menu);
    // A version wins over the default branch: in "twelve tags", "main" stands at index 9, yet 0 is
    // selected. The default branch is chosen when the menu has no version, and with neither the
    // result is none.
    EXPECT_EQ(PackageSwiftText::defaultEntry(menu, row.info->defaultBranch), row.selected);
  }
}

TEST(PackageSwiftText, OffersVersionsFromTwoTagsAndBranches) {
  // Tags and branches are added up, and the sum must reach two: one branch or one tag alone offers
  // no choice, while one of each does.
  EXPECT_FALSE(PackageSwiftText::offersVersions(*packageWith({"master"}, {})));
  EXPECT_FALSE(PackageSwiftText::offersVersions(*packageWith({}, {"1.0.0"})));
  EXPECT_FALSE(PackageSwiftText::offersVersions(*packageWith({}, {})));
  EXPECT_TRUE(PackageSwiftText::offersVersions(*packageWith({"master"}, {"1.0.0"})));

  const auto info = packageWith({"master", "develop"}, {"1.0.0"});
  EXPECT_TRUE(PackageSwiftText::isBranch(*info, "develop"));
  // Branch names are compared with case, as Git treats them as distinct names.
  EXPECT_FALSE(PackageSwiftText::isBranch(*info, "Develop"));
  EXPECT_FALSE(PackageSwiftText::isBranch(*info, "1.0.0"));
}

}  // namespace

// The panel over the text: its pop-up, selection, actions and clearing.
namespace {

// Asks for the view before setting the object, so that the pop-up and text view read by the tests
// belong to a view already made.
std::shared_ptr<wendaro::PackageSwiftVC> panelShowing(std::shared_ptr<CatalogRepositoryInfo> info) {
  auto panel = appkit::make<wendaro::PackageSwiftVC>();
  (void)panel->view();
  panel->setObject(std::shared_ptr<const CatalogRepositoryInfo>(std::move(info)));
  return panel;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PackageSwiftVC, DefaultEntryMenuChoicesAndFields) {
  // The same package as the "tags and branches" row above, so its menu gives the positions used
  // below: versions at 0 to 2, a separator at 3, master at 4, develop at 5, a separator at 6, and
  // all tags at 7 to 10.
  auto panel = panelShowing(packageWith({"develop", "master"}, {"1.0.0", "1.2.0", "2.0.0", "beta"}));
  const auto& popUp = panel->branchesPopUp();
  EXPECT_FALSE(popUp->isHidden());
  EXPECT_EQ(popUp->titleOfSelectedItem(), "2.0.0");
  EXPECT_EQ(panel->selectedVersionSelector(), "2.0.0");
  EXPECT_TRUE(holds(panel->textView()->stringValue(), "             from: \"2.0.0\")\n"));
  // No field has been touched yet, so this name and product kind are the panel's own starting
  // values.
  EXPECT_TRUE(holds(panel->textView()->stringValue(), "    .library(name: \"AwesomeO\""));

  // Choosing an item regenerates the text by itself, with no call to updatePackageSwift. Whether
  // ".branch" or "from:" is written depends on the entry being one of the package's branches.
  popUp->chooseItem(popUp->itemAtIndex(5));  // develop
  EXPECT_TRUE(holds(panel->textView()->stringValue(), ".branch(\"develop\"))"));
  popUp->chooseItem(popUp->itemAtIndex(10));  // beta, a tag that is no version
  EXPECT_TRUE(holds(panel->textView()->stringValue(), "from: \"beta\")"));
  // An item without a text generates for master.
  auto odd = appkit::make<appkit::NSMenuItem>("odd", std::string("selectedVersion:"), "");
  panel->selectedVersion(odd);
  // The item's title, "odd", must not be taken for a version.
  EXPECT_EQ(panel->selectedVersionSelector(), "master");
  EXPECT_TRUE(holds(panel->textView()->stringValue(), ".branch(\"master\"))"));

  panel->projectNameField()->setStringValue("My \"App\"");
  panel->projectType()->selectItemWithTitle("executable");
  // Setting a control's value from code sends no action in AppKit, so the update is called once
  // both fields are set.
  panel->updatePackageSwift(nullptr);
  EXPECT_TRUE(holds(panel->textView()->stringValue(), R"(    .executable(name: "My \"App\"", targets: [ "My \"App\"" ]))"));

  auto pasteboard = appkit::NSPasteboard::generalPasteboard();
  pasteboard->clearContents();
  pasteboard->setString("before", appkit::NSPasteboardTypeString);
  panel->copyPackageSwift(nullptr);
  EXPECT_EQ(pasteboard->stringForType(appkit::NSPasteboardTypeString), panel->textView()->stringValue());
  // One item means that the copy replaced "before" and was not added beside it.
  EXPECT_EQ(pasteboard->pasteboardItems().size(), 1u);
}

TEST(PackageSwiftVC, NoTagsFewVersionsAndClearing) {
  // A package page without catalog information leaves the panel's object
  // none: no pop-up, no text.
  auto empty = appkit::make<wendaro::PackageSwiftVC>();
  (void)empty->view();
  EXPECT_TRUE(empty->branchesPopUp()->isHidden());
  EXPECT_EQ(empty->textView()->stringValue(), "");
  // Nothing to copy: the button, and a menu item of its action, are
  // disabled, and a copy sent anyway leaves the clipboard as it was.
  auto copyItem = appkit::make<appkit::NSMenuItem>("Copy Package.swift", std::string("copyPackageSwift:"), "");
  auto otherItem = appkit::make<appkit::NSMenuItem>("Other", std::string("updatePackageSwift:"), "");
  EXPECT_FALSE(empty->copyButton()->isEnabled());
  EXPECT_FALSE(empty->validateUserInterfaceItem(copyItem));
  // Validation goes by the action, so the button gets the same answer as the menu item, while the
  // item with another action stays enabled.
  EXPECT_FALSE(empty->validateUserInterfaceItem(empty->copyButton()));
  EXPECT_TRUE(empty->validateUserInterfaceItem(otherItem));
  auto pasteboard = appkit::NSPasteboard::generalPasteboard();
  // Known content makes a copy that clears the clipboard before finding nothing to write show up
  // as a failure.
  pasteboard->clearContents();
  pasteboard->setString("kept", appkit::NSPasteboardTypeString);
  empty->copyPackageSwift(nullptr);
  EXPECT_EQ(pasteboard->stringForType(appkit::NSPasteboardTypeString), "kept");

  auto panel = panelShowing(packageWith({"develop", "master"}, {}));
  EXPECT_EQ(panel->branchesPopUp()->titleOfSelectedItem(), "master");
  EXPECT_TRUE(holds(panel->textView()->stringValue(), ".branch(\"master\"))"));
  EXPECT_TRUE(panel->copyButton()->isEnabled());
  // The item refused by the empty panel is accepted here: the answer follows the panel's current
  // text.
  EXPECT_TRUE(panel->validateUserInterfaceItem(copyItem));

  // The same panel is reused for a package with a single branch and no tags, which is below the
  // two needed for a menu. The manifest of the previous package has to go, not just the pop-up.
  panel->setObject(std::shared_ptr<const CatalogRepositoryInfo>(packageWith({"main"}, {}, "main")));
  EXPECT_TRUE(panel->branchesPopUp()->isHidden());
  EXPECT_EQ(panel->textView()->stringValue(), "");
  EXPECT_FALSE(panel->copyButton()->isEnabled()) << "no manifest, nothing to copy";

  panel->setObject(std::shared_ptr<const CatalogRepositoryInfo>(packageWith({"main", "dev"}, {}, "main")));
  EXPECT_EQ(panel->selectedVersionSelector(), "main");
  // Clearing comes after a package that did fill the pop-up, so the empty item list and text show
  // that its content was removed.
  panel->setObject(std::nullopt);
  EXPECT_TRUE(panel->branchesPopUp()->isHidden());
  EXPECT_TRUE(panel->branchesPopUp()->itemArray().empty());
  EXPECT_EQ(panel->textView()->stringValue(), "");
  EXPECT_FALSE(panel->copyButton()->isEnabled());
  EXPECT_EQ(panel->selectedVersionSelector(), "main") << "kept for the next package";
}

}  // namespace
