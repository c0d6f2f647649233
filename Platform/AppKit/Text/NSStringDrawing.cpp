#include "Platform/AppKit/Text/NSStringDrawing.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/TextLayout.h"

namespace appkit {

namespace {

// Unhinted metrics and unrounded glyph positions: widths scale with the
// drawing instead of snapping to the device's pixels.
void unhint(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
}

// The context strings are measured in when nothing is being drawn.
PangoContext* unhintedMeasuringContext() {
  static PangoContext* context = [] {
    PangoContext* made = pango_font_map_create_context(pango_cairo_font_map_get_default());
    unhint(made);
    return made;
  }();
  return context;
}

// A layout of the text in `width` (0 or less: unlimited), for `cr` when
// given; the caller unrefs it.
PangoLayout* newStringLayout(const NSAttributedString& text, CGFloat width, cairo_t* cr) {
  PangoLayout* layout = nullptr;
  if (cr) {
    layout = pango_cairo_create_layout(cr);
    unhint(pango_layout_get_context(layout));
    pango_layout_context_changed(layout);
  } else {
    layout = pango_layout_new(unhintedMeasuringContext());
  }
  TextLayoutOptions options;
  options.width = std::isfinite(width) ? width : 0;
  options.wraps = true;
  options.lineBreakMode = NSLineBreakMode::byWordWrapping;
  static const auto defaultFont = NSFont::systemFontOfSize(NSFont::systemFontSize());
  configureTextLayout(layout, text, *defaultFont, options);
  return layout;
}

NSRect logicalRect(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return NSMakeRect(0, 0, logical.width / static_cast<CGFloat>(PANGO_SCALE), logical.height / static_cast<CGFloat>(PANGO_SCALE));
}

}  // namespace

NSRect boundingRectWithSize(const NSAttributedString& text, NSSize size, NSStringDrawingOptions) {
  // Unhinted metrics are the same in every context: no need for the
  // current one's.
  PangoLayout* layout = newStringLayout(text, size.width, nullptr);
  NSRect rect = logicalRect(layout);
  g_object_unref(layout);
  return rect;
}

NSRect boundingRectWithSize(const std::string& text, NSSize size, NSStringDrawingOptions options,
                            const NSAttributes& attributes) {
  return boundingRectWithSize(NSAttributedString(text, attributes), size, options);
}

void drawInRect(const NSAttributedString& text, NSRect rect) {
  auto context = NSGraphicsContext::currentContext();
  if (!context || !context->cgContext() || !(rect.width() > 0) || !(rect.height() > 0)) return;
  cairo_t* cr = context->cgContext();
  PangoLayout* layout = newStringLayout(text, rect.width(), cr);
  NSGraphicsContext::saveGraphicsState();
  NSRectClip(rect);
  context->drawWithEffects([&](cairo_t* target) {
    context->drawUpright(rect, [&](cairo_t*) {
      // Text without a colour of its own is black.
      cairo_set_source_rgba(target, 0, 0, 0, 1);
      drawTextLayout(target, layout, 0, 0);
    });
  });
  NSGraphicsContext::restoreGraphicsState();
  g_object_unref(layout);
}

void drawInRect(const std::string& text, NSRect rect, const NSAttributes& attributes) {
  drawInRect(NSAttributedString(text, attributes), rect);
}

}  // namespace appkit
