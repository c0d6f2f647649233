// The kit demo's "pages" pane and the page controller the split pane shows.

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTextField.h"
#include "tests/Basalt/UI/AppKit/KitDemoContainers.h"

using namespace appkit;

namespace wendaro::testing {

APPKIT_DEFINE_CLASS(KitDemoControllerHost, NSView)
APPKIT_DEFINE_CLASS(KitDemoPagesVC, basalt::OvViewControllerBase)

void KitDemoControllerHost::host(const std::shared_ptr<NSViewController>& controller) {
  // Holding the controller here keeps it alive as long as the host. A second call would pin
  // another view to the same four edges, on top of the first, because nothing is removed.
  controllers_.push_back(controller);
  auto view = controller->view();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(view);
  NSLayoutConstraint::activate({view->leadingAnchor()->constraintEqualToAnchor(leadingAnchor()),
                                view->trailingAnchor()->constraintEqualToAnchor(trailingAnchor()),
                                view->topAnchor()->constraintEqualToAnchor(topAnchor()),
                                view->bottomAnchor()->constraintEqualToAnchor(bottomAnchor())});
}

namespace {

// A page whose number goes into its title, its labels and its identifiers, so several pages can be
// told apart in one window. Nothing is built until makeView runs.
class KitDemoPageVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitDemoPageVC, basalt::OvViewControllerBase)
  KitDemoPageVC() = default;
  KitDemoPageVC(int number, int lines) : number_(number), lines_(lines) {}
  std::shared_ptr<NSView> makeView() override {
    auto page = make<NSView>(basalt::defaultViewFrame());
    page->setIdentifier("page-" + std::to_string(number_));
    auto title = NSTextField::labelWithString("Page " + std::to_string(number_));
    title->setIdentifier("page-title-" + std::to_string(number_));
    title->setFont(NSFont::boldSystemFontOfSize(15));
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::shared_ptr<NSView> above = title;
    page->addSubview(title);
    // Constraints are gathered here and activated together after the loop, when every label is
    // already in the page.
    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints{
        title->leadingAnchor()->constraintEqualToAnchor(page->leadingAnchor(), 20),
        title->topAnchor()->constraintEqualToAnchor(page->topAnchor(), 16)};
    // Lines in two columns, so long pages stay on screen.
    for (int i = 0; i < lines_; ++i) {
      auto label = NSTextField::labelWithString("Line " + std::to_string(i + 1) + " of page " + std::to_string(number_));
      label->setTranslatesAutoresizingMaskIntoConstraints(false);
      page->addSubview(label);
      // Even lines start at x = 20 and odd ones at 170; each pair moves down by 20. For i = 5 that
      // gives x = 170 and y = 44 + 2 * 20 = 84, the right-hand end of the third row.
      constraints.push_back(label->leadingAnchor()->constraintEqualToAnchor(page->leadingAnchor(), 20 + (i % 2) * 150));
      constraints.push_back(label->topAnchor()->constraintEqualToAnchor(page->topAnchor(), 44 + (i / 2) * 20));
    }
    NSLayoutConstraint::activate(constraints);
    return page;
  }

 private:
  int number_ = 0;
  int lines_ = 0;
};

}  // namespace

APPKIT_DEFINE_CLASS(KitDemoPageVC, basalt::OvViewControllerBase)

std::shared_ptr<NSViewController> makeKitDemoPage(int number, int lines) { return make<KitDemoPageVC>(number, lines); }

// Puts the page controller's view above a row with the two buttons. pages_ is first set here, so
// pageController() returns null until the view has been made.
std::shared_ptr<NSView> KitDemoPagesVC::makeView() {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto root = make<NSView>(basalt::defaultViewFrame());
  pages_ = make<basalt::OvPageViewController>(basalt::OvPageViewController::TransitionStyle::scroll,
                                              basalt::OvPageViewController::NavigationOrientation::horizontal);
  // Makes the page controller a child before its view is asked for and placed in the root.
  addChildViewController(pages_);
  auto shown = pages_->view();
  shown->setIdentifier("pages");
  auto back = factory->makePushButton("Back", nullptr);
  back->setIdentifier("pages-back");
  // The buttons talk straight to the page controller, which handles moveBackward: and
  // moveForward:; this class takes no part in turning pages.
  back->setTarget(pages_);
  back->setAction("moveBackward:");
  auto forward = factory->makePushButton("Forward", nullptr);
  forward->setIdentifier("pages-forward");
  forward->setTarget(pages_);
  forward->setAction("moveForward:");
  // The vector's type is spelt out because the buttons and the page view have different pointer
  // types, which a bare braced list could not combine.
  for (const auto& view : std::vector<std::shared_ptr<NSView>>{shown, back, forward}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(view);
  }
  // The buttons sit 12 above the root's bottom and the pages end 8 above them, so the page view
  // takes all the height left over. Forward has no top or bottom of its own: its baseline follows
  // Back's, so moving Back moves both.
  NSLayoutConstraint::activate({shown->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor()),
                                shown->trailingAnchor()->constraintEqualToAnchor(root->trailingAnchor()),
                                shown->topAnchor()->constraintEqualToAnchor(root->topAnchor()),
                                back->topAnchor()->constraintEqualToAnchor(shown->bottomAnchor(), 8),
                                back->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor(), 12),
                                back->bottomAnchor()->constraintEqualToAnchor(root->bottomAnchor(), -12),
                                forward->firstBaselineAnchor()->constraintEqualToAnchor(back->firstBaselineAnchor()),
                                forward->trailingAnchor()->constraintEqualToAnchor(root->trailingAnchor(), -12)});
  // Six lines make three rows of two on each page. The numbers 1 to 3 become the identifiers
  // "page-1" to "page-3".
  pages_->replaceViewControllers(basalt::OvPageViewController::Pages{makeKitDemoPage(1, 6), makeKitDemoPage(2, 6), makeKitDemoPage(3, 6)});
  return root;
}

std::shared_ptr<NSView> makePagesPane() {
  auto host = make<KitDemoControllerHost>();
  // The host is the lasting owner of the controller made here; without it the controller could go
  // as soon as this function returned, and the page controller it holds is what the buttons act
  // on.
  host->host(make<KitDemoPagesVC>());
  return host;
}

}  // namespace wendaro::testing
