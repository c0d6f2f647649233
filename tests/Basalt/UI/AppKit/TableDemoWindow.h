#pragma once
// The window that shows the kit's lists: a table of varied texts from the
// kit's table controller beside a vertical page that holds an
// overlay-wrapped horizontal strip of clickable tiles. table-demo opens it
// for a look; the ui tests drive it with real input.

#include <memory>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvOutlineVC.h"
#include "Basalt/UI/AppKit/ViewControllers/OvTableViewController.h"
#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Platform/AppKit/NSWindow.h"

namespace wendaro::testing {

// The texts of the demo's rows: short and long, some wrapping to a second
// line at the demo's width.
std::vector<std::string> tableDemoTexts(std::size_t rows);

// A flipped view: the page's document starts at its top.
class TableDemoPage : public appkit::NSView {
  APPKIT_CLASS(TableDemoPage, appkit::NSView)
  using NSView::NSView;
  bool isFlipped() const override { return true; }
};

// A tile of the strip: draws its colour and notes the clicks it gets.
class TableDemoTile : public appkit::NSView {
  APPKIT_CLASS(TableDemoTile, appkit::NSView)
  using NSView::NSView;
  void drawRect(appkit::NSRect dirtyRect) override;
  void mouseDown(const appkit::NSEvent& event) override;
  int clicks = 0;
  double hue = 0;
};

class TableDemoListVC : public basalt::OvTableViewController<std::string> {};

// A three-level source list: sections, groups and leaves.
class TableDemoSidebarVC : public basalt::OvSourceListVC {
  APPKIT_CLASS(TableDemoSidebarVC, basalt::OvSourceListVC)
 public:
  std::optional<std::vector<Item>> children(const Item& item) override;
  void didExpandItems() override { ++expansions; }
  int expansions = 0;
};

struct TableDemoWindow {
  explicit TableDemoWindow(std::size_t rows);
  std::shared_ptr<appkit::NSWindow> window;
  std::shared_ptr<appkit::NSView> content;
  std::shared_ptr<TableDemoSidebarVC> sidebar;
  std::shared_ptr<TableDemoListVC> list;
  std::shared_ptr<appkit::NSTableView> table;
  std::shared_ptr<appkit::NSScrollView> tableScroll;
  std::shared_ptr<appkit::NSScrollView> page;
  std::shared_ptr<appkit::NSScrollView> strip;
  std::shared_ptr<appkit::NSView> overlayContainer;
  std::vector<std::shared_ptr<TableDemoTile>> tiles;
};

}  // namespace wendaro::testing
