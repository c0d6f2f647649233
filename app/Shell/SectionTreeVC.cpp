#include "app/Shell/SectionTreeVC.h"

#include <algorithm>
#include <charconv>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "app/Data/CatalogService.h"
#include "app/Pages/Navigator.h"
#include "app/Pages/UnreadCountFormatter.h"
#include "app/Updates/PackageUpdateService.h"

namespace wendaro {

using appkit::NSLayoutConstraint;
using foundation::AnyValue;

APPKIT_DEFINE_CLASS(NoFocusRowView, appkit::NSTableRowView)
APPKIT_DEFINE_CLASS(SectionTreeVC, basalt::OvSourceListVC, cls.addAction("sectionClicked:", &SectionTreeVC::sectionClicked);)
APPKIT_DEFINE_CLASS(SectionTreeTopSectionCell, basalt::OvViewBase)
APPKIT_DEFINE_CLASS(SectionTreeSubSectionCell, basalt::OvViewBase)
APPKIT_DEFINE_CLASS(SectionTreeTitleCell, appkit::NSTextFieldCell)

namespace {

std::shared_ptr<const CatalogSection> sectionOf(const AnyValue& item) { return item.object<const CatalogSection>(); }

// The first item of a selection: the item itself, or the first of a list.
AnyValue firstSelected(const AnyValue& selection) {
  if (const auto* list = selection.asArray()) return list->empty() ? AnyValue() : list->front();
  return selection;
}

std::shared_ptr<appkit::NSFont> sidebarTitleFont() {
  return appkit::NSFont::systemFontOfSize(appkit::NSFont::systemFontSize() + 2);
}

}  // namespace

// --- Cells

void SectionTreeTitleCell::setTrailingRoom(appkit::CGFloat room) {
  if (room == trailingRoom_) return;
  trailingRoom_ = room;
  layoutChanged();
}

appkit::NSRect SectionTreeTitleCell::drawingRectForBounds(appkit::NSRect bounds) const {
  appkit::NSRect rect = NSTextFieldCell::drawingRectForBounds(bounds);
  rect.size.width = std::max<appkit::CGFloat>(0, rect.size.width - trailingRoom_);
  return rect;
}

SectionTreeTopSectionCell::SectionTreeTopSectionCell() : OvViewBase(basalt::defaultViewFrame()) {}

SectionTreeSubSectionCell::SectionTreeSubSectionCell() : OvViewBase(basalt::defaultViewFrame()) {}

void SectionTreeTopSectionCell::setup() {
  OvViewBase::setup();
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto imageView = factory->makeImageView({.size = 20});
  addSubview(imageView);
  auto label = factory->makeSingleLineLabel();
  // The factory's label with a text cell that can end the text early, set
  // up as the factory set up its own.
  auto titleCell = appkit::make<SectionTreeTitleCell>();
  if (auto made = label->cell()) {
    titleCell->setLineBreakMode(made->lineBreakMode());
    titleCell->setWraps(made->wraps());
    titleCell->setUsesSingleLineMode(made->usesSingleLineMode());
    titleCell->setTruncatesLastVisibleLine(made->truncatesLastVisibleLine());
  }
  label->setCell(titleCell);
  addSubview(label);
  setBadgeCount(0);
  auto badge = badgeButton();
  addSubview(badge);
  label->setFont(sidebarTitleFont());
  NSLayoutConstraint::activateConstraints({
      imageView->leadingAnchor()->constraintEqualToAnchor(leadingAnchor(), 20),
      label->leadingAnchor()->constraintEqualToAnchor(imageView->trailingAnchor(), 12),
      label->trailingAnchor()->constraintEqualToAnchor(trailingAnchor(), -20),
      imageView->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
      label->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
      badge->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
      badge->trailingAnchor()->constraintEqualToAnchor(trailingAnchor(), -12),
      // Within its row.
      badge->heightAnchor()->constraintLessThanOrEqualToAnchor(heightAnchor()),
  });
}

std::shared_ptr<appkit::NSButton> SectionTreeTopSectionCell::badgeButton() {
  if (!badgeButton_) {
    badgeButton_ = basalt::OvViewFactoryAppKitImp::shared()->makeInlineButton(10);
    // A count, not a control: the row's description says it, and the
    // keyboard passes it by.
    badgeButton_->setAccessibilityElement(false);
    badgeButton_->setRefusesFirstResponder(true);
  }
  return badgeButton_;
}

std::int64_t SectionTreeTopSectionCell::badgeCount() {
  const std::string& title = badgeButton()->title();
  std::int64_t count = 0;
  auto [end, error] = std::from_chars(title.data(), title.data() + title.size(), count);
  if (error != std::errc() || end != title.data() + title.size()) return 0;
  return count;
}

void SectionTreeTopSectionCell::setBadgeCount(std::int64_t count) {
  std::string text = UnreadCountFormatter::shared()->stringForCount(count).value_or("");
  auto badge = badgeButton();
  badge->setTitle(text);
  badge->setHidden(text.empty());
  std::optional<std::string> described;
  if (!text.empty()) described = std::to_string(count) + (count == 1 ? " package has updates" : " packages have updates");
  setAccessibilityHelp(described);
  fitTitleBesideBadge();
}

void SectionTreeTopSectionCell::layoutHook() {
  OvViewBase::layoutHook();
  fitTitleBesideBadge();
}

void SectionTreeTopSectionCell::fitTitleBesideBadge() {
  auto label = subviewOfClass<appkit::NSTextField>();
  auto titleCell = label ? std::dynamic_pointer_cast<SectionTreeTitleCell>(label->cell()) : nullptr;
  if (!titleCell || !badgeButton_) return;
  // From the badge's leading edge, less a gap, to the end of the title's
  // text area (its cell's inset off the frame).
  constexpr appkit::CGFloat gap = 6;
  const appkit::CGFloat textEnd = label->frame().maxX() - appkit::NSTextFieldCell::horizontalInset;
  appkit::CGFloat room = 0;
  if (!badgeButton_->isHidden() && badgeButton_->frame().size.width > 0) {
    room = std::max<appkit::CGFloat>(0, std::ceil(textEnd - (badgeButton_->frame().minX() - gap)));
  }
  titleCell->setTrailingRoom(room);
}

void SectionTreeSubSectionCell::setup() {
  OvViewBase::setup();
  auto label = basalt::OvViewFactoryAppKitImp::shared()->makeSingleLineLabel();
  label->setFont(sidebarTitleFont());
  addSubview(label);
  NSLayoutConstraint::activateConstraints({
      label->leadingAnchor()->constraintEqualToAnchor(leadingAnchor(), 52),
      label->trailingAnchor()->constraintEqualToAnchor(trailingAnchor(), -20),
      label->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
  });
}

// --- The tree

SectionTreeVC::SectionTreeVC()
    : catalogService(CatalogService::shared()), updateService(PackageUpdateService::shared()) {}

void SectionTreeVC::setup() {
  OvSourceListVC::setup();
  // The services keep the callbacks for the life of the process; the
  // callbacks keep the tree weakly.
  std::weak_ptr<SectionTreeVC> weak = sharedAs<SectionTreeVC>();
  catalogService->onChange([weak](const std::monostate&) {
    if (auto self = weak.lock()) self->reloadSections();
  });
  updateService->onChange([weak](const std::monostate&) {
    if (auto self = weak.lock()) self->refreshUpdatesBadge();
  });
}

std::shared_ptr<appkit::NSOutlineView> SectionTreeVC::loadedOutline() const {
  auto view = viewIfLoaded();
  if (!view) return nullptr;
  return std::dynamic_pointer_cast<appkit::NSOutlineView>(view->subviewOfClass(appkit::NSOutlineView::staticClass()));
}

std::optional<std::vector<SectionTreeVC::Item>> SectionTreeVC::children(const Item& item) {
  const CatalogSections* list = nullptr;
  if (item.isNil()) {
    list = &catalogService->sections();
  } else if (auto section = sectionOf(item)) {
    list = &section->subsections();
  }
  if (!list || list->empty()) return std::nullopt;
  std::vector<Item> items;
  items.reserve(list->size());
  for (const auto& section : *list) items.emplace_back(section);
  return items;
}

std::shared_ptr<appkit::NSView> SectionTreeVC::makeCell(const std::string& identifier,
                                                        appkit::NSOutlineView& outlineView) {
  std::shared_ptr<appkit::NSView> cell;
  if (identifier == "Header") {
    cell = appkit::make<TopSectionCell>();
  } else if (identifier == "Content") {
    cell = appkit::make<SubSectionCell>();
  } else {
    return OvSourceListVC::makeCell(identifier, outlineView);
  }
  cell->setIdentifier(identifier);
  return cell;
}

void SectionTreeVC::configure(const std::shared_ptr<appkit::NSView>& cell, const Item& item) {
  auto section = sectionOf(item);
  if (!section) {
    OvSourceListVC::configure(cell, item);
    return;
  }
  auto label = cell->subviewOfClass<appkit::NSTextField>();
  if (label) label->setStringValue(section->title());
  auto top = std::dynamic_pointer_cast<TopSectionCell>(cell);
  if (!top) return;
  if (auto imageView = cell->subviewOfClass<appkit::NSImageView>()) {
    if (section->image()) {
      // An image the application does not have leaves the view empty.
      imageView->setImage(appkit::NSImage::imageNamed(*section->image()));
      imageView->setHidden(false);
    } else {
      imageView->setHidden(true);
    }
  }
  top->setBadgeCount(section->type() == CatalogSection::SectionType::updates
                         ? static_cast<std::int64_t>(updateService->numberOfPackagesWithUpdates())
                         : -1);
}

appkit::CGFloat SectionTreeVC::outlineView_heightOfRowByItem(appkit::NSOutlineView& outlineView, const Item& item) {
  if (sectionOf(item)) return 28;
  return OvSourceListVC::outlineView_heightOfRowByItem(outlineView, item);
}

bool SectionTreeVC::outlineView_shouldSelectItem(appkit::NSOutlineView&, const Item& item) {
  return sectionOf(item) != nullptr;
}

std::shared_ptr<appkit::NSTableRowView> SectionTreeVC::outlineView_rowViewForItem(appkit::NSOutlineView&,
                                                                                   const Item&) {
  return appkit::make<NoFocusRowView>();
}

void SectionTreeVC::selectionDidChange(const Item& selection) {
  if (reloading_) return;
  expandSelectedSection(selection);
  auto section = sectionOf(firstSelected(selection));
  if (!section) return;
  if (auto navigator = navigatorOf(*this)) navigator->showSection(section);
}

void SectionTreeVC::viewDidLoad() {
  OvSourceListVC::viewDidLoad();
  if (auto outline = loadedOutline()) {
    outline->setTarget(shared_from_this());
    outline->setAction(appkit::Selector("sectionClicked:"));
    // A reader hears the selected section as the focused row.
    outline->setSelectedRowHoldsKeyFocus(true);
  }
}

void SectionTreeVC::sectionClicked(const std::shared_ptr<appkit::NSObject>&) {
  auto outline = loadedOutline();
  if (!outline || outline->clickedRow() < 0 || outline->clickedRow() != outline->selectedRow()) return;
  auto section = sectionOf(outline->itemAtRow(outline->clickedRow()));
  // The page of a newly chosen section is shown already: showing it again
  // changes nothing.
  if (!section) return;
  if (auto navigator = navigatorOf(*this)) navigator->showSection(section);
}

void SectionTreeVC::expandSelectedSection(const Item& selection) {
  AnyValue first = firstSelected(selection);
  if (first.isNil()) return;
  auto outline = loadedOutline();
  // Expanding loads the outline's rows again: only for a closed section
  // that has subsections, not at every choice of a section.
  if (!outline || !outline->isExpandable(first) || outline->isItemExpanded(first)) return;
  outline->expandItem(first, false);
}

void SectionTreeVC::clearSelection() {
  if (auto outline = loadedOutline()) outline->deselectAll(nullptr);
}

void SectionTreeVC::selectFirstRowIfNeeded() {
  auto outline = loadedOutline();
  if (!outline || outline->numberOfRows() == 0 || outline->selectedRow() >= 0) return;
  outline->selectRowIndexes(appkit::NSIndexSet{0}, false);
}

namespace {

// Where a section stands in the tree: its index at each level, from the top.
std::vector<std::size_t> placeOf(appkit::NSOutlineView& outline, const AnyValue& item) {
  std::vector<std::size_t> place;
  AnyValue current = item;
  while (auto section = sectionOf(current)) {
    AnyValue parent = outline.parentForItem(current);
    std::size_t index = 0;
    if (auto above = sectionOf(parent)) {
      const auto& siblings = above->subsections();
      index = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), section) - siblings.begin());
    } else {
      // A top-level row: its index among the rows of the top level.
      for (appkit::NSInteger row = 0, end = outline.rowForItem(current); row < end; ++row) index += outline.levelForRow(row) == 0;
    }
    place.insert(place.begin(), index);
    current = parent;
  }
  return place;
}

// The section at the place when it has the title, else none.
std::shared_ptr<const CatalogSection> sectionAt(const CatalogSections& top, const std::vector<std::size_t>& place,
                                                const std::string& title) {
  const CatalogSections* level = &top;
  std::shared_ptr<const CatalogSection> found;
  for (std::size_t index : place) {
    if (index >= level->size()) return nullptr;
    found = (*level)[index];
    level = &found->subsections();
  }
  return found && found->title() == title ? found : nullptr;
}

}  // namespace

void SectionTreeVC::reloadSections() {
  auto outline = loadedOutline();
  if (!outline) return;
  // The section chosen before (an object of the catalog replaced) and its
  // place in the tree.
  std::shared_ptr<const CatalogSection> chosen;
  std::vector<std::size_t> place;
  if (appkit::NSInteger selected = outline->selectedRow(); selected >= 0) {
    AnyValue item = outline->itemAtRow(selected);
    chosen = sectionOf(item);
    if (chosen) place = placeOf(*outline, item);
  }
  reloading_ = true;
  outline->reloadData();
  // New section objects come in closed: the top level opens again as at
  // launch, so a catalog fetched in the background does not fold the tree.
  outline->expandItem(AnyValue(), false);
  // The newer version of the chosen section: the one at its place with its
  // title, else the first section.
  const auto& sections = catalogService->sections();
  std::shared_ptr<const CatalogSection> now;
  if (chosen) {
    now = sectionAt(sections, place, chosen->title());
    if (now) {
      // A subsection's row shows once its parents are open.
      const CatalogSections* level = &sections;
      for (std::size_t depth = 0; depth + 1 < place.size(); ++depth) {
        AnyValue parent((*level)[place[depth]]);
        if (!outline->isItemExpanded(parent)) outline->expandItem(parent, false);
        level = &(*level)[place[depth]]->subsections();
      }
    } else if (!sections.empty()) {
      now = sections.front();
    }
  }
  if (now) {
    appkit::NSInteger row = outline->rowForItem(AnyValue(now));
    if (row >= 0) outline->selectRowIndexes(appkit::NSIndexSet{static_cast<std::size_t>(row)}, false);
  }
  reloading_ = false;
  if (chosen && now && now != chosen) {
    if (auto navigator = navigatorOf(*this)) navigator->replaceSection(chosen, now);
  }
}

bool SectionTreeVC::showUpdatesSection() {
  std::shared_ptr<const CatalogSection> updates;
  for (const auto& section : catalogService->sections()) {
    if (section->type() == CatalogSection::SectionType::updates) {
      updates = section;
      break;
    }
  }
  if (!updates) return false;
  if (auto outline = loadedOutline()) {
    appkit::NSInteger row = outline->rowForItem(AnyValue(updates));
    if (row >= 0 && outline->selectedRow() != row) outline->selectRowIndexes({static_cast<std::size_t>(row)}, false);
  }
  // A page pushed over the section's page goes too.
  if (auto navigator = navigatorOf(*this)) navigator->showSection(updates);
  return true;
}

void SectionTreeVC::refreshUpdatesBadge() {
  auto outline = loadedOutline();
  if (!outline) return;
  // The updates section's row among the sections the outline shows: a
  // catalog loaded again that equals the one shown replaces the service's
  // section objects with equal ones and tells nobody, so the outline keeps
  // showing the ones it has.
  for (appkit::NSInteger row = 0, rows = static_cast<appkit::NSInteger>(outline->numberOfRows()); row < rows; ++row) {
    if (outline->levelForRow(row) != 0) continue;
    AnyValue item = outline->itemAtRow(row);
    auto section = sectionOf(item);
    if (!section || section->type() != CatalogSection::SectionType::updates) continue;
    if (auto cell = outline->viewAtColumn(0, row, false)) configure(cell, item);
    return;
  }
}

}  // namespace wendaro
