#pragma once
// The page of a catalog content section: the section's title, then one block
// per content node in the document's order (repository lists, snapshot
// strips, Markdown texts), divided by lines, in a vertically scrolling
// document. A block is made once it comes near the page's visible area:
// the blocks not made yet stand as one space of about their height below
// the made ones, so the page costs what is near the screen and the
// scroller still tells the page's length. The page is rebuilt whole when it
// is given another section; a newer version of its section (a catalog that
// arrived) replaces it in place, keeping the blocks that did not change.
// Its children (the made blocks, in order) and the document view's
// subviews are its state.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTextField.h"
#include "app/Data/CatalogSection.h"
#include "app/Data/RepositoryInfoDataSource.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/SectionTitleView.h"

namespace wendaro {

// The list of a list node: a live query for a search, the table's records
// of a list of addresses.
std::shared_ptr<RepositoryInfoDataSource> dataSourceOfNode(const CatalogContent::DataSource& source);

class ContentPageVC : public ObjectViewControllerBase<std::shared_ptr<const CatalogSection>> {
  APPKIT_CLASS(ContentPageVC, basalt::OvViewControllerBase)

  ContentPageVC() = default;

  const std::shared_ptr<SectionTitleView>& titleLabel() const { return titleLabel_; }
  // The text at the page's end that says how many lists of the section
  // are not shown (hidden when none are left out).
  const std::shared_ptr<appkit::NSTextField>& leftOutLabel();

  // The block of one content node, its object and title set.
  virtual std::shared_ptr<appkit::NSViewController> makeContentBlock(const CatalogContent& node);
  // Removes every block, separator and the title line, and every child.
  virtual void clearContent();
  // Adds the title line and the blocks of the section near the visible
  // area with their constraints.
  virtual void layoutBlocks(const CatalogSection& section);
  // Makes the blocks that the rectangle of the document (its visible
  // area, say) comes near: those above its bottom, and with `screenBelow`
  // those within one more of its height below. Blocks are made in order.
  void makeBlocksNear(appkit::NSRect rect, bool screenBelow = true);
  // Whether blocks that come near what the page shows wait to be made.
  bool makingBlocks() const { return showingQueued_ || nearQueued_; }
  // The number of the section's blocks made so far.
  std::size_t madeBlockCount() const { return childViewControllers().size(); }

  // Shows a newer version of the section in place of the one shown: a
  // block whose node did not change stays as it is, a list whose node
  // changed takes its new list (keeping its selected packages that are
  // still there), any other block is made anew; the page keeps its scroll
  // position. Nothing is cleared in between, so no frame shows an empty
  // page. Without a section shown it is the same as setObject.
  void replaceSection(const std::shared_ptr<const CatalogSection>& section);

  void handleObjectChange(const std::shared_ptr<const CatalogSection>& section,
                          const std::optional<std::shared_ptr<const CatalogSection>>& previous) override;
  void objectDidChange(const std::shared_ptr<const CatalogSection>& section) override;
  void objectDidClear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  // The scroll view's document view ("content-flipper").
  std::shared_ptr<appkit::NSView> documentView();
  std::shared_ptr<appkit::NSScrollView> scrollView();
  const std::vector<CatalogContent>& nodes() const;
  // The title line, the blocks (the children, in order, their views in
  // the document) and the separators between them, with their constraints;
  // the separators and constraints made for an earlier order go first.
  void placeBlocks();
  // Chains the blocks made since the last chaining below the ones before,
  // then the space of the blocks not made and the text about lists left
  // out.
  void chainNewBlocks();
  void appendBlock(const CatalogContent& node);
  // The part of the document the page shows (the clip's bounds), or
  // before it is placed about what it will show.
  appkit::NSRect visibleArea();
  // Where the made blocks end in the document, as far as it is known.
  appkit::CGFloat madeBlocksBottom() const;
  // About the height of the blocks not made yet.
  appkit::CGFloat restHeight() const;
  // The page's visible area changed: blocks come near it once the current
  // layout is over, and the strips re-tile to it.
  void visibleAreaChanged(appkit::NSRect rect);
  // The block of the old node, given the new one in its place: the same
  // block, changed where it shows a list, or none when it must be made anew.
  std::shared_ptr<appkit::NSViewController> reuseBlock(const std::shared_ptr<appkit::NSViewController>& block,
                                                       const CatalogContent& old, const CatalogContent& node);

  std::vector<std::shared_ptr<appkit::NSView>> separators_;
  // The constraints of the title and the chained blocks, and those that
  // follow the last chained block (the space of the rest, the end text, the
  // document's bottom).
  std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> constraints_;
  std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> tail_;
  std::shared_ptr<appkit::NSView> chainEnd_;
  bool chainEndIsText_ = false;
  std::size_t chained_ = 0;
  // Stands for the blocks not made yet.
  std::shared_ptr<appkit::NSView> rest_;
  std::shared_ptr<appkit::NSLayoutConstraint> restHeight_;
  std::shared_ptr<appkit::NSTextField> leftOutLabel_;
  // A making of the blocks that show is queued for after the current
  // layout, and one of those near them for when the main loop is idle.
  bool showingQueued_ = false;
  bool nearQueued_ = false;
  // While a newer version of the section replaces the shown one.
  bool replacing_ = false;

  std::shared_ptr<SectionTitleView> titleLabel_ = appkit::make<SectionTitleView>();
};

}  // namespace wendaro
