#pragma once
// Scrolling benchmarks of shown windows: a scrolled view stepped one
// viewport at a time (back to the top after the end), each step timed until
// GTK has painted the next frame. The kit's clip views and the baselines'
// GtkAdjustments are stepped alike.

#include <gtk/gtk.h>

#include <chrono>

#include "Platform/AppKit/NSScrollView.h"
#include "bench/FrameSettle.h"

// Waits until the window is mapped with a frame clock, then counts the
// frames it paints into `painted` and lets the clock settle.
inline void countPaintsOfShownWindow(GtkWidget* window, int* painted) {
  spinUntil([&] { return gtk_widget_get_mapped(window) && gtk_widget_get_frame_clock(window); });
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                   G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }), painted);
  settleFrames();
}

// Runs one step and answers the seconds until the next paint; `model`
// (when given) gets the seconds the step itself took.
template <class Step>
double timeStepUntilPainted(const int& painted, Step step, double* model = nullptr) {
  const int before = painted;
  const auto start = std::chrono::steady_clock::now();
  step();
  if (model) *model += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  spinUntil([&] { return painted > before; });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double stepClipView(appkit::NSClipView& clip, const int& painted, double* model = nullptr) {
  const appkit::NSPoint at = clip.offsetFromTopLeft();
  const appkit::CGFloat page = clip.bounds().size.height;
  const bool atEnd = at.y + page >= clip.documentRect().size.height - 0.5;
  return timeStepUntilPainted(painted, [&] {
    clip.scrollToPoint(clip.pointForOffsetFromTopLeft(appkit::NSPoint{0, atEnd ? 0 : at.y + page}));
  }, model);
}

// A baseline of GTK's own lists: a window showing a view in a scrolled
// window, its vertical adjustment and its painted frames.
struct GtkScrollScene {
  GtkWidget* window = nullptr;
  GtkAdjustment* adjustment = nullptr;
  int painted = 0;
};

// Shows the view (a GtkListView or GtkGridView) scrolled in a new window.
inline GtkScrollScene* showScrolledBaseline(GtkWidget* view, int width, int height) {
  auto* scene = new GtkScrollScene();
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
  scene->window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(scene->window), width, height);
  gtk_window_set_child(GTK_WINDOW(scene->window), scrolled);
  gtk_window_present(GTK_WINDOW(scene->window));
  scene->adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  countPaintsOfShownWindow(scene->window, &scene->painted);
  return scene;
}

// A list item factory of GtkLabels, each made ready by `setup`, showing the
// texts of a GtkStringList.
inline GtkListItemFactory* labelItemFactory(void (*setup)(GtkLabel* label)) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
                     GtkWidget* label = gtk_label_new(nullptr);
                     reinterpret_cast<void (*)(GtkLabel*)>(data)(GTK_LABEL(label));
                     gtk_list_item_set_child(item, label);
                   }),
                   reinterpret_cast<gpointer>(setup));
  g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
                     auto* object = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                     gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(object));
                   }),
                   nullptr);
  return factory;
}

// A grid item factory of the repository cells' bare counterpart, 220 x 80:
// an image and two labels, the title of a GtkStringList's item and
// `summary` (a text that outlives the factory).
inline GtkListItemFactory* titleCellFactory(const char* summary) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
                     GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
                     gtk_widget_set_size_request(box, 220, 80);
                     GtkWidget* image = gtk_image_new_from_icon_name("package-x-generic");
                     gtk_image_set_pixel_size(GTK_IMAGE(image), 64);
                     GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
                     gtk_box_append(GTK_BOX(texts), gtk_label_new(nullptr));
                     gtk_box_append(GTK_BOX(texts), gtk_label_new(nullptr));
                     gtk_box_append(GTK_BOX(box), image);
                     gtk_box_append(GTK_BOX(box), texts);
                     gtk_list_item_set_child(item, box);
                   }),
                   nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
                     const char* title = gtk_string_object_get_string(GTK_STRING_OBJECT(gtk_list_item_get_item(item)));
                     GtkWidget* texts = gtk_widget_get_last_child(gtk_list_item_get_child(item));
                     gtk_label_set_text(GTK_LABEL(gtk_widget_get_first_child(texts)), title);
                     gtk_label_set_text(GTK_LABEL(gtk_widget_get_last_child(texts)), static_cast<const char*>(data));
                   }),
                   const_cast<char*>(summary));
  return factory;
}

inline double stepAdjustment(GtkAdjustment* adjustment, const int& painted) {
  const double value = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  const bool atEnd = value + page >= gtk_adjustment_get_upper(adjustment) - 0.5;
  return timeStepUntilPainted(painted, [&] { gtk_adjustment_set_value(adjustment, atEnd ? 0 : value + page); });
}
