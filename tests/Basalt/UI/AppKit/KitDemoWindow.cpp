#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"

#include <cmath>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Basalt/UI/Common/Extensions/OvViewLayout.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSTextField.h"

using namespace appkit;

namespace wendaro::testing {

namespace {

// A badge drawn with drawRect: a filled circle, so flipping shows.
class Badge : public basalt::OvViewBase {
 public:
  NSSize intrinsicContentSize() const override { return {48, 48}; }
  void drawRect(NSRect) override {
    cairo_t* cr = NSGraphicsContext::currentContext()->cgContext();
    NSRect b = bounds();
    cairo_set_source_rgb(cr, 0.85, 0.35, 0.2);
    cairo_arc(cr, b.midX(), b.midY(), std::min(b.width(), b.height()) / 2 - 2, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, b.midX() - 3, b.minY() + 8, 6, b.height() / 2 - 8);
    cairo_fill(cr);
  }
};

// The page's root takes the keyboard, so toolbar actions reach the page.
class PageRoot : public basalt::OvViewBase {
 public:
  using OvViewBase::OvViewBase;
  bool acceptsFirstResponder() const override { return true; }
};

}  // namespace

APPKIT_DEFINE_CLASS(KitDemoVC, basalt::OvViewControllerBase, cls.addAction("goBack:", &KitDemoVC::goBack);)
APPKIT_DEFINE_CLASS(KitDemoWC, basalt::OvWindowController)

void KitDemoVC::goBack(const std::shared_ptr<NSObject>&) { ++backCount; }

std::shared_ptr<NSView> KitDemoVC::makeView() {
  auto root = make<PageRoot>(basalt::defaultViewFrame());
  root->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->setIdentifier("content");

  auto title = NSTextField::labelWithString("Wendaro kit");
  title->setFontSize(20);
  title->setBoldFont(true);
  root->addSubviewWithConstraints(title, {.identifier = "title", .constraints = {"H:|-[self]-(>=20)-|"}});

  auto body = NSTextField::wrappingLabelWithString(
      "Views, view controllers and windows over GTK, laid out by our own constraint solver with the "
      "visual format language. Resize the window: the text wraps and the buttons stay at the bottom.");
  root->addSubviewWithConstraints(body, {.identifier = "body"});
  body->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto badge = make<Badge>();
  root->addSubviewWithConstraints(badge, {.identifier = "badge"});
  badge->setTranslatesAutoresizingMaskIntoConstraints(false);
  badge->setWantsLayer(true);

  auto spinner = make<NSProgressIndicator>();
  spinner->setStyle(NSProgressIndicatorStyle::spinning);
  spinner->setControlSize(NSControlSize::small);
  root->addSubviewWithConstraints(spinner, {.identifier = "spinner", .constraints = {"H:|-[self]"}});

  auto ok = make<NSButton>();
  ok->setTitle("Back");
  ok->setAction("goBack:");
  root->addSubviewWithConstraints(ok, {.identifier = "ok", .constraints = {"H:[self]-|"}});
  auto other = make<NSButton>();
  other->setTitle("Other");
  root->addSubviewWithConstraints(other, {.identifier = "other"});
  other->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto views = root->ovIdToSubview();
  NSLayoutConstraint::activateConstraintsFrom(
      basalt::OvConstraintArgument::List{"V:|-[title]-[body]-(>=8)-[ok]-|", "V:|-[badge]", "H:[other]-[ok]", "H:|-[body]-[badge]-|"}, &views);
  NSLayoutConstraint::activate({other->centerYAnchor()->constraintEqualToAnchor(ok->centerYAnchor()),
                                spinner->centerYAnchor()->constraintEqualToAnchor(ok->centerYAnchor())});
  return root;
}

void KitDemoWC::setup() {
  setMainComponent(KitDemoVC::staticClass());
  setOvToolbarID("KitDemo");
  setOvFrameAutosaveName("KitDemo");
  setTitle("Kit Demo");
  setDefaultWindowContentSize({560, 360});
  setDefaultMinimumSize({320, 240});
}

std::vector<std::string> KitDemoWC::toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) {
  return {"back", NSToolbarFlexibleSpaceItemIdentifier};
}

std::shared_ptr<NSToolbarItem> KitDemoWC::toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
    const std::shared_ptr<NSToolbar>&, const std::string& identifier, bool) {
  if (identifier != "back") return nullptr;
  auto item = make<NSToolbarItem>(identifier);
  item->setLabel("Back");
  item->setToolTip("Go back");
  auto button = makeToolbarButton("Back", NSImage::withIconName("go-previous-symbolic"), "goBack:", "[");
  // The action goes down the responder chain to the page.
  button->setTarget(nullptr);
  item->setView(button);
  return item;
}

}  // namespace wendaro::testing
