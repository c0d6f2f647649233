// A plain GTK 4 program of the main window's shape, in C: a GtkApplication
// with a 1134x856 window holding a sidebar list of 13 rows beside a label
// (bench/plain_window.py is the same in Python). The first-frame benchmark
// (bench/first_frame) compares the application's start with it.
//
//   plain_window                 runs until its window is closed;
//   plain_window --first-frame   exits at the first frame the window paints
//                                and prints "frame_at=<seconds>", the
//                                CLOCK_MONOTONIC time of that frame, and
//                                "frame_ms=<ms from main to it>".

#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double monotonicSeconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static double startedAt;

static void afterPaint(GdkFrameClock* clock, gpointer data) {
  (void)clock;
  (void)data;
  const double now = monotonicSeconds();
  printf("frame_at=%.6f\nframe_ms=%.3f\n", now, (now - startedAt) * 1000);
  fflush(stdout);
  _exit(0);
}

static void windowMapped(GtkWidget* window, gpointer data) {
  (void)data;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (clock) g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), NULL);
}

static void activate(GtkApplication* app, gpointer exitAtFirstFrame) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Plain window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1134, 856);
  GtkWidget* sidebar = gtk_list_box_new();
  for (int number = 1; number <= 13; ++number) {
    char text[32];
    snprintf(text, sizeof text, "Section %d", number);
    GtkWidget* row = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(row), 0);
    gtk_list_box_append(GTK_LIST_BOX(sidebar), row);
  }
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), sidebar);
  gtk_widget_set_size_request(scrolled, 220, -1);
  GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_paned_set_start_child(GTK_PANED(paned), scrolled);
  gtk_paned_set_end_child(GTK_PANED(paned), gtk_label_new("Section 1"));
  gtk_window_set_child(GTK_WINDOW(window), paned);
  if (exitAtFirstFrame) g_signal_connect_after(window, "map", G_CALLBACK(windowMapped), NULL);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  startedAt = monotonicSeconds();
  const gboolean exitAtFirstFrame = argc > 1 && strcmp(argv[1], "--first-frame") == 0;
  if (argc > 1 && !exitAtFirstFrame) {
    fprintf(stderr, "usage: %s [--first-frame]\n", argv[0]);
    return 2;
  }
  GtkApplication* app = gtk_application_new("org.example.PlainWindowC", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(activate), GINT_TO_POINTER(exitAtFirstFrame));
  char* args[] = {argv[0], NULL};
  const int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
