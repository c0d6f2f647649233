#include "Platform/AppKit/NSControl.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSControl, NSView)

bool NSControl::sendAction(const std::optional<Selector>& action, const std::shared_ptr<NSObject>& target) {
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

void NSControl::setStringValue(const std::string& value) {
  APPKIT_MAIN_THREAD_ONLY();
  objectValue_ = foundation::AnyValue(value);
  showText(value);
}

void NSControl::setObjectValue(const foundation::AnyValue& value) {
  APPKIT_MAIN_THREAD_ONLY();
  objectValue_ = value;
  if (const std::string* text = value.asString()) {
    showText(*text);
  } else {
    showText(value.isNil() ? std::string() : value.description());
  }
}

void NSControl::showText(const std::string& text) {
  if (stringValue_ == text) return;
  stringValue_ = text;
  controlChanged();
}

void NSControl::setFontSize(CGFloat size) {
  APPKIT_MAIN_THREAD_ONLY();
  fontSize_ = size;
  controlChanged();
}

void NSControl::setBoldFont(bool bold) {
  APPKIT_MAIN_THREAD_ONLY();
  bold_ = bold;
  controlChanged();
}

void NSControl::sizeToFit() {
  APPKIT_MAIN_THREAD_ONLY();
  NSSize natural = intrinsicContentSize();
  NSSize size = frame().size;
  if (natural.width != NSViewNoIntrinsicMetric) size.width = natural.width;
  if (natural.height != NSViewNoIntrinsicMetric) size.height = natural.height;
  setFrameSize(size);
}

TextExtent measureText(const std::string& text, CGFloat pointSize, bool bold, CGFloat wrapWidth) {
  // One Pango context for every measurement; it needs no display.
  static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, pointSize * PANGO_SCALE);
  if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  if (wrapWidth > 0) {
    pango_layout_set_width(layout, static_cast<int>(wrapWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  TextExtent extent{{static_cast<CGFloat>(width), static_cast<CGFloat>(height)},
                    std::round(pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE))};
  g_object_unref(layout);
  return extent;
}

}  // namespace appkit
