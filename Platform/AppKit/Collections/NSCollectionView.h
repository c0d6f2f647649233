#pragma once
// NSCollectionView as a model: sections of items placed by a layout, items
// made from registered classes and reused by identifier, selection, a
// background view and items dragged out.
//
// Like the table it is tiled in the model: only the items whose frames meet
// the clip's visible rectangle grown by one screen on every side are shown,
// each item's view placed by its frame (a layout island of its own). Items
// leaving it wait for reuse by their identifier, their views hidden, so
// their widgets serve the next item. The document is flipped: y grows
// downwards from the first line.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Collections/NSCollectionViewLayout.h"
#include "Platform/AppKit/NSCollectionViewItemHighlightState.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSDragging.h"
#include "Platform/AppKit/NSViewController.h"

namespace appkit {

class NSTextField;
class NSImageView;

// Told to the views of a collection's items; they are list items to
// assistive technologies.
inline const NSAccessibilityRole NSAccessibilityCellRole = "AXCell";

// One shown element of a collection: a controller whose view the collection
// view places at the item's frame. Subclasses build the view in loadView.
class NSCollectionViewItem : public NSViewController {
  APPKIT_CLASS(NSCollectionViewItem, NSViewController)
  NSCollectionViewItem() = default;

  std::shared_ptr<NSCollectionView> collectionView() const { return collectionView_.lock(); }
  virtual bool isSelected() const { return selected_; }
  virtual void setSelected(bool flag) { selected_ = flag; }
  virtual NSCollectionViewItemHighlightState highlightState() const { return highlight_; }
  virtual void setHighlightState(NSCollectionViewItemHighlightState state) { highlight_ = state; }
  std::shared_ptr<NSTextField> textField() const { return textField_.lock(); }
  void setTextField(const std::shared_ptr<NSTextField>& field) { textField_ = field; }
  std::shared_ptr<NSImageView> imageView() const { return imageView_.lock(); }
  void setImageView(const std::shared_ptr<NSImageView>& view) { imageView_ = view; }
  // The item about to be shown for another index path: drops the state of
  // its last use. The base clears the selection and highlight.
  virtual void prepareForReuse();
  // What assistive technologies say for the item: a label its view was
  // given, else its text field's text, else the represented object as text.
  virtual std::string accessibilityText() const;
  // A plain view when the subclass makes none.
  void loadView() override;

 private:
  friend class NSCollectionView;
  std::weak_ptr<NSCollectionView> collectionView_;
  std::string reuseIdentifier_;
  // The view's label is the one the collection view gave it.
  bool labelledByCollection_ = false;
  bool selected_ = false;
  NSCollectionViewItemHighlightState highlight_ = NSCollectionViewItemHighlightState::none;
  std::weak_ptr<NSTextField> textField_;
  std::weak_ptr<NSImageView> imageView_;
};

// What a collection view asks of its data source. Answering fewer items
// than counted is a programming error and stops the program.
class NSCollectionViewDataSource {
 public:
  virtual ~NSCollectionViewDataSource() = default;
  virtual NSInteger numberOfSectionsInCollectionView(NSCollectionView& view) {
    (void)view;
    return 1;
  }
  virtual NSInteger collectionView_numberOfItemsInSection(NSCollectionView& view, NSInteger section) = 0;
  // As a rule an item from makeItemWithIdentifier:forIndexPath:.
  virtual std::shared_ptr<NSCollectionViewItem> collectionView_itemForRepresentedObjectAtIndexPath(
      NSCollectionView& view, const NSIndexPath& path) = 0;
};

// What a collection view tells its delegate. The should- messages answer
// the paths that may change (all of them by default); they are asked for
// changes the user makes, not for changes made in code.
class NSCollectionViewDelegate {
 public:
  virtual ~NSCollectionViewDelegate() = default;
  virtual NSIndexPathSet collectionView_shouldSelectItemsAtIndexPaths(NSCollectionView& view, const NSIndexPathSet& paths) {
    (void)view;
    return paths;
  }
  virtual void collectionView_didSelectItemsAtIndexPaths(NSCollectionView& view, const NSIndexPathSet& paths) {
    (void)view, (void)paths;
  }
  virtual NSIndexPathSet collectionView_shouldDeselectItemsAtIndexPaths(NSCollectionView& view, const NSIndexPathSet& paths) {
    (void)view;
    return paths;
  }
  virtual void collectionView_didDeselectItemsAtIndexPaths(NSCollectionView& view, const NSIndexPathSet& paths) {
    (void)view, (void)paths;
  }
  // Dragging items out: the pasteboard item of one item (none: the item is
  // not dragged), then the start and the end of the drag.
  virtual std::shared_ptr<NSPasteboardItem> collectionView_pasteboardWriterForItemAtIndexPath(NSCollectionView& view,
                                                                                            const NSIndexPath& path) {
    (void)view, (void)path;
    return nullptr;
  }
  virtual void collectionView_draggingSessionWillBeginAtPoint_forItemsAtIndexPaths(NSCollectionView& view, NSPoint point,
                                                                                  const NSIndexPathSet& paths) {
    (void)view, (void)point, (void)paths;
  }
  virtual void collectionView_draggingSessionEndedAtPoint_dragOperation(NSCollectionView& view, NSPoint point,
                                                                       NSDragOperation operation) {
    (void)view, (void)point, (void)operation;
  }
};

enum class NSCollectionViewScrollPosition : unsigned { none = 0, top = 1, centeredVertically = 2, bottom = 4, nearestHorizontalEdge = 512, nearestVerticalEdge = 1024 };

class NSCollectionView : public NSView {
  APPKIT_CLASS(NSCollectionView, NSView)
  NSCollectionView() = default;
  explicit NSCollectionView(NSRect frame) : NSView(frame) {}
  ~NSCollectionView() override;

  // --- Data source and delegate (held weakly, as AppKit)
  std::shared_ptr<NSCollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<NSCollectionViewDataSource>& source);
  std::shared_ptr<NSCollectionViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSCollectionViewDelegate>& delegate);

  // --- Layout
  std::shared_ptr<NSCollectionViewLayout> collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(const std::shared_ptr<NSCollectionViewLayout>& layout);
  // The layout's content size (zero without a layout).
  NSSize collectionViewContentSize();
  std::shared_ptr<NSCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& path);
  std::shared_ptr<NSCollectionViewLayoutAttributes> layoutAttributesForSupplementaryElementOfKind(
      const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path);
  // The layout changed: the frames are asked again.
  void layoutWasInvalidated();

  // --- Items
  // The counts the data source gave at the last reload or change.
  NSInteger numberOfSections();
  NSInteger numberOfItemsInSection(NSInteger section);
  void registerClassForItemWithIdentifier(const Class* cls, const std::string& identifier);
  // A reused item of the identifier, else a new one of its registered
  // class; a missing registration stops the program.
  std::shared_ptr<NSCollectionViewItem> makeItemWithIdentifier(const std::string& identifier, const NSIndexPath& path);
  // The shown item at the path, or null.
  std::shared_ptr<NSCollectionViewItem> itemAtIndexPath(const NSIndexPath& path) const;
  std::optional<NSIndexPath> indexPathForItem(const NSCollectionViewItem& item) const;
  std::optional<NSIndexPath> indexPathForItemAtPoint(NSPoint point);
  // The shown items, by index path.
  std::vector<std::shared_ptr<NSCollectionViewItem>> visibleItems() const;
  NSIndexPathSet indexPathsForVisibleItems() const;
  std::size_t reusableItemCount(const std::string& identifier) const;
  // Every item it holds: the shown ones, then those kept for reuse.
  std::vector<std::shared_ptr<NSCollectionViewItem>> allItems() const;

  // --- Changes
  // Asks the data source for every count and for the shown items again; a
  // path shown before is given its own item back (makeItemWithIdentifier),
  // which stays in place and takes its new object.
  void reloadData();
  // The data source already counts the new items (or no longer counts the
  // deleted ones); shown items and the selection move with their paths.
  void insertItemsAtIndexPaths(const NSIndexPathSet& paths);
  void deleteItemsAtIndexPaths(const NSIndexPathSet& paths);
  void reloadItemsAtIndexPaths(const NSIndexPathSet& paths);

  // --- Selection
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool flag);
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool flag) { allowsMultiple_ = flag; }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool flag) { allowsEmpty_ = flag; }
  const NSIndexPathSet& selectionIndexPaths() const { return selection_; }
  void setSelectionIndexPaths(const NSIndexPathSet& paths);
  // Changes in code: the delegate is not asked or told.
  void selectItemsAtIndexPaths(const NSIndexPathSet& paths, NSCollectionViewScrollPosition position);
  void deselectItemsAtIndexPaths(const NSIndexPathSet& paths);
  void selectAll(const std::shared_ptr<NSObject>& sender);
  void deselectAll(const std::shared_ptr<NSObject>& sender);
  void scrollToItemsAtIndexPaths(const NSIndexPathSet& paths, NSCollectionViewScrollPosition position);

  // --- Background
  // Placed behind the items; it fills the visible rectangle, or the whole
  // content when it scrolls with the content.
  std::shared_ptr<NSView> backgroundView() const { return backgroundView_; }
  void setBackgroundView(const std::shared_ptr<NSView>& view);
  bool backgroundViewScrollsWithContent() const { return backgroundScrolls_; }
  void setBackgroundViewScrollsWithContent(bool flag);
  const std::vector<std::shared_ptr<NSColor>>& backgroundColors() const { return backgroundColors_; }
  void setBackgroundColors(std::vector<std::shared_ptr<NSColor>> colors);

  // --- Dragging items out
  NSDragOperation draggingSourceOperationMaskForLocal(bool local) const { return local ? localMask_ : externalMask_; }
  void setDraggingSourceOperationMask(NSDragOperation mask, bool forLocal);
  // What a press at the point (in the view) would drag: the paths and the
  // pasteboard the delegate's writers filled; none when nothing is dragged.
  // The press then selects nothing.
  struct DragStart {
    NSIndexPathSet paths;
    std::shared_ptr<NSPasteboard> pasteboard;
  };
  std::optional<DragStart> beginDraggingAtPoint(NSPoint point);
  // The drag is under way (the delegate hears that it begins), then over.
  void draggingBeganAtPoint(NSPoint point, const NSIndexPathSet& paths);
  void endDraggingAtPoint(NSPoint point, NSDragOperation operation);

  // --- Tiling
  // Makes the items of the visible rectangle and the overdraw and lets the
  // others go.
  void tile();
  // The next tiling in a shown window makes the items of the visible
  // rectangle only, as the first one does; the overdraw's follow once the
  // frame that shows them is painted. For a new list in a view on screen.
  void tileVisibleFirst() {
    if (overdraw_ == Overdraw::made) overdraw_ = Overdraw::notYet;
  }
  void prepareContentInRect(NSRect rect) override;
  bool isFlipped() const override { return true; }
  void setFrameSize(NSSize size) override;
  void viewDidMoveToSuperview() override;
  void viewDidMoveToWindow() override;
  void drawRect(NSRect dirtyRect) override;
  // A click selects when the button comes up (with the modifiers held at
  // the press); the press only takes the keyboard.
  void mouseDown(const NSEvent& event) override;
  void mouseUp(const NSEvent& event) override;
  bool acceptsFirstResponder() const override { return selectable_; }
  // A stop of Tab only with items to move between and a place where
  // scrolling can show it.
  bool canBecomeKeyView() const override;
  // The keyboard: the arrow keys move the current item (the clicked one,
  // else the selected one when the view takes the keyboard, else the
  // first) as the items lie on the screen, Home and End to the first and
  // the last item; the current item holds the toolkit's focus for the view,
  // draws the focus ring and is scrolled into sight. Return, Enter and
  // Space select it as a click does.
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void keyDown(const NSEvent& event) override;
  std::shared_ptr<NSView> keyFocusElementView() override;
  std::shared_ptr<NSView> keyFocusRingView() override;
  std::unique_ptr<ViewPeer> makePeer() override;
  void didMakePeer() override;

  // --- Defined by the user-interface kit (Basalt/UI/Common/Extensions/OvViewLookup.cpp)
  // The collection view layout, or none.
  std::shared_ptr<NSCollectionViewLayout> currentLayout() const;

 private:
  void recount();
  std::shared_ptr<NSCollectionViewItem> itemFromDataSource(const NSIndexPath& path);
  void showItem(const NSIndexPath& path, NSCollectionViewItem& item, NSRect frame);
  void hideItem(const std::shared_ptr<NSCollectionViewItem>& item);
  void dropAllItems();
  // The shown items of the paths wanted wait, still shown, for their paths
  // to ask for them again; those no path took are hidden for reuse.
  void parkShown(const std::function<bool(const NSIndexPath&)>& wanted);
  void parkedLeft();
  void applySelection();
  // The view is the window's first responder.
  bool hasKeyboard() const;
  // The label and the selected state of an item, which the current item
  // has too while the view has the keyboard.
  void labelForAccessibility(NSCollectionViewItem& item, const NSIndexPath& path, bool keyboard);
  void labelItemsForAccessibility(bool keyboard);
  // The current item changed: its state and the window's focus follow.
  void keyFocusMoved();
  // Where an arrow key moves from the item: the nearest item on the
  // arrow's side whose frame shares a line with the item's (its row for
  // Left and Right, its column for Up and Down), else, at a ragged edge,
  // the nearest item on that side at all; none when nothing lies there.
  enum class KeyMove { left, right, up, down };
  std::optional<NSIndexPath> itemToward(const NSIndexPath& from, KeyMove move);
  // The first and the last item, section after section.
  std::optional<NSIndexPath> firstItem();
  std::optional<NSIndexPath> lastItem();
  // Moves shown items and the selection through a map of old paths to new.
  void remap(const std::function<std::optional<NSIndexPath>(const NSIndexPath&)>& move);
  // A change the user made: the delegate is asked first and told after.
  void userSelect(const NSIndexPathSet& paths, bool extend);
  void userDeselect(const NSIndexPathSet& paths);
  void placeBackground(NSRect visible);

  std::weak_ptr<NSCollectionViewDataSource> dataSource_;
  std::weak_ptr<NSCollectionViewDelegate> delegate_;
  std::shared_ptr<NSCollectionViewLayout> layout_;
  std::vector<NSInteger> counts_;
  bool counted_ = false;
  std::map<std::string, const Class*> registered_;
  std::map<std::string, std::vector<std::shared_ptr<NSCollectionViewItem>>> reusable_;
  std::map<NSIndexPath, std::shared_ptr<NSCollectionViewItem>> shown_;
  // Items of a reload in progress, by the paths they showed.
  std::map<NSIndexPath, std::shared_ptr<NSCollectionViewItem>> parked_;
  NSIndexPathSet selection_;
  // The item the keys act on, once the view has had the keyboard.
  std::optional<NSIndexPath> keyItem_;
  // A click is making the view first responder.
  bool takingByClick_ = false;
  bool selectable_ = false;
  bool allowsMultiple_ = false;
  bool allowsEmpty_ = true;
  std::shared_ptr<NSView> backgroundView_;
  bool backgroundScrolls_ = false;
  std::vector<std::shared_ptr<NSColor>> backgroundColors_;
  NSDragOperation localMask_ = NSDragOperationEvery;
  NSDragOperation externalMask_ = NSDragOperationNone;
  bool tiling_ = false;
  // Whether the items of the overdraw are made: not before the view was
  // first shown in a window, then after that first frame.
  enum class Overdraw { notYet, waiting, made };
  Overdraw overdraw_ = Overdraw::notYet;
  // The press of a click in progress: the item under it, if any.
  struct Press {
    std::optional<NSIndexPath> path;
    NSEventModifierFlags modifierFlags = 0;
  };
  std::optional<Press> press_;
};

}  // namespace appkit
