// The reuse pool of a table keeps per identifier at most as many views as
// were ever out at once.

#include <gtest/gtest.h>

#include "Platform/AppKit/NSTableView.h"

using namespace appkit;

TEST(TableViewReuse, ThePoolKeepsNoMoreThanWereEverShownAtOnce) {
  auto table = make<NSTableView>();
  int made = 0;
  table->registerViewFactory("cell", [&] {
    ++made;
    return make<NSView>();
  });

  // Scrolling a long list with three rows visible: each row that leaves is
  // handed back and the next one takes it.
  std::vector<std::shared_ptr<NSView>> visible;
  for (int i = 0; i < 3; ++i) visible.push_back(table->makeViewWithIdentifier("cell", nullptr));
  for (int row = 3; row < 100; ++row) {
    table->enqueueReusableView("cell", visible.front());
    visible.erase(visible.begin());
    visible.push_back(table->makeViewWithIdentifier("cell", nullptr));
    EXPECT_LE(table->reusableViewCount("cell"), 3u);
  }
  EXPECT_EQ(made, 3);
  EXPECT_EQ(visible.back()->identifier(), "cell");

  // Handed back, the three stay; views beyond them are let go, and a view
  // handed back twice is kept once.
  for (auto& v : visible) table->enqueueReusableView("cell", v);
  table->enqueueReusableView("cell", visible.front());
  table->enqueueReusableView("cell", make<NSView>());
  EXPECT_EQ(table->reusableViewCount("cell"), 3u);
  // An identifier never shown keeps nothing.
  table->enqueueReusableView("other", make<NSView>());
  EXPECT_EQ(table->reusableViewCount("other"), 0u);
  EXPECT_EQ(table->makeViewWithIdentifier("other", nullptr), nullptr);
}
