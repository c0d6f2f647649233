/*
 * Shows the items of a data source as subviews placed by a layout object, and handles their reuse,
 * selection, keyboard movement and dragging out. Changes to data, layout, size or superview end in
 * tile, which counts the data if needed, fits the view to its clip view, asks the layout for
 * frames and shows or hides items to match. An item is in one of three places: shown under its
 * path, parked under its old path during a reload, or waiting in a reuse pool by identifier. The
 * selection set is the truth that shown items copy. Changes made by the user pass through the
 * delegate, while those made by the program do not. The keyboard's current item is kept apart from
 * the selection, so arrow keys move it without selecting anything.
 */
#include "Platform/AppKit/Collections/NSCollectionView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/DragPeer.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Foundation/FatalError.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSCollectionViewItem, NSViewController)
APPKIT_DEFINE_CLASS(NSCollectionView, NSView)

// --- Item

void NSCollectionViewItem::prepareForReuse() {
  // Both states are written only when they differ, so an item that was plain already runs no
  // setter on reuse.
  if (isSelected()) setSelected(false);
  if (highlightState() != NSCollectionViewItemHighlightState::none) setHighlightState(NSCollectionViewItemHighlightState::none);
}

// Picks the text in order: a label the application gave the view, the text field's string, a
// represented object that is a string, else an empty string. A label that the collection wrote
// itself does not count as the application's; otherwise a reused item would go on reading out the
// text of its previous object.
std::string NSCollectionViewItem::accessibilityText() const {
  if (auto v = viewIfLoaded(); v && v->accessibilityLabel() && !labelledByCollection_) return *v->accessibilityLabel();
  if (auto field = textField()) return field->stringValue();
  // The represented object comes back by value: keep it while its text is read.
  const auto object = representedObject();
  if (auto* text = object.asString()) return *text;
  return {};
}

// An item kind without a view of its own gets an empty one, so showItem finds a view to place.
void NSCollectionViewItem::loadView() { setView(make<NSView>(NSRect{})); }

// --- Collection view

NSCollectionView::~NSCollectionView() = default;

void NSCollectionView::setDataSource(const std::shared_ptr<NSCollectionViewDataSource>& source) {
  APPKIT_MAIN_THREAD_ONLY();
  dataSource_ = source;
  // Counts and items of the previous source mean nothing for the new one, so everything is counted
  // and asked for again.
  reloadData();
}

void NSCollectionView::setDelegate(const std::shared_ptr<NSCollectionViewDelegate>& delegate) {
  APPKIT_MAIN_THREAD_ONLY();
  delegate_ = delegate;
  // A flow delegate may size the items.
  if (layout_) layout_->invalidateLayout();
}

void NSCollectionView::setCollectionViewLayout(const std::shared_ptr<NSCollectionViewLayout>& layout) {
  APPKIT_MAIN_THREAD_ONLY();
  // Setting the same layout again keeps the items and the layout's state as they are.
  if (layout == layout_) return;
  // The old layout loses its way back to this view before the new one gets it, so the two do not
  // both refer to it.
  if (layout_) layout_->collectionView_.reset();
  layout_ = layout;
  if (layout_) layout_->collectionView_ = std::static_pointer_cast<NSCollectionView>(sharedAs<NSView>());
  // Items leave for the reuse pool rather than keep frames that the old layout gave them; the next
  // tiling places them afresh.
  dropAllItems();
  layoutWasInvalidated();
  if (layout_) layout_->invalidateLayout();
}

// The data is counted before the layout is asked, here and in the two lookups below, so a layout
// that reads the section and item counts finds them filled in. Without a layout the content has no
// size.
NSSize NSCollectionView::collectionViewContentSize() {
  if (!counted_) recount();
  return layout_ ? layout_->collectionViewContentSize() : NSSize{0, 0};
}

std::shared_ptr<NSCollectionViewLayoutAttributes> NSCollectionView::layoutAttributesForItemAtIndexPath(const NSIndexPath& path) {
  if (!counted_) recount();
  return layout_ ? layout_->layoutAttributesForItemAtIndexPath(path) : nullptr;
}

std::shared_ptr<NSCollectionViewLayoutAttributes> NSCollectionView::layoutAttributesForSupplementaryElementOfKind(
    const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path) {
  if (!counted_) recount();
  return layout_ ? layout_->layoutAttributesForSupplementaryViewOfKind(kind, path) : nullptr;
}

void NSCollectionView::layoutWasInvalidated() { tile(); }

NSInteger NSCollectionView::numberOfSections() {
  if (!counted_) recount();
  return static_cast<NSInteger>(counts_.size());
}

NSInteger NSCollectionView::numberOfItemsInSection(NSInteger section) {
  if (!counted_) recount();
  // A section out of range has no items. Callers rely on this: testing a path's item against this
  // count also rejects a path whose section is gone.
  if (section < 0 || static_cast<std::size_t>(section) >= counts_.size()) return 0;
  return counts_[static_cast<std::size_t>(section)];
}

// Reads every count from the data source in one go, with negative answers taken as zero. Without a
// source there are no sections.
void NSCollectionView::recount() {
  // Set before the source is asked: a source that reads the view's counts while answering would
  // otherwise start another recount without end.
  counted_ = true;
  counts_.clear();
  auto source = dataSource();
  if (!source) return;
  NSInteger sections = std::max<NSInteger>(0, source->numberOfSectionsInCollectionView(*this));
  counts_.reserve(static_cast<std::size_t>(sections));
  for (NSInteger s = 0; s < sections; ++s) counts_.push_back(std::max<NSInteger>(0, source->collectionView_numberOfItemsInSection(*this, s)));
}

void NSCollectionView::registerClassForItemWithIdentifier(const Class* cls, const std::string& identifier) {
  APPKIT_MAIN_THREAD_ONLY();
  // A null class takes the registration back.
  if (cls) registered_[identifier] = cls;
  else registered_.erase(identifier);
}

// Finds an item in order of least change: the one parked for this very path, one from the pool,
// one parked for another path, and last a new instance of the registered class. The first three
// are reset by prepareForReuse before they are handed out. The item is not yet in the shown map;
// tile enters it once the data source has returned it.
std::shared_ptr<NSCollectionViewItem> NSCollectionView::makeItemWithIdentifier(const std::string& identifier, const NSIndexPath& path) {
  APPKIT_MAIN_THREAD_ONLY();
  auto takeParked = [&](std::map<NSIndexPath, std::shared_ptr<NSCollectionViewItem>>::iterator it) {
    // The item is moved out before its map entry is erased, since erasing destroys what the entry
    // still holds.
    auto item = std::move(it->second);
    parked_.erase(it);
    item->prepareForReuse();
    return item;
  };
  // While reloading, the path's own item first: it is still shown in its
  // place and only takes its new object.
  if (auto it = parked_.find(path); it != parked_.end() && it->second->reuseIdentifier_ == identifier) return takeParked(it);
  auto& pool = reusable_[identifier];
  if (!pool.empty()) {
    // The pool works as a stack, so the item hidden last is the first to be used again.
    auto item = std::move(pool.back());
    pool.pop_back();
    item->prepareForReuse();
    return item;
  }
  // Then an item of the identifier that showed a path further down.
  for (auto it = parked_.rbegin(); it != parked_.rend(); ++it) {
    // A reverse iterator's base points one element past the one it names, so it is stepped once
    // before the conversion to erase the right entry. The search runs from the end because tile
    // asks for paths in ascending order: taking the highest path leaves the lower ones their own
    // items.
    if (it->second->reuseIdentifier_ == identifier) return takeParked(std::next(it).base());
  }
  auto it = registered_.find(identifier);
  // An identifier nobody registered, or a class that makes something else, is a programming error
  // and stops the program.
  if (it == registered_.end()) foundation::fatalError("no item class is registered for the identifier " + identifier);
  auto item = std::dynamic_pointer_cast<NSCollectionViewItem>(it->second->makeInstance());
  if (!item) foundation::fatalError("the class registered for " + identifier + " makes no collection view item");
  // The identifier decides the item's later life: hideItem pools it under this name, while an item
  // without one is let go.
  item->reuseIdentifier_ = identifier;
  item->collectionView_ = std::static_pointer_cast<NSCollectionView>(sharedAs<NSView>());
  return item;
}

std::shared_ptr<NSCollectionViewItem> NSCollectionView::itemAtIndexPath(const NSIndexPath& path) const {
  // Finds only items that the last tiling made, so a path far outside the visible rectangle gives
  // null even though the data has it.
  auto it = shown_.find(path);
  return it == shown_.end() ? nullptr : it->second;
}

std::optional<NSIndexPath> NSCollectionView::indexPathForItem(const NSCollectionViewItem& item) const {
  // A linear search, as the map is keyed by path and an item does not know its own place.
  for (auto& [path, shown] : shown_) {
    if (shown.get() == &item) return path;
  }
  return std::nullopt;
}

std::optional<NSIndexPath> NSCollectionView::indexPathForItemAtPoint(NSPoint point) {
  if (!layout_) return std::nullopt;
  if (!counted_) recount();
  // The layout answers for rectangles, so it is asked for a half-point square at the point. The
  // contains test below then drops neighbours that only the square reaches. Where items overlap,
  // the first in the layout's order wins.
  for (auto& attributes : layout_->layoutAttributesForElementsInRect(NSMakeRect(point.x, point.y, 0.5, 0.5))) {
    if (attributes->representedElementCategory() == NSCollectionElementCategory::item && attributes->indexPath() &&
        attributes->frame().contains(point)) {
      return attributes->indexPath();
    }
  }
  return std::nullopt;
}

std::vector<std::shared_ptr<NSCollectionViewItem>> NSCollectionView::visibleItems() const {
  std::vector<std::shared_ptr<NSCollectionViewItem>> items;
  // The shown map also holds the overdraw around the visible rectangle, so some of these items may
  // lie off the screen.
  for (auto& [path, item] : shown_) items.push_back(item);
  return items;
}

std::vector<std::shared_ptr<NSCollectionViewItem>> NSCollectionView::allItems() const {
  // Besides the shown items this takes in those parked in the middle of a reload and those waiting
  // for reuse.
  auto items = visibleItems();
  for (auto& [path, item] : parked_) items.push_back(item);
  for (auto& [identifier, pool] : reusable_) items.insert(items.end(), pool.begin(), pool.end());
  return items;
}

NSIndexPathSet NSCollectionView::indexPathsForVisibleItems() const {
  NSIndexPathSet paths;
  for (auto& [path, item] : shown_) paths.insert(path);
  return paths;
}

std::size_t NSCollectionView::reusableItemCount(const std::string& identifier) const {
  auto it = reusable_.find(identifier);
  return it == reusable_.end() ? 0 : it->second.size();
}

// --- Changes

void NSCollectionView::reloadData() {
  APPKIT_MAIN_THREAD_ONLY();
  // The shown items are asked for again, but stay shown where they are
  // until then: makeItemWithIdentifier gives each path the item it showed,
  // which only takes its new object; what no path takes leaves after.
  parkedLeft();
  // Parking comes before the recount and the tiling, so the shown map is empty and each path in
  // range is asked for anew.
  parkShown([](const NSIndexPath&) { return true; });
  recount();
  NSIndexPathSet kept;
  for (const auto& path : selection_) {
    // A selected path survives if its place still exists, whatever object is there now. With five
    // items left in a section, item 4 stays selected and item 5 is dropped. The delegate is not
    // told.
    if (path.item < numberOfItemsInSection(path.section)) kept.insert(path);
  }
  selection_ = std::move(kept);
  // The keys' place outlives a reload only while the keys move it: focused
  // later, the collection starts from its selection or its first item.
  // A place the reload took away moves to the last item left.
  if (!hasKeyboard()) {
    keyItem_.reset();
  } else if (keyItem_ && keyItem_->item >= numberOfItemsInSection(keyItem_->section)) {
    // With the current item at 7 and five items left, it moves to 4. An emptied section leaves no
    // current item.
    NSInteger left = numberOfItemsInSection(keyItem_->section);
    if (left > 0) keyItem_->item = left - 1;
    else keyItem_.reset();
  }
  if (layout_) layout_->invalidateLayout();
  else tile();
  // What the tiling did not claim goes to the reuse pool only now; until here its view stayed
  // visible in its old place.
  parkedLeft();
}

// Moves the wanted items from the shown map to the parked one under the same paths. Their views
// are not touched, so they stay on the screen. The parked map should be empty beforehand, because
// emplace does not replace an entry that is already there; callers run parkedLeft first.
void NSCollectionView::parkShown(const std::function<bool(const NSIndexPath&)>& wanted) {
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (!wanted(it->first)) {
      ++it;
      continue;
    }
    // An item made without an identifier is not asked for again.
    if (it->second->reuseIdentifier_.empty()) hideItem(it->second);
    else parked_.emplace(it->first, std::move(it->second));
    // Erasing gives the next iterator, so the loop steps forward by itself only for items it
    // keeps.
    it = shown_.erase(it);
  }
}

void NSCollectionView::parkedLeft() {
  // The map is emptied before any item is hidden. The explicit clear is needed because a
  // moved-from map is not promised to be empty.
  auto left = std::move(parked_);
  parked_.clear();
  for (auto& [path, item] : left) hideItem(item);
}

// Gives shown items and the selection new paths without asking the data source for the items
// again; a path that maps to nothing loses its item and its selection. The data source must
// already hold the changed data, since the counts are read again here.
void NSCollectionView::remap(const std::function<std::optional<NSIndexPath>(const NSIndexPath&)>& move) {
  // A second map is filled rather than the first one edited: keys are fixed, and a shifted path
  // may equal one that has not moved yet.
  std::map<NSIndexPath, std::shared_ptr<NSCollectionViewItem>> shown;
  for (auto& [path, item] : shown_) {
    if (auto to = move(path)) shown.emplace(*to, item);
    else hideItem(item);
  }
  shown_ = std::move(shown);
  NSIndexPathSet selection;
  for (const auto& path : selection_) {
    if (auto to = move(path)) selection.insert(*to);
  }
  selection_ = std::move(selection);
  recount();
  if (layout_) layout_->invalidateLayout();
  else tile();
}

// Inserting at 1 and 3 leaves old item 0 in place, moves old item 1 to 2, and moves old item 2
// first to 3 and then, as 3 is taken too, to 4.
void NSCollectionView::insertItemsAtIndexPaths(const NSIndexPathSet& paths) {
  APPKIT_MAIN_THREAD_ONLY();
  // An old item moves down by the inserted paths at or before its new place,
  // in its section (the paths are places after the insertion).
  remap([&](const NSIndexPath& path) -> std::optional<NSIndexPath> {
    NSInteger item = path.item;
    // The set is sorted by section and then item, so the walk starts at the section's first
    // inserted path and can stop at the first one beyond the item's new place.
    for (auto it = paths.lower_bound(NSIndexPath{path.section, 0}); it != paths.end() && it->section == path.section; ++it) {
      if (it->item <= item) ++item;
      else break;
    }
    return NSIndexPath{path.section, item};
  });
}

// Here the paths are places before the deletion. With 1 and 3 deleted, old item 4 has two deleted
// paths before it and becomes item 2.
void NSCollectionView::deleteItemsAtIndexPaths(const NSIndexPathSet& paths) {
  APPKIT_MAIN_THREAD_ONLY();
  remap([&](const NSIndexPath& path) -> std::optional<NSIndexPath> {
    if (paths.count(path)) return std::nullopt;
    NSInteger before = 0;
    for (auto it = paths.lower_bound(NSIndexPath{path.section, 0}); it != paths.end() && *it < path; ++it) ++before;
    return NSIndexPath{path.section, path.item - before};
  });
}

void NSCollectionView::reloadItemsAtIndexPaths(const NSIndexPathSet& paths) {
  APPKIT_MAIN_THREAD_ONLY();
  parkedLeft();
  // Only paths that are shown can be parked. Others need nothing, as the data source is asked for
  // them when they come into reach.
  parkShown([&](const NSIndexPath& path) { return paths.count(path) > 0; });
  // The parked paths are now missing from the shown map, so this pass asks the data source for
  // them again. Counts and layout are kept, so the number of items must not have changed.
  tile();
  parkedLeft();
}

// --- Tiling

void NSCollectionView::prepareContentInRect(NSRect) { tile(); }

void NSCollectionView::viewDidMoveToSuperview() {
  NSView::viewDidMoveToSuperview();
  tile();
}

void NSCollectionView::viewDidMoveToWindow() {
  NSView::viewDidMoveToWindow();
  tile();
}

void NSCollectionView::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  // While a tiling pass runs, a new size is stored but starts no second pass.
  if (tiling_ || !layout_) return;
  if (layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layout_->invalidateLayout();
  else tile();
}

// Brings size, shown items and background in line with data, layout and scroll position. The order
// matters: the size across the scroll direction, then the layout's content size, then the size
// along it, then the visible rectangle, and last the items.
void NSCollectionView::tile() {
  // Resizing, invalidating the layout and adding subviews can lead back here, so a nested call
  // returns at once.
  if (tiling_) return;
  tiling_ = true;
  // The flag is cleared by a destructor, so each way out, the early return included, lets the next
  // pass run.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{tiling_};
  if (!counted_) recount();
  if (!layout_) {
    dropAllItems();
    return;
  }
  auto* clip = dynamic_cast<NSClipView*>(superview().get());
  if (clip) {
    // Across the scroll direction the view is as large as the clip; along
    // it as its content, and at least as the clip.
    auto* flow = dynamic_cast<NSCollectionViewFlowLayout*>(layout_.get());
    // A layout that is not a flow layout is taken to scroll vertically.
    bool vertical = !flow || flow->scrollDirection() == NSCollectionViewScrollDirection::vertical;
    NSSize clipSize = clip->bounds().size;
    NSSize size = frame().size;
    if (vertical) size.width = clipSize.width;
    else size.height = clipSize.height;
    // The base class's setter is called directly, since this class's own would consider another
    // layout pass. The width must be settled before the content is measured, because how many
    // items fit in a row decides how tall the content is.
    if (size != frame().size) NSView::setFrameSize(size);
    if (layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layout_->invalidateLayout();
    NSSize content = layout_->collectionViewContentSize();
    // In a clip 300 high, content of 250 gives a view 300 high and content of 900 gives 900, so
    // the view fills the clip even with few items.
    if (vertical) size.height = std::max(content.height, clipSize.height);
    else size.width = std::max(content.width, clipSize.width);
    if (size != frame().size) NSView::setFrameSize(size);
  } else if (layout_->shouldInvalidateLayoutForBoundsChange(bounds())) {
    layout_->invalidateLayout();
  }
  // Read after the resizing above, as a changed document size can change what is visible. Without
  // a clip view the whole view counts as visible.
  NSRect visible = clip ? clip->documentVisibleRect() : bounds();
  auto framesIn = [&](NSRect rect) {
    std::map<NSIndexPath, NSRect> frames;
    for (auto& attributes : layout_->layoutAttributesForElementsInRect(rect)) {
      // Headers, footers and other elements that are not items are passed over.
      if (attributes->representedElementCategory() != NSCollectionElementCategory::item || !attributes->indexPath()) continue;
      const NSIndexPath& path = *attributes->indexPath();
      // The layout may still name paths past the current counts; these are dropped, since each
      // path left here may be asked of the data source.
      if (path.item < numberOfItemsInSection(path.section)) frames[path] = attributes->frame();
    }
    return frames;
  };
  // One screen of overdraw on every side. Shown in a window for the first
  // time, the view makes the items of the visible rectangle first: the
  // overdraw's follow once the frame that shows them is painted.
  std::map<NSIndexPath, NSRect> frames;
  auto window = this->window();
  if (overdraw_ == Overdraw::waiting) {
    // Until the first frame is painted, further passes keep to the visible rectangle, so they do
    // not bring the overdraw's cost forward.
    frames = framesIn(visible);
  } else if (overdraw_ == Overdraw::notYet && window && window->isVisible() && !(frames = framesIn(visible)).empty()) {
    // Set before the callback is registered, so later passes do not register a second one. If no
    // item is visible yet, the state stays as it was and a later pass can try again.
    overdraw_ = Overdraw::waiting;
    // The callback holds the view weakly, so a view that goes away before the frame is painted is
    // not kept alive for it.
    std::weak_ptr<NSView> weakSelf = sharedAs<NSView>();
    window->afterNextFrame([weakSelf] {
      auto self = std::static_pointer_cast<NSCollectionView>(weakSelf.lock());
      if (!self) return;
      self->overdraw_ = Overdraw::made;
      self->tile();
    });
  } else {
    // With a visible rectangle 300 by 200 at (0, 400), this asks for 900 by 600 at (-300, 200):
    // one width to each side and one height above and below.
    frames = framesIn(NSMakeRect(visible.origin.x - visible.size.width, visible.origin.y - visible.size.height,
                                 3 * visible.size.width, 3 * visible.size.height));
  }
  // Items that fell out are hidden before new ones are asked for, so makeItemWithIdentifier finds
  // them in the pool and scrolling reuses items instead of making more.
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (!frames.count(it->first)) {
      hideItem(it->second);
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, frame] : frames) {
    auto it = shown_.find(path);
    // Only a path without a shown item goes to the data source; an item already shown just gets
    // its new frame.
    if (it == shown_.end()) it = shown_.emplace(path, itemFromDataSource(path)).first;
    showItem(path, *it->second, frame);
    // An item of the overdraw is not on the screen; scrolling moves no
    // allocation of GTK's, so the tiling tells accessibility tools.
    if (auto view = it->second->viewIfLoaded(); view && view->peer()) {
      // The comparisons are strict, so an item that only touches the visible edge counts as
      // outside: with y from 0 to 300 visible, an item starting at 300 is not on the screen.
      bool inside = frame.minX() < visible.maxX() && frame.maxX() > visible.minX() && frame.minY() < visible.maxY() &&
                    frame.maxY() > visible.minY();
      view->peer()->setOutsideClip(!inside);
    }
  }
  placeBackground(visible);
  // The current item may have come into view, gone out of it, or be shown
  // by another item now.
  if (keyItem_ && hasKeyboard()) {
    // Having the keyboard implies having a window, so the pointer is not null here. The argument
    // is false because the tiling, not the user, brought this about; keyFocusMoved passes true.
    if (auto w = this->window(); w->peer()) w->peer()->keyFocusElementChanged(false);
  }
}

std::shared_ptr<NSCollectionViewItem> NSCollectionView::itemFromDataSource(const NSIndexPath& path) {
  auto source = dataSource();
  std::shared_ptr<NSCollectionViewItem> item = source ? source->collectionView_itemForRepresentedObjectAtIndexPath(*this, path) : nullptr;
  // The path was counted, so a missing item means the source contradicts itself, and there is
  // nothing that could be shown in its place.
  if (!item) {
    foundation::fatalError("the collection view's data source answered no item for " + path.description() +
                           ", which it counted");
  }
  // Set here as well as in makeItemWithIdentifier, because a data source may return an item it
  // built itself.
  item->collectionView_ = std::static_pointer_cast<NSCollectionView>(sharedAs<NSView>());
  return item;
}

// Puts an item's view in its place and brings its state up to date. It runs for each item on every
// tiling pass, so most values are compared first and written only when they differ.
void NSCollectionView::showItem(const NSIndexPath& path, NSCollectionViewItem& item, NSRect frame) {
  auto view = item.view();
  if (!view) foundation::fatalError("the collection view item for " + path.description() + " has no view");
  // Items are placed by their frames, so each is a layout island.
  if (!view->translatesAutoresizingMaskIntoConstraints()) view->setTranslatesAutoresizingMaskIntoConstraints(true);
  if (view->superview().get() != this) {
    // A role the application chose is kept; the cell role is only the default.
    if (!view->accessibilityRole()) view->setAccessibilityRole(NSAccessibilityCellRole);
    // A view that sits in another superview is taken out of it before it joins this one.
    if (view->superview()) view->removeFromSuperview();
    addSubview(view);
  }
  if (view->frame() != frame) view->setFrame(frame);
  // A view back from the reuse pool was hidden by hideItem. It is revealed only after it has its
  // new frame, so it does not show up in its old place.
  if (view->isHidden()) view->setHidden(false);
  // The current item holds the keyboard focus for the view.
  view->setKeyFocusElement(selectable_);
  // The selection set decides, not the item: a reused item was reset, and an item that was off the
  // screen missed earlier changes.
  bool selected = selection_.count(path) > 0;
  if (item.isSelected() != selected) item.setSelected(selected);
  labelForAccessibility(item, path, hasKeyboard());
}

// True only while the collection view itself is first responder; a text field inside an item that
// has the focus does not count.
bool NSCollectionView::hasKeyboard() const {
  auto w = window();
  return w && w->firstResponder().get() == static_cast<const NSResponder*>(this);
}

void NSCollectionView::labelForAccessibility(NSCollectionViewItem& item, const NSIndexPath& path, bool keyboard) {
  auto view = item.viewIfLoaded();
  if (!view) return;
  // The label goes into the model, so a peer made later carries it too.
  std::string text = item.accessibilityText();
  // If the application labelled the view, the text equals that label and nothing is written, so
  // the mark stays off. Once the collection has written a label, the mark makes accessibilityText
  // read the item's content from then on.
  if (view->accessibilityLabel() != text) {
    view->setAccessibilityLabel(text);
    item.labelledByCollection_ = true;
  }
  if (view->peer()) {
    // The item the keys act on is the selected one to assistive
    // technologies, as a list's cursor is.
    bool current = keyboard && keyItem_ && *keyItem_ == path;
    gtk_accessible_update_state(GTK_ACCESSIBLE(view->peer()->widget()), GTK_ACCESSIBLE_STATE_SELECTED,
                                item.isSelected() || current ? TRUE : FALSE, -1);
  }
}

void NSCollectionView::labelItemsForAccessibility(bool keyboard) {
  // The keyboard state is passed in because a caller in the middle of a focus change knows it
  // better than hasKeyboard would.
  for (auto& [path, item] : shown_) labelForAccessibility(*item, path, keyboard);
}

void NSCollectionView::keyFocusMoved() {
  // Every shown item is visited, so the previous current item loses its selected state as the new
  // one gains it.
  labelItemsForAccessibility(hasKeyboard());
  if (auto w = window(); w && w->peer() && hasKeyboard()) w->peer()->keyFocusElementChanged(true);
}

// Takes an item off the screen. One with an identifier goes to the pool, while one without is let
// go together with its view. Callers must remove it from the shown or parked map themselves.
void NSCollectionView::hideItem(const std::shared_ptr<NSCollectionViewItem>& item) {
  auto view = item->viewIfLoaded();
  if (item->reuseIdentifier_.empty()) {
    if (view) view->removeFromSuperview();
    return;
  }
  // A reusable item's view stays a hidden subview, so its widgets live on
  // for the item's next place.
  if (view && view->superview().get() == this) view->setHidden(true);
  else if (view) view->removeFromSuperview();
  reusable_[item->reuseIdentifier_].push_back(item);
}

void NSCollectionView::dropAllItems() {
  for (auto& [path, item] : shown_) hideItem(item);
  shown_.clear();
}

void NSCollectionView::placeBackground(NSRect visible) {
  if (!backgroundView_) return;
  // A background that scrolls covers the whole view. One that does not is moved to the visible
  // rectangle on each tiling, so it appears to stand still.
  NSRect frame = backgroundScrolls_ ? bounds() : visible;
  if (backgroundView_->frame() != frame) backgroundView_->setFrame(frame);
}

void NSCollectionView::setBackgroundView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (view == backgroundView_) return;
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = view;
  if (!view) return;
  if (view->superview()) view->removeFromSuperview();
  view->setTranslatesAutoresizingMaskIntoConstraints(true);
  // Added at the bottom of the subview order, so the items draw over it.
  addSubview(view, NSWindowOrderingMode::below, nullptr);
  tile();
}

void NSCollectionView::setBackgroundViewScrollsWithContent(bool flag) {
  backgroundScrolls_ = flag;
  tile();
}

void NSCollectionView::setBackgroundColors(std::vector<std::shared_ptr<NSColor>> colors) {
  backgroundColors_ = std::move(colors);
  setNeedsDisplay(true);
}

void NSCollectionView::drawRect(NSRect dirtyRect) {
  // Only the first colour is used; without one the view paints no background.
  if (backgroundColors_.empty() || !backgroundColors_.front()) return;
  if (!NSGraphicsContext::currentContext()) return;
  // The state is saved around the fill so that the fill colour does not carry over into later
  // drawing.
  NSGraphicsContext::saveGraphicsState();
  backgroundColors_.front()->setFill();
  NSBezierPath::fillRect(dirtyRect);
  NSGraphicsContext::restoreGraphicsState();
}

// --- Selection

void NSCollectionView::setSelectable(bool flag) {
  selectable_ = flag;
  // A view that can no longer be selected drops its selection at once, without asking or telling
  // the delegate.
  if (!flag && !selection_.empty()) {
    selection_.clear();
    applySelection();
  }
}

// Copies the selection to the shown items, touching only those that change. Items not shown need
// nothing here, as showItem reads the selection when they appear.
void NSCollectionView::applySelection() {
  for (auto& [path, item] : shown_) {
    bool selected = selection_.count(path) > 0;
    if (item->isSelected() != selected) {
      item->setSelected(selected);
      labelForAccessibility(*item, path, hasKeyboard());
    }
  }
}

// The program's way to set the selection: no delegate calls, and paths that do not exist are
// dropped without complaint. With single selection the last path in order stays, so {2, 5} becomes
// {5}.
void NSCollectionView::setSelectionIndexPaths(const NSIndexPathSet& paths) {
  APPKIT_MAIN_THREAD_ONLY();
  NSIndexPathSet next;
  for (const auto& path : paths) {
    if (path.item >= 0 && path.item < numberOfItemsInSection(path.section)) next.insert(path);
  }
  if (!allowsMultiple_ && next.size() > 1) next = {*next.rbegin()};
  selection_ = std::move(next);
  applySelection();
}

void NSCollectionView::selectItemsAtIndexPaths(const NSIndexPathSet& paths, NSCollectionViewScrollPosition position) {
  APPKIT_MAIN_THREAD_ONLY();
  // With multiple selection the new paths join the old ones; with single selection they replace
  // them.
  NSIndexPathSet next = allowsMultiple_ ? selection_ : NSIndexPathSet{};
  next.insert(paths.begin(), paths.end());
  setSelectionIndexPaths(next);
  if (position != NSCollectionViewScrollPosition::none) scrollToItemsAtIndexPaths(paths, position);
}

void NSCollectionView::deselectItemsAtIndexPaths(const NSIndexPathSet& paths) {
  APPKIT_MAIN_THREAD_ONLY();
  NSIndexPathSet next = selection_;
  for (const auto& path : paths) next.erase(path);
  // Erasing can only shrink the set, so an equal size means nothing was selected and the items
  // need no update.
  if (next.size() == selection_.size()) return;
  selection_ = std::move(next);
  applySelection();
}

void NSCollectionView::selectAll(const std::shared_ptr<NSObject>&) {
  if (!selectable_ || !allowsMultiple_) return;
  NSIndexPathSet all;
  for (NSInteger s = 0; s < numberOfSections(); ++s) {
    for (NSInteger i = 0; i < numberOfItemsInSection(s); ++i) all.insert(NSIndexPath{s, i});
  }
  // Goes the user's way, so the delegate is asked, and only about the items not selected yet.
  userSelect(all, true);
}

void NSCollectionView::deselectAll(const std::shared_ptr<NSObject>&) { userDeselect(selection_); }

// The user's way to select: the delegate is asked about the paths that are new and exist, may
// narrow them, and hears afterwards which were selected. With extend false, or with single
// selection, the rest of the selection is given up first. If nothing is new or nothing is allowed,
// the old selection stays untouched.
void NSCollectionView::userSelect(const NSIndexPathSet& paths, bool extend) {
  NSIndexPathSet wanted;
  for (const auto& path : paths) {
    if (!selection_.count(path) && path.item >= 0 && path.item < numberOfItemsInSection(path.section)) wanted.insert(path);
  }
  if (wanted.empty()) return;
  auto d = delegate();
  NSIndexPathSet allowed = d ? d->collectionView_shouldSelectItemsAtIndexPaths(*this, wanted) : wanted;
  if (allowed.empty()) return;
  if (!extend || !allowsMultiple_) {
    // Deselecting makes its own delegate calls, which therefore come after the question about
    // selecting and before the news of it.
    NSIndexPathSet others = selection_;
    userDeselect(others);
    // If the delegate allowed several paths but only one may be selected, the first in order is
    // taken.
    if (!allowsMultiple_) allowed = {*allowed.begin()};
  }
  selection_.insert(allowed.begin(), allowed.end());
  applySelection();
  if (d) d->collectionView_didSelectItemsAtIndexPaths(*this, allowed);
}

void NSCollectionView::userDeselect(const NSIndexPathSet& paths) {
  // Copied before the selection changes, because callers such as deselectAll pass the selection
  // set itself, and erasing from it while reading it would break the loop.
  NSIndexPathSet wanted;
  for (const auto& path : paths) {
    if (selection_.count(path)) wanted.insert(path);
  }
  if (wanted.empty()) return;
  auto d = delegate();
  NSIndexPathSet allowed = d ? d->collectionView_shouldDeselectItemsAtIndexPaths(*this, wanted) : wanted;
  if (allowed.empty()) return;
  for (const auto& path : allowed) selection_.erase(path);
  applySelection();
  if (d) d->collectionView_didDeselectItemsAtIndexPaths(*this, allowed);
}

void NSCollectionView::scrollToItemsAtIndexPaths(const NSIndexPathSet& paths, NSCollectionViewScrollPosition) {
  auto* clip = dynamic_cast<NSClipView*>(superview().get());
  if (!clip || paths.empty()) return;
  // Only the first path in order is brought into view, and the requested position is not used.
  auto attributes = layoutAttributesForItemAtIndexPath(*paths.begin());
  if (!attributes) return;
  // The nearest scroll position that shows the item whole.
  NSRect item = attributes->frame();
  NSRect visible = clip->documentVisibleRect();
  NSPoint offset = clip->offsetFromTopLeft();
  // With 100 to 400 visible, an item from 380 to 430 needs the offset 430 - 300 = 130, and one
  // from 60 to 110 needs 60. An axis on which the item already fits keeps its offset.
  if (item.minX() < visible.minX()) offset.x = item.minX();
  else if (item.maxX() > visible.maxX()) offset.x = item.maxX() - visible.size.width;
  if (item.minY() < visible.minY()) offset.y = item.minY();
  else if (item.maxY() > visible.maxY()) offset.y = item.maxY() - visible.size.height;
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft(offset));
}

bool NSCollectionView::canBecomeKeyView() const {
  if (!NSView::canBecomeKeyView()) return false;
  bool any = false;
  // Counting is lazy and changes the view's cached counts, so this const question needs a way
  // around const.
  auto& self = const_cast<NSCollectionView&>(*this);
  for (NSInteger s = 0; s < self.numberOfSections() && !any; ++s) any = self.numberOfItemsInSection(s) > 0;
  return any && liesInsideItsSuperviews();
}

// Chooses where the keys start: the clicked item if a click brought the focus, else the first
// selected item, else the previous place if it still exists, else the first item of all.
bool NSCollectionView::becomeFirstResponder() {
  if (takingByClick_ && press_ && press_->path) {
    // Taken by a click: the clicked item is the current one.
    keyItem_ = press_->path;
  } else if (!selection_.empty()) {
    keyItem_ = *selection_.begin();
  } else if (!keyItem_ || keyItem_->item >= numberOfItemsInSection(keyItem_->section)) {
    keyItem_ = firstItem();
  }
  // The state is passed as true, since the window is still in the middle of changing its first
  // responder.
  labelItemsForAccessibility(true);
  return true;
}

bool NSCollectionView::resignFirstResponder() {
  // The current item loses its selected state for assistive technologies, but its path is kept for
  // the time the focus returns.
  labelItemsForAccessibility(false);
  return true;
}

void NSCollectionView::keyDown(const NSEvent& event) {
  const std::string& key = event.characters;
  std::optional<KeyMove> move;
  if (key == NSLeftArrowFunctionKey) move = KeyMove::left;
  else if (key == NSRightArrowFunctionKey) move = KeyMove::right;
  else if (key == NSUpArrowFunctionKey) move = KeyMove::up;
  else if (key == NSDownArrowFunctionKey) move = KeyMove::down;
  const bool home = key == NSHomeFunctionKey, end = key == NSEndFunctionKey;
  const bool activate = key == "\r" || key == "\x03" || key == " ";
  // Keys that mean nothing here, and keys pressed with Command, Control or Option, go to the base
  // class. Shift is not in the list, so Shift with an arrow moves like the arrow alone.
  if (!selectable_ || !keyItem_ || (!move && !home && !end && !activate) ||
      (event.modifierFlags & (NSEventModifierFlagCommand | NSEventModifierFlagControl | NSEventModifierFlagOption))) {
    NSView::keyDown(event);
    return;
  }
  if (activate) {
    // The current path may lie past the counted items after a change of data, so it is checked
    // before it is selected.
    if (keyItem_->item < numberOfItemsInSection(keyItem_->section)) userSelect({*keyItem_}, false);
    return;
  }
  std::optional<NSIndexPath> next = move ? itemToward(*keyItem_, *move) : home ? firstItem() : lastItem();
  // At the edge the key is used up without effect rather than passed on.
  if (!next || *next == *keyItem_) return;
  keyItem_ = next;
  // Scrolling comes before the focus news, so that an item from outside the visible rectangle can
  // be in place when the peer is told.
  scrollToItemsAtIndexPaths({*next}, NSCollectionViewScrollPosition::none);
  keyFocusMoved();
}

std::optional<NSIndexPath> NSCollectionView::firstItem() {
  for (NSInteger s = 0; s < numberOfSections(); ++s) {
    if (numberOfItemsInSection(s) > 0) return NSIndexPath{s, 0};
  }
  return std::nullopt;
}

std::optional<NSIndexPath> NSCollectionView::lastItem() {
  // Walks back over empty sections, so the result is an item that exists.
  for (NSInteger s = numberOfSections() - 1; s >= 0; --s) {
    if (NSInteger count = numberOfItemsInSection(s); count > 0) return NSIndexPath{s, count - 1};
  }
  return std::nullopt;
}

// Finds the item an arrow key leads to from the frames alone, so it works with any layout. It
// looks first along the current item's line, then anywhere on the move's side, and takes the
// smallest gap. Of several equally near, the one closest across the move wins, then the lower
// path.
std::optional<NSIndexPath> NSCollectionView::itemToward(const NSIndexPath& from, KeyMove move) {
  auto attributes = layoutAttributesForItemAtIndexPath(from);
  if (!layout_ || !attributes) return std::nullopt;
  const NSRect at = attributes->frame();
  // Lengths along the move (x for Left and Right) and across it. The view is
  // flipped: Down goes to larger y.
  const bool sideways = move == KeyMove::left || move == KeyMove::right;
  const bool forward = move == KeyMove::right || move == KeyMove::down;
  // These helpers swap the axes for Left and Right, so the search below is written once for all
  // four directions.
  auto alongMin = [&](NSRect r) { return sideways ? r.minX() : r.minY(); };
  auto alongMax = [&](NSRect r) { return sideways ? r.maxX() : r.maxY(); };
  auto acrossMin = [&](NSRect r) { return sideways ? r.minY() : r.minX(); };
  auto acrossMax = [&](NSRect r) { return sideways ? r.maxY() : r.maxX(); };
  auto alongMid = [&](NSRect r) { return (alongMin(r) + alongMax(r)) / 2; };
  auto acrossMid = [&](NSRect r) { return (acrossMin(r) + acrossMax(r)) / 2; };
  // How far the item lies past the current one's edge on the move's side
  // (negative where they overlap).
  auto gap = [&](NSRect r) { return forward ? alongMin(r) - alongMax(at) : alongMin(at) - alongMax(r); };
  // On the move's side: wholly past the current item's edge (a fraction of
  // a point aside). An item of the next line that overlaps it, as a line's
  // lone item centred across two rows does, is no step down from it.
  auto beyond = [&](NSRect r) { return gap(r) > -0.5; };
  // In the current item's line: they overlap across the move, or one's
  // middle lies within the other (items without extent).
  auto inLine = [&](NSRect r) {
    auto within = [](CGFloat value, CGFloat low, CGFloat high) { return value >= low && value <= high; };
    return (acrossMin(r) < acrossMax(at) && acrossMax(r) > acrossMin(at)) ||
           within(acrossMid(r), acrossMin(at), acrossMax(at)) || within(acrossMid(at), acrossMin(r), acrossMax(r));
  };
  // Gaps this close count as one: lines whose items start a fraction apart.
  constexpr CGFloat sameGap = 0.5;
  // Where items can lie: the content and the view, and the current item.
  const NSSize content = layout_->collectionViewContentSize();
  const CGFloat left = std::min<CGFloat>(0, at.minX()), top = std::min<CGFloat>(0, at.minY());
  const NSRect all = NSMakeRect(left, top, std::max({content.width, bounds().size.width, at.maxX()}) - left,
                                std::max({content.height, bounds().size.height, at.maxY()}) - top);
  // Down from an item at y 0 to 50 in content 1000 high: the start is 25, the room 975 and half
  // the item 25. The first depth is then 100, and the band covers y 25 to 126.
  const CGFloat start = alongMid(at);
  const CGFloat room = forward ? alongMax(all) - start : start - alongMin(all);
  const CGFloat halfItem = alongMax(at) - start;
  // The layout is asked for a band from the current item's middle that
  // doubles until it holds an item, so a move costs what lies near it.
  auto search = [&](bool lineOnly) -> std::optional<NSIndexPath> {
    // The half point on each side gives the band some width even when the current item has none;
    // inLine still decides what belongs to the line.
    const CGFloat acrossLow = lineOnly ? acrossMin(at) - 0.5 : acrossMin(all);
    const CGFloat acrossHigh = lineOnly ? acrossMax(at) + 0.5 : acrossMax(all);
    for (CGFloat depth = std::max<CGFloat>(4 * halfItem, 64);; depth *= 2) {
      // Once the depth covers all the room, this is the last round, and its result stands even if
      // it is empty. This ends the doubling.
      const bool whole = depth >= room;
      const CGFloat reach = std::min(depth, room) + 1;
      const CGFloat low = forward ? start : start - reach;
      NSRect band = sideways ? NSMakeRect(low, acrossLow, reach, acrossHigh - acrossLow)
                             : NSMakeRect(acrossLow, low, acrossHigh - acrossLow, reach);
      std::vector<std::pair<NSIndexPath, NSRect>> found;
      std::optional<CGFloat> nearest;
      for (auto& element : layout_->layoutAttributesForElementsInRect(band)) {
        if (element->representedElementCategory() != NSCollectionElementCategory::item || !element->indexPath() ||
            element->isHidden()) {
          continue;
        }
        const NSIndexPath& path = *element->indexPath();
        const NSRect frame = element->frame();
        if (path == from || path.item < 0 || path.item >= numberOfItemsInSection(path.section) || !beyond(frame) ||
            (lineOnly && !inLine(frame))) {
          continue;
        }
        found.emplace_back(path, frame);
        // The first match stands in for the missing minimum; later ones can only lower it.
        nearest = std::min(nearest.value_or(gap(frame)), gap(frame));
      }
      // Every item nearer than the band's end is in it; one past the end
      // lies at least this far away.
      if (!whole && (!nearest || *nearest + sameGap >= reach - halfItem)) continue;
      // Of the nearest, the one nearest across the move, then the first.
      std::optional<NSIndexPath> best;
      CGFloat bestAcross = 0;
      for (const auto& [path, frame] : found) {
        // Entries exist only if a nearest gap was set, so reading it here is sound even after a
        // last round that found nothing.
        if (gap(frame) > *nearest + sameGap) continue;
        const CGFloat across = std::abs(acrossMid(frame) - acrossMid(at));
        if (!best || across < bestAcross || (across == bestAcross && path < *best)) {
          best = path;
          bestAcross = across;
        }
      }
      return best;
    }
  };
  // Take columns at x 0, 100 and 200 above a last row with one item at x 0. Down from the third
  // column finds nothing in its line, so the second search picks that lone item.
  if (auto next = search(true)) return next;
  return search(false);
}

// Gives null when the current item is outside the tiled area or its view is hidden or not loaded;
// the focus ring then falls back to the base class's choice.
std::shared_ptr<NSView> NSCollectionView::keyFocusElementView() {
  if (keyItem_) {
    if (auto item = itemAtIndexPath(*keyItem_)) {
      if (auto view = item->viewIfLoaded(); view && !view->isHidden()) return view;
    }
  }
  return nullptr;
}

std::shared_ptr<NSView> NSCollectionView::keyFocusRingView() {
  if (auto view = keyFocusElementView()) return view;
  return NSView::keyFocusRingView();
}

void NSCollectionView::mouseDown(const NSEvent& event) {
  if (!selectable_) {
    NSView::mouseDown(event);
    return;
  }
  // The selection changes when the button comes up: a press that turns into
  // a drag never gets there (the drag takes the pointer) and selects nothing.
  press_ = Press{indexPathForItemAtPoint(convertPointFromView(event.locationInWindow, nullptr)), event.modifierFlags};
  auto w = window();
  if (w && w->firstResponder().get() != this) {
    // The flag tells becomeFirstResponder that a click is the cause, so it takes the pressed item
    // and not the first selected one. It covers only this one call.
    takingByClick_ = true;
    w->makeFirstResponder(sharedAs<NSResponder>());
    takingByClick_ = false;
  } else if (press_->path && press_->path != keyItem_) {
    // The view already has the keyboard, so becomeFirstResponder will not run and the current item
    // is moved here.
    keyItem_ = press_->path;
    keyFocusMoved();
  }
}

// Applies the press remembered by mouseDown, with the path and modifier keys of that moment; where
// the button comes up does not matter. Without a press, as after a drag, the event goes to the
// base class.
void NSCollectionView::mouseUp(const NSEvent& event) {
  if (!selectable_ || !press_) {
    NSView::mouseUp(event);
    return;
  }
  // The press is taken out before any delegate call, so it cannot be applied twice.
  Press press = *std::exchange(press_, std::nullopt);
  bool command = press.modifierFlags & NSEventModifierFlagCommand;
  bool shift = press.modifierFlags & NSEventModifierFlagShift;
  if (!press.path) {
    // A plain click on empty space clears the selection, if it may be empty.
    if (!command && !shift && allowsEmpty_) userDeselect(selection_);
    return;
  }
  const NSIndexPath& path = *press.path;
  if (allowsMultiple_ && command) {
    if (selection_.count(path)) {
      // Command takes an item out of the selection, except the last one where an empty selection
      // is not allowed.
      if (allowsEmpty_ || selection_.size() > 1) userDeselect({path});
    } else {
      userSelect({path}, true);
    }
  } else if (allowsMultiple_ && shift) {
    // Shift adds just the clicked item, not the range up to it.
    userSelect({path}, true);
  } else if (!selection_.count(path) || selection_.size() > 1) {
    // With 1, 2 and 3 selected, a plain click on 2 deselects 1 and 3 and leaves 2 alone, without
    // delegate calls for it. Passing true for extend is right here because the others were already
    // given up.
    NSIndexPathSet others = selection_;
    others.erase(path);
    userDeselect(others);
    userSelect({path}, true);
  }
}

// --- Dragging out

void NSCollectionView::setDraggingSourceOperationMask(NSDragOperation mask, bool forLocal) {
  if (forLocal) localMask_ = mask;
  else externalMask_ = mask;
}

// Prepares a drag from this point, or answers nothing if there is no delegate, no item there, or
// no item that offers something to write.
std::optional<NSCollectionView::DragStart> NSCollectionView::beginDraggingAtPoint(NSPoint point) {
  auto d = delegate();
  auto path = indexPathForItemAtPoint(point);
  if (!d || !path) return std::nullopt;
  // The selection when the press is on a selected item, else the item.
  NSIndexPathSet paths = selection_.count(*path) ? selection_ : NSIndexPathSet{*path};
  std::vector<std::shared_ptr<NSPasteboardWriting>> writers;
  NSIndexPathSet dragged;
  for (const auto& p : paths) {
    // An item for which the delegate gives no writer is left out, and the delegate later hears
    // only of those that take part.
    if (auto writer = d->collectionView_pasteboardWriterForItemAtIndexPath(*this, p)) {
      writers.push_back(writer);
      dragged.insert(p);
    }
  }
  if (writers.empty()) return std::nullopt;
  auto pasteboard = NSPasteboard::pasteboardWithName(NSPasteboardNameDrag);
  // Reached only when there is something to write, so a refused drag leaves the pasteboard's old
  // contents alone.
  pasteboard->clearContents();
  pasteboard->writeObjects(writers);
  // The press has become a drag, so a later mouseUp finds none and changes no selection.
  press_.reset();
  return DragStart{std::move(dragged), std::move(pasteboard)};
}

void NSCollectionView::draggingBeganAtPoint(NSPoint point, const NSIndexPathSet& paths) {
  if (auto d = delegate()) d->collectionView_draggingSessionWillBeginAtPoint_forItemsAtIndexPaths(*this, point, paths);
}

void NSCollectionView::endDraggingAtPoint(NSPoint point, NSDragOperation operation) {
  if (auto d = delegate()) d->collectionView_draggingSessionEndedAtPoint_dragOperation(*this, point, operation);
}

std::unique_ptr<ViewPeer> NSCollectionView::makePeer() { return makeContainerPeer(*this, GTK_ACCESSIBLE_ROLE_LIST); }

void NSCollectionView::didMakePeer() {
  // The drag callbacks live with the widget and may run late, so they hold the view weakly and do
  // nothing once it is gone.
  std::weak_ptr<NSCollectionView> weak = std::static_pointer_cast<NSCollectionView>(sharedAs<NSView>());
  installDragSource(peer()->widget(), *this, [weak](NSPoint point) {
    appkit::DragStart start;
    auto view = weak.lock();
    if (!view) return start;
    auto drag = view->beginDraggingAtPoint(point);
    // The untouched start, without a pasteboard, stands for no drag.
    if (!drag) return start;
    start.pasteboard = drag->pasteboard;
    start.source = view;
    // Everything allowed anywhere is offered here, and the part allowed inside the application is
    // given separately below.
    start.operations = view->externalMask_ | view->localMask_;
    start.localOperations = view->localMask_;
    // The point and paths are copied into the callback, as the local drag description is gone by
    // the time it runs.
    start.began = [weak, point, paths = drag->paths]() {
      if (auto v = weak.lock()) v->draggingBeganAtPoint(point, paths);
    };
    start.ended = [weak, point](NSDragOperation operation) {
      if (auto v = weak.lock()) v->endDraggingAtPoint(point, operation);
    };
    return start;
  });
  // Items may have been labelled before there was a peer to carry their selected state, so all
  // shown items are gone over once more.
  labelItemsForAccessibility(hasKeyboard());
}

}  // namespace appkit
