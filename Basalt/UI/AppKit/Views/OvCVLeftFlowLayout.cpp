/*
 * Left-aligns flow layout items by changing only the x of their frames, working from each item's
 * predecessor. Both layout queries pass the flow layout's attributes to leftAlignedAttributes,
 * which finds the predecessor's aligned frame and places the item after it or at the left inset. A
 * rectangle query shares a map of finished items between its elements, so the search for a
 * predecessor can stop early; a query for one item has no map.
 */
#include "Basalt/UI/AppKit/Views/OvCVLeftFlowLayout.h"

#include "Platform/AppKit/Collections/NSCollectionView.h"

namespace basalt {

using appkit::CGFloat;
using appkit::NSCollectionViewLayoutAttributes;
using appkit::NSIndexPath;
using appkit::NSRect;

APPKIT_DEFINE_CLASS(OvCVLeftFlowLayout, appkit::NSCollectionViewFlowLayout)

namespace {
// Rectangles meet when they overlap; touching edges do not.
bool meets(const NSRect& a, const NSRect& b) {
  // A line ending at y 50 and one starting at y 50 do not meet, so lines without spacing stay
  // apart.
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}
}  // namespace

NSRect OvCVLeftFlowLayout::aligned(NSRect frame, const NSRect& previous, CGFloat viewWidth) const {
  const appkit::NSEdgeInsets inset = sectionInset();
  const NSRect band = appkit::NSMakeRect(inset.left, frame.minY(), viewWidth - inset.left - inset.right, frame.size.height);
  // With a left inset of 10 and spacing 5, a previous frame from x 10 to 110 on the same line
  // gives x 115; one on an earlier line gives x 10.
  frame.origin.x = meets(band, previous) ? previous.maxX() + minimumInteritemSpacing() : inset.left;
  return frame;
}

// Needs a collection view and a path.item of at least 1, which leftAlignedAttributes checks first;
// the search below stops only at a known item or at 0.
NSRect OvCVLeftFlowLayout::predecessorFrame(const NSIndexPath& path, const OvAlignedAttributesMap* map) {
  const CGFloat width = collectionView()->frame().size.width;
  // Back to the nearest item whose aligned frame is known: one the map
  // holds, else the section's first, which starts at the left inset.
  appkit::NSInteger from = path.item - 1;
  std::optional<NSRect> known;
  // For item 5 with item 2 in the map, the search stops at 2 and items 3 and 4 are then aligned;
  // with nothing known it stops at 0 and items 1 to 4 are.
  for (;; --from) {
    if (map) {
      auto it = map->find(NSIndexPath{path.section, from});
      if (it != map->end() && it->second) {
        known = it->second->frame();
        break;
      }
    }
    if (from == 0) break;
  }
  // The flow layout's frames, without an attributes object each.
  auto baseFrame = [&](appkit::NSInteger item) {
    return frameOfItemAtIndexPath(NSIndexPath{path.section, item}).value_or(NSRect{});
  };
  NSRect frame;
  if (known) {
    frame = *known;
  } else {
    frame = baseFrame(0);
    frame.origin.x = sectionInset().left;
  }
  // Then forward, each item after the one before it.
  for (appkit::NSInteger item = from + 1; item < path.item; ++item) frame = aligned(baseFrame(item), frame, width);
  return frame;
}

std::shared_ptr<NSCollectionViewLayoutAttributes> OvCVLeftFlowLayout::leftAlignedAttributes(
    const NSIndexPath& path, const std::shared_ptr<NSCollectionViewLayoutAttributes>& attributes,
    const OvAlignedAttributesMap* map) {
  if (!collectionView() || !attributes) return nullptr;
  // The move is made on a copy, so the attributes object passed in keeps its frame.
  auto copy = std::dynamic_pointer_cast<NSCollectionViewLayoutAttributes>(attributes->copy());
  if (!copy) return attributes;
  NSRect frame = copy->frame();
  if (path.item <= 0) {
    frame.origin.x = sectionInset().left;
  } else {
    frame = aligned(frame, predecessorFrame(path, map), collectionView()->frame().size.width);
  }
  copy->setFrame(frame);
  return copy;
}

appkit::NSCollectionViewLayoutAttributesList OvCVLeftFlowLayout::layoutAttributesForElementsInRect(NSRect rect) {
  auto list = NSCollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
  OvAlignedAttributesMap map;
  for (auto& element : list) {
    if (element->representedElementCategory() != appkit::NSCollectionElementCategory::item || !element->indexPath()) continue;
    const NSIndexPath path = *element->indexPath();
    if (auto adjusted = leftAlignedAttributes(path, element, &map)) {
      element = adjusted;
      // Stored under its path so that the next item's search can end at its first step.
      map[path] = adjusted;
    }
  }
  return list;
}

std::shared_ptr<NSCollectionViewLayoutAttributes> OvCVLeftFlowLayout::layoutAttributesForItemAtIndexPath(const NSIndexPath& path) {
  return leftAlignedAttributes(path, NSCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(path), nullptr);
}

}  // namespace basalt
