// Stack layout: 200 rows of label + spacer + pop-up stand-in + button, each
// row a horizontal stack inside one vertical stack, beside a bare GtkBox
// tree of the same widgets. Four figures of one run:
//   StackFirstSolve    a fresh tree's first layout (constraints made, solved,
//                      frames applied), the labels measured on the way
//   GtkBoxFirstLayout  a fresh GtkBox tree measured and allocated
//   StackResolve       the same tree laid out again after a width change
//   GtkBoxRelayout     the GtkBox tree allocated again at the other width
// Goals: first solve <= 3 x the GtkBox first layout; re-solve <= 2 x the
// GtkBox relayout and <= 16 ms.
//
// The pop-up of a package row is a push button here (same size class).
// Needs a display (GTK measures its widgets); it starts an Xvfb of its own.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;
using StackClock = std::chrono::steady_clock;

namespace {

constexpr int rowCount = 200;
constexpr CGFloat wide = 640;
constexpr CGFloat narrow = 520;

std::shared_ptr<NSView> makeStackTree() {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  std::vector<std::shared_ptr<NSView>> rows;
  for (int i = 0; i < rowCount; ++i) {
    basalt::OvStackArguments row;
    row.views = {NSTextField::labelWithString("swift-package-" + std::to_string(i)), factory->makeSpacer(std::nullopt, 8, true),
                 factory->makePushButton("1.2." + std::to_string(i % 10), nullptr), factory->makePushButton("Update", nullptr)};
    rows.push_back(factory->makeHorizontalStack(row));
  }
  basalt::OvStackArguments column;
  column.alignment = NSLayoutAttribute::width;
  column.views = rows;
  auto stack = factory->makeVerticalStack(column);
  auto root = make<NSView>(NSMakeRect(0, 0, wide, 400));
  root->addSubview(stack);
  NSLayoutConstraint::Views views{{"s", stack}};
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|[s]|", 0, nullptr, views));
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("V:|[s]", 0, nullptr, views));
  return root;
}

GtkWidget* makeBoxTree() {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  for (int i = 0; i < rowCount; ++i) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(row), gtk_label_new(("swift-package-" + std::to_string(i)).c_str()));
    GtkWidget* spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(spacer, 8, -1);
    gtk_widget_set_hexpand(spacer, TRUE);
    gtk_box_append(GTK_BOX(row), spacer);
    gtk_box_append(GTK_BOX(row), gtk_button_new_with_label(("1.2." + std::to_string(i % 10)).c_str()));
    gtk_box_append(GTK_BOX(row), gtk_button_new_with_label("Update"));
    gtk_box_append(GTK_BOX(column), row);
  }
  // Rooted, so that it has its style and font, but never shown.
  GtkWidget* window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(window), column);
  return window;
}

void allocateBoxTree(GtkWidget* window, int width) {
  GtkWidget* column = gtk_window_get_child(GTK_WINDOW(window));
  int minimum = 0, natural = 0;
  gtk_widget_measure(column, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
  GtkAllocation allocation{0, 0, width, natural};
  gtk_widget_size_allocate(column, &allocation, -1);
}

double seconds(StackClock::time_point start) { return std::chrono::duration<double>(StackClock::now() - start).count(); }

void StackFirstSolve(benchmark::State& state) {
  for (auto _ : state) {
    auto root = makeStackTree();
    auto start = StackClock::now();
    root->layoutSubtreeIfNeeded();
    state.SetIterationTime(seconds(start));
  }
}
BENCHMARK(StackFirstSolve)->UseManualTime()->Unit(benchmark::kMillisecond);

void GtkBoxFirstLayout(benchmark::State& state) {
  for (auto _ : state) {
    GtkWidget* window = makeBoxTree();
    auto start = StackClock::now();
    allocateBoxTree(window, static_cast<int>(wide));
    state.SetIterationTime(seconds(start));
    gtk_window_destroy(GTK_WINDOW(window));
  }
}
BENCHMARK(GtkBoxFirstLayout)->UseManualTime()->Unit(benchmark::kMillisecond);

void StackResolve(benchmark::State& state) {
  auto root = makeStackTree();
  root->layoutSubtreeIfNeeded();
  bool narrowNow = false;
  for (auto _ : state) {
    narrowNow = !narrowNow;
    auto start = StackClock::now();
    root->setFrameSize(NSSize{narrowNow ? narrow : wide, 400});
    root->layoutSubtreeIfNeeded();
    state.SetIterationTime(seconds(start));
  }
}
BENCHMARK(StackResolve)->UseManualTime()->Unit(benchmark::kMillisecond);

void GtkBoxRelayout(benchmark::State& state) {
  GtkWidget* window = makeBoxTree();
  allocateBoxTree(window, static_cast<int>(wide));
  bool narrowNow = false;
  for (auto _ : state) {
    narrowNow = !narrowNow;
    auto start = StackClock::now();
    allocateBoxTree(window, static_cast<int>(narrowNow ? narrow : wide));
    state.SetIterationTime(seconds(start));
  }
  gtk_window_destroy(GTK_WINDOW(window));
}
BENCHMARK(GtkBoxRelayout)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "StackLayoutBench", false); }
