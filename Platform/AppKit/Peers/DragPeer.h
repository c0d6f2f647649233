#pragma once
// GTK's drag and drop behind the views: a GtkDropTargetAsync on the peer of
// every view registered for dragged types, and GtkDragSource for views that
// start drags. A drop whose GdkDrag is the one this process started names
// its source; any other comes from another application and has none.
// Types travel as the pasteboard's MIME types; file URLs as GDK_TYPE_FILE_LIST.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "Platform/AppKit/NSDragging.h"

namespace appkit {

class NSView;

// Puts the view's drop target in step with its registered types (none
// without types); called when the types or the peer change.
void updateDropTarget(NSView& view);

// What a view hands a drag source when a drag starts at a point (in the
// view's coordinates): the pasteboard it wrote and the source object, or a
// null pasteboard for no drag.
struct DragStart {
  std::shared_ptr<NSPasteboard> pasteboard;
  std::shared_ptr<NSObject> source;
  NSDragOperation operations = NSDragOperationEvery;
  // What a drop in this process may do (a source may offer others outside).
  NSDragOperation localOperations = NSDragOperationEvery;
  // Told when the drag is under way (GTK began it), then when it ends, with
  // the operation done (none when refused). A drag that never began is
  // never said to end.
  std::function<void()> began;
  std::function<void(NSDragOperation)> ended;
};
using DragStarter = std::function<DragStart(NSPoint pointInView)>;

// Adds a drag source to the peer widget of the view; it asks the starter
// when a drag begins.
void installDragSource(GtkWidget* widget, NSView& view, DragStarter starter);

// The drag this process runs now, if any (its source and pasteboard).
std::shared_ptr<NSObject> localDragSource();

// The drop target's path without GTK (what the peer does with a drop),
// open for tests: enter, update, exit and drop of one drag on a view.
NSDragOperation dragEnterView(NSView& view, NSDraggingInfo& info);
bool dropOnView(NSView& view, NSDraggingInfo& info);

}  // namespace appkit
