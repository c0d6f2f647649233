// A slide between two pages of 300 labels each, in a page controller shown
// on an Xvfb display of the benchmark's own: PageSlide/300 times each frame
// of the running slides, from the frame clock's first phase to its
// after-paint (the models' frames moved, GTK's layout, snapshot and
// rendering). Slides alternate forward and back; only frames during a slide
// count. Goal: <= 16 ms a frame.
//
// GTK draws with its Cairo renderer here unless GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>

#include "Basalt/UI/AppKit/ViewControllers/OvPageViewController.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "bench/FrameSettle.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "tests/Basalt/UI/AppKit/KitDemoContainers.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int labelsPerPage = 300;

struct SlideScene {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<basalt::OvPageViewController> pages;
  bool inFrame = false;
  Clock::time_point frameStart;
  double lastFrame = 0;
  int frames = 0;
};

void frameBegins(GdkFrameClock*, gpointer data) {
  auto* s = static_cast<SlideScene*>(data);
  if (s->inFrame) return;
  s->inFrame = true;
  s->frameStart = Clock::now();
}

void frameEnds(GdkFrameClock*, gpointer data) {
  auto* s = static_cast<SlideScene*>(data);
  if (!s->inFrame) return;
  s->inFrame = false;
  s->lastFrame = std::chrono::duration<double>(Clock::now() - s->frameStart).count();
  ++s->frames;
}

SlideScene& slideScene() {
  static SlideScene* s = [] {
    auto* made = new SlideScene();
    made->pages = make<basalt::OvPageViewController>(basalt::OvPageViewController::TransitionStyle::scroll,
                                                     basalt::OvPageViewController::NavigationOrientation::horizontal);
    made->pages->view()->setFrameSize(NSSize{640, 3200});
    made->window = make<NSWindow>(NSMakeRect(0, 0, 640, 480), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                                  NSBackingStoreType::buffered, false);
    made->window->setContentViewController(made->pages);
    made->window->setContentSize(NSSize{640, 480});
    made->pages->replaceViewControllers(basalt::OvPageViewController::Pages{wendaro::testing::makeKitDemoPage(1, labelsPerPage),
                                                                            wendaro::testing::makeKitDemoPage(2, labelsPerPage)});
    made->window->makeKeyAndOrderFront(nullptr);
    GtkWidget* widget = made->window->peer()->widget();
    spinUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_frame_clock(widget); });
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    for (const char* phase : {"flush-events", "before-paint", "update", "layout"}) {
      g_signal_connect(clock, phase, G_CALLBACK(frameBegins), made);
    }
    g_signal_connect(clock, "after-paint", G_CALLBACK(frameEnds), made);
    settleFrames();
    return made;
  }();
  return *s;
}

void PageSlide(benchmark::State& state) {
  SlideScene& s = slideScene();
  bool forward = true;
  int slides = 0;
  for (auto _ : state) {
    if (!s.pages->isSwitching()) {
      forward ? s.pages->moveForward(nullptr) : s.pages->moveBackward(nullptr);
      forward = !forward;
      ++slides;
    }
    // The next frame painted while the slide still runs.
    int before = s.frames;
    spinUntil([&] { return s.frames > before; });
    state.SetIterationTime(s.lastFrame);
  }
  spinUntil([&] { return !s.pages->isSwitching(); });
  state.counters["slides"] = slides;
}
BENCHMARK(PageSlide)->Name("PageSlide/300")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "PageSlideBench"); }
