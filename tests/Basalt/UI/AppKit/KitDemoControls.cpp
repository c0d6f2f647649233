/*
 * Builds a pane of sample controls and the window that shows it, and records what the controls
 * send so a caller can read it back. makeKitControlsPane creates the root first, since the
 * controls take it as their target; each action name must match one registered in the class
 * definitions. The pane's handlers append to lists or raise counters in the root's public fields.
 * The toolbar's Back button has no target, so goBack: looks for a view that answers it: a
 * KitControlsPart with answersBack set, whose canGoBack decides validation.
 */
#include "tests/Basalt/UI/AppKit/KitDemoControls.h"

#include "Basalt/UI/AppKit/Views/OvCancelableSpinner.h"
#include "Basalt/UI/AppKit/Views/OvImageButton.h"
#include "Basalt/UI/AppKit/Views/OvToolbarItem.h"
#include "Basalt/UI/AppKit/Views/OvToolbarStatusView.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvViewLayout.h"
#include "Platform/AppKit/NSTextField.h"

namespace wendaro::testing {

using namespace appkit;

// These strings are what setAction and withTargetAction pass further down, so renaming an action
// means changing both places.
APPKIT_DEFINE_CLASS(KitControlsPart, basalt::OvViewBase, cls.addAction("goBack:", &KitControlsPart::goBack);)
APPKIT_DEFINE_CLASS(KitControlsPane, basalt::OvViewBase,
                    cls.addAction("accountsBar:", &KitControlsPane::accountsBar);
                    cls.addAction("imageButtonPressed:", &KitControlsPane::imageButtonPressed);
                    cls.addAction("cancelSpin:", &KitControlsPane::cancelSpin);
                    cls.addAction("toggled:", &KitControlsPane::toggled);
                    cls.addAction("versionChosen:", &KitControlsPane::versionChosen);)
APPKIT_DEFINE_CLASS(KitControlsVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(KitControlsWC, basalt::OvWindowController)

bool KitControlsPart::respondsToSelector(std::string_view selector) const {
  // Every part shares the class's registered goBack:, so this per-instance flag decides which of
  // them claims it. It starts false, so a new part declines Back until its creator sets it.
  if (selector == "goBack:") return answersBack;
  return OvViewBase::respondsToSelector(selector);
}

// The item is ignored: whatever asks gets the same canGoBack.
bool KitControlsPart::validateUserInterfaceItem(const std::shared_ptr<NSObject>&) { return canGoBack; }

void KitControlsPart::goBack(const std::shared_ptr<NSObject>&) { ++backCount; }

void KitControlsPane::accountsBar(const std::shared_ptr<NSObject>& sender) {
  // Adds one entry per action, in order: pressing add and then remove leaves 0, 1. Any other kind
  // of sender records nothing.
  if (auto bar = std::dynamic_pointer_cast<NSSegmentedControl>(sender)) accountSegments.push_back(bar->selectedSegment());
}
void KitControlsPane::toggled(const std::shared_ptr<NSObject>& sender) {
  // The state is read when the action arrives, so the list has one entry per action rather than
  // one per change.
  if (auto button = std::dynamic_pointer_cast<NSButton>(sender)) toggleStates.push_back(button->isOn());
}
void KitControlsPane::versionChosen(const std::shared_ptr<NSObject>& sender) {
  if (auto item = std::dynamic_pointer_cast<NSMenuItem>(sender)) {
    // asString gives a null pointer when the item represents something other than a string.
    // Storing an empty string then keeps one entry for each chosen item.
    const std::string* text = item->representedObject().asString();
    chosenVersions.push_back(text ? *text : "");
  }
}
void KitControlsPane::imageButtonPressed(const std::shared_ptr<NSObject>&) { ++imageButtonPresses; }
void KitControlsPane::cancelSpin(const std::shared_ptr<NSObject>&) {
  // The count goes up first, so a cancel is recorded even if the lookup finds no spinner. The
  // lookup relies on the identifier given in makeKitControlsPane; if the two differ, the spinner
  // goes on spinning.
  ++cancels;
  if (auto spinner = std::dynamic_pointer_cast<basalt::OvCancelableSpinner>(subviewWithIdentifier("spinner"))) {
    spinner->setIsSpinning(false);
  }
}

std::shared_ptr<NSView> makeKitControlsPane() {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto root = make<KitControlsPane>(basalt::defaultViewFrame());
  auto self = root->sharedAs<NSObject>();
  // Leaves the root's size to whoever pins its edges; otherwise its starting frame would become
  // constraints that compete with those.
  root->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->setIdentifier("content");

  // The order of the images fixes the segment numbers: add is 0 and remove is 1, both in the tool
  // tips here and in accountSegments.
  auto segments = factory->makeSegmentedControl({NSImageNameAddTemplate, NSImageNameRemoveTemplate}, 24, 100);
  segments->setToolTip("Add an account", 0);
  segments->setToolTip("Remove the account", 1);
  segments->setTarget(self);
  segments->setAction("accountsBar:");
  root->addSubviewWithConstraints(segments, {.identifier = "segments"});

  auto popUp = factory->makePopUpButton({"Name", "Date"});
  // The separator goes in before Size is added, so the menu reads Name, Date, separator, Size.
  popUp->menu()->addSeparator();
  popUp->addItemWithTitle("Size");
  popUp->setToolTip("Sort by");
  root->addSubviewWithConstraints(popUp, {.identifier = "popup"});

  // A pop-up whose menu is replaced whole, by one in sections.
  auto versions = factory->makePopUpButton({"none yet"});
  versions->setToolTip("Version");
  root->addSubviewWithConstraints(versions, {.identifier = "versions"});

  auto slider = factory->makeSlider(40, 0, 100);
  slider->setToolTip("Volume");
  root->addSubviewWithConstraints(slider, {.identifier = "slider"});

  auto well = factory->makeColorWell();
  well->setColor(NSColor::withRed(0.2, 0.5, 0.8, 1));
  well->setToolTip("Accent colour");
  root->addSubviewWithConstraints(well, {.identifier = "colorWell"});

  auto spinner = make<basalt::OvCancelableSpinner>(NSMakeRect(0, 0, 16, 16));
  spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
  spinner->setHidesWhenStopped(true);
  spinner->setTarget(self);
  spinner->setAction("cancelSpin:");
  // Spinning starts once the target and action are set, so a cancel has somewhere to go from the
  // outset.
  spinner->setIsSpinning(true);
  root->addSubviewWithConstraints(spinner, {.identifier = "spinner"});

  auto imageButton = make<basalt::OvImageButton>();
  imageButton->setTitle("Open");
  imageButton->setImage(NSImage::withIconName("document-open-symbolic"));
  imageButton->setState(NSControlStateValueOff);
  imageButton->withTargetAction(self, "imageButtonPressed:");
  imageButton->setToolTip("Open a package folder");
  root->addSubviewWithConstraints(imageButton, {.identifier = "imageButton"});

  auto inlineButton = factory->makeInlineButton(11);
  inlineButton->setTitle("NEW");
  root->addSubviewWithConstraints(inlineButton, {.identifier = "inlineButton"});

  auto toggle = factory->makeSizedButton({.title = "README", .noSizeConstraints = true});
  // This button type keeps its on or off state between clicks, which gives toggled a state worth
  // recording.
  toggle->setButtonType(NSButtonType::pushOnPushOff);
  toggle->setShowsBorderOnlyWhileMouseInside(true);
  toggle->setBezelStyle(NSBezelStyle::recessed);
  toggle->withTargetAction(self, "toggled:");
  root->addSubviewWithConstraints(toggle, {.identifier = "toggle"});

  auto tabs = factory->makeTabView();
  tabs->setTabViewType(NSTabViewType::noTabsLineBorder);
  for (const char* text : {"First tab: a tabless tab view shows one page.", "Second tab"}) {
    // The text is wrapped in std::string so that the value holds a string and not a bare character
    // pointer. It doubles as the tab's identifier; both pages are called "tabPage", so only the
    // text tells them apart.
    auto item = make<NSTabViewItem>(foundation::AnyValue(std::string(text)));
    auto page = NSTextField::labelWithString(text);
    page->setIdentifier(std::string("tabPage"));
    item->setView(page);
    tabs->addTabViewItem(item);
  }
  root->addSubviewWithConstraints(tabs, {.identifier = "tabs"});

  auto status = make<basalt::OvToolbarStatusView>();
  status->setTranslatesAutoresizingMaskIntoConstraints(false);
  status->setStatusText("Fetching packages");
  status->startSpinning();
  root->addSubviewWithConstraints(status, {.identifier = "status"});

  auto bar = factory->makeBarProgressIndicator();
  bar->startAnimation(nullptr);
  root->addSubviewWithConstraints(bar, {.identifier = "bar"});

  auto image = factory->makeImageView();
  image->setImage(NSImage::withIconName("folder", {48, 48}));
  root->addSubviewWithConstraints(image, {.identifier = "imageView"});

  // Two views that take the keyboard, of which only "history" answers Back. Moving the focus
  // between them changes whether a goBack: without a target finds a taker.
  auto history = make<KitControlsPart>(NSMakeRect(0, 0, 10, 10));
  history->answersBack = true;
  history->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubviewWithConstraints(history, {.identifier = "history"});
  auto other = make<KitControlsPart>(NSMakeRect(0, 0, 10, 10));
  other->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubviewWithConstraints(other, {.identifier = "other"});

  // Must follow the last addSubviewWithConstraints: the names in brackets below are looked up in
  // this map by identifier, so a view added later would not be found.
  auto views = root->ovIdToSubview();
  // The first string stacks one view from each row down the left side, and the (>=20) ends take up
  // spare room so the controls are not stretched. Views beside them get only a width, and in some
  // cases a height, from the other strings.
  NSLayoutConstraint::activateConstraintsFrom(
      basalt::OvConstraintArgument::List{
          "V:|-[segments(24)]-[popup]-[slider]-[tabs(60)]-[status(25)]-[bar(4)]-[history(24)]-(>=20)-|",
          "H:|-[segments]-(>=20)-|",
          "H:|-[popup(>=140)]-[colorWell(44)]-[spinner(16)]-[versions(>=100)]-(>=20)-|",
          "V:[spinner(16)]",
          "V:[colorWell(24)]",
          "H:|-[slider(200)]-[imageButton(90)]-[inlineButton]-[toggle]-(>=20)-|",
          "V:[imageButton(22)]",
          "H:|-[tabs]-[imageView(48)]-|",
          "V:[imageView(48)]",
          "H:|-[status(320)]-(>=20)-|",
          "H:|-[bar(200)]-(>=20)-|",
          "H:|-[history(120)]-[other(120)]-(>=20)-|",
          "V:[other(24)]",
      },
      &views);
  // Supplies the vertical position that the strings leave open for views outside the first column.
  // Matching tops are enough for "other", since it and "history" are both 24 high; the 48 high
  // image ends 12 above the bottom of the 60 high tabs.
  NSLayoutConstraint::activate({
      well->centerYAnchor()->constraintEqualToAnchor(popUp->centerYAnchor()),
      spinner->centerYAnchor()->constraintEqualToAnchor(popUp->centerYAnchor()),
      imageButton->centerYAnchor()->constraintEqualToAnchor(slider->centerYAnchor()),
      inlineButton->centerYAnchor()->constraintEqualToAnchor(slider->centerYAnchor()),
      toggle->centerYAnchor()->constraintEqualToAnchor(slider->centerYAnchor()),
      versions->centerYAnchor()->constraintEqualToAnchor(popUp->centerYAnchor()),
      image->topAnchor()->constraintEqualToAnchor(tabs->topAnchor()),
      other->topAnchor()->constraintEqualToAnchor(history->topAnchor()),
  });
  return root;
}

void KitControlsWC::setup() {
  // The content is named by its class; KitControlsVC's makeView then supplies the pane.
  setMainComponent(KitControlsVC::staticClass());
  setOvToolbarID("KitControls");
  setTitle("Kit Controls");
  setDefaultWindowContentSize({560, 420});
  setDefaultMinimumSize({480, 380});
}

std::vector<std::string> KitControlsWC::toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) {
  return {"back", NSToolbarFlexibleSpaceItemIdentifier};
}

std::shared_ptr<NSToolbarItem> KitControlsWC::toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
    const std::shared_ptr<NSToolbar>&, const std::string& identifier, bool) {
  // "back" is the only item built here and must stay spelt as in toolbarDefaultItemIdentifiers.
  // Null means this delegate has no item of its own for the identifier.
  if (identifier != "back") return nullptr;
  auto item = make<basalt::OvToolbarItem>(identifier);
  item->setLabel("Back");
  item->setToolTip("Go back");
  item->setAction("goBack:");
  auto button = makeToolbarButton("Back", NSImage::withIconName("go-previous-symbolic"), "goBack:", "[");
  // With no target, the action is offered along the responder chain from the focused view, so Back
  // reaches whichever part has the focus and answers it.
  button->setTarget(nullptr);
  item->setView(button);
  return item;
}

}  // namespace wendaro::testing
