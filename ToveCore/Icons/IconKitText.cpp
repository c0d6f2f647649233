// The kit's centred texts on Pango: laid out in the text rectangle's width
// (word, then character wrapping), centred, measured by their logical
// extents, and drawn upright inside the rectangle's clip. Hinting and
// rounded glyph positions are off, so the text scales with the drawing.
// The same settings as appkit::drawInRect, but the text is laid out once
// for measuring and drawing (the string drawing calls would lay it out twice
// and build an attributed string per text, over twice the cost per icon).

#include <pango/pangocairo.h>

#include <mutex>
#include <set>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "ToveCore/Icons/IconKitDrawing.h"

namespace tove::icons {

namespace {

// The font of that name, or the system font at the size: one warn line
// per name and process.
std::shared_ptr<appkit::NSFont> fontOrSystemFont(const std::string& name, CGFloat size) {
  if (auto font = appkit::NSFont::fontWithName(name, size)) return font;
  static std::mutex mutex;
  static std::set<std::string> warned;
  bool first;
  {
    std::lock_guard lock(mutex);
    first = warned.insert(name).second;
  }
  if (first) basalt::console::warn("font not found, drawing with the system font:", name);
  return appkit::NSFont::systemFontOfSize(size);
}

std::shared_ptr<appkit::NSFont> lookUpKitFont(KitFont font) {
  switch (font) {
    case KitFont::systemMedium22: return appkit::NSFont::systemFontOfSize(22, appkit::NSFontWeightMedium);
    case KitFont::futuraBold100: return fontOrSystemFont("Futura-Bold", 100);
    case KitFont::emojiSystemSize: return fontOrSystemFont("AppleColorEmoji", appkit::NSFont::systemFontSize());
  }
  return appkit::NSFont::systemFontOfSize(appkit::NSFont::systemFontSize());
}

// The three fonts are looked up once: each look-up asks fontconfig.
std::shared_ptr<appkit::NSFont> kitFont(KitFont font) {
  static std::mutex mutex;
  static std::shared_ptr<appkit::NSFont> fonts[3];
  std::lock_guard lock(mutex);
  auto& slot = fonts[static_cast<int>(font)];
  if (!slot) slot = lookUpKitFont(font);
  return slot;
}

}  // namespace

void drawCentredText(const std::string& text, KitFont font, const NSColor& color, NSRect textRect, CGFloat lift) {
  auto context = NSGraphicsContext::currentContext();
  if (!context || !context->cgContext() || !(textRect.width() > 0) || !(textRect.height() > 0)) return;
  cairo_t* cr = context->cgContext();
  // Texts from outside may hold bytes that are not UTF-8.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* pango = pango_layout_get_context(layout);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(pango, FALSE);
  pango_layout_context_changed(layout);
  PangoFontDescription* description = kitFont(font)->newPangoDescription();
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_width(layout, static_cast<int>(textRect.width() * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, valid, -1);
  g_free(valid);

  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  CGFloat h = logical.height / static_cast<CGFloat>(PANGO_SCALE);
  NSRect rect = NSMakeRect(textRect.minX(), textRect.minY() + (textRect.height() - h) * 0.5 + lift, textRect.width(), h);

  NSGraphicsContext::saveGraphicsState();
  appkit::NSRectClip(textRect);
  appkit::NSColorComponents c = color.components();
  context->drawWithEffects([&](cairo_t* target) {
    // Upright: the text's top-left corner, y down, whichever way the
    // current coordinates run.
    context->drawUpright(rect, [&](cairo_t*) {
      cairo_set_source_rgba(target, c.red, c.green, c.blue, c.alpha);
      pango_cairo_show_layout(target, layout);
    });
  });
  NSGraphicsContext::restoreGraphicsState();
  g_object_unref(layout);
}

}  // namespace tove::icons
