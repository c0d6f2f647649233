#pragma once
// How a collection view item is highlighted while the user selects,
// deselects or drops onto it.

namespace appkit {

enum class NSCollectionViewItemHighlightState : int {
  none = 0,
  forSelection = 1,
  forDeselection = 2,
  asDropTarget = 3,
};

}  // namespace appkit
