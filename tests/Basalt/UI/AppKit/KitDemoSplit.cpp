// The kit demo's "split" pane: the kit's split controller with three panes
// made from class names, a list of places, the pages and an inspector.

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSTextField.h"
#include "tests/Basalt/UI/AppKit/KitDemoContainers.h"

using namespace appkit;

namespace wendaro::testing {

namespace {

// A column of labels from the top-left corner.
std::shared_ptr<NSView> labelColumn(const std::string& identifier, const std::vector<std::string>& texts) {
  // Rows hang from the column's own edges, so nothing here depends on the size of the starting
  // frame.
  auto column = make<NSView>(basalt::defaultViewFrame());
  column->setIdentifier(identifier);
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto label = NSTextField::labelWithString(texts[i]);
    // Only the first text is bold, which makes it the heading of the column.
    if (i == 0) label->setFont(NSFont::boldSystemFontOfSize(13));
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    column->addSubview(label);
    constraints.push_back(label->leadingAnchor()->constraintEqualToAnchor(column->leadingAnchor(), 14));
    // Each row is measured from the column's top, not from the label above it: row 0 sits at 14,
    // row 1 at 38 and row 4 at 110. A label taller than 24 would run into the next row.
    constraints.push_back(label->topAnchor()->constraintEqualToAnchor(column->topAnchor(), 14 + static_cast<CGFloat>(i) * 24));
  }
  NSLayoutConstraint::activate(constraints);
  return column;
}

class KitDemoPlacesVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitDemoPlacesVC, basalt::OvViewControllerBase)
  std::shared_ptr<NSView> makeView() override {
    return labelColumn("places", {"Places", "Catalog", "Packages", "Folders", "Updates"});
  }
};

class KitDemoInspectorVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitDemoInspectorVC, basalt::OvViewControllerBase)
  std::shared_ptr<NSView> makeView() override {
    return labelColumn("inspector", {"Inspector", "swift-argument-parser", "Version 1.3.0", "MIT licence"});
  }
};

}  // namespace

APPKIT_DEFINE_CLASS(KitDemoPlacesVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(KitDemoInspectorVC, basalt::OvViewControllerBase)

std::shared_ptr<NSView> makeSplitPane() {
  auto split = make<basalt::OvSplitMainVC>();
  // The first and last names are the strings under which the two classes above are registered. The
  // compiler doesn't check them, so a renamed class needs the same change here.
  split->setChildClasses(std::vector<std::string>{"KitDemoPlacesVC", "KitDemoPagesVC", "KitDemoInspectorVC"});
  // Asking for the view loads it, so the child classes are set first.
  split->view()->setIdentifier("split");
  auto host = make<KitDemoControllerHost>();
  host->host(split);
  return host;
}

}  // namespace wendaro::testing
