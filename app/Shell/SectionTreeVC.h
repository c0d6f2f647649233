#pragma once
// The sidebar's outline of the catalog: top-level sections as header rows
// with their image and, for the updates section, a badge with the number of
// tracked packages that have updates; subsections below them. Choosing a
// section asks the enclosing navigator for its page. The outline follows
// the catalog service and the package-update service.

#include <cstdint>
#include <memory>

#include "Basalt/UI/AppKit/ViewControllers/OvOutlineVC.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/Text/NSCell.h"
#include "app/Data/CatalogSection.h"

namespace wendaro {

class CatalogService;
class PackageUpdateService;

// Selected rows keep the unemphasized look, whether or not the outline has
// the keyboard focus.
class NoFocusRowView : public appkit::NSTableRowView {
  APPKIT_CLASS(NoFocusRowView, appkit::NSTableRowView)

  NoFocusRowView() = default;
  bool isEmphasized() const override { return false; }
  void setEmphasized(bool) override {}
};

// A title's text cell that leaves room at the end of the title's area: the
// text ends there, with an ellipsis, where something lies over the area
// (a section's badge).
class SectionTreeTitleCell : public appkit::NSTextFieldCell {
  APPKIT_CLASS(SectionTreeTitleCell, appkit::NSTextFieldCell)

  SectionTreeTitleCell() = default;
  appkit::CGFloat trailingRoom() const { return trailingRoom_; }
  void setTrailingRoom(appkit::CGFloat room);
  appkit::NSRect drawingRectForBounds(appkit::NSRect bounds) const override;

 private:
  appkit::CGFloat trailingRoom_ = 0;
};

// The cell of a top-level section: image, title and a badge
// (SectionTreeVC::TopSectionCell). The badge lies over the end of the
// title's area, and the title's text ends before it; a reader hears the
// badge as the row's description ("1 package has updates"), not as a
// control of its own.
class SectionTreeTopSectionCell : public basalt::OvViewBase {
  APPKIT_CLASS(SectionTreeTopSectionCell, basalt::OvViewBase)

  // Cells start at the kit's default frame, wide enough for their insets.
  SectionTreeTopSectionCell();
  void setup() override;
  // Made on first use.
  std::shared_ptr<appkit::NSButton> badgeButton();
  // The badge title read as a number; 0 when it is none (also for "∞"
  // and "🤯"). Below 1 the badge is hidden.
  std::int64_t badgeCount();
  void setBadgeCount(std::int64_t count);
  void layoutHook() override;

 private:
  // The title's text ends where the badge begins, while it shows.
  void fitTitleBesideBadge();

  std::shared_ptr<appkit::NSButton> badgeButton_;
};

// The cell of a subsection: its title (SectionTreeVC::SubSectionCell).
class SectionTreeSubSectionCell : public basalt::OvViewBase {
  APPKIT_CLASS(SectionTreeSubSectionCell, basalt::OvViewBase)

  SectionTreeSubSectionCell();
  void setup() override;
};

class SectionTreeVC : public basalt::OvSourceListVC {
  APPKIT_CLASS(SectionTreeVC, basalt::OvSourceListVC)

  using TopSectionCell = SectionTreeTopSectionCell;
  using SubSectionCell = SectionTreeSubSectionCell;

  SectionTreeVC();

  void setup() override;
  void selectionDidChange(const Item& selection) override;
  void viewDidLoad() override;
  // A click on a section's row shows its page, also when the section was
  // selected already (a package page open over it goes).
  void sectionClicked(const std::shared_ptr<appkit::NSObject>& sender);
  std::optional<std::vector<Item>> children(const Item& item) override;
  std::shared_ptr<appkit::NSView> makeCell(const std::string& identifier, appkit::NSOutlineView& outlineView) override;
  void configure(const std::shared_ptr<appkit::NSView>& cell, const Item& item) override;
  appkit::CGFloat outlineView_heightOfRowByItem(appkit::NSOutlineView& outlineView, const Item& item) override;
  bool outlineView_shouldSelectItem(appkit::NSOutlineView& outlineView, const Item& item) override;
  std::shared_ptr<appkit::NSTableRowView> outlineView_rowViewForItem(appkit::NSOutlineView& outlineView,
                                                                     const Item& item) override;
  // False: after loading the top level is open, deeper levels closed.
  bool expandsChildren() override { return false; }

  void clearSelection();
  void selectFirstRowIfNeeded();
  // The catalog changed: the outline loads again and keeps the selected row
  // index, without telling a selection change.
  void reloadSections();
  void refreshUpdatesBadge();
  // Selects the updates section and shows its page (also when it was
  // selected already); false when the catalog has none.
  bool showUpdatesSection();
  void expandSelectedSection(const Item& selection);

  const std::shared_ptr<CatalogService> catalogService;
  const std::shared_ptr<PackageUpdateService> updateService;

 private:
  std::shared_ptr<appkit::NSOutlineView> loadedOutline() const;
  bool reloading_ = false;
};

}  // namespace wendaro
