/*
 * Builds a pane where a segmented control decides what a switch view controller shows.
 * KitSwitchPane::build starts a local HTTP server, puts the control above the switch's view and
 * names one page class for nil and one as the fallback. A click sends "choose:" to the pane, which
 * sets the switch's represented object to nil, a string or a URL on that server. The fallback page
 * finds its label by identifier and writes the object into it. Both choose and server() use
 * members that build creates, so build must run first.
 */
#include "tests/Basalt/UI/AppKit/KitDemoSwitch.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Basalt/UI/Common/Extensions/OvViewLayout.h"
#include "Platform/AppKit/Controls/NSSegmentedControl.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/Foundation/URL.h"

namespace wendaro::testing {

using namespace appkit;

APPKIT_DEFINE_CLASS(KitSwitchNothingVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(KitSwitchObjectVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(KitSwitchPane, basalt::OvViewBase, cls.addAction("choose:", &KitSwitchPane::choose);)

namespace {

// The styles are inline and the page refers to no other resource, so the single "/account" route
// is enough to serve it.
const char* accountPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Account</title>
<style>
  body { font-family: sans-serif; margin: 24px; color: #1d1d1f; background: #f5f7fa; }
  h1 { font-size: 20px; margin: 0 0 8px; }
  p { margin: 4px 0; color: #555; }
  .card { background: white; border-radius: 8px; padding: 16px; box-shadow: 0 1px 3px rgba(0,0,0,.15); }
</style></head>
<body><div class="card"><h1>octocat</h1>
<p>A web page served by the demo's local test server.</p>
<p>The switch controller made a web view controller for its http URL.</p></div></body></html>
)";

// A label centred in a plain view.
std::shared_ptr<NSView> centredLabel(const std::string& text, const std::string& identifier) {
  auto root = basalt::OvViewFactoryAppKitImp::shared()->makeView();
  auto label = NSTextField::labelWithString(text);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubviewWithConstraints(label, {.identifier = identifier});
  // Only the centres are tied, so the label keeps its natural size at whatever size the root gets.
  root->addConstraint(NSLayoutConstraint::make({.item = label, .attribute = NSLayoutAttribute::centerX,
                                                .secondItem = root, .secondAttribute = NSLayoutAttribute::centerX}));
  root->addConstraint(NSLayoutConstraint::make({.item = label, .attribute = NSLayoutAttribute::centerY,
                                                .secondItem = root, .secondAttribute = NSLayoutAttribute::centerY}));
  return root;
}

}  // namespace

std::shared_ptr<NSView> KitSwitchNothingVC::makeView() { return centredLabel("Nothing selected", "switch-nothing"); }

// The label starts empty; its text comes with the represented object.
std::shared_ptr<NSView> KitSwitchObjectVC::makeView() { return centredLabel("", "switch-object"); }

void KitSwitchObjectVC::representedObjectDidChange(const foundation::AnyValue&, const foundation::AnyValue& object) {
  // Looks only at a view that is already loaded, so a change of object doesn't force the page to
  // be built.
  auto view = viewIfLoaded();
  auto label = view ? std::dynamic_pointer_cast<NSTextField>(view->subviewWithIdentifier("switch-object")) : nullptr;
  if (label) label->setStringValue("Fallback page for " + object.description());
}

void KitSwitchPane::build() {
  setIdentifier(std::string("switch-pane"));
  server_ = std::make_unique<HttpFixtureServer>();
  server_->route("/account", FixtureReply::text(accountPage, 200, "text/html; charset=utf-8"));

  auto choice = make<NSSegmentedControl>();
  choice->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The segments must exist before they can be labelled. The Choice values double as their
  // indices, so the enum and this count change together.
  choice->setSegmentCount(3);
  choice->setLabel("Nothing", nothing);
  choice->setLabel("Object", object);
  choice->setLabel("Web page", webPage);
  choice->setSelectedSegment(nothing);
  choice->setTarget(sharedAs<NSObject>());
  choice->setAction("choose:");
  addSubviewWithConstraints(choice, {.identifier = "switch-choice"});

  switchController_ = make<basalt::OvSwitchViewController>();
  // Both classes are set before the view is asked for, so they are known when the first page is
  // chosen.
  switchController_->nilViewControllerClass = &KitSwitchNothingVC::staticClass();
  switchController_->fallbackViewControllerClass = &KitSwitchObjectVC::staticClass();
  auto shown = switchController_->view();
  shown->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubviewWithConstraints(shown, {.identifier = "switch-content"});
  addConstraintsWithFormat("H:|-[choice]", {{"choice", choice}});
  addConstraintsWithFormat("H:|[content]|", {{"content", shown}});
  addConstraintsWithFormat("V:|-[choice]-[content]|", {{"choice", choice}, {"content", shown}});
}

void KitSwitchPane::choose(const std::shared_ptr<NSObject>& sender) {
  auto choice = std::dynamic_pointer_cast<NSSegmentedControl>(sender);
  if (!choice) return;
  switch (choice->selectedSegment()) {
    case object:
      // A plain string has no page of its own and so brings up the fallback; the URL in the next
      // case gets a web page.
      switchController_->setRepresentedObject("account octocat");
      break;
    case webPage:
      switchController_->setRepresentedObject(
          std::make_shared<foundation::URL>(*foundation::URL::withString(server_->url("/account"))));
      break;
    // Covers the "Nothing" segment and also -1, AppKit's index for no selection.
    default:
      switchController_->setRepresentedObject(nullptr);
      break;
  }
}

std::shared_ptr<NSView> makeSwitchPane() {
  auto pane = make<KitSwitchPane>(basalt::defaultViewFrame());
  // build is a separate step because it passes the pane itself as a shared pointer, which needs an
  // object that one already owns.
  pane->build();
  return pane;
}

}  // namespace wendaro::testing
