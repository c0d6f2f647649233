/*
 * Runs a demo window whose toolbar, buttons and keys act on a page laid out with visual formats.
 * KitDemoWC::setup installs either the main page or, when it was given a pane name, that pane.
 * KitDemoVC::makeView adds its subviews under identifiers and then uses those identifiers as the
 * names in the layout formats. The toolbar items and the page's Back button name no target, so
 * their actions travel the responder chain to KitDemoVC, which counts them. Those counters, the
 * keys noted by the page and the wheel turns noted by the badge are public, so a caller can read
 * what arrived.
 */
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"

#include <gtk/gtk.h>

#include <cmath>

#include "Basalt/UI/Common/Extensions/OvViewLayout.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSTextField.h"
#include "tests/Basalt/UI/AppKit/KitDemoPanes.h"
#include "Platform/AppKit/Peers/ControlPeers.h"

using namespace appkit;

namespace wendaro::testing {

APPKIT_DEFINE_CLASS(KitDemoPage, basalt::OvViewBase)
APPKIT_DEFINE_CLASS(KitDemoBadge, basalt::OvViewBase)
APPKIT_DEFINE_CLASS(KitDemoEntry, NSView)
APPKIT_DEFINE_CLASS(KitDemoVC, basalt::OvViewControllerBase, cls.addAction("goBack:", &KitDemoVC::goBack);
                    cls.addAction("share:", &KitDemoVC::share); cls.addAction("refresh:", &KitDemoVC::refresh);)
APPKIT_DEFINE_CLASS(KitDemoWC, basalt::OvWindowController)

void KitDemoPage::keyDown(const NSEvent& event) {
  // The key is noted before takesKey is asked, so keys that stop here are listed too. takesKey may
  // be empty, and calling an empty std::function throws, hence the test before the call.
  keysSeen.push_back(event);
  if (takesKey && takesKey(event)) return;
  OvViewBase::keyDown(event);
}

// A filled circle with a bar, so flipping shows.
void KitDemoBadge::drawRect(NSRect) {
  cairo_t* cr = NSGraphicsContext::currentContext()->cgContext();
  NSRect b = bounds();
  cairo_set_source_rgb(cr, 0.85, 0.35, 0.2);
  // At the intrinsic 48 by 48 the circle has radius 22 around (24, 24), which leaves a rim of 2 on
  // each side.
  cairo_arc(cr, b.midX(), b.midY(), std::min(b.width(), b.height()) / 2 - 2, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The bar runs from y 8 to 24 at that size, so it fills one half only and shows which way up the
  // view is drawn.
  cairo_rectangle(cr, b.midX() - 3, b.minY() + 8, 6, b.height() / 2 - 8);
  cairo_fill(cr);
}

// The base method isn't called, so the badge keeps the wheel event to itself.
void KitDemoBadge::scrollWheel(const NSEvent& event) { wheelDeltas.push_back({event.scrollingDeltaX, event.scrollingDeltaY}); }

namespace {

// The entry's peer: GTK measures it like any control.
class EntryPeer : public LeafPeer {
 public:
  explicit EntryPeer(NSView& view) : LeafPeer(view, gtk_entry_new()) {}
};

}  // namespace

NSSize KitDemoEntry::intrinsicContentSize() const {
  // GTK's own measure wins once there is a peer that can give one; until then layout works with
  // the fixed size below.
  if (auto p = peer()) {
    if (auto natural = p->naturalSize()) return *natural;
  }
  return {160, 34};
}

CGFloat KitDemoEntry::firstBaselineOffsetFromTop() const {
  if (auto p = peer()) {
    // makeView lines the "Name:" label up with this baseline, so it has to be the one GTK draws
    // the text on.
    if (auto baseline = p->baselineFromTop()) return *baseline;
  }
  return 22;
}

std::unique_ptr<ViewPeer> KitDemoEntry::makePeer() { return std::make_unique<EntryPeer>(*this); }

// The text lives in the GTK widget and not in the model, so without a peer the answer is an empty
// string.
std::string KitDemoEntry::text() const { return peer() ? gtk_editable_get_text(GTK_EDITABLE(peer()->widget())) : ""; }

void KitDemoVC::goBack(const std::shared_ptr<NSObject>&) { ++backCount; }
void KitDemoVC::share(const std::shared_ptr<NSObject>&) { ++shareCount; }
void KitDemoVC::refresh(const std::shared_ptr<NSObject>&) { ++refreshCount; }

std::shared_ptr<NSView> KitDemoVC::makeView() {
  auto root = make<KitDemoPage>(basalt::defaultViewFrame());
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
  // The body gets its place from the shared formats at the end; constraints made from its frame
  // would fight with those.
  body->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto nameLabel = NSTextField::labelWithString("Name:");
  root->addSubviewWithConstraints(nameLabel, {.identifier = "nameLabel"});
  nameLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto name = make<KitDemoEntry>();
  root->addSubviewWithConstraints(name, {.identifier = "name"});
  name->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto badge = make<KitDemoBadge>();
  root->addSubviewWithConstraints(badge, {.identifier = "badge"});
  badge->setTranslatesAutoresizingMaskIntoConstraints(false);
  badge->setWantsLayer(true);

  auto spinner = make<NSProgressIndicator>();
  spinner->setStyle(NSProgressIndicatorStyle::spinning);
  spinner->setControlSize(NSControlSize::small);
  // Only the horizontal place is given here. The vertical one comes from the centre line shared
  // with the Back button below.
  root->addSubviewWithConstraints(spinner, {.identifier = "spinner", .constraints = {"H:|-[self]"}});

  auto ok = make<NSButton>();
  ok->setTitle("Back");
  // With no target set, the action goes along the responder chain until this controller's goBack
  // takes it.
  ok->setAction("goBack:");
  root->addSubviewWithConstraints(ok, {.identifier = "ok", .constraints = {"H:[self]-|"}});
  auto other = make<NSButton>();
  other->setTitle("Other");
  root->addSubviewWithConstraints(other, {.identifier = "other"});
  other->setTranslatesAutoresizingMaskIntoConstraints(false);

  // Taken after the last subview is added, because the formats below can name only views that are
  // in this map.
  auto views = root->ovIdToSubview();
  // The (>=8) gap takes up spare height and so keeps the buttons at the bottom. The body takes the
  // width that the badge leaves, which is why its text wraps anew on a resize.
  NSLayoutConstraint::activateConstraintsFrom(
      basalt::OvConstraintArgument::List{"V:|-[title]-[body]-[name]-(>=8)-[ok]-|", "V:|-[badge]", "H:[other]-[ok]",
                                         "H:|-[body]-[badge]-|", "H:|-[nameLabel]-[name(>=160)]-(>=20)-|"},
      &views);
  // Visual formats space views along one axis, so alignment across a row is set with anchors. The
  // name row uses baselines because a label and an entry differ in height.
  NSLayoutConstraint::activate({other->centerYAnchor()->constraintEqualToAnchor(ok->centerYAnchor()),
                                spinner->centerYAnchor()->constraintEqualToAnchor(ok->centerYAnchor()),
                                nameLabel->firstBaselineAnchor()->constraintEqualToAnchor(name->firstBaselineAnchor())});
  return root;
}

void KitDemoWC::setup() {
  if (pane_.empty()) {
    setMainComponent(KitDemoVC::staticClass());
  } else {
    setMainComponent(make<KitDemoPaneVC>(pane_));
  }
  setOvToolbarID("KitDemo");
  setOvFrameAutosaveName("KitDemo");
  setTitle("Kit Demo");
  setDefaultWindowContentSize({560, 360});
  setDefaultMinimumSize({320, 240});
}

std::vector<std::string> KitDemoWC::toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) {
  // The three names of our own must each have a branch in the method below. The flexible space is
  // the toolbar's standard item and pushes "refresh" to the far end.
  return {"back", "share", NSToolbarFlexibleSpaceItemIdentifier, "refresh"};
}

std::shared_ptr<NSToolbarItem> KitDemoWC::toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
    const std::shared_ptr<NSToolbar>&, const std::string& identifier, bool) {
  auto item = make<NSToolbarItem>(identifier);
  if (identifier == "back") {
    item->setLabel("Back");
    item->setToolTip("Go back");
    auto button = makeToolbarButton("Back", NSImage::withIconName("go-previous-symbolic"), "goBack:", "[");
    // The action goes down the responder chain to the page.
    button->setTarget(nullptr);
    item->setView(button);
  } else if (identifier == "share") {
    item->setLabel("Share");
    item->setToolTip("Share the page");
    item->setAction("share:");
  } else if (identifier == "refresh") {
    item->setLabel("Refresh");
    item->setToolTip("Load the page again");
    item->setImage(NSImage::withIconName("view-refresh-symbolic"));
    item->setAction("refresh:");
  } else {
    // Null tells the toolbar that there is no item for this identifier.
    return nullptr;
  }
  return item;
}

}  // namespace wendaro::testing
