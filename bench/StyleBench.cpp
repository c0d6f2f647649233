// The shared style beside what it stands on, in the same run:
// - style_h1_font: reading fonts().textFont().h1 (the font manager is asked
//   every time); bare_pango_font_load: the same family, weight and size
//   loaded from the Pango font map;
// - service_icon_lookup: serviceIcon for a kind with a picture (a path and a
//   lazy image); bare_path_lookup: the bundle's path lookups the picture
//   lookup makes (PNG, then SVG) and a file-exists test;
// - style_template_draw/24: a style template image drawn tinted into a
//   24-pixel surface; bare_masked_draw/24: the kit's draw method into a
//   group used as a mask of the tint with bare Cairo.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/Foundation/Bundle.h"
#include "ToveCore/Style/ToveStyle.h"

using namespace appkit;
using tove::ToveStyle;

namespace {

void StyleH1Font(benchmark::State& state) {
  auto style = ToveStyle::shared();
  for (auto _ : state) benchmark::DoNotOptimize(style->fonts().textFont().h1());
}

void BarePangoFontLoad(benchmark::State& state) {
  auto h1 = ToveStyle::shared()->fonts().textFont().h1();
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  for (auto _ : state) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, h1->familyName().c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(h1->pangoWeight()));
    pango_font_description_set_absolute_size(description, 48 * PANGO_SCALE);
    PangoFont* font = pango_font_map_load_font(map, context, description);
    benchmark::DoNotOptimize(font);
    g_object_unref(font);
    pango_font_description_free(description);
  }
  g_object_unref(context);
}

void ServiceIconLookup(benchmark::State& state) {
  auto style = ToveStyle::shared();
  for (auto _ : state) benchmark::DoNotOptimize(style->serviceIcon("org.orvane.orv1.slack"));
}

void BarePathLookup(benchmark::State& state) {
  auto bundle = tove::toveStyleImageBundle();
  for (auto _ : state) {
    auto path = bundle->pathForResource("SlackServiceIcon", "png");
    if (!path) path = bundle->pathForResource("SlackServiceIcon", "svg");
    benchmark::DoNotOptimize(path && g_file_test(path->c_str(), G_FILE_TEST_IS_REGULAR));
  }
}

struct Surface {
  explicit Surface(int side) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cr = cairo_create(surface);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

void StyleTemplateDraw(benchmark::State& state) {
  int side = static_cast<int>(state.range(0));
  Surface s(side);
  auto gear = ToveStyle::shared()->icons().templates.gear;
  const RGBAColor tint{0.2, 0.2, 0.2, 1};
  for (auto _ : state) {
    gear->drawHandler(s.cr, NSMakeRect(0, 0, side, side), true, NSCompositingOperation::sourceOver, 1, tint);
    cairo_surface_flush(s.surface);
  }
}

void BareMaskedDraw(benchmark::State& state) {
  int side = static_cast<int>(state.range(0));
  Surface s(side);
  auto black = NSColor::blackColor();
  for (auto _ : state) {
    cairo_save(s.cr);
    cairo_push_group(s.cr);
    // The kit draws y up.
    cairo_translate(s.cr, 0, side);
    cairo_scale(s.cr, 1, -1);
    NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(s.cr, false));
    tove::IconMonstrStyleKit::drawImGear2(NSMakeRect(0, 0, side, side),
                                          tove::IconMonstrStyleKit::ResizingBehavior::fitProportionally, *black);
    NSGraphicsContext::setCurrentContext(nullptr);
    cairo_pattern_t* group = cairo_pop_group(s.cr);
    cairo_set_source_rgba(s.cr, 0.2, 0.2, 0.2, 1);
    cairo_mask(s.cr, group);
    cairo_pattern_destroy(group);
    cairo_restore(s.cr);
    cairo_surface_flush(s.surface);
  }
}

}  // namespace

BENCHMARK(StyleH1Font)->Name("style_h1_font");
BENCHMARK(BarePangoFontLoad)->Name("bare_pango_font_load");
BENCHMARK(ServiceIconLookup)->Name("service_icon_lookup");
BENCHMARK(BarePathLookup)->Name("bare_path_lookup");
BENCHMARK(StyleTemplateDraw)->Name("style_template_draw")->Arg(24);
BENCHMARK(BareMaskedDraw)->Name("bare_masked_draw")->Arg(24);

BENCHMARK_MAIN();
