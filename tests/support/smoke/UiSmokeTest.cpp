// Proves the ui wrapper: a GTK window maps on the shared Xvfb display.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/support/TestSupport.h"

using wendaro::testing::spinMainLoopUntil;

TEST(UiSmoke, WindowMapsOnSharedDisplay) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the Xvfb fixture gave no display";
  ASSERT_TRUE(gtk_init_check());
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Wendaro");
  gtk_window_present(GTK_WINDOW(window));
  EXPECT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(window); }));
  gtk_window_destroy(GTK_WINDOW(window));
}
