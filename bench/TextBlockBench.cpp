// A catalog text block showing a generated Markdown text of about 30 KB
// (headings, paragraphs with emphasis, code and links, lists and task lists,
// code blocks), in a shown window on an Xvfb display of its own, in one run:
//   (a) CmarkAndPango: bare cmark-gfm's HTML of the Markdown (the
//       application's extensions and options), then
//       pango_parse_markup of markup equivalent to what the block shows
//       (the same text, families, sizes, weights and slants) into a new
//       PangoLayout of the label's width, laid out;
//   (b) text_block_markdown_30k: the text set as the block's object
//       (its conversion in the converter program, the block's page, the HTML
//       import, the font fixing, the label's text), up to the label's
//       laid-out text (the label's GTK peer measured at its width).
//       `vs_cmark_pango` is its time over (a)'s; `main_thread_ms` the
//       main thread's processor time of it, `main_vs_cmark_pango` that over
//       (a)'s time.
// The conversion runs in the converter, whose start (tens of milliseconds)
// the main loop does not wait for; the block's own work on the main thread:
// the goal is at most 2× (a) and at most 16 ms of it.
//
// Run: scripts/bench text_block_markdown_30k (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "app/Shell/TextContentVC.h"
#include "bench/BareCmarkGFM.h"
#include "bench/BenchSupport.h"
#include "bench/MarkdownSample.h"
#include "bench/DisplayBenchMain.h"
#include "bench/FrameSettle.h"

namespace {

using namespace appkit;

constexpr CGFloat kBlockWidth = 810;

const std::string& markdown() { return bench::markdownSample30k(); }

// Pango markup of the attributed string: one span per run.
std::string markupOf(const NSAttributedString& text) {
  std::string markup;
  text.enumerateAttributesInRange(text.fullRange(), 0, [&](const NSAttributes& attributes, NSRange range, bool&) {
    std::string run = text.attributedSubstringFromRange(range)->string();
    char* escaped = g_markup_escape_text(run.c_str(), static_cast<gssize>(run.size()));
    auto found = attributes.find(NSFontAttributeName);
    auto font = found == attributes.end() ? nullptr : found->second.object<NSFont>();
    if (font) {
      // The kit's point sizes are absolute sizes on screen.
      markup += "<span font_desc=\"" + font->familyName() + (font->isBold() ? " Bold" : "") +
                (font->isItalic() ? " Italic" : "") + " " + std::to_string(static_cast<int>(font->pointSize())) + "px\">" +
                escaped + "</span>";
    } else {
      markup += escaped;
    }
    g_free(escaped);
  });
  return markup;
}

// The block in a shown window, its label as wide as the page's blocks.
struct ShownBlock {
  ShownBlock() {
    window = make<NSWindow>(NSMakeRect(0, 0, kBlockWidth + 20, 700), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                            NSBackingStoreType::buffered, true);
    auto content = make<NSView>(NSMakeRect(0, 0, kBlockWidth + 20, 700));
    window->setContentView(content);
    block = make<wendaro::TextContentVC>();
    auto view = block->view();
    view->setFrame(NSMakeRect(10, 10, kBlockWidth, 680));
    content->addSubview(view);
    window->makeKeyAndOrderFront(nullptr);
    spinUntil([this] { return gtk_widget_get_mapped(block->label()->peer()->widget()); });
    settleFrames();
  }
  ~ShownBlock() { window->close(); }
  // The label's text laid out by its peer at the block's width.
  int laidOutHeight() {
    GtkWidget* widget = block->label()->peer()->widget();
    int minimum = 0, natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, static_cast<int>(kBlockWidth), &minimum, &natural, nullptr, nullptr);
    return natural;
  }

  std::shared_ptr<NSWindow> window;
  std::shared_ptr<wendaro::TextContentVC> block;
};

double baselineSecondsPerIteration = 0;

void CmarkAndPango(benchmark::State& state) {
  ShownBlock shown;
  shown.block->setObject(markdown());
  spinUntil([&] { return !shown.block->isConverting(); });
  const std::string markup = markupOf(*shown.block->label()->attributedStringValue());
  PangoContext* context = gtk_widget_create_pango_context(shown.block->label()->peer()->widget());
  int height = 0;
  baselineSecondsPerIteration = bench::secondsPerIteration(state, [&] {
    char* html = bench::bareCmarkGFMToHTML(markdown());
    benchmark::DoNotOptimize(html);
    std::free(html);
    PangoAttrList* attributes = nullptr;
    char* text = nullptr;
    if (!pango_parse_markup(markup.c_str(), -1, 0, &attributes, &text, nullptr, nullptr)) {
      state.SkipWithError("markup does not parse");
      return;
    }
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, text, -1);
    pango_layout_set_attributes(layout, attributes);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_width(layout, static_cast<int>(kBlockWidth * PANGO_SCALE));
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    pango_attr_list_unref(attributes);
    g_free(text);
  });
  g_object_unref(context);
  state.counters["height"] = height;
  state.counters["markup_bytes"] = static_cast<double>(markup.size());
}

void text_block_markdown_30k(benchmark::State& state) {
  ShownBlock shown;
  // A text not shown before in every round: setting an equal text again
  // does nothing, and labels share the measurements of texts they showed.
  int turn = 0, height = 0;
  // Where the time goes: setting the object until its conversion has ended
  // (the converter, import, fonts and the kit's own measuring of the
  // label), and GTK's layout of the label; the main thread's part.
  std::chrono::duration<double> setting{}, measuring{};
  double mainThread = 0;
  auto threadSeconds = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  };
  double seconds = bench::secondsPerIteration(state, [&] {
    std::string text = markdown() + "\nRound " + std::to_string(turn++) + ".\n";
    auto start = std::chrono::steady_clock::now();
    const double threadStart = threadSeconds();
    shown.block->setObject(text);
    spinUntil([&] { return !shown.block->isConverting(); });
    auto set = std::chrono::steady_clock::now();
    height = shown.laidOutHeight();
    mainThread += threadSeconds() - threadStart;
    setting += set - start;
    measuring += std::chrono::steady_clock::now() - set;
  });
  const double iterations = static_cast<double>(state.iterations());
  state.counters["set_ms"] = setting.count() * 1000 / iterations;
  state.counters["gtk_layout_ms"] = measuring.count() * 1000 / iterations;
  state.counters["main_thread_ms"] = mainThread * 1000 / iterations;
  if (baselineSecondsPerIteration > 0) {
    state.counters["main_vs_cmark_pango"] = mainThread / iterations / baselineSecondsPerIteration;
  }
  state.counters["height"] = height;
  auto text = shown.block->label()->attributedStringValue();
  std::size_t runs = 0;
  text->enumerateAttributesInRange(text->fullRange(), 0, [&](const NSAttributes&, NSRange, bool&) { ++runs; });
  state.counters["runs"] = static_cast<double>(runs);
  if (baselineSecondsPerIteration > 0) state.counters["vs_cmark_pango"] = seconds / baselineSecondsPerIteration;
}

BENCHMARK(CmarkAndPango)->Unit(benchmark::kMillisecond);
BENCHMARK(text_block_markdown_30k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "text_block_markdown_30k"); }
