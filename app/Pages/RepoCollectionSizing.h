#pragma once
// The sizes of the repository collections, as pure functions so the
// collection delegates, the strip and the layout tool share one rule.
//
// Width sizing: the visible width W (the enclosing scroll view's bounds
// width less the section's left and right insets) holds n whole columns of
// at least the minimum width, n = (W + s) / minimum width truncated, where s
// is the layout's minimum interitem spacing; the spare width is shared out
// among them, each (W - s × (n - 1)) / n wide (truncated) and the minimum
// height high. When not even one column fits, items keep the layout's own
// item size. With s 10 and a minimum of 220 × 80: W 700 gives 226 × 80,
// W 210 gives 210 × 80, W 200 the layout's item size.
//
// Image sizing (the README pictures strip): the visible area (the scroll
// view's bounds less the section insets) W × H holds n = (W + s) / minimum
// width columns, truncated; each is w = (W - s × (n - 1)) / n wide
// (truncated) and w / scale high, unless that is taller than H: then H high
// and scale × H wide. When not even one column fits, items keep the
// layout's own item size. With the strip's numbers (minimum 368 × 230,
// scale 1.6, 246 high with insets 8 and 8, s 10): W 1,000 gives
// 495 × 309.375, shown as 368 × 230; W 300 the layout's 480 × 300.
//
// Strip height: n rows of items h high with the interitem spacing between
// them; one row (or fewer) is h. With 80 and 10: 80, 170, 260.

#include "Platform/AppKit/Layout/Geometry.h"

namespace wendaro {

struct WidthSizingInput {
  // The bounds width of the collection's scroll view (or of the collection
  // view itself when it has none).
  appkit::CGFloat visibleWidth = 0;
  appkit::NSEdgeInsets sectionInset;
  appkit::CGFloat minimumInteritemSpacing = 10;
  appkit::NSSize minSize;
  // The flow layout's item size, the answer when no column fits.
  appkit::NSSize layoutItemSize;
};

appkit::NSSize widthSizedItemSize(const WidthSizingInput& input);

struct ImageSizingInput {
  // The bounds size of the collection's scroll view (or of the collection
  // view itself when it has none).
  appkit::NSSize visibleSize;
  appkit::NSEdgeInsets sectionInset;
  appkit::CGFloat minimumInteritemSpacing = 10;
  appkit::NSSize minSize{368, 230};
  // Width to height of every item.
  appkit::CGFloat scale = 1.6;
  appkit::NSSize layoutItemSize;
};

appkit::NSSize imageSizedItemSize(const ImageSizingInput& input);

// The height of a strip of `lineCount` rows.
appkit::CGFloat repoStripHeight(appkit::CGFloat itemHeight, long lineCount, appkit::CGFloat minimumInteritemSpacing);

}  // namespace wendaro
