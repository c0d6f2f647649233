// The renderings the ui tests check pixels in: they show what GTK draws
// after the change just made, and they end for a widget that never draws
// however busy the main loop is.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/TestSupport.h"

namespace {

struct Fill {
  double red = 1, green = 0, blue = 0;
};

void drawFill(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
  const auto* fill = static_cast<const Fill*>(data);
  cairo_set_source_rgb(cr, fill->red, fill->green, fill->blue);
  cairo_paint(cr);
}

TEST(PeerChecksUi, ARenderingShowsTheChangeJustMade) {
  ASSERT_TRUE(gtk_init_check());
  Fill fill;
  GtkWidget* window = gtk_window_new();
  GtkWidget* area = gtk_drawing_area_new();
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), 60);
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), 40);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawFill, &fill, nullptr);
  gtk_window_set_child(GTK_WINDOW(window), area);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return gtk_widget_get_mapped(area); }));
  auto red = wendaro::testing::renderedPixels(area);
  ASSERT_GT(red.width(), 0) << "the area never drew";
  EXPECT_EQ(red.at(30, 20).red, 255);
  // Nothing drawn since: the last frame still shows red until GTK paints.
  fill = {0, 0, 1};
  gtk_widget_queue_draw(area);
  auto blue = wendaro::testing::renderedPixels(area);
  EXPECT_EQ(blue.at(30, 20).blue, 255);
  EXPECT_EQ(blue.at(30, 20).red, 0);
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST(PeerChecksUi, AWidgetThatNeverDrawsGivesNoRenderingWhileTheLoopStaysBusy) {
  ASSERT_TRUE(gtk_init_check());
  GtkWidget* window = gtk_window_new();  // never shown
  // Ready at every turn, as a short timer is on a slow machine.
  const guint busy = g_idle_add(+[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  GdkTexture* texture = wendaro::testing::renderWidget(window);
  g_source_remove(busy);
  EXPECT_EQ(texture, nullptr);
  if (texture) g_object_unref(texture);
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
