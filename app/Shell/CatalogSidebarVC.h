#pragma once
// The sidebar pane: a search field above the section tree, on the sidebar
// background. Submitting a search (Enter, never while typing) asks the
// enclosing navigator for results and clears the section selection. When
// the pane appears with nothing selected, the first section is chosen.

#include <memory>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "ToveCore/Style/ToveStyle.h"
#include "app/Shell/SearchFieldActivator.h"
#include "app/Shell/SectionTreeVC.h"

namespace wendaro {

class CatalogSidebarVC : public basalt::OvViewControllerBase, public SearchFieldActivator {
  APPKIT_CLASS(CatalogSidebarVC, basalt::OvViewControllerBase)

  CatalogSidebarVC();

  void didAppear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

  // The search field's action.
  void search(const std::shared_ptr<appkit::NSObject>& sender);
  // Makes the search field the first responder of its window.
  void activateSearchField() override;
  // The search field in the view.
  std::shared_ptr<appkit::NSSearchField> searchField();

  const std::shared_ptr<tove::ToveStyle> style;
  const std::shared_ptr<SectionTreeVC> sectionTreeVC;
};

}  // namespace wendaro
