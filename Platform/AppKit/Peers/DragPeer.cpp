/*
 * Connects GTK drag and drop to the dragging calls of views, in both directions. A view with
 * registered types gets a GTK drop target whose signals become entered, updated, exited and drop
 * calls, with the state of the current drag kept on the target itself. Data from another
 * application is read asynchronously and put on a pasteboard before the view hears of the drag. A
 * drag begun here goes from prepare to begin to end and is recorded in one process-wide slot,
 * which lets a drop target recognise it and use the source's own pasteboard without reading
 * anything.
 */
#include "Platform/AppKit/Peers/DragPeer.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/PasteboardPeer.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

namespace {

// The drag this process started and has not ended yet.
struct LocalDrag {
  // Weak, so a drag does not keep its source alive; a source that has gone reads as null.
  std::weak_ptr<NSObject> source;
  std::shared_ptr<NSPasteboard> pasteboard;
  // Null from prepare until drag-begin. It is borrowed from GTK and used here just to compare
  // addresses.
  GdkDrag* drag = nullptr;
  NSDragOperation operations = NSDragOperationNone;
  // What the source permits inside this application; infoForDrop cuts the offered operations down
  // to these.
  NSDragOperation localOperations = NSDragOperationNone;
  // Called from onDragEnd with the final operation, after the slot has been cleared.
  std::function<void(NSDragOperation)> ended;
};

// One slot for the whole process: preparing a new drag overwrites the previous record, and
// onDragEnd then ignores the end of the older drag.
LocalDrag& localDrag() {
  static LocalDrag drag;
  return drag;
}

GQuark dropTargetKey() {
  static const GQuark key = g_quark_from_static_string("wendaro-drop-target");
  return key;
}

// Move and Generic share GDK's MOVE, so Copy with Generic gives COPY | MOVE. Operation bits not
// tested here yield no action.
GdkDragAction actionsForOperations(NSDragOperation operations) {
  int actions = 0;
  if (operations & NSDragOperationCopy) actions |= GDK_ACTION_COPY;
  if (operations & NSDragOperationLink) actions |= GDK_ACTION_LINK;
  if (operations & (NSDragOperationMove | NSDragOperationGeneric)) actions |= GDK_ACTION_MOVE;
  return static_cast<GdkDragAction>(actions);
}

// MOVE comes back as both Move and Generic, so a trip through GDK can widen a mask: Generic alone
// returns as Move with Generic.
NSDragOperation operationsForActions(GdkDragAction actions) {
  NSDragOperation operations = NSDragOperationNone;
  if (actions & GDK_ACTION_COPY) operations |= NSDragOperationCopy;
  if (actions & GDK_ACTION_LINK) operations |= NSDragOperationLink;
  if (actions & GDK_ACTION_MOVE) operations |= NSDragOperationMove | NSDragOperationGeneric;
  return operations;
}

// One action of the drop for the destination's answer, or none when the
// drag does not offer it.
GdkDragAction chosenAction(NSDragOperation answer, GdkDrop* drop) {
  const int offered = gdk_drop_get_actions(drop);
  // The order of this list is the preference: copy, then link, then move. An answer of Copy and
  // Move to a drag that offers only MOVE fails at copy and link and returns MOVE.
  for (GdkDragAction action : {GDK_ACTION_COPY, GDK_ACTION_LINK, GDK_ACTION_MOVE}) {
    if ((actionsForOperations(answer) & action) && (offered & action)) return action;
  }
  return static_cast<GdkDragAction>(0);
}

bool isLocalDrop(GdkDrop* drop) {
  const LocalDrag& local = localDrag();
  // GDK gives a null drag for a drop from another application, so the first test is needed:
  // without it, null would equal null whenever no local drag is running.
  return local.drag && gdk_drop_get_drag(drop) == local.drag;
}

NSView* viewOfTarget(GtkEventController* controller) {
  return ViewPeer::viewOfWidget(gtk_event_controller_get_widget(controller));
}

// GTK measures y downwards from the widget's top, while an unflipped view measures upwards. With
// bounds at the origin and 100 high, a GTK y of 30 becomes 70 in an unflipped view and stays 30 in
// a flipped one. The null view in the conversion asks for window coordinates.
NSPoint windowPoint(NSView& view, double x, double y) {
  const NSRect bounds = view.bounds();
  NSPoint point{bounds.origin.x + x, view.isFlipped() ? bounds.origin.y + y : bounds.origin.y + bounds.size.height - y};
  return view.convertPointToView(point, nullptr);
}

// Keeps the order of the registered types. Callers read just the first entry, so the order in
// which a view registers its types decides which form of the data it receives.
std::vector<NSPasteboardType> offeredTypes(GdkDrop* drop, const std::vector<std::string>& registered) {
  GdkContentFormats* formats = gdk_drop_get_formats(drop);
  std::vector<NSPasteboardType> types;
  for (const auto& type : registered) {
    // Files and text are matched by GType, text also by its UTF-8 MIME type, and other types by
    // MIME type alone. formatsForTypes announces the same forms, so change the two together.
    const bool offered = type == NSPasteboardTypeFileURL ? gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST)
                         : type == NSPasteboardTypeString
                             ? gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
                                   gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8")
                             : gdk_content_formats_contain_mime_type(formats, mimeTypeForPasteboardType(type).c_str());
    if (offered) types.push_back(type);
  }
  return types;
}

std::unique_ptr<NSDraggingInfo> infoForDrop(NSView& view, GdkDrop* drop, double x, double y) {
  const NSDragOperation mask = operationsForActions(gdk_drop_get_actions(drop));
  std::unique_ptr<NSDraggingInfo> info;
  if (isLocalDrop(drop)) {
    const LocalDrag& local = localDrag();
    // If GDK offers COPY and MOVE and the source allows Move locally, the mask is Copy, Move and
    // Generic cut down to Move. If nothing is left, dragEnterView keeps the drag from the view.
    info = std::make_unique<NSDraggingInfo>(local.pasteboard, local.source.lock(), windowPoint(view, x, y),
                                            mask & local.localOperations);
  } else {
    // Another application's data is read into a pasteboard of the drag's own.
    info = std::make_unique<NSDraggingInfo>(std::make_shared<NSPasteboard>(NSPasteboardNameDrag), nullptr,
                                            windowPoint(view, x, y), mask);
    // Set just for drags from outside; local drags are dispatched before their offered types would
    // be looked at.
    info->setOfferedTypes(offeredTypes(drop, view.registeredDraggedTypes()));
  }
  info->setDraggingDestinationWindow(view.window());
  return info;
}

// Puts a value read from another application's drag on the dragging
// pasteboard: a file list as one file URL item per file, a text as a string.
void putDroppedValue(NSPasteboard& pasteboard, const GValue* value) {
  // Clearing first means that a value of neither kind below leaves the pasteboard empty instead of
  // holding older data.
  pasteboard.clearContents();
  if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
    std::vector<std::shared_ptr<NSPasteboardWriting>> items;
    for (GSList* file = static_cast<GSList*>(g_value_get_boxed(value)); file; file = file->next) {
      gchar* uri = g_file_get_uri(G_FILE(file->data));
      auto item = std::make_shared<NSPasteboardItem>();
      item->setString(uri, NSPasteboardTypeFileURL);
      g_free(uri);
      items.push_back(item);
    }
    pasteboard.writeObjects(items);
  } else if (G_VALUE_HOLDS_STRING(value)) {
    const char* text = g_value_get_string(value);
    // A string GValue may hold null, which becomes an empty string here.
    pasteboard.setString(text ? text : "", NSPasteboardTypeString);
  }
}

// The GType a pasteboard type is read as ahead of the drop (file lists and
// texts); 0 for a type read only when dropped.
GType preloadTypeFor(const NSPasteboardType& type) {
  if (type == NSPasteboardTypeFileURL) return GDK_TYPE_FILE_LIST;
  if (type == NSPasteboardTypeString) return G_TYPE_STRING;
  return 0;
}

// What one drop target knows of the drag over it. Another application's
// file list or text is read as soon as the drag enters (the answer meanwhile
// comes from the offered types); the view hears of the drag once its
// pasteboard holds the value.
struct DropState {
  // Null means that no drag is being tracked; onDragMotion then begins again with an enter.
  std::unique_ptr<NSDraggingInfo> info;
  // A counted reference, released by reset. Holding it also keeps the address from being reused,
  // so onDrop can compare pointers.
  GdkDrop* drop = nullptr;
  // Set exactly while a read ahead is running; motion and drop test it to know that the view has
  // not been told yet.
  GCancellable* loading = nullptr;
  // Grows with each reset and marks older reads as stale. An enter raises it from 0 to 1 and its
  // read carries 1; a leave raises it to 2, so the late callback sees 2 against 1 and does
  // nothing.
  unsigned generation = 0;
  bool entered = false;      // the view has been sent draggingEntered:
  bool dropWaiting = false;  // dropped while the value was still loading
  // The view's latest answer, from the enter or the last motion; it decides whether a drop is
  // attempted and with which action.
  NSDragOperation answer = NSDragOperationNone;

  void reset() {
    if (loading) {
      // Cancelling does not stop the callback: preloadDone still runs later, and the raised
      // generation makes it return early.
      g_cancellable_cancel(loading);
      g_clear_object(&loading);
    }
    g_clear_object(&drop);
    info.reset();
    entered = dropWaiting = false;
    answer = NSDragOperationNone;
    ++generation;
  }
  ~DropState() { reset(); }
};

// Valid just for targets built by updateDropTarget, which attaches the state under this same key;
// the result is dereferenced without a test.
DropState& dropStateOf(GtkEventController* controller) {
  return *static_cast<DropState*>(g_object_get_data(G_OBJECT(controller), "wendaro-drop-state"));
}

// Needs state.info to be set and, for a drag from outside, its pasteboard to be filled already,
// since the view may look at the data while answering.
GdkDragAction enterView(NSView& view, DropState& state, GdkDrop* drop) {
  state.entered = true;
  state.answer = dragEnterView(view, *state.info);
  return chosenAction(state.answer, drop);
}

// Finishing with action 0 tells the source that nothing was taken.
void finishWithAnswer(GdkDrop* drop, NSDragOperation answer, bool accepted) {
  gdk_drop_finish(drop, accepted ? chosenAction(answer, drop) : static_cast<GdkDragAction>(0));
}

// Drops the drag the view has entered: the sequence runs only when the
// view's last answer was an operation.
bool dropEnteredView(NSView& view, DropState& state, GdkDrop* drop) {
  const bool accepted = state.answer != NSDragOperationNone && dropOnView(view, *state.info);
  // An answer of None skips dropOnView, so the exit is sent here. When the view refuses in its
  // prepare step, dropOnView sends the exit itself.
  if (state.answer == NSDragOperationNone) view.draggingExited(state.info.get());
  finishWithAnswer(drop, state.answer, accepted);
  return accepted;
}

// A read ahead of the drop; it holds the drop target (and so its state).
struct Preload {
  // A counted reference: updateDropTarget may remove the target from its widget while the read
  // runs, and the DropState dies with the target.
  GtkEventController* target;
  unsigned generation;
  Preload(GtkEventController* target, unsigned generation)
      : target(GTK_EVENT_CONTROLLER(g_object_ref(target))), generation(generation) {}
  Preload(const Preload&) = delete;
  Preload& operator=(const Preload&) = delete;
  ~Preload() { g_object_unref(target); }
};

void preloadDone(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the Preload, so each return below releases the target.
  std::unique_ptr<Preload> preload(static_cast<Preload*>(data));
  GError* error = nullptr;
  const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, &error);
  DropState& state = dropStateOf(preload->target);
  NSView* view = viewOfTarget(preload->target);
  // The drag may have left, been replaced or lost its view during the read. The state then belongs
  // to something else or to nothing and must stay untouched; just the error is freed.
  if (state.generation != preload->generation || !state.info || !view) {
    g_clear_error(&error);
    return;
  }
  // Ends the loading phase, so that later motions reach the view instead of getting the
  // provisional answer.
  g_clear_object(&state.loading);
  GdkDrop* drop = state.drop;
  if (!value) {
    foundation::NSLog(std::string("WARN: drag refused: its data cannot be read: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    // A drop already made must be finished, or the source would go on waiting; a drag still
    // hovering is merely told that no action is possible.
    if (state.dropWaiting) gdk_drop_finish(drop, static_cast<GdkDragAction>(0));
    else gdk_drop_status(drop, static_cast<GdkDragAction>(0), static_cast<GdkDragAction>(0));
    state.reset();
    return;
  }
  putDroppedValue(*state.info->draggingPasteboard(), value);
  const GdkDragAction action = enterView(*view, state, drop);
  // onDrop returned early and left the rest to this callback, so enter and drop follow each other
  // here.
  if (state.dropWaiting) {
    dropEnteredView(*view, state, drop);
    state.reset();
    return;
  }
  // The enter signal was answered provisionally, before the view was asked; this replaces that
  // answer with the view's real one.
  gdk_drop_status(drop, action, action);
}

GdkDragAction onDragEnter(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer) {
  auto* controller = GTK_EVENT_CONTROLLER(target);
  NSView* view = viewOfTarget(controller);
  DropState& state = dropStateOf(controller);
  // Drops what an earlier drag left and cancels its read. It must come before the generation is
  // handed to the new Preload.
  state.reset();
  if (!view) return static_cast<GdkDragAction>(0);
  state.info = infoForDrop(*view, drop, x, y);
  state.drop = GDK_DROP(g_object_ref(drop));
  if (isLocalDrop(drop)) return enterView(*view, state, drop);
  const auto types = state.info->offeredTypes();
  if (types.empty()) return static_cast<GdkDragAction>(0);
  const GType valueType = preloadTypeFor(types.front());
  // A type with no preload is answered by the view from the offered types alone, with its data not
  // yet on the pasteboard.
  if (!valueType) return enterView(*view, state, drop);
  state.loading = g_cancellable_new();
  gdk_drop_read_value_async(drop, valueType, G_PRIORITY_DEFAULT, state.loading, preloadDone,
                            new Preload(controller, state.generation));
  // Provisional answer while loading: the first action the drag offers, in chosenAction's order,
  // so that a drop stays possible until the view can decide.
  return chosenAction(NSDragOperationEvery, drop);
}

GdkDragAction onDragMotion(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer) {
  auto* controller = GTK_EVENT_CONTROLLER(target);
  NSView* view = viewOfTarget(controller);
  DropState& state = dropStateOf(controller);
  if (!view) return static_cast<GdkDragAction>(0);
  if (!state.info) return onDragEnter(target, drop, x, y, nullptr);
  state.info->setDraggingLocation(windowPoint(*view, x, y));
  if (state.loading) return chosenAction(NSDragOperationEvery, drop);
  // Info without an enter and without a read means that the drag offers none of the view's types.
  if (!state.entered) return static_cast<GdkDragAction>(0);
  state.answer = view->draggingUpdated(*state.info);
  return chosenAction(state.answer, drop);
}

void onDragLeave(GtkDropTargetAsync* target, GdkDrop*, gpointer) {
  auto* controller = GTK_EVENT_CONTROLLER(target);
  NSView* view = viewOfTarget(controller);
  DropState& state = dropStateOf(controller);
  if (state.dropWaiting) return;  // the drop finishes when its value has loaded
  // The info is moved out and the flag copied because reset clears both, and the view is told
  // after the state is already clean.
  auto info = std::move(state.info);
  const bool entered = state.entered;
  state.reset();
  if (view && entered) view->draggingExited(info.get());
}

// A drop whose value was not read ahead (a type read only when dropped, or
// a drop without a preceding enter): read, then drop.
struct PendingDrop {
  // Weak because the read may outlast the view; finishDrop then refuses the drop.
  std::weak_ptr<NSView> view;
  std::unique_ptr<NSDraggingInfo> info;
  // Holds its own reference, so the drop can still be finished after onDrop has returned.
  GdkDrop* drop;
  NSPasteboardType type;
  PendingDrop(std::weak_ptr<NSView> view, std::unique_ptr<NSDraggingInfo> info, GdkDrop* drop, NSPasteboardType type)
      : view(std::move(view)), info(std::move(info)), drop(GDK_DROP(g_object_ref(drop))), type(std::move(type)) {}
  PendingDrop(const PendingDrop&) = delete;
  PendingDrop& operator=(const PendingDrop&) = delete;
  ~PendingDrop() { g_object_unref(drop); }
};

// Ends both kinds of late read. The view gets enter and drop in one go, and a failed read or a
// vanished view still finishes the drop, with action 0.
void finishDrop(PendingDrop& pending, bool read) {
  auto view = pending.view.lock();
  bool accepted = false;
  if (view && read) {
    const NSDragOperation answer = dragEnterView(*view, *pending.info);
    accepted = answer != NSDragOperationNone && dropOnView(*view, *pending.info);
    if (answer == NSDragOperationNone) view->draggingExited(pending.info.get());
  }
  gdk_drop_finish(pending.drop, accepted ? chosenAction(operationsForActions(gdk_drop_get_actions(pending.drop)), pending.drop)
                                         : static_cast<GdkDragAction>(0));
}

void readValueDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingDrop> pending(static_cast<PendingDrop*>(data));
  GError* error = nullptr;
  const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, &error);
  if (!value) {
    foundation::NSLog(std::string("WARN: drop refused: its data cannot be read: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    finishDrop(*pending, false);
    return;
  }
  putDroppedValue(*pending->info->draggingPasteboard(), value);
  finishDrop(*pending, true);
}

void readBytesDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingDrop> pending(static_cast<PendingDrop*>(data));
  GError* error = nullptr;
  GOutputStream* memory = G_OUTPUT_STREAM(source);
  // A negative count means failure. The memory stream was created in readStreamDone and its
  // reference is released here on both paths.
  if (g_output_stream_splice_finish(memory, result, &error) < 0) {
    foundation::NSLog(std::string("WARN: drop refused: its data cannot be read: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    g_object_unref(memory);
    finishDrop(*pending, false);
    return;
  }
  // Stealing the bytes requires a closed stream, which the splice's CLOSE_TARGET flag has taken
  // care of.
  GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(memory));
  g_object_unref(memory);
  gsize size = 0;
  const auto* start = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  NSPasteboard& pasteboard = *pending->info->draggingPasteboard();
  pasteboard.clearContents();
  pasteboard.setData(foundation::Data(start, size), pending->type);
  // The start pointer points into these bytes, so they are released after the pasteboard has been
  // given the data.
  g_bytes_unref(bytes);
  finishDrop(*pending, true);
}

void readStreamDone(GObject* source, GAsyncResult* result, gpointer data) {
  // Stays a raw pointer because on success ownership passes on to readBytesDone; the failure
  // branch takes it back to free it.
  auto* pending = static_cast<PendingDrop*>(data);
  GError* error = nullptr;
  GInputStream* stream = gdk_drop_read_finish(GDK_DROP(source), result, nullptr, &error);
  if (!stream) {
    std::unique_ptr<PendingDrop> owned(pending);
    foundation::NSLog(std::string("WARN: drop refused: its data cannot be read: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    finishDrop(*owned, false);
    return;
  }
  GOutputStream* memory = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(memory, stream,
                               static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                     G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, readBytesDone, pending);
  // The splice holds its own reference to the stream while it runs.
  g_object_unref(stream);
}

// Takes one of three routes. A drop of the tracked drag uses the stored state, or waits if its
// value is still loading; an untracked local drop runs enter and drop at once; an untracked drop
// from outside is read first and ended by finishDrop.
gboolean onDrop(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer) {
  auto* controller = GTK_EVENT_CONTROLLER(target);
  NSView* view = viewOfTarget(controller);
  DropState& state = dropStateOf(controller);
  if (!view) {
    state.reset();
    return FALSE;
  }
  if (state.info && state.drop == drop) {
    state.info->setDraggingLocation(windowPoint(*view, x, y));
    if (state.loading) {
      state.dropWaiting = true;
      // TRUE promises GTK that the drop will be finished later; preloadDone does that, and
      // onDragLeave leaves the state alone until then.
      return TRUE;
    }
    const bool accepted = state.entered && dropEnteredView(*view, state, drop);
    if (!state.entered) gdk_drop_finish(drop, static_cast<GdkDragAction>(0));
    state.reset();
    return accepted;
  }
  state.reset();
  auto info = infoForDrop(*view, drop, x, y);
  if (isLocalDrop(drop)) {
    // A temporary state lets the local drop share dropEnteredView without touching the target's
    // own state. Its drop field stays null, as the drop is passed separately.
    DropState local;
    local.info = std::move(info);
    local.entered = true;
    local.answer = dragEnterView(*view, *local.info);
    return dropEnteredView(*view, local, drop);
  }
  const auto types = info->offeredTypes();
  if (types.empty()) {
    foundation::NSLog("WARN: drop refused: it offers none of the types " + view->description() + " takes");
    return FALSE;
  }
  auto pending = std::make_unique<PendingDrop>(view->sharedAs<NSView>(), std::move(info), drop, types.front());
  // Copied because release gives the PendingDrop to the callback, which frees it.
  const NSPasteboardType type = pending->type;
  if (const GType valueType = preloadTypeFor(type)) {
    gdk_drop_read_value_async(drop, valueType, G_PRIORITY_DEFAULT, nullptr, readValueDone, pending.release());
  } else {
    const std::string mime = mimeTypeForPasteboardType(type);
    // The list must end in null, and its entry points into mime, which therefore has to live
    // through the call.
    const char* mimeTypes[] = {mime.c_str(), nullptr};
    gdk_drop_read_async(drop, mimeTypes, G_PRIORITY_DEFAULT, nullptr, readStreamDone, pending.release());
  }
  return TRUE;
}

// Text is announced both as a GType and as a MIME type, so sources offering either form match. The
// caller owns the result.
GdkContentFormats* formatsForTypes(const std::vector<std::string>& types) {
  GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
  for (const auto& type : types) {
    if (type == NSPasteboardTypeFileURL) {
      gdk_content_formats_builder_add_gtype(builder, GDK_TYPE_FILE_LIST);
    } else if (type == NSPasteboardTypeString) {
      gdk_content_formats_builder_add_gtype(builder, G_TYPE_STRING);
      gdk_content_formats_builder_add_mime_type(builder, "text/plain;charset=utf-8");
    } else {
      gdk_content_formats_builder_add_mime_type(builder, mimeTypeForPasteboardType(type).c_str());
    }
  }
  return gdk_content_formats_builder_free_to_formats(builder);
}

}  // namespace

NSDragOperation dragEnterView(NSView& view, NSDraggingInfo& info) {
  // A source that allows nothing here (this application's drags whose
  // source keeps them outside it) never reaches the view.
  if (info.draggingSourceOperationMask() == NSDragOperationNone) return NSDragOperationNone;
  return view.sendDraggingEntered(info);
}

// Runs prepare, perform and conclude in that order. A refused prepare ends with an exit, and
// conclude is sent just when perform has succeeded.
bool dropOnView(NSView& view, NSDraggingInfo& info) {
  if (info.draggingSourceOperationMask() == NSDragOperationNone) return false;
  if (!view.prepareForDragOperation(info)) {
    view.draggingExited(&info);
    return false;
  }
  const bool accepted = view.performDragOperation(info);
  if (accepted) view.concludeDragOperation(&info);
  return accepted;
}

// Must run again when the registered types change, because the target's formats are fixed when it
// is built. Without a peer nothing happens, so a view that gains one later needs another call.
void updateDropTarget(NSView& view) {
  ViewPeer* peer = view.peer();
  if (!peer) return;
  GtkWidget* widget = peer->widget();
  if (auto* old = static_cast<GtkEventController*>(g_object_get_qdata(G_OBJECT(widget), dropTargetKey()))) {
    // The widget's data is a plain pointer without a reference. It is cleared before the removal,
    // which may free the controller and its DropState.
    g_object_set_qdata(G_OBJECT(widget), dropTargetKey(), nullptr);
    gtk_widget_remove_controller(widget, old);
  }
  if (view.registeredDraggedTypes().empty()) return;
  GtkDropTargetAsync* target = gtk_drop_target_async_new(
      formatsForTypes(view.registeredDraggedTypes()),
      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  // The state lives exactly as long as the target, and the callback deletes it; that may be after
  // the target has left the widget, if a Preload still holds it.
  g_object_set_data_full(G_OBJECT(target), "wendaro-drop-state", new DropState(),
                         [](gpointer state) { delete static_cast<DropState*>(state); });
  g_signal_connect(target, "drag-enter", G_CALLBACK(onDragEnter), nullptr);
  g_signal_connect(target, "drag-motion", G_CALLBACK(onDragMotion), nullptr);
  g_signal_connect(target, "drag-leave", G_CALLBACK(onDragLeave), nullptr);
  g_signal_connect(target, "drop", G_CALLBACK(onDrop), nullptr);
  // The widget takes over the reference to the target.
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
  g_object_set_qdata(G_OBJECT(widget), dropTargetKey(), target);
}

namespace {

struct DragSourceData {
  // Not owned: the view must outlive the drag source installed for it.
  NSView* view;
  DragStarter starter;
};

GdkContentProvider* onDragPrepare(GtkDragSource* source, double x, double y, gpointer data) {
  auto* drag = static_cast<DragSourceData*>(data);
  NSView& view = *drag->view;
  const NSRect bounds = view.bounds();
  const NSPoint point{bounds.origin.x + x, view.isFlipped() ? bounds.origin.y + y : bounds.origin.y + bounds.size.height - y};
  // The starter gets the point in the view's own coordinates, unlike the dragging location of a
  // drop, which is in the window's.
  DragStart start = drag->starter(point);
  // Returning no content provider tells GTK not to start a drag. The slot is still untouched at
  // this point.
  if (!start.pasteboard) return nullptr;
  LocalDrag& local = localDrag();
  // The drag pointer stays null until onDragBegin, so isLocalDrop cannot match before then.
  local = LocalDrag{start.source, start.pasteboard, nullptr, start.operations, start.localOperations, start.ended};
  gtk_drag_source_set_actions(source, actionsForOperations(start.operations));
  return contentProviderForPasteboard(*start.pasteboard);
}

// From here on, drop targets in this process recognise the drag as local.
void onDragBegin(GtkDragSource*, GdkDrag* drag, gpointer) { localDrag().drag = drag; }

void onDragEnd(GtkDragSource*, GdkDrag* drag, gboolean, gpointer) {
  if (localDrag().drag != drag) return;
  // The callback is moved out and the slot cleared before the call, so code it runs already finds
  // no drag in progress and may prepare a new one without having it wiped afterwards.
  auto ended = std::move(localDrag().ended);
  const GdkDragAction action = gdk_drag_get_selected_action(drag);
  localDrag() = LocalDrag{};
  // No selected action reports None; a MOVE reports both Move and Generic.
  if (ended) ended(operationsForActions(action));
}

}  // namespace

void installDragSource(GtkWidget* widget, NSView& view, DragStarter starter) {
  GtkDragSource* source = gtk_drag_source_new();
  auto* data = new DragSourceData{&view, std::move(starter)};
  // The data belongs to the prepare handler's closure and is deleted with it, when the source goes
  // away.
  g_signal_connect_data(source, "prepare", G_CALLBACK(onDragPrepare), data,
                        [](gpointer data, GClosure*) { delete static_cast<DragSourceData*>(data); },
                        static_cast<GConnectFlags>(0));
  g_signal_connect(source, "drag-begin", G_CALLBACK(onDragBegin), nullptr);
  g_signal_connect(source, "drag-end", G_CALLBACK(onDragEnd), nullptr);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(source));
}

// Null when no drag is recorded or its source has gone. It is set from prepare on, slightly before
// isLocalDrop can match.
std::shared_ptr<NSObject> localDragSource() { return localDrag().source.lock(); }

}  // namespace appkit
