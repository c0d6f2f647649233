#pragma once
// The page of a catalog content section: the section's title, then one block
// per content node in the document's order (repository lists, snapshot
// strips, Markdown texts), divided by lines, in a vertically scrolling
// document. The page is rebuilt whole when it is given another section; it
// does not follow catalog changes itself. Its children and the document
// view's subviews are all its state.

#include <memory>

#include "app/Data/CatalogSection.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/SectionTitleView.h"

namespace wendaro {

class ContentPageVC : public ObjectViewControllerBase<std::shared_ptr<const CatalogSection>> {
  APPKIT_CLASS(ContentPageVC, basalt::OvViewControllerBase)

  ContentPageVC() = default;

  const std::shared_ptr<SectionTitleView>& titleLabel() const { return titleLabel_; }

  // The block of one content node, its object and title set.
  virtual std::shared_ptr<appkit::NSViewController> makeContentBlock(const CatalogContent& node);
  // Removes every block, separator and the title line, and every child.
  virtual void clearContent();
  // Adds the title line and the blocks of the section with their constraints.
  virtual void layoutBlocks(const CatalogSection& section);

  void objectDidChange(const std::shared_ptr<const CatalogSection>& section) override;
  void objectDidClear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  // The scroll view's document view ("content-flipper").
  std::shared_ptr<appkit::NSView> documentView();

  std::shared_ptr<SectionTitleView> titleLabel_ = appkit::make<SectionTitleView>();
};

}  // namespace wendaro
