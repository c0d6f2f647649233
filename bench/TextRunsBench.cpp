// A catalog text block of many emphasis runs ("*a" repeated, as a hostile
// catalog may send it: 40,000 runs in 80 KB), in a shown window on an Xvfb
// display of its own, beside a plain GtkLabel given the same text as
// markup, in one run, each at 10,000 and 40,000 runs:
//   (a) PlainLabel: gtk_label_set_markup on a wrapping, selectable GtkLabel
//       of the block's width in a GtkScrolledWindow, until GTK has painted
//       the frame that shows it (it shows every line: GTK's own number of
//       lines with ellipsizing takes the square of the runs, 15 s here);
//   (b) TextBlock: the Markdown set as the block's object (its conversion
//       in the converter program, the block's page, the HTML import, the
//       font fixing, the label's text),
//       laid out by the kit and GTK, until GTK has painted the frame that
//       shows it. `vs_plain_label` is its time over (a)'s at the same runs.
// Goal at 40,000 runs: at most 1 s and at most 2× (a); from 10,000 to 40,000
// runs the time grows about 4× (linear), not 16×.
//   (c) LongWord: the block with 190,000 letters as one word (as a hostile
//       catalog may send it: wider than Pango's units hold at the block's
//       font), beside the same letters as ordinary words, timed as (b).
//       `vs_ordinary_words` and `extra_ms` compare the word with the words.
// Goal: the word shows within 1 s of the words.
//
// Run: scripts/bench text_block_runs (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "app/Shell/TextContentVC.h"
#include "bench/BenchSupport.h"
#include "bench/DisplayBenchMain.h"
#include "bench/FrameSettle.h"

namespace {

using namespace appkit;
using Clock = std::chrono::steady_clock;

constexpr CGFloat kBlockWidth = 810;
constexpr int kWindowHeight = 700;

std::string emphasisRuns(std::int64_t runs) {
  std::string text;
  text.reserve(static_cast<std::size_t>(runs) * 2);
  for (std::int64_t i = 0; i < runs; ++i) text += "*a";
  return text;
}

// Counts the frames GTK paints for a toplevel.
struct Frames {
  explicit Frames(GtkWidget* toplevel) {
    spinUntil([&] { return gtk_widget_get_mapped(toplevel) && gtk_widget_get_frame_clock(toplevel); });
    clock = gtk_widget_get_frame_clock(toplevel);
    handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }),
                               &painted);
  }
  ~Frames() { g_signal_handler_disconnect(clock, handler); }
  GdkFrameClock* clock = nullptr;
  gulong handler = 0;
  int painted = 0;
};

// A painted frame in which the label has the height its text takes at its
// width: what a user sees once the text is shown. (Measures take and give
// the margin box.)
void waitUntilShown(Frames& frames, int before, GtkWidget* label) {
  spinUntil([&] {
    graphene_rect_t bounds;
    if (frames.painted <= before || !gtk_widget_compute_bounds(label, label, &bounds) || bounds.size.width <= 0) return false;
    const int width = static_cast<int>(bounds.size.width) + gtk_widget_get_margin_start(label) + gtk_widget_get_margin_end(label);
    const int height = static_cast<int>(bounds.size.height) + gtk_widget_get_margin_top(label) + gtk_widget_get_margin_bottom(label);
    int minimum = 0, natural = 0;
    gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    return height >= natural;
  });
}

// Times every round from `show` (given the round's number) to the frame
// that shows the label's text, once the frames before have settled; the
// seconds a round took on average.
double timeRounds(benchmark::State& state, GtkWidget* toplevel, GtkWidget* label, const std::function<void(int)>& show) {
  Frames frames(toplevel);
  settleFrames();
  int turn = 0;
  double seconds = 0;
  for (auto _ : state) {
    settleFrames();
    const int before = frames.painted;
    auto start = Clock::now();
    show(turn++);
    waitUntilShown(frames, before, label);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  state.counters["height"] = gtk_widget_get_height(label);
  return seconds / static_cast<double>(state.iterations());
}

// Pango markup of the block's text: the label's font once around it, each
// emphasis and strong run as GTK's markup writes them.
std::string markupOf(const NSAttributedString& text, const NSFont& font) {
  std::string markup = "<span font_desc=\"" + font.familyName() + " " + std::to_string(static_cast<int>(font.pointSize())) + "px\">";
  const std::string& bytes = text.string();
  std::size_t byte = 0;
  text.enumerateAttributesInRange(text.fullRange(), 0, [&](const NSAttributes& attributes, NSRange range, bool&) {
    // The run's bytes, counted on from the last run's end.
    std::size_t from = byte;
    for (std::size_t units = 0; units < range.length && byte < bytes.size(); byte = static_cast<std::size_t>(
                                                                                  g_utf8_next_char(bytes.data() + byte) - bytes.data())) {
      units += static_cast<unsigned char>(bytes[byte]) >= 0xF0 ? 2 : 1;
    }
    std::string run = bytes.substr(from, byte - from);
    char* escaped = g_markup_escape_text(run.c_str(), static_cast<gssize>(run.size()));
    auto found = attributes.find(NSFontAttributeName);
    auto runFont = found == attributes.end() ? nullptr : found->second.object<NSFont>();
    bool bold = runFont && runFont->isBold(), italic = runFont && runFont->isItalic();
    markup += std::string(bold ? "<b>" : "") + (italic ? "<i>" : "") + escaped + (italic ? "</i>" : "") + (bold ? "</b>" : "");
    g_free(escaped);
  });
  return markup + "</span>";
}

std::map<std::int64_t, double> plainSecondsPerRuns;

void PlainLabel(benchmark::State& state) {
  // The block's own string, to give the label the same text and runs.
  auto block = make<wendaro::TextContentVC>();
  const std::string markdown = emphasisRuns(state.range(0));
  auto text = block->attributedStringForMarkdown(markdown);
  const std::string markup = markupOf(*text, *block->label()->font());

  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(kBlockWidth) + 20, kWindowHeight);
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
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), label);
  gtk_window_set_child(GTK_WINDOW(window), scrolled);
  gtk_window_present(GTK_WINDOW(window));
  // A text not shown before in every round, as the block gets.
  plainSecondsPerRuns[state.range(0)] = timeRounds(state, window, label, [&](int turn) {
    const std::string round = markup + "\nRound " + std::to_string(turn) + ".";
    gtk_label_set_markup(GTK_LABEL(label), round.c_str());
  });
  gtk_window_destroy(GTK_WINDOW(window));
  settleFrames();
}

// A text block in a shown window, the block's width from its edges.
struct ShownBlock {
  ShownBlock() {
    window = make<NSWindow>(NSMakeRect(0, 0, kBlockWidth + 20, kWindowHeight), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                            NSBackingStoreType::buffered, true);
    auto content = make<NSView>(NSMakeRect(0, 0, kBlockWidth + 20, kWindowHeight));
    window->setContentView(content);
    auto view = block->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(view);
    NSLayoutConstraint::Views views{{"block", view}};
    for (const char* format : {"H:|-10-[block]-10-|", "V:|-10-[block]"}) {
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
    }
    window->makeKeyAndOrderFront(nullptr);
  }
  ~ShownBlock() {
    window->close();
    settleFrames();
  }

  // The seconds a round took on average, each showing the Markdown and a
  // line of its own (setting an equal text again does nothing, and labels
  // share the measurements of texts they showed).
  double secondsPerRound(benchmark::State& state, const std::string& markdown) {
    return timeRounds(state, window->peer()->widget(), block->label()->peer()->widget(), [&](int turn) {
      block->setObject(markdown + "\n\nRound " + std::to_string(turn) + ".");
      spinUntil([&] { return !block->isConverting(); });
    });
  }

  std::shared_ptr<NSWindow> window;
  std::shared_ptr<wendaro::TextContentVC> block = make<wendaro::TextContentVC>();
};

void TextBlock(benchmark::State& state) {
  ShownBlock shown;
  const double perRound = shown.secondsPerRound(state, emphasisRuns(state.range(0)));
  if (auto plain = plainSecondsPerRuns.find(state.range(0)); plain != plainSecondsPerRuns.end() && plain->second > 0) {
    state.counters["vs_plain_label"] = perRound / plain->second;
  }
}

constexpr std::size_t kLongWordLetters = 190000;

// The letters of the long word, as one word or as words of six letters.
std::string longWordLetters(bool oneWord) {
  std::string text;
  text.reserve(kLongWordLetters * 7 / 6 + 1);
  for (std::size_t i = 0; i < kLongWordLetters; ++i) {
    if (!oneWord && i > 0 && i % 6 == 0) text += ' ';
    text += static_cast<char>('a' + (i * 7) % 26);
  }
  return text;
}

double ordinaryWordsSeconds = 0;

void LongWord(benchmark::State& state) {
  const bool oneWord = state.range(0) == 1;
  state.SetLabel(oneWord ? "one word" : "ordinary words");
  ShownBlock shown;
  const double perRound = shown.secondsPerRound(state, longWordLetters(oneWord));
  if (!oneWord) {
    ordinaryWordsSeconds = perRound;
  } else if (ordinaryWordsSeconds > 0) {
    state.counters["vs_ordinary_words"] = perRound / ordinaryWordsSeconds;
    state.counters["extra_ms"] = (perRound - ordinaryWordsSeconds) * 1000;
  }
}

// A fixed number of rounds: one takes a good part of a second at 40,000
// runs, and a minimum of timed seconds would multiply the settling between.
BENCHMARK(PlainLabel)->Arg(10000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(TextBlock)->Arg(10000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
// 0: ordinary words, 1: one word.
BENCHMARK(LongWord)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "text_block_runs"); }
