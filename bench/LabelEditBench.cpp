// One label edit in a shown window: 300 labels stacked 2 pt apart, on an Xvfb
// display of the benchmark's own. Two figures of one run:
//   EditUntilFrameDone  the first label's text changed, until GTK has painted
//                       the frame that shows it
//   LayoutPassAlone     the same edit and the model's layout pass, without GTK
// Goal: the first <= 1.5 x the second and <= 16 ms: the GTK work after the
// pass is proportionate to what changed.
//
// GTK draws with its Cairo renderer here unless GSK_RENDERER says otherwise:
// under Xvfb its GL renderer runs on Mesa's software rasteriser, whose cost
// says nothing about ours.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "bench/FrameSettle.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int labelCount = 300;

struct Scene {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSTextField> first;
  int painted = 0;
  bool edited = false;
};

Scene& scene() {
  static Scene* s = [] {
    auto* made = new Scene();
    auto window = make<NSWindow>(NSMakeRect(0, 0, 400, 600), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                                 NSBackingStoreType::buffered, true);
    auto content = make<NSView>(NSMakeRect(0, 0, 400, 600));
    window->setContentView(content);
    NSLayoutConstraint::Views views;
    std::string column = "V:|-";
    for (int i = 0; i < labelCount; ++i) {
      auto label = NSTextField::labelWithString("Label " + std::to_string(i));
      label->setTranslatesAutoresizingMaskIntoConstraints(false);
      content->addSubview(label);
      std::string name = "l" + std::to_string(i);
      views[name] = label;
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|-[" + name + "]", 0, nullptr, views));
      column += (i == 0 ? "[" : "-2-[") + name + "]";
      if (i == 0) made->first = label;
    }
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(column, 0, nullptr, views));
    window->makeKeyAndOrderFront(nullptr);
    made->window = window;
    GtkWidget* widget = window->peer()->widget();
    spinUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_frame_clock(widget); });
    g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++static_cast<Scene*>(data)->painted; }), made);
    settleFrames();
    return made;
  }();
  return *s;
}

void edit(Scene& s) {
  s.edited = !s.edited;
  s.first->setStringValue(s.edited ? "Label 0, edited" : "Label 0");
}

void waitForFrame(Scene& s, int before) {
  spinUntil([&] { return s.painted > before; });
}

// Times each edit until GTK's frame is done, or until the layout pass alone
// is done (GTK then catches up outside the timing).
void timeEdits(benchmark::State& state, bool passAlone) {
  Scene& s = scene();
  for (auto _ : state) {
    settleFrames();
    int before = s.painted;
    auto start = Clock::now();
    edit(s);
    if (passAlone) {
      s.window->layoutIfNeeded();
    } else {
      waitForFrame(s, before);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    waitForFrame(s, before);
  }
}

// A fixed number of edits: each also waits for the frame clock to settle,
// which a minimum of timed seconds would multiply when the timed part is
// short (the pass alone ran for minutes).
constexpr int edits = 300;

void EditUntilFrameDone(benchmark::State& state) { timeEdits(state, false); }
BENCHMARK(EditUntilFrameDone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(edits);

void LayoutPassAlone(benchmark::State& state) { timeEdits(state, true); }
BENCHMARK(LayoutPassAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(edits);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "LabelEditBench"); }
