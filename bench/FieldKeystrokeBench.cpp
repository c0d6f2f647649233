// One keystroke in a text field of a shown window of 300 labels, on an Xvfb
// display of the benchmark's own. The key is real input (XTest); the time
// runs from sending it until GTK has painted the frame after the field's
// model took the new text (its change notice included).
// Goal: <= 16 ms, one frame.
//
// GTK draws with its Cairo renderer here unless GSK_RENDERER says otherwise:
// under Xvfb its GL renderer runs on Mesa's software rasteriser, whose cost
// says nothing about ours.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "bench/FrameSettle.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/XTestInput.h"

using namespace appkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int labelCount = 300;

struct Changes : NSTextFieldDelegate {
  int count = 0;
  void controlTextDidChange(const NSNotification&) override { ++count; }
};

struct KeystrokeScene {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSTextField> field;
  std::shared_ptr<Changes> changes = std::make_shared<Changes>();
  wendaro::testing::XTestInput* input = nullptr;
  int painted = 0;
};

KeystrokeScene& keystrokeScene() {
  static KeystrokeScene* s = [] {
    auto* made = new KeystrokeScene();
    made->input = new wendaro::testing::XTestInput();
    auto window = make<NSWindow>(NSMakeRect(0, 0, 400, 600), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                                 NSBackingStoreType::buffered, true);
    auto content = make<NSView>(NSMakeRect(0, 0, 400, 600));
    window->setContentView(content);
    NSLayoutConstraint::Views views;
    auto field = make<NSTextField>();
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    field->setDelegate(made->changes);
    content->addSubview(field);
    views["field"] = field;
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|-[field]-|", 0, nullptr, views));
    std::string column = "V:|-[field]";
    for (int i = 0; i < labelCount; ++i) {
      auto label = NSTextField::labelWithString("Label " + std::to_string(i));
      label->setTranslatesAutoresizingMaskIntoConstraints(false);
      content->addSubview(label);
      std::string name = "l";
      name += std::to_string(i);
      views[name] = label;
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|-[" + name + "]", 0, nullptr, views));
      column.append("-2-[").append(name).append("]");
    }
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(column, 0, nullptr, views));
    window->makeKeyAndOrderFront(nullptr);
    made->window = window;
    made->field = field;
    GtkWidget* widget = window->peer()->widget();
    spinUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_frame_clock(widget); });
    made->input->focus(widget);
    spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(widget)) != 0; });
    window->makeFirstResponder(field);
    g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++static_cast<KeystrokeScene*>(data)->painted; }), made);
    settleFrames();
    return made;
  }();
  return *s;
}

void KeystrokeUntilFrameDone(benchmark::State& state) {
  KeystrokeScene& s = keystrokeScene();
  int typed = 0;
  for (auto _ : state) {
    // Keep the text short: type, then clear it outside the timing.
    if (typed == 20) {
      state.PauseTiming();
      s.field->setStringValue("");
      typed = 0;
      settleFrames();
      state.ResumeTiming();
    }
    settleFrames();
    int changesBefore = s.changes->count;
    auto start = Clock::now();
    s.input->key("a");
    spinUntil([&] { return s.changes->count > changesBefore; });
    int paintedAfterChange = s.painted;
    spinUntil([&] { return s.painted > paintedAfterChange; });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ++typed;
  }
}
BENCHMARK(KeystrokeUntilFrameDone)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "FieldKeystrokeBench"); }
