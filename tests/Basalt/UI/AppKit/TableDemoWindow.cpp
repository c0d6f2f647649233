/*
 * Builds a window with three panes side by side: a sidebar tree, a reorderable table of generated
 * texts, and a scrolling page that holds a strip of coloured tiles scrolling sideways. The
 * constructor creates the panes, fills them, ties them together with constraints and loads the
 * table last. The sidebar asks for its tree level by level through children(), and each tile
 * paints itself from the hue it was given. The texts come from a fixed seed, so a given row count
 * gives the same table on each run.
 */
#include "tests/Basalt/UI/AppKit/TableDemoWindow.h"

#include <cmath>
#include <map>

#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSTextField.h"

namespace wendaro::testing {

using namespace appkit;

APPKIT_DEFINE_CLASS(TableDemoPage, NSView)
APPKIT_DEFINE_CLASS(TableDemoTile, NSView)

std::vector<std::string> tableDemoTexts(std::size_t rows) {
  static const char* words[] = {"package", "resolved", "Swift", "update", "branch", "release", "notes",
                                "dependency", "checkout", "manifest", "tag", "a", "of", "the", "new"};
  std::vector<std::string> texts;
  texts.reserve(rows);
  // The seed is unsigned, so the multiplication wraps at 32 bits by definition and the sequence
  // repeats exactly from run to run.
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < rows; ++i) {
    seed = seed * 1103515245 + 12345;
    // The upper bits are used because the low bits of such a generator repeat after short cycles.
    // Rows 3, 10, 17 and so on get 1 to 24 words, the others 1 to 6. For row 0 the seed becomes
    // 3554416254, its upper half is 54236, 54236 % 6 is 2, and the row gets 3 words.
    std::size_t count = 1 + (seed >> 16) % (i % 7 == 3 ? 24 : 6);
    std::string text = "Row " + std::to_string(i) + ":";
    for (std::size_t w = 0; w < count; ++w) {
      seed = seed * 1103515245 + 12345;
      text += ' ';
      text += words[(seed >> 16) % std::size(words)];
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

void TableDemoTile::drawRect(NSRect) {
  cairo_t* cr = NSGraphicsContext::currentContext()->cgContext();
  // Turns the hue, from 0 up to but not including 1, into a fully saturated colour: h picks one of
  // six sectors and x is the channel that rises or falls within it. Tile 6 has hue 0.25, so h is
  // 1.5, x is 0.5, and red, green and blue are 0.5, 1 and 0.
  double h = hue * 6;
  double x = 1 - std::abs(std::fmod(h, 2) - 1);
  double r = h < 1 ? 1 : h < 2 ? x : h < 4 ? 0 : h < 5 ? x : 1;
  double g = h < 1 ? x : h < 3 ? 1 : h < 4 ? x : 0;
  double b = h < 2 ? 0 : h < 3 ? x : h < 5 ? 1 : x;
  // Squeezes each channel into 0.35 to 0.85 to soften the colours; tile 6 becomes 0.6, 0.85, 0.35.
  cairo_set_source_rgb(cr, 0.35 + 0.5 * r, 0.35 + 0.5 * g, 0.35 + 0.5 * b);
  NSRect f = bounds();
  // Two points are left free on each side, so tiles that touch show a gap of 4 points between
  // them.
  cairo_rectangle(cr, f.origin.x + 2, f.origin.y + 2, f.size.width - 4, f.size.height - 4);
  cairo_fill(cr);
}

void TableDemoTile::mouseDown(const NSEvent&) { ++clicks; }

APPKIT_DEFINE_CLASS(TableDemoSidebarVC, basalt::OvSourceListVC)

std::optional<std::vector<TableDemoSidebarVC::Item>> TableDemoSidebarVC::children(const Item& item) {
  // Maps a parent's text to its children, with the empty text standing for the root. Items are
  // looked up by text alone, so two parents with the same text would share their children.
  static const std::map<std::string, std::vector<std::string>> tree = {
      {"", {"Catalog", "Updates"}},
      {"Catalog", {"Swift on the server", "Parsing"}},
      {"Swift on the server", {"Web frameworks", "Databases"}},
      {"Parsing", {"JSON", "Markdown"}},
      {"Updates", {"Tracked folders"}},
      {"Tracked folders", {"wendaro", "tove-core"}},
  };
  auto found = tree.find(item.isNil() ? std::string() : item.description());
  // A text without an entry, such as "JSON", is a leaf and gives no list at all, not an empty one.
  if (found == tree.end()) return std::nullopt;
  std::vector<Item> items;
  for (const auto& text : found->second) items.emplace_back(text);
  return items;
}

TableDemoWindow::TableDemoWindow(std::size_t rows) {
  window = make<NSWindow>(NSMakeRect(0, 0, 950, 480), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                          NSBackingStoreType::buffered, true);
  window->setTitle("Kit lists");
  content = make<NSView>(NSMakeRect(0, 0, 950, 480));
  window->setContentView(content);

  sidebar = make<TableDemoSidebarVC>();
  sidebar->view()->setIdentifier("sidebar");

  list = make<TableDemoListVC>();
  // Rows reorder by dragging.
  list->allowRowReordering = true;
  list->animatedReorder = true;
  // The texts have to be in place before the reloadData() at the end of the constructor.
  list->arrangedObjects = tableDemoTexts(rows);
  tableScroll = std::dynamic_pointer_cast<NSScrollView>(list->view());
  table = list->tableView();
  table->setIdentifier("table");
  table->setUsesAutomaticRowHeights(false);

  // The page: a flipped document with a heading, the strip and filler text.
  page = basalt::OvViewFactoryAppKitImp::shared()->makeScrollView(make<TableDemoPage>(NSMakeRect(0, 0, 380, 1200)));
  page->setIdentifier("page");
  auto pageDoc = page->documentView();
  pageDoc->setIdentifier("pageDocument");
  // The 24 tiles make a document 2640 points wide, shown through a container 360 wide, so the
  // strip has plenty to scroll.
  auto stripDoc = make<TableDemoPage>(NSMakeRect(0, 0, 24 * 110, 90));
  for (int i = 0; i < 24; ++i) {
    auto tile = make<TableDemoTile>(NSMakeRect(i * 110, 0, 110, 90));
    // The last tile gets 23/24, so the hues stop just short of coming round to the first red
    // again.
    tile->hue = i / 24.0;
    tile->setIdentifier("tile" + std::to_string(i));
    stripDoc->addSubview(tile);
    tiles.push_back(tile);
  }
  strip = basalt::OvViewFactoryAppKitImp::shared()->makeScrollView(stripDoc);
  strip->setIdentifier("strip");
  strip->setHasVerticalScroller(false);
  overlayContainer = basalt::OvVerticalScrollOverlayView::makeViewWithVerticalScrollOverlay(strip);
  overlayContainer->setIdentifier("overlayContainer");
  // The container is placed by its frame on the page, unlike the three panes below, which turn
  // this off and follow constraints.
  overlayContainer->setTranslatesAutoresizingMaskIntoConstraints(true);
  overlayContainer->setFrame(NSMakeRect(10, 260, 360, 90));
  pageDoc->addSubview(overlayContainer);
  for (int i = 0; i < 8; ++i) {
    auto label = NSTextField::labelWithString(i == 0 ? "Scroll the page; the strip scrolls sideways" : "Paragraph " + std::to_string(i));
    // The heading sits at 20, above the strip, which covers 260 to 350. The paragraphs run from
    // 470 to 1010, clear of the strip and inside the page's height of 1200.
    label->setFrame(NSMakeRect(10, i == 0 ? 20 : 380 + i * 90, 360, 24));
    label->setIdentifier("label" + std::to_string(i));
    pageDoc->addSubview(label);
  }

  // The casts give all three entries the same pointer type, which the braced list needs. The panes
  // must be in the content view before constraints that tie them to it are activated.
  for (auto view : {sidebar->view(), std::shared_ptr<NSView>(tableScroll), std::shared_ptr<NSView>(page)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
  }
  NSLayoutConstraint::Views views{{"sidebar", sidebar->view()}, {"table", tableScroll}, {"page", page}};
  // The sidebar and table keep 190 and 360 points; the page takes what remains after a standard
  // gap, so it is the pane that changes width with the window.
  for (const char* format : {"H:|[sidebar(190)][table(360)]-[page]|", "V:|[sidebar]|", "V:|[table]|", "V:|[page]|"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
  table->reloadData();
}

}  // namespace wendaro::testing
