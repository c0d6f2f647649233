/*
 * Holds what controls share: the value and its text, the font, the enabled state and the sending
 * of actions. Values set as string, object or attributed text end in showText, which keeps the
 * plain characters and reports a change only when they differ. controlChanged then refreshes the
 * peer and invalidates the intrinsic size. The measureText functions at the end give text sizes
 * through Pango, for use without a peer.
 */
#include "Platform/AppKit/NSControl.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Text/TextLayout.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSControl, NSView)

bool NSControl::sendAction(const std::optional<Selector>& action, const std::shared_ptr<NSObject>& target) {
  // A disabled control or a missing action ends here with false, before the application is asked.
  // The control passes itself as sender through shared_from_this, so it must be owned by a
  // shared_ptr.
  if (!action || !enabled_) return false;
  return NSApplication::shared()->sendAction(*action, target, shared_from_this());
}

void NSControl::controlChanged() {
  if (peer()) peer()->update();
  invalidateIntrinsicContentSize();
}

void NSControl::setEnabled(bool enabled) {
  APPKIT_MAIN_THREAD_ONLY();
  enabled_ = enabled;
  if (peer()) peer()->update();
}

void NSControl::setAlignment(NSTextAlignment alignment) {
  APPKIT_MAIN_THREAD_ONLY();
  alignment_ = alignment;
  if (peer()) peer()->update();
}

void NSControl::setControlSize(NSControlSize size) {
  APPKIT_MAIN_THREAD_ONLY();
  controlSize_ = size;
  controlChanged();
}

void NSControl::setRefusesFirstResponder(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (flag == refusesFirstResponder_) return;
  refusesFirstResponder_ = flag;
  controlChanged();
}

void NSControl::setStringValue(const std::string& value) {
  APPKIT_MAIN_THREAD_ONLY();
  // The text is shown as given, even when there is a formatter; that one is used again at the next
  // setObjectValue or setFormatter. The value is stored before showText, so a peer updated from
  // there finds both in step.
  objectValue_ = foundation::AnyValue(value);
  showText(value);
}

void NSControl::setObjectValue(const foundation::AnyValue& value) {
  APPKIT_MAIN_THREAD_ONLY();
  objectValue_ = value;
  // The formatter comes before the value's own type, so even an attributed value goes through it.
  // If it returns no string, the control shows the empty text.
  if (formatter_) {
    showText(formatter_->stringForObjectValue(value).value_or(std::string()));
  } else if (auto attributed = value.object<NSAttributedString>()) {
    showText(attributed->string());
  } else if (const std::string* text = value.asString()) {
    showText(*text);
  } else {
    showText(value.isNil() ? std::string() : value.description());
  }
  // Attributes may have changed under the same characters.
  if (formatter_ || value.object<NSAttributedString>()) controlChanged();
}

NSAttributes NSControl::defaultTextAttributes() const { return NSAttributes{{NSFontAttributeName, font()}}; }

std::shared_ptr<NSAttributedString> NSControl::attributedStringValue() const {
  if (formatter_) {
    NSAttributes defaults = defaultTextAttributes();
    if (auto text = formatter_->attributedStringForObjectValue(objectValue_, &defaults)) return text;
    // The formatter may offer only plain text; the string it produced earlier is then shown with
    // the default attributes.
    return NSAttributedString::withString(stringValue_, defaults);
  }
  if (auto attributed = objectValue_.object<NSAttributedString>()) return attributed;
  return NSAttributedString::withString(stringValue_, defaultTextAttributes());
}

void NSControl::setAttributedStringValue(const std::shared_ptr<NSAttributedString>& value) {
  // Keeps a copy rather than the caller's object; null becomes the nil value, which shows as empty
  // text unless a formatter says otherwise.
  setObjectValue(value ? foundation::AnyValue(value->copy()) : foundation::AnyValue());
}

void NSControl::setFormatter(const std::shared_ptr<NSFormatter>& formatter) {
  APPKIT_MAIN_THREAD_ONLY();
  formatter_ = formatter;
  // Passes a temporary copy, since setObjectValue assigns to objectValue_ and would otherwise be
  // handed a reference to that same member.
  setObjectValue(foundation::AnyValue(objectValue_));
}

std::shared_ptr<NSFont> NSControl::font() const {
  if (font_) return font_;
  // Controls without a font of their own share the system font, which
  // follows the desktop's interface family when that changes.
  static std::shared_ptr<NSFont> system;
  // The cached font is checked on each call, so a new desktop family is picked up the next time a
  // control asks for its font.
  if (!system || system->familyName() != desktopFontFamily()) system = NSFont::systemFontOfSize(NSFont::systemFontSize());
  return system;
}

void NSControl::setFont(const std::shared_ptr<NSFont>& font) {
  APPKIT_MAIN_THREAD_ONLY();
  font_ = font;
  controlChanged();
}

void NSControl::showText(const std::string& text) {
  // Setting the same characters again causes no peer update and no new layout.
  if (stringValue_ == text) return;
  stringValue_ = text;
  controlChanged();
}

// Starts from font(), so a control on the shared system font gets one of its own here and stops
// following the desktop's family. setBoldFont does the same.
void NSControl::setFontSize(CGFloat size) { setFont(NSFontManager::sharedFontManager()->convertFontToSize(font(), size)); }

void NSControl::setBoldFont(bool bold) {
  auto manager = NSFontManager::sharedFontManager();
  setFont(bold ? manager->convertFontToHaveTrait(font(), NSBoldFontMask)
               : manager->convertFontToHaveTrait(font(), NSUnboldFontMask));
}

void NSControl::sizeToFit() {
  APPKIT_MAIN_THREAD_ONLY();
  NSSize natural = intrinsicContentSize();
  NSSize size = frame().size;
  // A dimension without a natural size keeps the frame's value: a frame of 100 by 20 with only a
  // natural height of 34 becomes 100 by 34.
  if (natural.width != NSViewNoIntrinsicMetric) size.width = natural.width;
  if (natural.height != NSViewNoIntrinsicMetric) size.height = natural.height;
  setFrameSize(size);
}

TextExtent measureText(const NSAttributedString& text, const NSFont& font, CGFloat wrapWidth) {
  TextLayoutOptions options;
  // Zero or a negative width, such as the default -1, means no wrapping.
  options.width = wrapWidth > 0 ? wrapWidth : 0;
  options.wraps = wrapWidth > 0;
  PangoLayout* layout = pango_layout_new(sharedMeasuringContext());
  configureTextLayout(layout, text, font, options);
  // Pango gives the baseline in units of 1/1024, so 12800 is 12.5 and rounds to 13. Both values
  // must be read before the layout is released below.
  TextExtent extent{textLayoutSize(layout), std::round(pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE))};
  g_object_unref(layout);
  return extent;
}

TextExtent measureText(const std::string& text, CGFloat pointSize, bool bold, CGFloat wrapWidth) {
  // Only size and weight come from the caller; the family is the desktop's.
  NSFont font(desktopFontFamily(), pointSize, bold ? 9 : 5, false);
  return measureText(NSAttributedString(text), font, wrapWidth);
}

}  // namespace appkit
