// Text measuring against bare Pango, same run (ratios are what count):
//   LabelRemeasure/Kit   a wrapping label of 300 words re-measured at
//                        alternating widths 200 and 400 (no peer: the cell
//                        measures with Pango)
//   LabelRemeasure/Bare  pango_layout_set_width + get_pixel_extents on one
//                        layout of the same text and font
//   CharacterIndex/Kit   NSLayoutManager.characterIndexAtPoint over a laid
//                        out text of 5,000 characters
//   CharacterIndex/Bare  pango_layout_xy_to_index on the same layout
// Goal: each Kit figure <= 1.5 x its Bare one.

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>

#include "Basalt/UI/AppKit/Views/OvTextSizer.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/TextLayout.h"

using namespace appkit;

namespace {

// Builds the same text on every call, so both sides of a pair measure identical words. Words are
// joined by single spaces, and a count of 0 gives an empty string.
std::string words(int count) {
  static const char* const list[] = {"layout", "of", "text", "wraps", "at", "the", "width", "given", "kit", "label"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    // 7 and 10 share no factor, so ten steps visit every entry once (0, 7, 4, 1, 8, ...) before
    // the order repeats.
    text += list[(i * 7) % 10];
  }
  return text;
}

void LabelRemeasureKit(benchmark::State& state) {
  auto label = NSTextField::wrappingLabelWithString(words(300));
  int i = 0;
  for (auto _ : state) {
    // The first pass uses 200, the next 400, so no two passes in a row ask for the same width.
    CGFloat width = (i++ % 2) ? 400 : 200;
    benchmark::DoNotOptimize(label->intrinsicContentSizeForWidth(width));
  }
}
BENCHMARK(LabelRemeasureKit)->Name("LabelRemeasure/Kit")->Unit(benchmark::kMicrosecond);

void LabelRemeasureBare(benchmark::State& state) {
  auto font = NSFont::systemFontOfSize(13);
  PangoLayout* layout = pango_layout_new(sharedMeasuringContext());
  PangoFontDescription* description = font->newPangoDescription();
  pango_layout_set_font_description(layout, description);
  // The layout keeps its own copy of the description, so this one can go at once.
  pango_font_description_free(description);
  std::string text = words(300);
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  int i = 0;
  for (auto _ : state) {
    // Same order as the Kit loop, each width 4 less than the one passed there.
    int width = (i++ % 2) ? 396 : 196;
    // Pango takes widths in its own units: 196 becomes 200704. A changed width discards the broken
    // lines, so the extents call below has to wrap the text again; an unchanged one would cost
    // almost nothing.
    pango_layout_set_width(layout, width * PANGO_SCALE);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    benchmark::DoNotOptimize(logical);
  }
  g_object_unref(layout);
}
BENCHMARK(LabelRemeasureBare)->Name("LabelRemeasure/Bare")->Unit(benchmark::kMicrosecond);

struct LaidOut {
  std::shared_ptr<NSTextStorage> storage = make<NSTextStorage>(words(850).substr(0, 5000));
  std::shared_ptr<NSLayoutManager> manager = make<NSLayoutManager>();
  std::shared_ptr<NSTextContainer> container = make<NSTextContainer>(NSSize{400, 0});
  LaidOut() {
    storage->addLayoutManager(manager);
    manager->addTextContainer(container);
    // The result is dropped; asking here keeps any layout work this needs out of the timed loops.
    manager->usedRectForTextContainer(*container);
  }
};

void CharacterIndexKit(benchmark::State& state) {
  LaidOut text;
  NSRect used = text.manager->usedRectForTextContainer(*text.container);
  int i = 0;
  for (auto _ : state) {
    // Points scatter over the text: pass 11 gives x 407 % 390 = 17. The used height must truncate
    // to at least 1, or the modulo divides by zero.
    NSPoint point{static_cast<CGFloat>((i * 37) % 390), static_cast<CGFloat>((i * 13) % static_cast<int>(used.size.height))};
    ++i;
    benchmark::DoNotOptimize(text.manager->characterIndexAtPoint(point, *text.container, 0));
  }
}
BENCHMARK(CharacterIndexKit)->Name("CharacterIndex/Kit")->Unit(benchmark::kMicrosecond);

void CharacterIndexBare(benchmark::State& state) {
  LaidOut text;
  // Borrowed from the manager, so it is not unreferenced here, unlike the layout in
  // LabelRemeasureBare.
  PangoLayout* layout = text.manager->pangoLayout();
  NSRect used = text.manager->usedRectForTextContainer(*text.container);
  int i = 0;
  for (auto _ : state) {
    int x = (i * 37) % 390, y = (i * 13) % static_cast<int>(used.size.height);
    ++i;
    int index = 0, trailing = 0;
    // Same points as the Kit loop, with x moved 5 left. An x below 5 turns negative; Pango then
    // returns false but still sets the nearest index.
    benchmark::DoNotOptimize(pango_layout_xy_to_index(layout, (x - 5) * PANGO_SCALE, y * PANGO_SCALE, &index, &trailing));
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(CharacterIndexBare)->Name("CharacterIndex/Bare")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
