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
// text_block_stall/KIND/fetched and /at_start: the longest stall of the
// main loop (a probe every millisecond at the priority of input events
// notes the longest wait between its runs) for the texts a hostile or
// careless catalog may hold, each KIND:
//   addresses_60k, _120k, _240k  "http://e.example/a " 3,150, 6,300, 12,600 times
//   links_240k                   "[a](http://e.example/a) " 10,000 times
//   mixed_224k                   "[a](http://e.example/a) *b* `c` " 7,000 times
//   emphasis_256k                "*a* " 64,000 times
//   one_line                     "One line of text." (at_start only: the anchor)
// fetched: the text set as the block's object in a shown window (as a
// catalog fetched after the window shows gives it), until a painted frame
// shows it formatted (or as plain text, when its conversion failed);
// at_start: a new window whose block has the text before the window shows
// (as a cached catalog gives it at the start), until the same frame.
// Beside each, in the same run: a plain GTK 4 window's wrapping, selectable
// GtkLabel of the block's width given the text the block shows, as markup
// (its links as links, its emphasis as emphasis), set in a shown window
// (fetched) or before the window shows (at_start), until a painted frame
// shows it. Counters: stall_ms and plain_stall_ms, the longest stalls;
// stall_goal_ms = 1.2 × plain_stall_ms + 50 (the goal for stall_ms);
// shown_ms, the time to the frame that shows the block's text; at_start:
// frame_ms, the time to the window's first frame (the start a user waits
// for), and vs_one_line, frame_ms over the one-line block's (goal: at most
// 1.2); shown_chars, the characters the block shows.
//
// Run: scripts/bench text_block_markdown_30k (Release build in build-release/);
// the stalls alone: build-release/bench/text_block_markdown_30k
// --benchmark_filter=text_block_stall.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "app/Shell/TextContentVC.h"
#include "bench/BareCmarkGFM.h"
#include "bench/BenchSupport.h"
#include "bench/MarkdownSample.h"
#include "bench/DisplayBenchMain.h"
#include "bench/FrameSettle.h"
#include "bench/HostileTexts.h"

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

using Clock = std::chrono::steady_clock;

using Kind = bench::HostileText;
const auto& kinds = bench::hostileTexts;
constexpr int oneLineKind = bench::oneLineText;

// The longest wait of the main loop between runs of a probe that runs
// every millisecond at the priority of input events.
struct StallProbe {
  StallProbe() : last(Clock::now()) {
    source = g_timeout_add_full(G_PRIORITY_DEFAULT, 1, +[](gpointer data) -> gboolean {
      static_cast<StallProbe*>(data)->note();
      return G_SOURCE_CONTINUE;
    }, this, nullptr);
  }
  ~StallProbe() { g_source_remove(source); }
  void note() {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  }
  double longestMs() {
    note();
    return std::chrono::duration<double, std::milli>(longest).count();
  }
  Clock::time_point last;
  Clock::duration longest{};
  guint source = 0;
};

// Counts the frames GTK paints for a toplevel (which may come later), and
// notes when each was painted.
struct PaintedFrames {
  explicit PaintedFrames(std::function<GtkWidget*()> toplevel) : toplevel(std::move(toplevel)) {}
  ~PaintedFrames() {
    if (clock) g_signal_handler_disconnect(clock, handler);
  }
  // Follows the toplevel's frame clock once it has one.
  int painted() {
    GtkWidget* widget = toplevel();
    if (!clock && widget && (clock = gtk_widget_get_frame_clock(widget))) {
      handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                   static_cast<PaintedFrames*>(data)->times.push_back(Clock::now());
                                 }),
                                 this);
    }
    return static_cast<int>(times.size());
  }
  std::function<GtkWidget*()> toplevel;
  GdkFrameClock* clock = nullptr;
  gulong handler = 0;
  std::vector<Clock::time_point> times;
};

// Whether the label widget is on screen with the height its text takes at
// its width.
bool settledLabel(GtkWidget* label) {
  graphene_rect_t bounds;
  if (!label || !gtk_widget_get_mapped(label) || !gtk_widget_compute_bounds(label, label, &bounds) || bounds.size.width <= 0) return false;
  int minimum = 0, natural = 0;
  gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, static_cast<int>(bounds.size.width), &minimum, &natural, nullptr, nullptr);
  return static_cast<int>(bounds.size.height) >= natural;
}

// Pango markup of the text the block shows: its links as links, its bold
// and italic runs as such (GtkLabel takes the links out of the markup, as
// the block's label gets them).
std::string linkMarkupOf(const NSAttributedString& text) {
  std::string markup;
  const std::string& bytes = text.string();
  std::size_t byte = 0;
  text.enumerateAttributesInRange(text.fullRange(), 0, [&](const NSAttributes& attributes, NSRange range, bool&) {
    const std::size_t from = byte;
    for (std::size_t units = 0; units < range.length && byte < bytes.size();
         byte = static_cast<std::size_t>(g_utf8_next_char(bytes.data() + byte) - bytes.data())) {
      units += static_cast<unsigned char>(bytes[byte]) >= 0xF0 ? 2 : 1;
    }
    const std::string run = bytes.substr(from, byte - from);
    char* escaped = g_markup_escape_text(run.c_str(), static_cast<gssize>(run.size()));
    std::string piece = escaped;
    g_free(escaped);
    auto font = attributes.count(NSFontAttributeName) ? attributes.at(NSFontAttributeName).object<NSFont>() : nullptr;
    if (font && font->isItalic()) piece = "<i>" + piece + "</i>";
    if (font && font->isBold()) piece = "<b>" + piece + "</b>";
    if (auto link = attributes.find(NSLinkAttributeName); link != attributes.end()) {
      std::string uri;
      if (auto url = link->second.object<foundation::URL>()) uri = url->absoluteString();
      else if (const std::string* string = link->second.asString()) uri = *string;
      char* href = g_markup_escape_text(uri.c_str(), static_cast<gssize>(uri.size()));
      piece = std::string("<a href=\"") + href + "\">" + piece + "</a>";
      g_free(href);
    }
    markup += piece;
  });
  return markup;
}

struct StallRun {
  double stallMs = 0;
  double shownMs = 0;
  // To the first frame painted after the start.
  double frameMs = 0;
};

// Runs the main loop from `start` until a painted frame shows the label
// settled and `ready` holds; the longest stall and the time it took.
StallRun runUntilShown(const std::function<GtkWidget*()>& toplevel, const std::function<GtkWidget*()>& label,
                       const std::function<void()>& start, const std::function<bool()>& ready) {
  PaintedFrames frames(toplevel);
  StallProbe probe;
  const auto began = Clock::now();
  const int before = frames.painted();
  start();
  spinUntil([&] { return frames.painted() > before && ready() && settledLabel(label()); });
  // One frame more: the one that shows it, drawn after it settled.
  const int settled = frames.painted();
  spinUntil([&] { return frames.painted() > settled; });
  auto msSince = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - began).count(); };
  return {probe.longestMs(), msSince(Clock::now()), msSince(frames.times[static_cast<std::size_t>(before)])};
}

// A plain GTK 4 window with a wrapping, selectable label of the block's
// width showing the markup: set in the shown window, or before it shows.
StallRun plainLabelRun(const std::string& markup, bool atStart) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(kBlockWidth) + 20, 700);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  gtk_widget_set_margin_start(label, 10);
  gtk_widget_set_margin_end(label, 10);
  PangoAttrList* font = pango_attr_list_new();
  pango_attr_list_insert(font, pango_attr_size_new_absolute(18 * PANGO_SCALE));
  gtk_label_set_attributes(GTK_LABEL(label), font);
  pango_attr_list_unref(font);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), label);
  gtk_window_set_child(GTK_WINDOW(window), scrolled);
  StallRun run;
  if (atStart) {
    run = runUntilShown([&] { return window; }, [&] { return label; }, [&] {
      gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
      gtk_window_present(GTK_WINDOW(window));
    }, [] { return true; });
  } else {
    gtk_window_present(GTK_WINDOW(window));
    spinUntil([&] { return settledLabel(label); });
    settleFrames();
    run = runUntilShown([&] { return window; }, [&] { return label; },
                        [&] { gtk_label_set_markup(GTK_LABEL(label), markup.c_str()); }, [] { return true; });
  }
  gtk_window_destroy(GTK_WINDOW(window));
  settleFrames();
  return run;
}

// A window of the block's width with the block in it, shown at once or
// once the block has its text.
struct StallBlock {
  StallBlock() {
    window = make<NSWindow>(NSMakeRect(0, 0, kBlockWidth + 20, 700), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                            NSBackingStoreType::buffered, true);
    auto content = make<NSView>(NSMakeRect(0, 0, kBlockWidth + 20, 700));
    window->setContentView(content);
    auto view = block->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
    NSLayoutConstraint::Views views{{"block", view}};
    for (const char* format : {"H:|-10-[block]-10-|", "V:|-10-[block]"}) {
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
    }
  }
  ~StallBlock() {
    window->close();
    settleFrames();
  }
  bool shown() { return !block->isConverting() && block->label()->alphaValue() == 1; }
  StallRun run(const std::string& text, bool atStart) {
    auto toplevel = [&]() -> GtkWidget* { return window->peer() ? window->peer()->widget() : nullptr; };
    auto label = [&]() -> GtkWidget* { return block->label()->peer() ? block->label()->peer()->widget() : nullptr; };
    if (atStart) {
      return runUntilShown(toplevel, label, [&] {
        block->setObject(text);
        window->makeKeyAndOrderFront(nullptr);
      }, [&] { return shown(); });
    }
    window->makeKeyAndOrderFront(nullptr);
    spinUntil([&] { return settledLabel(label()); });
    settleFrames();
    return runUntilShown(toplevel, label, [&] { block->setObject(text); }, [&] { return shown(); });
  }
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<wendaro::TextContentVC> block = make<wendaro::TextContentVC>();
};

double oneLineFrameMs = 0;

void TextBlockStall(benchmark::State& state) {
  const Kind& kind = kinds[state.range(0)];
  const bool atStart = state.range(1) != 0;
  state.SetLabel(std::string(kind.name) + (atStart ? "/at_start" : "/fetched"));
  double stall = 0, shown = 0, frame = 0, plainStall = 0, plainShown = 0;
  std::size_t shownCharacters = 0;
  int turn = 0;
  for (auto _ : state) {
    // A text not shown before in each round (labels share the
    // measurements of texts they showed).
    const std::string text = kind.text() + "\n\nRound " + std::to_string(turn++) + ".";
    std::string markup;
    {
      StallBlock block;
      const StallRun ours = block.run(text, atStart);
      auto shownText = block.block->label()->attributedStringValue();
      markup = linkMarkupOf(*shownText);
      shownCharacters = static_cast<std::size_t>(g_utf8_strlen(shownText->string().c_str(), -1));
      stall = std::max(stall, ours.stallMs);
      shown += ours.shownMs;
      frame += ours.frameMs;
      state.SetIterationTime(ours.shownMs / 1000);
    }
    const StallRun plain = plainLabelRun(markup, atStart);
    plainStall = std::max(plainStall, plain.stallMs);
    plainShown += plain.shownMs;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["stall_ms"] = stall;
  state.counters["plain_stall_ms"] = plainStall;
  state.counters["stall_goal_ms"] = 1.2 * plainStall + 50;
  state.counters["shown_ms"] = shown / n;
  state.counters["plain_shown_ms"] = plainShown / n;
  state.counters["shown_chars"] = static_cast<double>(shownCharacters);
  if (!atStart) return;
  state.counters["frame_ms"] = frame / n;
  if (state.range(0) == oneLineKind) oneLineFrameMs = frame / n;
  if (oneLineFrameMs > 0) state.counters["vs_one_line"] = frame / n / oneLineFrameMs;
}

BENCHMARK(CmarkAndPango)->Unit(benchmark::kMillisecond);
BENCHMARK(text_block_markdown_30k)->Unit(benchmark::kMillisecond);
// The one-line block first: the anchor of vs_one_line.
BENCHMARK(TextBlockStall)
    ->Name("text_block_stall")
    ->ArgsProduct({{oneLineKind, 0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "text_block_markdown_30k"); }
