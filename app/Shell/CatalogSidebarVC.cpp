/*
 * Builds the sidebar's search field and section tree and turns a submitted query into a navigator
 * search. makeView creates the field and takes the tree's view from the child controller made in
 * the constructor. The field's action comes back to search by its selector, which is registered
 * with the class. The field isn't stored: search and activateSearchField find it again in the view
 * hierarchy through searchField.
 */
#include "app/Shell/CatalogSidebarVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/Containers/NSVisualEffectView.h"
#include "Platform/AppKit/Lists/NSOutlineView.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/Navigator.h"

namespace wendaro {

using appkit::NSLayoutConstraint;

APPKIT_DEFINE_CLASS(CatalogSidebarVC, basalt::OvViewControllerBase, cls.addAction("search:", &CatalogSidebarVC::search);)

CatalogSidebarVC::CatalogSidebarVC() : style(tove::ToveStyle::shared()), sectionTreeVC(appkit::make<SectionTreeVC>()) {}

std::shared_ptr<appkit::NSView> CatalogSidebarVC::makeView() {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto root = factory->makeVisualEffectView();

  auto field = factory->makeSearchField();
  field->setIdentifier("Search");
  field->setTarget(shared_from_this());
  field->setAction("search:");
  // With this and the two search-string settings below, the action waits for a submitted query
  // instead of firing per keystroke.
  field->setContinuous(false);
  field->setPlaceholderString("Search");
  field->setCentersPlaceholder(true);
  field->setSendsSearchStringImmediately(false);
  field->setSendsWholeSearchString(true);
  root->addSubview(field);

  uxAddChild(sectionTreeVC);
  auto tree = sectionTreeVC->view();
  // The tree paints no background of its own, so the root's visual effect shows behind the rows.
  if (auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(tree)) scrollView->setDrawsBackground(false);
  // A screen reader names the outline by what it holds.
  if (auto outline = tree->subviewOfClass(appkit::NSOutlineView::staticClass())) outline->setAccessibilityLabel("Sections");
  root->addSubview(tree);
  tree->setTranslatesAutoresizingMaskIntoConstraints(false);
  tree->setContentHuggingPriority(250, appkit::NSLayoutConstraintOrientation::vertical);

  const auto& inset = tove::ToveStyle::Catalog::shared().sidebar.inset;
  // Trailing offsets are negated to move inwards: an inset.right of 8 ends the field 8 points
  // before the root's edge. inset.bottom is the gap between field and tree; the tree itself
  // reaches the root's bottom.
  NSLayoutConstraint::activateConstraints({
      tree->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
      tree->trailingAnchor()->constraintEqualToAnchor(root->trailingAnchor()),
      field->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor(), inset.left),
      field->trailingAnchor()->constraintEqualToAnchor(root->trailingAnchor(), -inset.right),
      field->topAnchor()->constraintEqualToAnchor(root->topAnchor(), inset.top),
      tree->topAnchor()->constraintEqualToAnchor(field->bottomAnchor(), inset.bottom),
      tree->bottomAnchor()->constraintEqualToAnchor(root->bottomAnchor()),
  });
  return root;
}

void CatalogSidebarVC::didAppear() {
  OvViewControllerBase::didAppear();
  sectionTreeVC->selectFirstRowIfNeeded();
}

std::shared_ptr<appkit::NSSearchField> CatalogSidebarVC::searchField() {
  return view()->requiredSubviewOfClass<appkit::NSSearchField>();
}

void CatalogSidebarVC::search(const std::shared_ptr<appkit::NSObject>&) {
  // Submitting an empty field leaves the selected section as it is. Any other text clears the
  // selection, even when no navigator is found.
  if (searchField()->stringValue().empty()) return;
  sectionTreeVC->clearSelection();
  auto navigator = navigatorOf(*this);
  if (!navigator) return;
  navigator->search(searchField()->stringValue());
}

void CatalogSidebarVC::activateSearchField() {
  auto field = searchField();
  // Outside a window there is no first responder to set, so nothing happens.
  if (auto window = field->window()) window->makeFirstResponder(field);
}

}  // namespace wendaro
