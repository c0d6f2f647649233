// The main window's shell on a display of the test's own, driven by real
// input: the sidebar over the shipped catalog, search, the toolbar items,
// the split view and the main menu's keys. The content pane's navigator is
// a recording one here.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "app/Data/CatalogService.h"
#include "app/Shell/CatalogSidebarVC.h"
#include "app/Shell/ContentNavigatingVC.h"
#include "app/Shell/MainMenu.h"
#include "app/Shell/MainSplitVC.h"
#include "app/Shell/MainWC.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "tests/app/Pages/RepoCollectionTestSupport.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/support/RecordingNavigator.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
using appkit::NSOutlineView;

// Stands where the main view controller will: the split view's parent, a
// navigator, and the way Find reaches the sidebar. It answers the menu's
// responder-chain actions by recording them.
class ShellTestContentVC : public RecordingNavigator, public SearchFieldActivator {
  APPKIT_CLASS(ShellTestContentVC, RecordingNavigator)

 public:
  // Builds the split controller and pins its view to all four edges of the root. The member split
  // is empty until this has run, so sidebar(), activateSearchField() and the fixture's helpers may
  // be called only once the view has been made.
  std::shared_ptr<appkit::NSView> makeView() override {
    auto root = appkit::make<appkit::NSView>(appkit::NSMakeRect(0, 0, 1134, 856));
    split = appkit::make<MainSplitVC>();
    uxAddChild(split);
    auto splitView = split->view();
    // With the translation left on, the split view's autoresizing mask would turn into constraints
    // of its own, which would compete with the four edge constraints below.
    splitView->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(splitView);
    // Tied to all four edges, the split view follows each new size of the root. The divider test
    // relies on this when it widens the window's content from 1134 to 1234 points.
    appkit::NSLayoutConstraint::activateConstraints({
        splitView->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
        splitView->trailingAnchor()->constraintEqualToAnchor(root->trailingAnchor()),
        splitView->topAnchor()->constraintEqualToAnchor(root->topAnchor()),
        splitView->bottomAnchor()->constraintEqualToAnchor(root->bottomAnchor()),
    });
    return root;
  }
  void activateSearchField() override { sidebar()->activateSearchField(); }
  // Takes the first child of the split controller as the sidebar. The cast gives null for a
  // controller of another class, and the callers use the result without asking.
  std::shared_ptr<CatalogSidebarVC> sidebar() const {
    return std::dynamic_pointer_cast<CatalogSidebarVC>(split->uxChildren().front());
  }
  // Puts the action's name into the same list that receives entries such as "showSection Discover"
  // and "search abc". One comparison thus covers what was called, how often and in which order.
  // The sender is dropped.
  void record(const std::shared_ptr<appkit::NSObject>&, const char* what) { calls.push_back(what); }
  void copy(const std::shared_ptr<appkit::NSObject>& sender) { record(sender, "copy:"); }
  void navigateBack(const std::shared_ptr<appkit::NSObject>& sender) { record(sender, "navigateBack:"); }
  void reload(const std::shared_ptr<appkit::NSObject>& sender) { record(sender, "reload:"); }

  std::shared_ptr<MainSplitVC> split;
};

// Registers the three methods under their action names. The menu's keys and the toolbar's Back
// button name their action by such a string and no target, so the responder chain can find the
// methods only through these entries.
APPKIT_DEFINE_CLASS(ShellTestContentVC, basalt::OvViewControllerBase, cls.addAction("copy:", &ShellTestContentVC::copy);
                    cls.addAction("navigateBack:", &ShellTestContentVC::navigateBack);
                    cls.addAction("reload:", &ShellTestContentVC::reload);)

class ShellTestWC : public MainWC {
 public:
  // The base set-up runs first and the test's own controller is set last, so this one is the
  // component in place afterwards. contentVC() casts the window's content controller to that class
  // and gives null for another one.
  void setup() override {
    MainWC::setup();
    setMainComponent(basalt::OvMainComponent(appkit::make<ShellTestContentVC>()));
  }
};

// Drives the shell in a shown window. The catalog, the application's appearance and the main menu
// belong to shared objects, not to one test: a change to them outlives the test that makes it
// unless something sets it back.
class ShellUiTest : public ShownWindowTest<ShellTestWC> {
 protected:
  static void SetUpTestSuite() {
    // This function hides the base's one of the same name, and GoogleTest calls only the one it
    // finds in the fixture, so the base's must be called by hand. It comes first, before the
    // catalog and the menu are set.
    ShownWindowTest<ShellTestWC>::SetUpTestSuite();
    // The shipped catalog, without network (no catalog URL is set).
    CatalogService::shared()->showCachedCatalog();
    // The key presses in the menu test, such as Ctrl+C and Ctrl+F, act through this menu; without
    // it they would have no item to reach.
    appkit::NSApplication::shared()->setMainMenu(makeMainMenu());
  }

  // The shell is ready when the outline exists, its sections are open, a section has been shown
  // and each widget lies where its view's frame says.
  bool settled() override {
    return spinMainLoopUntil([&] {
      auto outline = outlineView();
      // The shipped catalog has 13 top-level sections and 3 subsections. More than 13 rows
      // therefore means that subsections are showing too, not just that the top level was loaded.
      // The calls are filled once the first section has been chosen.
      return outline && outline->numberOfRows() > 13 && !contentVC()->calls.empty() &&
             misplacedPeers(*content, 10).empty();
    });
  }
  // Names the misplaced widgets that settled() was waiting for and adds the whole tree of frames,
  // so a timeout can be understood from the log alone.
  std::string settleReport() override { return misplacedPeers(*content, 10) + frameTree(*content); }

  std::shared_ptr<ShellTestContentVC> contentVC() const {
    return std::dynamic_pointer_cast<ShellTestContentVC>(wc->contentViewController());
  }
  std::shared_ptr<CatalogSidebarVC> sidebar() const { return contentVC()->sidebar(); }
  // Searches the content for the outline by class, so the result is null while the sidebar has not
  // been built. Only settled() checks for that; the tests run after it and use the outline
  // directly.
  std::shared_ptr<NSOutlineView> outlineView() const {
    return std::dynamic_pointer_cast<NSOutlineView>(content->subviewOfClass(NSOutlineView::staticClass()));
  }
  std::shared_ptr<appkit::NSSearchField> searchField() const { return sidebar()->searchField(); }
  // Reads the titles from the sections behind the rows, not from the labels on screen. Rows below
  // the top level get two leading spaces whatever their depth, and a row whose item is no section
  // gives "?".
  std::vector<std::string> rowTitles() const {
    std::vector<std::string> titles;
    auto outline = outlineView();
    for (std::size_t row = 0; row < outline->numberOfRows(); ++row) {
      auto section = outline->itemAtRow(static_cast<appkit::NSInteger>(row)).object<const CatalogSection>();
      titles.push_back((outline->levelForRow(static_cast<appkit::NSInteger>(row)) > 0 ? "  " : "") +
                       (section ? section->title() : std::string("?")));
    }
    return titles;
  }
  // Returns whether the window accepted the outline as first responder. That answer is taken
  // before the loop runs; the 50 ms then let GTK handle the focus change before a test sends keys.
  bool focusOutline() {
    bool taken = window->makeFirstResponder(outlineView());
    spinMainLoopFor(50ms);
    return taken;
  }
  // Gives the path of a screenshot in the artifacts folder: "sidebar" becomes shell-sidebar.png.
  std::filesystem::path artifact(const std::string& name) const {
    return std::filesystem::path(WENDARO_ARTIFACTS_DIR) / ("shell-" + name + ".png");
  }
};

TEST_F(ShellUiTest, SidebarShowsTheShippedSectionsAndChoosesTheFirst) {
  // The whole list is compared, so showing the first section twice during start-up would fail here
  // as well.
  EXPECT_EQ(contentVC()->calls, std::vector<std::string>{"showSection Discover"});
  auto titles = rowTitles();
  std::vector<std::string> expected = {"Discover",         "Foundations",    "Concurrency",     "Networking",
                                       "Server",           "  Observability", "  Server Search", "Data Formats",
                                       "Storage and Security", "Command Line", "Developer Tools", "Testing",
                                       "User Interface",   "Text and Code",  "  Tree-sitter",   "Package Updates"};
  EXPECT_EQ(titles, expected) << "every top-level section opened, its subsections below it";
  EXPECT_EQ(outlineView()->selectedRow(), 0);

  // Rows: 28 points; the top cells' image 20 points square, 20 from the left.
  auto outline = outlineView();
  // The rectangle of a row includes the spacing between rows, so the spacing is added to the 28
  // points before comparing.
  EXPECT_EQ(outline->rectOfRow(0).size.height, 28 + outline->intercellSpacing().height);
  auto cell = std::dynamic_pointer_cast<SectionTreeVC::TopSectionCell>(outline->viewAtColumn(0, 0, false));
  ASSERT_NE(cell, nullptr);
  auto image = cell->subviewOfClass<appkit::NSImageView>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->frame().size.width, 20);
  EXPECT_EQ(image->frame().origin.x, 20);
  EXPECT_TRUE(cell->badgeButton()->isHidden()) << "no badge outside the updates section";

  // Full-size content: the content starts at the window's top, under the
  // header bar, which shows no title.
  GtkWidget* contentWidget = content->peer()->widget();
  // The view's frame and the GTK allocation are set at different times. The bounds read below mean
  // something only once the two heights agree, hence the wait.
  EXPECT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_height(contentWidget) == content->frame().size.height; }, 5s))
      << gtk_widget_get_width(contentWidget) << "x" << gtk_widget_get_height(contentWidget) << " shown for a content of "
      << content->frame().size.width << "x" << content->frame().size.height;
  graphene_rect_t bounds;
  // The bounds are relative to the GTK window, so a y of 0 shows that no bar above the content
  // pushes it down.
  ASSERT_TRUE(gtk_widget_compute_bounds(contentWidget, gtkWindow(), &bounds));
  EXPECT_EQ(bounds.origin.y, 0);
  EXPECT_EQ(bounds.size.height, content->frame().size.height);
  // The content's parent is an overlay of exactly the same height, so nothing shares the vertical
  // room with the content; what lies over it takes none away.
  GtkWidget* overlay = gtk_widget_get_parent(content->peer()->widget());
  ASSERT_TRUE(GTK_IS_OVERLAY(overlay));
  EXPECT_EQ(gtk_widget_get_height(overlay), gtk_widget_get_height(content->peer()->widget()));
  EXPECT_EQ(window->titleVisibility(), appkit::NSWindowTitleVisibility::hidden);

  // The search field clears the window controls: 45 points from the top.
  auto field = searchField();
  EXPECT_EQ(field->frameInRootTopLeft().origin.y, 45);
  EXPECT_EQ(misplacedPeers(*content, 10), "");
  saveScreenshot(gtkWindow(), artifact("sidebar"));
}

// The selected section stays readable in either appearance the setting
// "CatalogAppearance" picks: a light grey selection under dark text, a dark
// grey one under light text.
TEST_F(ShellUiTest, TheSelectedSectionFollowsTheAppearance) {
  // The false asks only for a row view that exists already, so the result is null for a row that
  // has none. The row must also be selected, since the test measures the colour of the selection.
  auto rowView = outlineView()->rowViewAtRow(0, false);
  ASSERT_TRUE(rowView && rowView->peer());
  ASSERT_TRUE(rowView->isSelected());
  GtkWidget* row = rowView->peer()->widget();
  struct Case {
    const std::string& appearance;
    int grey;
    const char* artifactName;
  };
  auto app = appkit::NSApplication::shared();
  for (const Case& c : {Case{appkit::NSAppearanceNameDarkAqua, 70, "sidebar-dark"},
                        Case{appkit::NSAppearanceNameAqua, 220, "sidebar-light"}}) {
    SCOPED_TRACE(c.appearance);
    app->setAppearance(appkit::NSAppearance::named(c.appearance));
    // The selection at the row's leading edge, before its image; the
    // title's strokes far from it.
    int contrast = 0;
    // A new appearance reaches the pixels only after GTK has styled and drawn again, so the row is
    // rendered anew on each turn until both the selection and the text fit.
    EXPECT_TRUE(spinMainLoopUntil([&] {
      TexturePixels pixels = renderedPixels(row);
      // The image starts 20 points from the left, so x = 4 at half height meets nothing but the
      // selection's background.
      Pixel selection = pixels.at(4, pixels.height() / 2);
      // A tolerance of 2 accepts 68 to 72 for the dark case and 218 to 222 for the light one. Red
      // must equal blue, which turns away a tinted selection such as an accent colour.
      if (std::abs(selection.red - c.grey) > 2 || selection.red != selection.blue) return false;
      // Starts again on each turn, so text drawn in the previous appearance cannot count for the
      // new one. The variable lives outside the lambda so that the failure message can show its
      // last value.
      contrast = 0;
      for (int y = 0; y < pixels.height(); ++y) {
        // Starts at x = 50, past the image, which ends at 40, so only the title's strokes can
        // raise the contrast.
        for (int x = 50; x < pixels.width(); ++x) contrast = std::max(contrast, std::abs(pixels.at(x, y).red - c.grey));
      }
      // On the dark grey of 70 this needs a pixel of at least 191, so light text; on the light
      // grey of 220 it needs one of 99 or less, so dark text.
      return contrast > 120;
    }, 5s)) << "selection " << int(renderedPixels(row).at(4, 10).red) << ", text contrast " << contrast;
    saveScreenshot(gtkWindow(), artifact(c.artifactName));
  }
  // The application object is shared with the tests that follow, so the choice goes back to the
  // system.
  app->setAppearance(nullptr);
}

// Pins what the badge shows for a count and what can be read back from it.
TEST_F(ShellUiTest, BadgeTextFollowsTheCount) {
  struct Case {
    std::int64_t count;
    std::string text;
    std::int64_t readBack;
  };
  // 7 appears as digits and reads back as 7. 600 and 1500 each show a symbol instead, and
  // badgeCount() then gives 0, so the getter does not return large counts. With 0 the title is
  // empty and the badge hidden.
  for (const Case& c : std::vector<Case>{{0, "", 0}, {7, "7", 7}, {600, "\xE2\x88\x9E", 0}, {1500, "\xF0\x9F\xA4\xAF", 0}}) {
    // A fresh cell for each case, so no title or hidden state carries over from the count before.
    auto cell = appkit::make<SectionTreeVC::TopSectionCell>();
    cell->setBadgeCount(c.count);
    EXPECT_EQ(cell->badgeButton()->title(), c.text) << c.count;
    EXPECT_EQ(cell->badgeButton()->isHidden(), c.text.empty()) << c.count;
    EXPECT_EQ(cell->badgeCount(), c.readBack) << c.count;
    // What a reader hears of the row: the count, whatever the badge shows.
    EXPECT_EQ(cell->accessibilityHelp().value_or(""), c.text.empty() ? "" : std::to_string(c.count) + " packages have updates");
  }
}

// The badge lies over the end of the title's area, within the row: the
// title keeps its area and its text ends before the badge; a reader hears
// the count in the row's description, and the badge is no control of its
// own.
TEST_F(ShellUiTest, TheBadgeSitsBesideItsTitleAndIsReadWithItsRow) {
  auto outline = outlineView();
  const appkit::NSInteger last = static_cast<appkit::NSInteger>(outline->numberOfRows()) - 1;
  auto cell = std::dynamic_pointer_cast<SectionTreeVC::TopSectionCell>(outline->viewAtColumn(0, last, false));
  ASSERT_NE(cell, nullptr);
  auto title = cell->subviewOfClass<appkit::NSTextField>();
  ASSERT_EQ(title->stringValue(), "Package Updates");
  // Kept from before any count is set by the test, as the measure for both rounds: the badge may
  // shorten the text but must not move or shrink the title's frame.
  const appkit::NSRect area = title->frame();
  auto badge = cell->badgeButton();
  auto row = outline->rowViewAtRow(last, false);
  // 1 and 12 give both forms of the spoken sentence, singular and plural, and two widths of the
  // badge, with one digit and with two.
  for (std::int64_t count : {1, 12}) {
    SCOPED_TRACE(count);
    cell->setBadgeCount(count);
    // Laid out at the size GTK measures it.
    ASSERT_TRUE(spinMainLoopUntil([&] {
      // In the second round the badge still has the size it had for "1" until the layout runs
      // again, so the wait also asks that its frame matches the size its new text needs.
      return badge->peer() && misplacedPeers(*content, 10).empty() && badge->frame().size == badge->intrinsicContentSize();
    })) << misplacedPeers(*content, 10);
    EXPECT_EQ(title->frame(), area) << "the title keeps its area";
    // The drawing rectangle is in the title's own coordinates. The title's x is added in the next
    // step so that the end of the text can be compared with the badge's left edge.
    const appkit::NSRect text = title->cell()->drawingRectForBounds(title->bounds());
    EXPECT_LE(title->frame().origin.x + text.maxX(), badge->frame().minX()) << "the text ends where the badge begins";
    EXPECT_GT(text.size.width, 40) << "the title still shows its start";
    EXPECT_GE(badge->frame().minY(), 0);
    EXPECT_LE(badge->frame().maxY(), cell->bounds().size.height) << "the badge within its row";
    const std::string said = count == 1 ? "1 package has updates" : "12 packages have updates";
    ASSERT_TRUE(row && row->peer());
    EXPECT_EQ(row->accessibilityItemSubtitle(), said);
    EXPECT_FALSE(gtk_widget_get_focusable(badge->peer()->widget())) << "no stop of Tab";
    EXPECT_FALSE(badge->isAccessibilityElement());
  }
  saveScreenshot(gtkWindow(), artifact("badge"));
  // Without a badge the text gets back the room it gave up, up to 2 points before the title's
  // right edge, and the row's spoken subtitle becomes empty.
  cell->setBadgeCount(0);
  EXPECT_EQ(title->cell()->drawingRectForBounds(title->bounds()).maxX(), title->bounds().maxX() - 2) << "the whole area";
  EXPECT_EQ(row->accessibilityItemSubtitle(), "");
  // The shipped catalog shown again: equal sections in new objects, which
  // tell nobody; the badge still follows the update service.
  CatalogService::shared()->showCachedCatalog();
  // A count of 5 that the update service does not report. The refresh must bring the badge to the
  // service's 0, which shows that it reads the service and does not keep what the cell held.
  cell->setBadgeCount(5);
  sidebar()->sectionTreeVC->refreshUpdatesBadge();
  EXPECT_EQ(cell->badgeCount(), 0) << "the badge shows the service's count again";
}

// One cell is configured three times and the order matters. A known picture comes first, so the
// unknown name has to clear an image that is there; the section without a name comes last and has
// to hide a view that was visible.
TEST_F(ShellUiTest, ASectionImageTheApplicationLacksLeavesTheImageViewEmpty) {
  auto tree = sidebar()->sectionTreeVC;
  auto cell = appkit::make<SectionTreeVC::TopSectionCell>();
  auto image = cell->subviewOfClass<appkit::NSImageView>();
  ASSERT_NE(image, nullptr);
  auto known = std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, "Known", "ImServer",
                                                      std::vector<CatalogContent>{}, CatalogSections{});
  tree->configure(cell, foundation::AnyValue(known));
  EXPECT_NE(image->image(), nullptr);
  auto unknown = std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, "Unknown",
                                                        "ImNoSuchPicture", std::vector<CatalogContent>{},
                                                        CatalogSections{});
  tree->configure(cell, foundation::AnyValue(unknown));
  EXPECT_EQ(image->image(), nullptr);
  // A name that finds no picture leaves the image view in place but empty. Only a section that
  // names no image at all hides the view, as the third case shows.
  EXPECT_FALSE(image->isHidden());
  auto none = std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, "None", std::nullopt,
                                                     std::vector<CatalogContent>{}, CatalogSections{});
  tree->configure(cell, foundation::AnyValue(none));
  EXPECT_TRUE(image->isHidden());
}

// A section and a subsection of the longest title a catalog keeps (1,000
// characters): each row's title ends in an ellipsis on one line between its
// image (or the indent) and the sidebar's edge.
TEST_F(ShellUiTest, LongTitlesStayWithinTheirRows) {
  std::string title;
  while (title.size() < 1000) title += "Very long title ";
  // The phrase has 16 characters, so the loop stops at 63 repeats, which is 1,008 characters; the
  // cut brings it to exactly 1,000.
  title.resize(1000);
  auto sub = std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, title, std::nullopt,
                                                    std::vector<CatalogContent>{}, CatalogSections{});
  auto top = std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, title, "ImServer",
                                                    std::vector<CatalogContent>{}, CatalogSections{sub});
  auto sections = CatalogService::shared()->sections();
  // Placed first, the long section is row 0, and its subsection is row 1 once it is opened. The
  // loop below counts on these two places.
  sections.insert(sections.begin(), top);
  CatalogService::shared()->setSections(sections);
  auto outline = outlineView();
  outline->expandItem(foundation::AnyValue(top));
  ASSERT_TRUE(spinMainLoopUntil([&] {
    // Row 1 has a cell only when the section has been opened and its subsection's row made, so
    // this waits for both rows, and then for their widgets to be in place.
    return outline->viewAtColumn(0, 1, false) != nullptr && misplacedPeers(*content, 10).empty();
  })) << settleReport();
  for (appkit::NSInteger row : {0, 1}) {
    SCOPED_TRACE(row);
    auto cell = outline->viewAtColumn(0, row, false);
    ASSERT_NE(cell, nullptr);
    auto label = cell->subviewOfClass<appkit::NSTextField>();
    ASSERT_NE(label, nullptr);
    GtkLabel* gtkLabel = GTK_LABEL(label->peer()->widget());
    EXPECT_EQ(gtk_label_get_ellipsize(gtkLabel), PANGO_ELLIPSIZE_END);
    // A title that wrapped would give more than one line here, even with the ellipsis mode set.
    EXPECT_EQ(pango_layout_get_line_count(gtk_label_get_layout(gtkLabel)), 1);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(label->peer()->widget(), cell->peer()->widget(), &bounds));
    // Measured on the GTK widgets in the cell's coordinates, so this checks the placement on
    // screen, not just the views' frames. The label must end at least 20 points before the cell's
    // right edge.
    EXPECT_LE(bounds.origin.x + bounds.size.width, gtk_widget_get_width(cell->peer()->widget()) - 20);
    // Only the top section's row is asked for an image. The subsection's row goes to the other
    // branch, where the title starts at a fixed indent of 52 points; row 0 would land there too if
    // its cell had no image view.
    if (auto image = row == 0 ? cell->subviewOfClass<appkit::NSImageView>() : nullptr) {
      graphene_rect_t picture;
      ASSERT_TRUE(gtk_widget_compute_bounds(image->peer()->widget(), cell->peer()->widget(), &picture));
      EXPECT_GE(bounds.origin.x, picture.origin.x + picture.size.width) << "the title starts after the image";
    } else {
      EXPECT_EQ(bounds.origin.x, 52);
    }
  }
  saveScreenshot(gtkWindow(), artifact("long-titles"));
}

TEST_F(ShellUiTest, SearchActsOnEnterOnlyAndClearsTheSelection) {
  auto vc = contentVC();
  // Removes the section shown at start-up, so whatever the list holds from here on comes from the
  // typing and Return.
  vc->calls.clear();
  sidebar()->activateSearchField();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_has_focus(searchField()->peer()->widget()) ||
                                             gtk_widget_is_focus(gtk_root_get_focus(GTK_ROOT(gtkWindow()))); }));
  ASSERT_TRUE(input.type("abc"));
  spinMainLoopFor(400ms);  // past GTK's search delay
  EXPECT_TRUE(vc->calls.empty()) << "typing does not search";
  ASSERT_TRUE(input.key("Return"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return !vc->calls.empty(); }));
  EXPECT_EQ(vc->calls, std::vector<std::string>{"search abc"});
  // A selected row of -1 means none: results belong to no section, so the search takes the
  // selection away.
  EXPECT_EQ(outlineView()->selectedRow(), -1);

  // An emptied field searches nothing.
  searchField()->setStringValue("");
  vc->calls.clear();
  ASSERT_TRUE(input.key("Return"));
  // There is no event to wait for when nothing should happen, so the loop simply runs for a fixed
  // time before the list is checked.
  spinMainLoopFor(100ms);
  EXPECT_TRUE(vc->calls.empty());
}

TEST_F(ShellUiTest, CatalogReloadKeepsTheSelectedRowWithoutANotice) {
  auto outline = outlineView();
  // Row 2 is Concurrency, after Discover and Foundations. It is not the first row, so a selection
  // that falls back to the first can be told from one that was kept.
  outline->selectRowIndexes(appkit::NSIndexSet{2}, false);
  EXPECT_EQ(contentVC()->calls.back(), "showSection Concurrency");
  contentVC()->calls.clear();

  auto catalog = CatalogService::shared();
  // A copy, used three times: for the equal catalog, for the reversed one, and to put the service
  // back as it was at the end.
  CatalogSections original = catalog->sections();
  // The catalog again, as a fetch that changed nothing brings it: the row
  // stays chosen and nothing is shown anew.
  catalog->setSections(CatalogSections(original));
  EXPECT_EQ(outline->selectedRow(), 2);
  EXPECT_TRUE(contentVC()->calls.empty());
  EXPECT_EQ(rowTitles().size(), 16u) << "the top level stays open";
  // A catalog whose section at that place has another title: the first
  // section is chosen.
  CatalogSections reordered(original.rbegin(), original.rend());
  // Reversed, the catalog begins with Package Updates, Text and Code and User Interface, so
  // Concurrency no longer stands third and the selection cannot stay.
  catalog->setSections(reordered);
  EXPECT_EQ(outline->selectedRow(), 0);
  catalog->setSections(original);
  EXPECT_EQ(rowTitles().size(), 16u) << "the top level stays open";
}

TEST_F(ShellUiTest, ToolbarShowsTheActiveItems) {
  auto toolbar = window->toolbar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(toolbar->items().empty());

  // The toolbar is empty until a list of identifiers is set; each set list then decides which
  // items it holds and in what order.
  wc->setActiveToolbarItems({MainWC::ToolbarIDs::back(), MainWC::ToolbarIDs::flexibleSpace()});
  ASSERT_EQ(toolbar->items().size(), 2u);
  auto back = toolbar->items()[0];
  EXPECT_EQ(back->itemIdentifier(), "Back");
  EXPECT_EQ(toolbar->items()[1]->itemIdentifier(), appkit::NSToolbarFlexibleSpaceItemIdentifier);
  auto button = std::dynamic_pointer_cast<appkit::NSButton>(back->view());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->action(), "navigateBack:");
  EXPECT_EQ(button->target(), nullptr) << "the action travels the responder chain";
  EXPECT_NE(button->image(), nullptr);
  EXPECT_EQ(button->keyEquivalent(), "[");
  EXPECT_EQ(back->label(), "Back");

  // An equal list in a new object. The items are compared as pointers, so a Back item made again
  // would fail even if it looked the same.
  wc->setActiveToolbarItems({MainWC::ToolbarIDs::back(), MainWC::ToolbarIDs::flexibleSpace()});
  ASSERT_EQ(toolbar->items().size(), 2u);
  EXPECT_EQ(toolbar->items()[0], back) << "the same list leaves the toolbar untouched";

  // The list differs from the one shown, so the old items must go, and since Share yields no item
  // the toolbar ends up empty and does not keep Back.
  wc->setActiveToolbarItems({MainWC::ToolbarIDs::share()});
  EXPECT_TRUE(toolbar->items().empty()) << "no item is made for Share";
}

TEST_F(ShellUiTest, DividerStopsAt230AndAResizeChangesOnlyTheContentPane) {
  auto splitView = contentVC()->split->view();
  auto panes = splitView->subviews();
  ASSERT_EQ(panes.size(), 2u);
  appkit::CGFloat sidebarWidth = panes[0]->frame().size.width;
  EXPECT_GE(sidebarWidth, 230);

  // Drag the divider far to the left.
  GtkWidget* splitWidget = splitView->peer()->widget();
  double y = splitView->frame().size.height / 2;
  // Half a point past the sidebar's right edge, so the press lands on the divider and not in the
  // sidebar.
  ASSERT_TRUE(input.moveTo(splitWidget, sidebarWidth + 0.5, y));
  input.press(1);
  ASSERT_TRUE(input.moveTo(splitWidget, sidebarWidth - 60, y));
  // Asks for a sidebar of about 40 points, far below the minimum, so the width of 230 that follows
  // comes from the limit and not from the pointer.
  ASSERT_TRUE(input.moveTo(splitWidget, 40, y));
  input.release(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return panes[0]->frame().size.width == 230; }, 5s))
      << "sidebar " << panes[0]->frame().size.width;

  // Read after the drag, because the room the sidebar gave up has gone to the content pane by
  // then.
  appkit::CGFloat contentWidth = panes[1]->frame().size.width;
  // The content grows from 1134 to 1234 points. The sidebar must stay at 230, so the content pane
  // has to take the full 100.
  window->setContentSize({1234, 856});
  ASSERT_TRUE(spinMainLoopUntil([&] { return content->frame().size.width == 1234; }, 5s));
  // The content can have its new width before the panes inside it are laid out, so the layout is
  // finished here before their frames are read.
  window->layoutIfNeeded();
  EXPECT_EQ(panes[0]->frame().size.width, 230);
  EXPECT_EQ(panes[1]->frame().size.width, contentWidth + 100);
}

TEST_F(ShellUiTest, MenuKeysActAfterTheFocusedFieldDeclinedThem) {
  auto vc = contentVC();
  ASSERT_TRUE(focusOutline());
  vc->calls.clear();

  // With the outline focused the menu's keys reach the chain.
  struct Press {
    const char* key;
    GdkModifierType modifiers;
    const char* action;
  };
  // The keys are GDK key names. Back and reload have two keys each: Ctrl+[ and Alt+Left, Ctrl+R
  // and F5.
  for (const Press& p : std::vector<Press>{{"c", GDK_CONTROL_MASK, "copy:"},
                                           {"bracketleft", GDK_CONTROL_MASK, "navigateBack:"},
                                           {"Left", GDK_ALT_MASK, "navigateBack:"},
                                           {"r", GDK_CONTROL_MASK, "reload:"},
                                           {"F5", GdkModifierType(0), "reload:"}}) {
    // Cleared before each press, so an action left from the previous key cannot satisfy the wait,
    // and the comparison with a one-entry list also catches an action sent twice.
    vc->calls.clear();
    ASSERT_TRUE(input.key(p.key, p.modifiers));
    EXPECT_TRUE(spinMainLoopUntil([&] { return !vc->calls.empty(); }, 3s)) << p.key;
    EXPECT_EQ(vc->calls, std::vector<std::string>{p.action}) << p.key;
  }

  // Find puts the focus into the search field.
  ASSERT_TRUE(input.key("f", GDK_CONTROL_MASK));
  ASSERT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == searchField() ||
                                             gtk_widget_has_focus(searchField()->peer()->widget()); }));

  // In the field, Ctrl+C copies the field's text; the Copy item is not sent.
  ASSERT_TRUE(input.type("abc"));
  // Selects the typed text, so that Ctrl+C has something to copy in the field and the field has a
  // reason to take the key.
  ASSERT_TRUE(input.key("a", GDK_CONTROL_MASK));
  vc->calls.clear();
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  spinMainLoopFor(200ms);
  EXPECT_TRUE(vc->calls.empty()) << "the field keeps Ctrl+C";
}

TEST_F(ShellUiTest, ChoosingASectionWithoutRowsToOpenLeavesTheOutlineRows) {
  auto outline = outlineView();
  // A mark on the first row's title: loading the rows again would set the
  // section's title back.
  auto firstTitle = outline->viewAtColumn(0, 0, false)->subviewOfClass<appkit::NSTextField>();
  ASSERT_NE(firstTitle, nullptr);
  firstTitle->setStringValue("mark");
  // rowTitles() reads the sections and not the labels, so "mark" is not in this list; the
  // comparison at the end is about which rows are open.
  const std::vector<std::string> rows = rowTitles();
  // "Server" (open), one of its subsections, "Testing" (no subsections).
  for (std::size_t row : {4u, 5u, 11u}) {
    outline->selectRowIndexes(appkit::NSIndexSet{row}, false);
    EXPECT_EQ(outline->selectedRow(), static_cast<appkit::NSInteger>(row));
    EXPECT_EQ(firstTitle->stringValue(), "mark") << "the rows were loaded again choosing row " << row;
  }
  EXPECT_EQ(rowTitles(), rows);
  EXPECT_EQ(contentVC()->calls.back(), "showSection Testing");
}

// The content navigator in a window of its own: a section page that leaves
// the screen for another root stays in the pane, hidden, with its widgets:
// out of the keyboard's way and out of what screen readers read, and back
// drawn, at the pane's size of then, when its section is chosen again.
TEST(ContentNavigatorUiTest, ASectionPageShownAgainKeepsItsWidgets) {
  // These tests have no fixture to prepare a display, so each does it itself. The private display
  // is chosen first because gtk_init_check() connects to the display that is set at that moment.
  ASSERT_TRUE(usePrivateDisplay() && gtk_init_check()) << "no Xvfb display";
  // Sections without blocks: their pages ask nothing of the network.
  std::vector<std::shared_ptr<const CatalogSection>> sections;
  for (const char* title : {"One", "Two"}) {
    sections.push_back(std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, title, std::nullopt,
                                                              std::vector<CatalogContent>{}, CatalogSections{}));
  }
  auto window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 900, 700), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  auto navigator = appkit::make<ContentNavigatingVC>();
  window->setContentViewController(navigator);
  window->makeKeyAndOrderFront(nullptr);
  GtkWidget* gtkWindow = window->peer()->widget();
  auto pane = navigator->view();

  navigator->showSection(sections[0]);
  // The last entry of the history is the page on show; the test keeps it to recognise the same
  // controller later.
  auto first = navigator->history().back();
  // A field of the first page has the keyboard.
  auto field = appkit::make<appkit::NSTextField>(appkit::NSMakeRect(20, 20, 200, 24));
  auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(first->view());
  ASSERT_TRUE(scrollView && scrollView->documentView()) << first->view()->description();
  scrollView->documentView()->addSubview(field);
  ASSERT_TRUE(spinMainLoopUntil([&] { return field->peer() && gtk_widget_get_mapped(field->peer()->widget()); }));
  window->makeFirstResponder(field);
  // The test holds its own reference, so the pointer stays valid whatever the page does with its
  // widgets. If they were made again, the new one could not take the same address and pass the
  // comparison below.
  GtkWidget* widget = GTK_WIDGET(g_object_ref(first->view()->peer()->widget()));
  // Asks GTK, not the window's first responder. The focus may sit in an inner widget of the text
  // field, so descendants of the page count too; no focus at all gives false.
  auto focusInFirst = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtkWindow));
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
  };
  ASSERT_TRUE(spinMainLoopUntil([&] { return focusInFirst(); }));

  navigator->showSection(sections[1]);
  auto second = navigator->history().back();
  ASSERT_NE(second, first);
  EXPECT_EQ(first->view()->superview(), pane);
  EXPECT_TRUE(first->view()->isHidden());
  EXPECT_FALSE(first->isAppeared()) << "the page was not told it went";
  EXPECT_TRUE(second->isAppeared());
  EXPECT_TRUE(spinMainLoopUntil([&] { return !gtk_widget_get_mapped(widget); }));
  // The keyboard left with the page, and Tab never brings it back there.
  EXPECT_NE(window->firstResponder(), field);
  EXPECT_FALSE(focusInFirst());
  // The signal moves the focus as Tab does, without a real key press. It is checked after each
  // step, so a short visit to the hidden page is noticed even if the next Tab leaves it.
  for (int press = 0; press < 6; ++press) {
    g_signal_emit_by_name(gtkWindow, "move-focus", GTK_DIR_TAB_FORWARD);
    EXPECT_FALSE(focusInFirst()) << "Tab " << press + 1 << " went into the hidden page";
  }
  // Screen readers do not see it.
  char* hidden = gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
  // GTK returns null when the state is as expected and otherwise a new string with the actual
  // value. The string goes into the message only on failure, and g_free() accepts null.
  EXPECT_EQ(hidden, nullptr) << hidden;
  g_free(hidden);

  // The window grows while the page is away.
  window->setContentSize({1000, 760});
  // The pane reaches its new size while the first page is hidden, so that page still has to catch
  // up from the old size of 900 by 700 when it returns.
  ASSERT_TRUE(spinMainLoopUntil([&] { return pane->frame().size == appkit::NSSize{1000, 760}; }));
  navigator->showSection(sections[0]);
  EXPECT_EQ(navigator->history().back(), first) << "the cached page comes back";
  ASSERT_NE(first->view()->peer(), nullptr);
  EXPECT_EQ(first->view()->peer()->widget(), widget) << "the page's widgets were made again";
  EXPECT_FALSE(first->view()->isHidden());
  EXPECT_TRUE(second->view()->isHidden());
  // Later subviews lie above earlier ones. Bringing a cached page back must leave the button last,
  // or the page would cover it.
  EXPECT_EQ(pane->subviews().back(), navigator->backButton()) << "the button is not above the pages";
  EXPECT_TRUE(first->isAppeared());
  EXPECT_TRUE(spinMainLoopUntil([&] {
    // Being mapped is not enough: the page must have taken the pane's present size, and its
    // widgets must have followed their frames.
    return gtk_widget_get_mapped(widget) && first->view()->frame() == pane->bounds() && misplacedPeers(*pane, 3).empty();
  })) << misplacedPeers(*pane, 3) << frameTree(*pane);
  EXPECT_GT(renderedPixels(widget).width(), 0) << "the page shown again is not drawn";
  hidden = gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, FALSE);
  EXPECT_EQ(hidden, nullptr) << hidden;
  g_free(hidden);
  // Three calls for two sections leave two cached controllers; the second visit to "One" added
  // none.
  EXPECT_EQ(navigator->sectionVCs().size(), 2u);
  g_object_unref(widget);
  window->close();
}

// A window of 900 × 700 whose content is a navigator, ordered front.
std::pair<std::shared_ptr<appkit::NSWindow>, std::shared_ptr<ContentNavigatingVC>> shownNavigatorWindow() {
  auto window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 900, 700), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  auto navigator = appkit::make<ContentNavigatingVC>();
  window->setContentViewController(navigator);
  // The window is ordered front but may not be on screen yet, so the callers run the main loop
  // until its widget is mapped before they rely on it.
  window->makeKeyAndOrderFront(nullptr);
  return {window, navigator};
}

// A results page made the root in a shown window: its first frame has the
// items on screen, the overdraw's come after it. Dropped for another root,
// the page leaves the window at once and hears nothing more, neither of its
// list nor of its cells' records; its widgets go after the next frame, and
// the page with them.
TEST(ContentNavigatorUiTest, AResultsPageShowsItsScreenFirstAndADroppedOneHearsNothingAndGoes) {
  ASSERT_TRUE(usePrivateDisplay() && gtk_init_check()) << "no Xvfb display";
  const auto [window, navigator] = shownNavigatorWindow();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(window->peer()->widget()); }));

  auto records = storedRecords(60);
  auto page = appkit::make<RepositoryCollectionPageVC>();
  // The list is set before the page becomes the root, so its items are there for the first layout.
  page->setObject(std::make_shared<StaticRepositoryInfoDataSource>(records));
  int painted = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window->peer()->widget());
  // Connected before the page is shown, so its first frame is counted. The swapped form passes the
  // counter's address as the first argument. The counter is a local variable, so the handler has
  // to be disconnected before the test ends.
  gulong counting = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
  navigator->setRootPage(page);
  auto collection = page->view()->subviewOfClass<appkit::NSCollectionView>();
  // Despite its name, this counts the items that lie wholly outside the visible part of the list.
  // With 0 to 700 visible, an item from 650 to 750 does not count, while one that starts at 700
  // does.
  auto onScreen = [&] {
    const appkit::NSRect visible = collection->superview()->bounds();
    std::size_t outside = 0;
    for (const auto& item : collection->visibleItems()) {
      const appkit::NSRect f = item->view()->frame();
      if (f.minY() >= visible.maxY() || f.maxY() <= visible.minY()) ++outside;
    }
    return outside;
  };
  // Without this check an empty list would pass the next one, since it has no items outside the
  // screen either. The main loop has not run since the page was set, so no frame has come in
  // between.
  ASSERT_FALSE(collection->visibleItems().empty());
  EXPECT_EQ(onScreen(), 0u) << "items beyond the screen made before its frame";
  ASSERT_TRUE(spinMainLoopUntil([&] { return painted > 0; }));
  ASSERT_TRUE(spinMainLoopUntil([&] { return onScreen() > 0; })) << "the overdraw's items did not come after the frame";
  g_signal_handler_disconnect(clock, counting);

  auto item = std::dynamic_pointer_cast<SmallRepoInfoItem>(collection->itemAtIndexPath({0, 0}));
  ASSERT_TRUE(item);
  auto cell = item->typedContent();
  // The cell must be subscribed now; otherwise finding no listener after the page is dropped would
  // prove nothing.
  ASSERT_TRUE(cell->listener());
  const std::string summary = cell->views().info->stringValue();
  // The test's own reference keeps the widget alive, so its root can be asked for after the page
  // is dropped. It also sets the target of the last wait: a count of 1 means that nobody else
  // holds the widget.
  GtkWidget* widget = GTK_WIDGET(g_object_ref(cell->view()->peer()->widget()));
  // A weak pointer sees whether the page goes without keeping it. The test's strong pointers to
  // the page and its list are given up next, so onScreen must not be called any more: it uses the
  // list by reference.
  std::weak_ptr<RepositoryCollectionPageVC> dropped = page;
  page.reset();
  collection.reset();

  navigator->setRootPage(appkit::make<basalt::OvViewControllerBase>());
  // No main loop turn lies between the new root and this check, so the page must leave the window
  // within the call itself.
  EXPECT_EQ(gtk_widget_get_root(widget), nullptr) << "the dropped page's widgets are still in the window";
  // The page may live on until the next frame. If it does, each of its cells is asked; if it has
  // gone already, the loop runs over an empty list.
  for (const auto& held : dropped.lock() ? dropped.lock()->view()->subviewOfClass<appkit::NSCollectionView>()->allItems()
                                         : std::vector<std::shared_ptr<appkit::NSCollectionViewItem>>{}) {
    auto content = std::dynamic_pointer_cast<SmallRepoInfoItem>(held)->typedContent();
    EXPECT_FALSE(content->listener()) << content->views().title->stringValue() << " still subscribed";
  }
  EXPECT_FALSE(cell->listener());
  // Stores a newer summary for the record the held cell was showing. A cell that still listened
  // would replace its text.
  storedRecord(records[0].url, "Package 0", "A newer summary");
  EXPECT_EQ(cell->views().info->stringValue(), summary) << "a record's change reached the dropped page";

  // The cell and its item belong to the dropped page, and holding them could keep it or its
  // widgets alive, so both are released before the wait.
  cell.reset();
  item.reset();
  EXPECT_TRUE(spinMainLoopUntil([&] { return dropped.expired() && G_OBJECT(widget)->ref_count == 1; }))
      << "the dropped page or its widgets stay";
  g_object_unref(widget);
  window->close();
}

// Another list in a results page on screen, scrolled down with an item
// selected: its first frame shows the top of the new list, nothing
// selected, with the items on screen only; the overdraw's come after it.
TEST(ContentNavigatorUiTest, AnotherListInAShownResultsPageStartsAtItsTopWithItsScreenFirst) {
  ASSERT_TRUE(usePrivateDisplay() && gtk_init_check()) << "no Xvfb display";
  const auto [window, navigator] = shownNavigatorWindow();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(window->peer()->widget()); }));
  auto page = appkit::make<RepositoryCollectionPageVC>();
  page->setObject(std::make_shared<StaticRepositoryInfoDataSource>(storedRecords(60)));
  navigator->setRootPage(page);
  auto collection = page->view()->subviewOfClass<appkit::NSCollectionView>();
  auto clip = std::dynamic_pointer_cast<appkit::NSClipView>(collection->superview());
  ASSERT_TRUE(clip);
  // Counts the items wholly outside the visible part. The clip view's bounds move as it scrolls,
  // so the count is right at any scroll position.
  auto outside = [&] {
    const appkit::NSRect visible = clip->bounds();
    std::size_t count = 0;
    for (const auto& item : collection->visibleItems()) {
      const appkit::NSRect f = item->view()->frame();
      if (f.minY() >= visible.maxY() || f.maxY() <= visible.minY()) ++count;
    }
    return count;
  };
  ASSERT_TRUE(spinMainLoopUntil([&] { return outside() > 0; })) << "no overdraw";
  // The offset is measured from the top left and converted into the clip view's own coordinates
  // first, so 500 means 500 points down the list.
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft({0, 500}));
  collection->selectItemsAtIndexPaths({appkit::NSIndexPath{0, 12}}, appkit::NSCollectionViewScrollPosition::none);
  // The old list should have items beyond the screen when it is replaced, so that the count of 0
  // below shows they were dropped.
  ASSERT_TRUE(spinMainLoopUntil([&] { return outside() > 0; }));

  int painted = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window->peer()->widget());
  gulong counting = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
  // 50 records that start at number 100, so no title matches one from the first list, which ends
  // at 59.
  page->showAnotherList("Other", "None", std::make_shared<StaticRepositoryInfoDataSource>(storedRecords(50, 100)));
  EXPECT_EQ(page->titleLabel()->title(), "Other");
  EXPECT_EQ(clip->offsetFromTopLeft().y, 0);
  EXPECT_TRUE(collection->selectionIndexPaths().empty());
  ASSERT_FALSE(collection->visibleItems().empty());
  // Checked before the main loop runs again, so this is the state that the first frame of the new
  // list will draw.
  EXPECT_EQ(outside(), 0u) << "items beyond the screen made before its frame";
  for (const auto& item : collection->visibleItems()) {
    auto path = collection->indexPathForItem(*item);
    ASSERT_TRUE(path);
    // Item 3 must read "Package 103". An item left over from the old list, or one reused without
    // new content, would show a number below 60.
    EXPECT_EQ(item->accessibilityText(), "Package " + std::to_string(100 + path->item));
    EXPECT_FALSE(item->isSelected()) << path->item;
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return painted > 0; }));
  EXPECT_TRUE(spinMainLoopUntil([&] { return outside() > 0; })) << "the overdraw's items did not come after the frame";
  // The handler writes to a local variable, so it must be gone before the function returns.
  g_signal_handler_disconnect(clock, counting);
  window->close();
}

}  // namespace
}  // namespace wendaro::testing
