#pragma once
// The label peer's widget: a GtkLabel that keeps what it measured until
// something that lays its text out differently changes. GTK forgets a
// widget's measurements whenever a resize is queued, and a label queues one
// for every attribute list it is given, equal or not; a new widget (a row
// or item made again) has none. A wrapping label costs GTK a layout at the
// smallest width, one at its natural width and one at each width asked.
//
// GtkLabel answers the same for the same inputs: its text as laid out (with
// the attributes of its style, colours aside), its font, language,
// direction, resolution and font options, and its wrap, ellipsize, line and
// width settings. Labels share the answers for equal inputs (the most
// recent few thousand inputs are kept); a property notice, style change,
// new root or other desktop setting has a label compare its inputs again
// before it next measures. The answers are content sizes: GTK adds the
// margins, border and padding of the current style around them.
//
// A wrapping label with a line limit (setLabelLineLimit) measures and shows
// at most that many lines in all: its height for a width is that of its
// first lines, it draws nothing below them, and the last one it shows is
// truncated with "…" when its paragraph goes on (appkit::TruncatedLine),
// as GTK's own number of lines with ellipsizing would show it. GTK's own
// has Pango truncate the whole rest of the paragraph, in time that grows
// with the square of its runs.
//
// A focusable label whose text cannot be selected takes the keyboard as a
// plain widget does (GtkLabel's own would refuse it).

#include <gtk/gtk.h>

namespace appkit {

// A new label widget (floating, as gtk_label_new's), of the accessible
// role given.
GtkWidget* newMeasuringLabel(GtkAccessibleRole role = GTK_ACCESSIBLE_ROLE_LABEL);
// The most lines a wrapping label widget shows, 0 for no limit (other
// widgets are left alone).
void setLabelLineLimit(GtkWidget* widget, int lines);
// Where a selectable label widget puts its cursor when it is given the
// keyboard other than by Tab (the model's first responder set): a
// character offset, or -1 to leave it where it is.
void setLabelRefocusOffset(GtkWidget* widget, int characterOffset);
// Called when the label widget took the keyboard or Tab moved its cursor
// (GTK tells of neither); none to stop.
void setLabelCursorMoved(GtkWidget* widget, void (*moved)(GtkWidget*, gpointer), gpointer data);
// Has a label widget look at its inputs again before it next measures (the
// desktop font or the display's scale changed under it); other widgets are
// left alone.
void recheckLabelMeasurements(GtkWidget* widget);

}  // namespace appkit
