#pragma once
// A flow layout whose items sit left-aligned in their lines: every item
// keeps the line, size and order the flow layout gives it, and the gaps
// within a line shrink to the minimum interitem spacing, so a line's free
// space gathers at its right end. Headers and footers stay where the flow
// layout puts them.

#include <map>
#include <memory>
#include <optional>

#include "Platform/AppKit/Collections/NSCollectionViewLayout.h"

namespace basalt {

// Already left-aligned attributes by index path, within one query.
using OvAlignedAttributesMap = std::map<appkit::NSIndexPath, std::shared_ptr<appkit::NSCollectionViewLayoutAttributes>>;

class OvCVLeftFlowLayout : public appkit::NSCollectionViewFlowLayout {
  APPKIT_CLASS(OvCVLeftFlowLayout, appkit::NSCollectionViewFlowLayout)
  OvCVLeftFlowLayout() = default;

  // A left-aligned copy of the item's attributes; none without a collection
  // view or attributes. The item continues its predecessor's line when the
  // band across the view at its own height meets the predecessor's
  // left-aligned frame; it starts a line at the left inset otherwise.
  //
  // The predecessor's frame comes from the map when it holds it; otherwise
  // it is found by walking forward from the nearest item the map holds (or
  // the section's first), one item at a time, so a long section costs time
  // in proportion to the item's place but never stack.
  virtual std::shared_ptr<appkit::NSCollectionViewLayoutAttributes> leftAlignedAttributes(
      const appkit::NSIndexPath& path, const std::shared_ptr<appkit::NSCollectionViewLayoutAttributes>& attributes,
      const OvAlignedAttributesMap* map);

  appkit::NSCollectionViewLayoutAttributesList layoutAttributesForElementsInRect(appkit::NSRect rect) override;
  std::shared_ptr<appkit::NSCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const appkit::NSIndexPath& path) override;

 private:
  // The left-aligned frame of the item before the path's.
  appkit::NSRect predecessorFrame(const appkit::NSIndexPath& path, const OvAlignedAttributesMap* map);
  // A frame moved to its left-aligned x after the previous item's frame.
  appkit::NSRect aligned(appkit::NSRect frame, const appkit::NSRect& previous, appkit::CGFloat viewWidth) const;
};

}  // namespace basalt
