// The icon kit beside bare Cairo and Pango, in the same run:
// - icon_kit_paths/N: the 105 plain drawings through the kit into an N × N
//   ARGB32 surface; bare_cairo_paths/N: the same operation tables built and
//   filled with Cairo directly;
// - icon_image_draw/32: the same drawings made into images and drawn with
//   drawInRect:, beside icon_kit_paths/32;
// - icon_kit_text: the badge "42" and three emoji titles; bare_pango_text:
//   the same strings, fonts, widths and centring with Pango directly, over
//   the same rounded square;
// - icon_kit_inner_shadow: the grey bubble at 256; bare_blurred_mask: the
//   same oval, an A8 blur and OUT with bare Cairo.

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Platform/AppKit/NSGraphicsContext.h"
#include "ToveCore/Icons/IconArtwork.h"
#include "ToveCore/Icons/IconCatalogue.h"

using namespace appkit;
using tove::IconMonstrStyleKit;
using Behavior = IconMonstrStyleKit::ResizingBehavior;

namespace {

// An image surface and its context, flipped so that y grows upwards from the bottom edge: with
// side 32, user point (0, 0) lands on device (0, 32) and (0, 32) on the top row. It owns both
// handles and frees them in its destructor, so it must not be copied: a copy would free them
// twice.
struct Surface {
  explicit Surface(int side) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cr = cairo_create(surface);
    cairo_translate(cr, 0, side);
    cairo_scale(cr, 1, -1);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

// The catalogue's draw functions are given no context; they draw into the current one, which is
// therefore set before the loop and cleared before `s` destroys the cairo_t behind it.
void IconKitPaths(benchmark::State& state) {
  int side = static_cast<int>(state.range(0));
  Surface s(side);
  NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(s.cr, false));
  tove::IconKitArguments arguments;
  NSRect frame = NSMakeRect(0, 0, side, side);
  for (auto _ : state) {
    // Nothing clears the surface between drawings or iterations, here or in BareCairoPaths, so
    // both paint over what is already there.
    for (const auto& entry : tove::iconCatalogue())
      if (entry.plain) entry.draw(frame, Behavior::fitProportionally, arguments);
    cairo_surface_flush(s.surface);
  }
  NSGraphicsContext::setCurrentContext(nullptr);
}

void BareCairoPaths(benchmark::State& state) {
  int side = static_cast<int>(state.range(0));
  Surface s(side);
  // Maps the tables' 24-unit canvas onto the surface: at side 32 the scale is 1.333, so coordinate
  // 24 lands on 32.
  double scale = side / 24.0;
  for (auto _ : state) {
    for (const auto& table : tove::icons::kArtworkTables) {
      // Each table gets its own save and restore, otherwise the scales would multiply from one
      // table to the next.
      cairo_save(s.cr);
      cairo_scale(s.cr, scale, scale);
      cairo_new_path(s.cr);
      // Move and line read the first two values of `v`, curve all six (two control points, then
      // the end point), and close none.
      for (const auto& op : table.ops) {
        switch (op.kind) {
          case tove::icons::PathOpKind::move: cairo_move_to(s.cr, op.v[0], op.v[1]); break;
          case tove::icons::PathOpKind::line: cairo_line_to(s.cr, op.v[0], op.v[1]); break;
          case tove::icons::PathOpKind::curve:
            cairo_curve_to(s.cr, op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]);
            break;
          case tove::icons::PathOpKind::close: cairo_close_path(s.cr); break;
        }
      }
      cairo_set_fill_rule(s.cr, table.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_set_source_rgba(s.cr, 0, 0, 0, 1);
      cairo_fill(s.cr);
      cairo_restore(s.cr);
    }
    cairo_surface_flush(s.surface);
  }
}

void IconImageDraw(benchmark::State& state) {
  int side = static_cast<int>(state.range(0));
  Surface s(side);
  NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(s.cr, false));
  tove::IconKitArguments arguments;
  NSRect frame = NSMakeRect(0, 0, side, side);
  for (auto _ : state) {
    // The image is requested inside the timed loop, so whatever making it costs counts along with
    // drawing it. Plain entries that have no image function are skipped.
    for (const auto& entry : tove::iconCatalogue())
      if (entry.plain && entry.image) entry.image(arguments)->drawInRect(frame);
    cairo_surface_flush(s.surface);
  }
  NSGraphicsContext::setCurrentContext(nullptr);
}

// Both text benchmarks index this array in the same order, so that they shape the same strings;
// change it for both or neither.
const char* const emojiTitles[] = {"\xF0\x9F\x98\x80", "\xF0\x9F\x9A\x80", "\xF0\x9F\x8E\x89"};

void IconKitText(benchmark::State& state) {
  Surface s(96);
  NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(s.cr, false));
  // Made once outside the loop, so creating the colours is not timed.
  auto black = NSColor::withWhite(0, 1), white = NSColor::withWhite(1, 1);
  for (auto _ : state) {
    IconMonstrStyleKit::drawSMRectBadge(NSMakeRect(0, 0, 96, 96), Behavior::fitProportionally, *black, *white, "42");
    IconMonstrStyleKit::drawEmojiImageLPad22(NSMakeRect(0, 0, 96, 96), Behavior::fitProportionally, emojiTitles[0]);
    IconMonstrStyleKit::drawEmojiImage21(NSMakeRect(0, 0, 96, 96), Behavior::fitProportionally, emojiTitles[1]);
    IconMonstrStyleKit::drawEmojiImageFit16(NSMakeRect(0, 0, 96, 96), Behavior::fitProportionally, emojiTitles[2]);
    cairo_surface_flush(s.surface);
  }
  NSGraphicsContext::setCurrentContext(nullptr);
}

// The same text with Pango: a layout of the text rectangle's width,
// centred, measured, then shown in the clipped rectangle.
void barePangoText(cairo_t* cr, const char* text, const char* family, int weight, double size, double canvas,
                   double x, double y, double w, double h, double lift) {
  // The scale, clip, flip and colour set below all end with the matching restore, so consecutive
  // calls do not affect each other.
  cairo_save(cr);
  // Lets the caller give positions in canvas units: a canvas of 24 is scaled by 4, one of 16 by 6,
  // and either fills the 96-pixel surface.
  cairo_scale(cr, 96 / canvas, 96 / canvas);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  // With hinting and glyph rounding off, advances stay fractional and scale evenly. The options go
  // to the layout's context, so the layout has to be told of the change before it is measured.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(pango_layout_get_context(layout), FALSE);
  pango_layout_context_changed(layout);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  // An absolute size is in canvas units rather than points, so no screen resolution enters into
  // it; Pango counts in 1/1024ths, making 22 into 22528.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  // Centring is relative to this width, and longer text wraps at it.
  pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, text, -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  double textHeight = logical.height / double(PANGO_SCALE);
  // Clipped before the origin moves, while x and y still count from the canvas corner.
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  // Moves the origin to the top edge of the centred text, then flips y, because Pango lays lines
  // downwards. With h 24, a text height of 20 and lift 0.5, the top is at 2 + 0.5 + 20 = 22.5 and
  // the bottom at 2.5. Text taller than the rectangle sticks out at both ends and is clipped.
  cairo_translate(cr, x, y + (h - textHeight) * 0.5 + lift + textHeight);
  cairo_scale(cr, 1, -1);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_restore(cr);
}

void BarePangoText(benchmark::State& state) {
  Surface s(96);
  for (auto _ : state) {
    // The badge's square: radius 6 on its 24-point canvas, drawn at 96.
    cairo_save(s.cr);
    // Four quarter circles of radius 24 around centres 24 in from the edges; Cairo joins each arc
    // to the previous one with a straight side. The new sub-path keeps a line from being drawn to
    // the first arc.
    cairo_new_sub_path(s.cr);
    cairo_arc(s.cr, 72, 24, 24, -M_PI / 2, 0);
    cairo_arc(s.cr, 72, 72, 24, 0, M_PI / 2);
    cairo_arc(s.cr, 24, 72, 24, M_PI / 2, M_PI);
    cairo_arc(s.cr, 24, 24, 24, M_PI, 3 * M_PI / 2);
    cairo_close_path(s.cr);
    cairo_set_source_rgba(s.cr, 0, 0, 0, 1);
    cairo_fill(s.cr);
    cairo_restore(s.cr);
    barePangoText(s.cr, "42", "sans", 500, 22, 24, 0, 0, 24, 24, 0.5);
    barePangoText(s.cr, emojiTitles[0], "Noto Color Emoji", 400, 13, 22, 1, 0, 21, 21, 2);
    barePangoText(s.cr, emojiTitles[1], "Noto Color Emoji", 400, 13, 21, 0, 0, 21, 21, 2);
    barePangoText(s.cr, emojiTitles[2], "Noto Color Emoji", 400, 13, 16, 0, 0, 16, 16, 2);
    cairo_surface_flush(s.surface);
  }
}

void IconKitInnerShadow(benchmark::State& state) {
  Surface s(256);
  NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(s.cr, false));
  for (auto _ : state) {
    IconMonstrStyleKit::drawPavlinBubbleGray(NSMakeRect(0, 0, 256, 256), Behavior::fitProportionally, 18);
    cairo_surface_flush(s.surface);
  }
  NSGraphicsContext::setCurrentContext(nullptr);
}

// Three box blurs of radius r over an A8 surface, rows then columns.
void boxBlur(cairo_surface_t* surface, int r) {
  // Direct access to the pixels needs a flush before it and mark_dirty after it, or Cairo may work
  // with stale contents.
  cairo_surface_flush(surface);
  std::uint8_t* data = cairo_image_surface_get_data(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // Holds the unblurred copy of the current row or column, since results overwrite the pixels in
  // place. The larger dimension makes it fit both directions.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(w, h)));
  for (int pass = 0; pass < 6; ++pass) {
    bool rows = pass % 2 == 0;
    // A column is walked like a row, except that neighbouring pixels are `stride` bytes apart.
    int lines = rows ? h : w, length = rows ? w : h, step = rows ? 1 : stride, lineStep = rows ? stride : 1;
    for (int l = 0; l < lines; ++l) {
      std::uint8_t* p = data + l * lineStep;
      for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = p[i * step];
      int sum = 0;
      // The window for pixel 0 covers only 0 to r; pixels beyond the edge count as zero.
      for (int i = 0; i <= r && i < length; ++i) sum += line[static_cast<std::size_t>(i)];
      for (int i = 0; i < length; ++i) {
        // The divisor stays 2r + 1 at the edges too, so they fade out. With r = 3, a lone 255
        // becomes 36 across seven pixels, and a full window gives 255, which still fits the byte.
        p[i * step] = static_cast<std::uint8_t>(sum / (2 * r + 1));
        // Slides the window on to pixel i + 1: with r = 3 and i = 3, pixel 0 leaves and pixel 7
        // enters, giving 1 to 7.
        if (i - r >= 0) sum -= line[static_cast<std::size_t>(i - r)];
        if (i + r + 1 < length) sum += line[static_cast<std::size_t>(i + r + 1)];
      }
    }
  }
  cairo_surface_mark_dirty(surface);
}

void BareBlurredMask(benchmark::State& state) {
  Surface s(256);
  for (auto _ : state) {
    // The oval white, then the rim: the blurred oval through OUT in a group.
    cairo_save(s.cr);
    cairo_new_path(s.cr);
    // The scale turns the unit circle into the oval. Path points are transformed as they are
    // added, so restoring the matrix afterwards leaves the shape intact.
    cairo_save(s.cr);
    cairo_translate(s.cr, 128.5, 138.5);
    cairo_scale(s.cr, 107.5, 87.5);
    cairo_arc(s.cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(s.cr);
    // Copied before the fill, which consumes the path; the oval is needed twice more below.
    cairo_path_t* oval = cairo_copy_path(s.cr);
    cairo_set_source_rgb(s.cr, 1, 1, 1);
    cairo_fill(s.cr);
    // The oval's bounding box: 128.5 ± 107.5 gives 21 to 236, and 138.5 ± 87.5 gives 51 to 226. It
    // also limits the size of the group pushed next.
    cairo_rectangle(s.cr, 21, 51, 215, 175);
    cairo_clip(s.cr);
    cairo_push_group(s.cr);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 256, 256);
    cairo_t* m = cairo_create(mask);
    // The same flip as in Surface, so the copied path covers the same pixels in the mask as on the
    // surface.
    cairo_translate(m, 0, 256);
    cairo_scale(m, 1, -1);
    cairo_append_path(m, oval);
    cairo_fill(m);
    cairo_destroy(m);
    boxBlur(mask, 3);
    cairo_save(s.cr);
    // The mask is already in device pixels; under the flipped matrix it would be drawn upside
    // down.
    cairo_identity_matrix(s.cr);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_OUT);
    cairo_set_source_rgb(s.cr, 1 / 3.0, 1 / 3.0, 1 / 3.0);
    cairo_mask_surface(s.cr, mask, 0, 0);
    cairo_restore(s.cr);
    // The restore above brought back the flipped matrix, which the path needs, but also the
    // default operator, so OUT is set again. It keeps the source only where the group lacks alpha:
    // nothing remains in the middle, where the blurred alpha is full, and a rim remains near the
    // edge, where it falls off.
    cairo_append_path(s.cr, oval);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_OUT);
    cairo_fill(s.cr);
    // Popping also returns to the operator in force before the push, so the paint composites the
    // rim normally over the white oval.
    cairo_pop_group_to_source(s.cr);
    cairo_paint(s.cr);
    cairo_surface_destroy(mask);
    cairo_path_destroy(oval);
    // Lifts the clip, which would otherwise still apply in the next iteration.
    cairo_restore(s.cr);
    cairo_surface_flush(s.surface);
  }
}

}  // namespace

BENCHMARK(IconKitPaths)->Name("icon_kit_paths")->Arg(32)->Arg(256);
BENCHMARK(BareCairoPaths)->Name("bare_cairo_paths")->Arg(32)->Arg(256);
// Only side 32, to be read beside icon_kit_paths/32; the benchmarks below take no argument because
// their sizes are fixed in their bodies.
BENCHMARK(IconImageDraw)->Name("icon_image_draw")->Arg(32);
BENCHMARK(IconKitText)->Name("icon_kit_text");
BENCHMARK(BarePangoText)->Name("bare_pango_text");
BENCHMARK(IconKitInnerShadow)->Name("icon_kit_inner_shadow");
BENCHMARK(BareBlurredMask)->Name("bare_blurred_mask");

BENCHMARK_MAIN();
