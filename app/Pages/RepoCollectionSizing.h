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

// The height of a strip of `lineCount` rows.
appkit::CGFloat repoStripHeight(appkit::CGFloat itemHeight, long lineCount, appkit::CGFloat minimumInteritemSpacing);

}  // namespace wendaro
