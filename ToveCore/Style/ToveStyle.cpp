/*
 * Supplies the fonts, spacings and colours that views share, through one style object created on
 * first use. The values from fonts() and blockStyles() carry a shared pointer back to that style,
 * and a font's size is read from it when the font is asked for. Methods that take a view choose
 * between a dark and a light colour at the moment of the call, so a view has to ask again after
 * its appearance changes.
 */
#include "ToveCore/Style/ToveStyle.h"

#include <mutex>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSView.h"

namespace tove {

using appkit::NSColor;
using appkit::NSFont;

namespace {

std::shared_ptr<NSColor> rgb(long long value) { return NSColor::withRGB(value, 1); }

// Whether an optional view is dark: the view's own appearance; without one,
// the application's appearance, else the current one; without either, light.
bool isDarkForOptionalView(const appkit::NSView* view) {
  if (view) return view->hasDarkAppearance();
  std::shared_ptr<appkit::NSAppearance> appearance;
  if (auto app = appkit::NSApplication::existing()) appearance = app->appearance();
  // Reached when there is no application object, or when its appearance is null, which in AppKit
  // means that it follows the system setting.
  if (!appearance) appearance = appkit::NSAppearance::currentAppearance();
  return appearance && appearance->isDark();
}

std::shared_ptr<NSColor> pairedColor(const appkit::NSView* view, long long dark, long long light) {
  return rgb(isDarkForOptionalView(view) ? dark : light);
}

// The text family at weight 2, else the label font of the size.
std::shared_ptr<NSFont> textFamilyFont(const ToveStyle& style, appkit::CGFloat size) {
  if (auto font = NSFont::fontWithFamily(style.fonts().textFontName, 2, size)) return font;
  return NSFont::labelFontOfSize(size);
}

}  // namespace

// --- The shared instance

ToveStyle::ToveStyle() = default;

const std::shared_ptr<ToveStyle>& ToveStyle::shared() {
  // The static is initialised once, even if several threads make the first call together. The
  // style has to be owned by a shared_ptr, because fonts() and blockStyles() call
  // shared_from_this().
  static const std::shared_ptr<ToveStyle> style = std::make_shared<ToveStyle>();
  return style;
}

// In a const method shared_from_this() gives a pointer to const, hence the cast. On a style that
// no shared_ptr owns it would throw std::bad_weak_ptr.
ToveStyle::Fonts ToveStyle::fonts() const { return Fonts(std::const_pointer_cast<ToveStyle>(shared_from_this())); }
ToveStyle::BlockStyles ToveStyle::blockStyles() const {
  return BlockStyles(std::const_pointer_cast<ToveStyle>(shared_from_this()));
}
ToveStyle::TableViews ToveStyle::tableViews() const { return TableViews(); }
ToveStyle::IconBars ToveStyle::iconBars() const { return IconBars(); }

// --- Fonts

ToveStyle::NSFontRef ToveStyle::Fonts::TextFont::h1() const { return textFamilyFont(*style, style->fontSizes().h1); }
ToveStyle::NSFontRef ToveStyle::Fonts::TextFont::h2() const { return textFamilyFont(*style, style->fontSizes().h2); }
ToveStyle::NSFontRef ToveStyle::Fonts::TextFont::p() const { return NSFont::systemFontOfSize(style->fontSizes().p); }
ToveStyle::NSFontRef ToveStyle::Fonts::TextFont::pLarge() const {
  return NSFont::systemFontOfSize(style->fontSizes().pLarge);
}

// The parameter hides the member of the same name, so the move empties the parameter. Both
// spacings are read here, anew for each blockStyles() call; the first uses a font size as a
// distance.
ToveStyle::BlockStyles::BlockStyles(std::shared_ptr<ToveStyle> style)
    : style(std::move(style)), headerBodySpacing(NSFont::labelFontSize()), buttonSpacing(appkit::NSView::standardSpacing()) {}

// --- Chat box

ToveStyle::Chatbox::Chatbox()
    : borderColor(NSColor::gridColor()), backgroundLightColor(rgb(0xF6F6F6)), fillColor(NSColor::textBackgroundColor()) {}

ToveStyle::NSColorRef ToveStyle::Chatbox::backgroundColor(const NSView& view) const {
  return view.hasDarkAppearance() ? NSColor::windowBackgroundColor() : backgroundLightColor;
}

// The dark value comes first in pairedColor: a dark view gets 0x273D63, a light one 0xD4E6F9. The
// view may be null; the application's or the current appearance then decides.
ToveStyle::NSColorRef ToveStyle::Chatbox::blueTintColor(const NSView* view) const {
  return pairedColor(view, 0x273D63, 0xD4E6F9);
}

// Only the dark tint is its own. A light view falls through to blueTintColor and gets 0xD4E6F9, so
// changing the light value there changes it here and in brightBlueTintColor too.
ToveStyle::NSColorRef ToveStyle::Chatbox::mutedBlueTintColor(const NSView* view) const {
  return isDarkForOptionalView(view) ? rgb(0x466086) : blueTintColor(view);
}

ToveStyle::NSColorRef ToveStyle::Chatbox::brightBlueTintColor(const NSView* view) const {
  return isDarkForOptionalView(view) ? rgb(0x3B81F6) : blueTintColor(view);
}

ToveStyle::NSColorRef ToveStyle::Chatbox::greenTintColor(const NSView* view) const {
  return pairedColor(view, 0x42746C, 0xBDF0AF);
}

// --- Timeline

ToveStyle::Timeline::Timeline()
    : lightRowHoverColor(rgb(0xF8F9F8)),
      senderTitleFont(NSFont::boldSystemFontOfSize(NSFont::systemFontSize() + 1)),
      timeFieldColor(NSColor::secondaryLabelColor()),
      lightCodeBGColor(rgb(0xF9F8F8)),
      lightCodeBorderColor(rgb(0xD4D3D3)),
      lightMentionBGColor(rgb(0xFEF6D3)) {}

// Takes a reference, so unlike the chat box tints it has no fallback to the application's
// appearance: the caller needs a view.
ToveStyle::NSColorRef ToveStyle::Timeline::rowHoverColor(const NSView& view) const {
  return view.hasDarkAppearance() ? NSColor::unemphasizedSelectedTextBackgroundColor() : lightRowHoverColor;
}

ToveStyle::NSColorRef ToveStyle::Timeline::codeBGColor(const NSView& view) const {
  return view.hasDarkAppearance() ? rgb(0x323232) : lightCodeBGColor;
}

ToveStyle::NSColorRef ToveStyle::Timeline::codeBorderColor(const NSView& view) const {
  return view.hasDarkAppearance() ? NSColor::highlightColor() : lightCodeBorderColor;
}

// The dark colour is the one rowHoverColor uses; in light mode the two differ, 0xFEF6D3 here
// against 0xF8F9F8 there.
ToveStyle::NSColorRef ToveStyle::Timeline::mentionBGColor(const NSView& view) const {
  return view.hasDarkAppearance() ? NSColor::unemphasizedSelectedTextBackgroundColor() : lightMentionBGColor;
}

ToveStyle::NSColorRef ToveStyle::Timeline::linkTextColor(const NSView& view) const {
  return view.hasDarkAppearance() ? NSColor::labelColor() : NSColor::linkColor();
}

// --- Icon bars

ToveStyle::IconBars::IconBars()
    : selectionBarColor(rgb(0x909090)), selectedItemBorderColor(rgb(0xDADADA)), itemHoverColor(rgb(0x909090)) {}

}  // namespace tove
