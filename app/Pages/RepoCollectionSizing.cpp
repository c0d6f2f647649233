/*
 * Turns plain measurements into item sizes and strip heights, keeping nothing between calls. Both
 * sizing functions count the whole columns first and then divide the width among them, and they
 * hand back the layout's item size when the count is unusable.
 */
#include "app/Pages/RepoCollectionSizing.h"

#include <cmath>

namespace wendaro {

appkit::NSSize widthSizedItemSize(const WidthSizingInput& input) {
  const appkit::CGFloat width = input.visibleWidth - input.sectionInset.left - input.sectionInset.right;
  const appkit::CGFloat spacing = input.minimumInteritemSpacing;
  // A zero or negative minimum width would make any number of columns fit.
  if (!(input.minSize.width > 0)) return input.layoutItemSize;
  const appkit::CGFloat columns = std::trunc((width + spacing) / input.minSize.width);
  // The negated test also catches a NaN count, which a plain less-than would let through.
  if (!(columns >= 1)) return input.layoutItemSize;
  // Truncating keeps a row within the width: 700 with three columns gives 680 / 3, cut to 226, and
  // the row takes 698.
  return {std::trunc((width - spacing * (columns - 1)) / columns), input.minSize.height};
}

appkit::NSSize imageSizedItemSize(const ImageSizingInput& input) {
  const appkit::CGFloat width = input.visibleSize.width - input.sectionInset.left - input.sectionInset.right;
  const appkit::CGFloat height = input.visibleSize.height - input.sectionInset.top - input.sectionInset.bottom;
  const appkit::CGFloat spacing = input.minimumInteritemSpacing;
  if (!(input.minSize.width > 0) || !(input.scale > 0)) return input.layoutItemSize;
  const appkit::CGFloat columns = std::trunc((width + spacing) / input.minSize.width);
  if (!(columns >= 1)) return input.layoutItemSize;
  const appkit::CGFloat w = std::trunc((width - spacing * (columns - 1)) / columns);
  const appkit::CGFloat h = w / input.scale;
  // The minimum height is not consulted, so a low strip shrinks its items: height 100 at scale 1.6
  // gives 160 × 100.
  if (height < h) return {input.scale * height, height};
  return {w, h};
}

appkit::CGFloat repoStripHeight(appkit::CGFloat itemHeight, long lineCount, appkit::CGFloat minimumInteritemSpacing) {
  if (lineCount < 2) return itemHeight;
  return itemHeight * static_cast<appkit::CGFloat>(lineCount) +
         minimumInteritemSpacing * static_cast<appkit::CGFloat>(lineCount - 1);
}

}  // namespace wendaro
