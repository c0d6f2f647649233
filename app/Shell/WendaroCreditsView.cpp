/*
 * Builds a credits panel of title, version, icon and link lines, with one layout for wide and one
 * for tall shapes. The constructors only store the bundle's details and the links; awakeFromInit
 * then calls setup, which adds the views, makes both constraint sets and activates the one that
 * fits. When the orientation changes, the text is realigned at once and updateConstraints later
 * swaps the sets. Clicks and the keys that stand for them share one action, which ends in openLink
 * and opens the line's first link outside the application.
 */
#include "app/Shell/WendaroCreditsView.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/AppKit/Views/OvWindowDraggingView.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Foundation/URL.h"
#include "app/Pages/OpenURLOutside.h"

#ifndef WENDARO_HOMEPAGE_URL
#error "WENDARO_HOMEPAGE_URL names the product's page (the CMake cache value)"
#endif

namespace wendaro {

using namespace appkit;
using A = NSLayoutAttribute;

APPKIT_DEFINE_CLASS(WendaroCreditsLinkLabel, basalt::OvClickableLabel)
APPKIT_DEFINE_CLASS(WendaroCreditsView, appkit::NSView,
                    cls.addAction("onClick:", &WendaroCreditsView::onClickAction);
                    cls.addAction("onOrientationChange:", &WendaroCreditsView::onOrientationChangeAction);)

namespace {
// The package index the catalog searches (the default package-index
// endpoint's site), credited by name with a link to its home page.
const char* const packageIndexName = "Swift Package Index";
const char* const packageIndexHomePage = "https://swiftpackageindex.com/";
}  // namespace

std::shared_ptr<WendaroCreditsLinkLabel> WendaroCreditsLinkLabel::withString(const std::string& string) {
  auto label = make<WendaroCreditsLinkLabel>(basalt::defaultViewFrame());
  // The label is placed by constraints alone; ones derived from its autoresizing mask would
  // conflict with those from setup.
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setEditable(false);
  label->setBezeled(false);
  label->setDrawsBackground(false);
  label->setSelectable(false);
  label->setAlignment(NSTextAlignment::left);
  label->setStringValue(string);
  label->sizeToFit();
  return label;
}

// Keyboard focus stops only at a line that can do something. The footer gets neither an action nor
// a link and is passed over, as is a line with an action but no link.
bool WendaroCreditsLinkLabel::acceptsFirstResponder() const { return action().has_value() && firstLinkURL().has_value(); }

void WendaroCreditsLinkLabel::keyDown(const NSEvent& event) {
  constexpr NSEventModifierFlags modifiers = NSEventModifierFlagCommand | NSEventModifierFlagControl | NSEventModifierFlagOption;
  // Return, the keypad's Enter ("\x03" in AppKit) and the space bar stand for a click. Shift is
  // not among the modifiers, so Shift with Return still opens the link, while Command, Control or
  // Option sends the key on to the base class.
  const bool opens = event.characters == "\r" || event.characters == "\x03" || event.characters == " ";
  if (opens && !(event.modifierFlags & modifiers) && acceptsFirstResponder()) {
    // Uses the same action and target as a mouse click, so both ways of opening a link stay alike.
    sendAction(action(), target());
    return;
  }
  OvClickableLabel::keyDown(event);
}

WendaroCreditsView::WendaroCreditsView() : WendaroCreditsView(basalt::defaultViewFrame()) {}

WendaroCreditsView::WendaroCreditsView(NSRect frame)
    : WendaroCreditsView(frame, foundation::Bundle::ApplicationInfo::main()) {}

// In the initialiser, the `info` in parentheses is the parameter and the one before them the
// member. The parameter has been moved from after that, so later code must read the member.
WendaroCreditsView::WendaroCreditsView(NSRect frame, foundation::Bundle::ApplicationInfo info)
    : NSView(frame),
      info(std::move(info)),
      productLink(WENDARO_HOMEPAGE_URL),
      creditLinks{{packageIndexName, packageIndexHomePage}} {}

// setup needs a shared pointer to this view, which does not exist yet while a constructor runs, so
// the views are built here.
void WendaroCreditsView::awakeFromInit() {
  NSView::awakeFromInit();
  setup();
}

void WendaroCreditsView::onClick(const std::shared_ptr<NSObject>& sender) {
  if (auto field = std::dynamic_pointer_cast<NSTextField>(sender)) openLink(*field);
}

void WendaroCreditsView::openLink(const NSTextField& field) {
  // The field's first link opens wherever in the line the click fell. A field with no link, or
  // with an address that does not parse, opens nothing.
  auto link = field.firstLinkURL();
  if (!link) return;
  if (auto url = foundation::URL::withString(*link)) openURLOutside(*url);
}

std::shared_ptr<NSTextField> WendaroCreditsView::makeTitleLabel(const std::string& text) {
  basalt::OvStyledLabelArguments arguments;
  arguments.text = text;
  arguments.alignment = NSTextAlignment::center;
  // A family that maps nowhere leaves the factory's font.
  arguments.font = NSFont::fontWithFamily(font, 2, FontSizes::title);
  arguments.textColor = NSColor::blackColor();
  arguments.horizontalHugging = 750;
  return viewFactory()->makeStyledLabel(arguments);
}

std::shared_ptr<NSTextField> WendaroCreditsView::makeVersionLabel(const std::string& text) {
  basalt::OvStyledLabelArguments arguments;
  arguments.text = text;
  arguments.alignment = NSTextAlignment::center;
  arguments.textColor = NSColor::blackColor();
  arguments.horizontalHugging = 750;
  return viewFactory()->makeStyledLabel(arguments);
}

std::shared_ptr<basalt::OvClickableLabel> WendaroCreditsView::makeLinkLabel(const std::string& text) {
  auto label = WendaroCreditsLinkLabel::withString(text);
  // A high hugging priority keeps the label close to its text's width, so that centring the label
  // in portrait also centres its words.
  label->setHorizontalContentHuggingPriority(750);
  label->setTextColor(NSColor::darkGrayColor());
  // Word wrapping: a line too long for its room goes on in a second one.
  label->setLineBreakMode(NSLineBreakMode::byWordWrapping);
  label->setWraps(true);
  return label;
}

std::shared_ptr<NSImageView> WendaroCreditsView::makeIconView(const std::shared_ptr<NSImage>& image, CGFloat) {
  auto icon = make<basalt::OvWinDragImageView>(NSZeroRect);
  icon->setTranslatesAutoresizingMaskIntoConstraints(false);
  // This comes before the calls on layer(), which need the layer to be there. Without
  // masksToBounds the image would show past the rounded corners.
  icon->setWantsLayer(true);
  icon->layer()->masksToBounds = true;
  icon->layer()->cornerRadius = 12.632;
  icon->setImageScaling(NSImageScaling::proportionallyUpOrDown);
  icon->setImage(image);
  // Only the shape and the bounds are set here; setup chooses the width, 72 in portrait and 7/27
  // of the view in landscape, so 140 at a width of 540. A landscape view narrower than about 247
  // would ask for less than 64 and conflict with the lower bound.
  NSLayoutConstraint::activate({
      NSLayoutConstraint::make({.item = icon, .attribute = A::height, .secondItem = icon, .secondAttribute = A::width}),
      NSLayoutConstraint::make({.item = icon, .attribute = A::width, .relation = NSLayoutRelation::greaterThanOrEqual,
                                .secondItem = 64}),
      NSLayoutConstraint::make({.item = icon, .attribute = A::width, .relation = NSLayoutRelation::lessThanOrEqual,
                                .secondItem = 1024}),
  });
  return icon;
}

void WendaroCreditsView::setup() {
  auto self = sharedAs<WendaroCreditsView>();
  auto title = makeTitleLabel(info.infoName);
  auto version = makeVersionLabel("Version " + info.version + " (" + info.build + ")");
  auto icon = makeIconView(info.icon(), 72);
  auto copyright = makeLinkLabel(info.copyright.value_or(""));
  auto credits = makeLinkLabel(info.credits.value_or(""));
  auto footer = makeLinkLabel("");

  copyright->addLink("Orvane GmbH", productLink, NSColor::blackColor());
  for (const auto& [text, url] : creditLinks) credits->addLink(text, url, NSColor::blackColor());
  // The string has to match the name the class definition registers for the action.
  copyright->setTargetAction(self, "onClick:");
  credits->setTargetAction(self, "onClick:");
  for (const auto& line : {copyright, credits}) {
    // Follows the addLink calls because it asks for their result: a line left without a link is
    // not announced as one.
    if (line->firstLinkURL()) line->setAccessibilityRole(NSAccessibilityLinkRole);
  }

  // The views go in before any constraint is activated, as a constraint between two views needs
  // them in one hierarchy.
  for (const std::shared_ptr<NSView>& view : std::initializer_list<std::shared_ptr<NSView>>{
           title, version, icon, copyright, credits, footer}) {
    addSubview(view);
  }

  using R = NSLayoutRelation;
  const CGFloat lfs = NSFont::labelFontSize();
  auto constraint = [](const basalt::OvLayoutConstraintArguments& arguments) { return NSLayoutConstraint::make(arguments); };
  // Made here but not yet active. The sides are shares of the view's width: at 540 the icon's
  // centre lies at 94.5 and its edges at 24.5 and 164.5, the text starts at 189, and the footer
  // may take 351, which ends exactly at the right edge.
  landscapeConstraints_ = NSLayoutConstraints{
      constraint({.item = icon, .attribute = A::centerY, .secondItem = self}),
      constraint({.item = title, .attribute = A::top, .secondItem = self, .constant = 28}),
      constraint({.item = version, .attribute = A::top, .secondItem = title, .secondAttribute = A::bottom, .constant = 2}),
      constraint({.item = footer, .attribute = A::bottom, .secondItem = self, .constant = -28}),
      constraint({.item = credits, .attribute = A::bottom, .secondItem = footer, .secondAttribute = A::top, .constant = -lfs / 2}),
      constraint({.item = copyright, .attribute = A::bottom, .secondItem = credits, .secondAttribute = A::top, .constant = -lfs / 2}),
      constraint({.item = icon, .attribute = A::centerX, .secondItem = self, .secondAttribute = A::trailing, .multiplier = 0.175}),
      constraint({.item = icon, .attribute = A::width, .secondItem = self, .multiplier = 7.0 / 27.0}),
      constraint({.item = title, .attribute = A::leading, .secondItem = self, .secondAttribute = A::trailing, .multiplier = 0.35}),
      constraint({.item = version, .attribute = A::left, .secondItem = title}),
      constraint({.item = credits, .attribute = A::left, .secondItem = title}),
      constraint({.item = copyright, .attribute = A::left, .secondItem = title}),
      constraint({.item = footer, .attribute = A::left, .secondItem = title}),
      constraint({.item = footer, .attribute = A::width, .relation = R::lessThanOrEqual, .secondItem = self, .multiplier = 0.65}),
      // In the 540 × 240 window this cannot hold together with the first
      // and the eighth: the icon, centred and 140 high, ends 190 down, the
      // footer's top lies near 212. It is the one that gives way, just
      // below required, so the icon stays square and centred.
      constraint({.item = icon, .attribute = A::bottom, .relation = R::lessThanOrEqual, .secondItem = footer,
                  .secondAttribute = A::top, .constant = -FontSizes::title, .priority = NSLayoutPriorityRequired - 1}),
  };
  // One centred column: title and version hang from the top, the link lines stand on the bottom
  // and the icon keeps the middle. The loop below adds the horizontal centring for each of the six
  // views.
  NSLayoutConstraints portrait{
      constraint({.item = title, .attribute = A::top, .secondItem = self, .constant = 50}),
      constraint({.item = version, .attribute = A::top, .secondItem = title, .secondAttribute = A::bottom, .constant = 2}),
      constraint({.item = icon, .attribute = A::centerY, .secondItem = self}),
      constraint({.item = footer, .attribute = A::bottom, .secondItem = self, .constant = -12}),
      constraint({.item = credits, .attribute = A::bottom, .secondItem = footer, .secondAttribute = A::top, .constant = -lfs / 2}),
      constraint({.item = copyright, .attribute = A::bottom, .secondItem = credits, .secondAttribute = A::top, .constant = -lfs / 2}),
  };
  for (const std::shared_ptr<NSView>& view : std::initializer_list<std::shared_ptr<NSView>>{
           title, version, footer, credits, copyright, icon}) {
    portrait.push_back(constraint({.item = view, .attribute = A::centerX, .secondItem = self}));
  }
  portrait.push_back(constraint({.item = copyright, .attribute = A::width, .relation = R::lessThanOrEqual, .secondItem = self}));
  portrait.push_back(constraint({.item = icon, .attribute = A::width, .secondItem = 72}));
  portraitConstraints_ = std::move(portrait);

  // Either layout: the lines wrap before the right margin rather than run
  // to the window's edge.
  NSLayoutConstraint::activate({
      constraint({.item = copyright, .attribute = A::trailing, .relation = R::lessThanOrEqual, .secondItem = self,
                  .constant = -trailingMargin}),
      constraint({.item = credits, .attribute = A::trailing, .relation = R::lessThanOrEqual, .secondItem = self,
                  .constant = -trailingMargin}),
  });
  if (isLandscape()) {
    NSLayoutConstraint::activate(*landscapeConstraints_);
    // The title and version labels are made centred, which landscape has to undo.
    alignTextFields(NSTextAlignment::left);
  } else {
    NSLayoutConstraint::activate(*portraitConstraints_);
  }
}

void WendaroCreditsView::onOrientationChange(const std::shared_ptr<NSObject>&) {
  // Only asks for a later pass, in which updateConstraints swaps the sets; the alignment does not
  // depend on constraints and changes right away.
  setNeedsUpdateConstraints();
  alignTextFields(isLandscape() ? NSTextAlignment::left : NSTextAlignment::center);
}

void WendaroCreditsView::alignTextFields(NSTextAlignment alignment) const {
  visitSubviews([alignment](const std::shared_ptr<NSView>& view) {
    // The cast passes over the icon, which is no text field.
    if (auto field = std::dynamic_pointer_cast<NSTextField>(view)) field->setAlignment(alignment);
    return true;
  });
}

void WendaroCreditsView::updateConstraints() {
  NSView::updateConstraints();
  const auto& inactive = isLandscape() ? portraitConstraints_ : landscapeConstraints_;
  const auto& active = isLandscape() ? landscapeConstraints_ : portraitConstraints_;
  // The old set goes before the new one comes: with both active the icon would have two centres
  // and two widths, which cannot hold together. Until setup has filled the sets both are empty,
  // and a pass that comes earlier changes nothing here.
  if (inactive) NSLayoutConstraint::deactivate(*inactive);
  if (active) NSLayoutConstraint::activate(*active);
}

}  // namespace wendaro
