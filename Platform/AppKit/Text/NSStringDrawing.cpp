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

PangoContext* newUnhintedContext() {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  unhint(context);
  return context;
}

// Strings are measured and drawn in one layout of one unhinted context
// (main thread). Unhinted metrics are the same at any scale, but a context
// set up for another scale than its target's draws through fonts made
// again for each text: drawing, and measuring with a current context, set
// the context's transformation to the upright text's in the current
// context (only when it differs: any change lays the layout out again). So a text drawn right after it was measured (the usual order)
// keeps the lines laid out for the measure. A string measured or drawn
// while another is being drawn (by an attachment's cell) gets a layout of
// its own.
int stringLayoutsInUse = 0;

// The layout of the text in `width` (0 or less: unlimited); release it with
// releaseStringLayout.
PangoLayout* stringLayout(const NSAttributedString& text, CGFloat width) {
  static PangoLayout* const shared = [] {
    PangoContext* context = newUnhintedContext();
    PangoLayout* layout = pango_layout_new(context);
    g_object_unref(context);
    return layout;
  }();
  PangoLayout* layout = shared;
  if (stringLayoutsInUse++ > 0) {
    PangoContext* context = newUnhintedContext();
    layout = pango_layout_new(context);
    g_object_unref(context);
  }
  TextLayoutOptions options;
  options.width = std::isfinite(width) ? width : 0;
  options.wraps = true;
  options.lineBreakMode = NSLineBreakMode::byWordWrapping;
  static const auto defaultFont = NSFont::systemFontOfSize(NSFont::systemFontSize());
  configureTextLayout(layout, text, *defaultFont, options);
  return layout;
}

// Sets the layout's context up for upright text drawn in the current
// graphics context (its transformation without the translation, y down).
void matchCurrentContext(PangoLayout* layout) {
  auto current = NSGraphicsContext::currentContext();
  if (!current || !current->cgContext()) return;
  cairo_matrix_t m;
  cairo_get_matrix(current->cgContext(), &m);
  if (!current->isFlipped()) cairo_matrix_scale(&m, 1, -1);
  PangoMatrix wanted = PANGO_MATRIX_INIT;
  wanted.xx = m.xx;
  wanted.xy = m.xy;
  wanted.yx = m.yx;
  wanted.yy = m.yy;
  PangoContext* context = pango_layout_get_context(layout);
  const PangoMatrix* held = pango_context_get_matrix(context);
  if (held && held->xx == wanted.xx && held->xy == wanted.xy && held->yx == wanted.yx && held->yy == wanted.yy) return;
  pango_context_set_matrix(context, &wanted);
}

void releaseStringLayout(PangoLayout* layout) {
  if (--stringLayoutsInUse > 0) g_object_unref(layout);
}

NSRect logicalRect(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return NSMakeRect(0, 0, logical.width / static_cast<CGFloat>(PANGO_SCALE), logical.height / static_cast<CGFloat>(PANGO_SCALE));
}

}  // namespace

NSRect boundingRectWithSize(const NSAttributedString& text, NSSize size, NSStringDrawingOptions) {
  PangoLayout* layout = stringLayout(text, size.width);
  matchCurrentContext(layout);
  NSRect rect = logicalRect(layout);
  releaseStringLayout(layout);
  return rect;
}

NSRect boundingRectWithSize(const std::string& text, NSSize size, NSStringDrawingOptions options,
                            const NSAttributes& attributes) {
  return boundingRectWithSize(NSAttributedString(text, attributes), size, options);
}

void drawInRect(const NSAttributedString& text, NSRect rect) {
  auto context = NSGraphicsContext::currentContext();
  if (!context || !context->cgContext() || !(rect.width() > 0) || !(rect.height() > 0)) return;
  PangoLayout* layout = stringLayout(text, rect.width());
  matchCurrentContext(layout);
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
  releaseStringLayout(layout);
}

void drawInRect(const std::string& text, NSRect rect, const NSAttributes& attributes) {
  drawInRect(NSAttributedString(text, attributes), rect);
}

}  // namespace appkit
