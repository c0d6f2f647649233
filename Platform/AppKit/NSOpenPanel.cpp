/*
 * Runs GTK's native chooser as an asynchronous panel. beginSheetModalForWindow creates the dialog,
 * stores the handler and returns without waiting; the response signal or cancel() then leads to
 * finish, which collects the URLs, tears the dialog down and calls the handler. A non-null native_
 * means the panel is running, and it blocks both a second start and a second finish.
 */
#include "Platform/AppKit/NSOpenPanel.h"

#include <gtk/gtk.h>

#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSOpenPanel, NSObject)

NSOpenPanel::~NSOpenPanel() {
  if (native_) {
    g_signal_handlers_disconnect_by_data(native_, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native_));
    g_object_unref(native_);
  }
}

void NSOpenPanel::beginSheetModalForWindow(const std::shared_ptr<NSWindow>& window,
                                           std::function<void(NSModalResponse)> handler) {
  if (native_) {
    foundation::NSLog("WARN: beginSheetModalForWindow refused: the open panel is already running");
    if (handler) handler(NSModalResponseAbort);
    return;
  }
  urls_.clear();
  GtkWindow* parent = window && window->peer() ? GTK_WINDOW(window->peer()->widget()) : nullptr;
  const GtkFileChooserAction action =
      canChooseDirectories_ ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  native_ = gtk_file_chooser_native_new(title_.c_str(), parent, action, prompt_.empty() ? nullptr : prompt_.c_str(),
                                        nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native_), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native_), allowsMultipleSelection_);
  handler_ = std::move(handler);
  // A deliberate reference to itself, which finish releases. It keeps the raw pointer given to the
  // signal below valid while the dialog is up.
  keepAlive_ = sharedAs<NSOpenPanel>();
  g_signal_connect(native_, "response", G_CALLBACK(+[](GtkNativeDialog*, int response, gpointer data) {
                     static_cast<NSOpenPanel*>(data)->finish(response);
                   }),
                   this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native_));
}

void NSOpenPanel::cancel() {
  if (!native_) return;
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native_));
  finish(GTK_RESPONSE_CANCEL);
}

void NSOpenPanel::finish(int gtkResponse) {
  if (!native_) return;
  if (gtkResponse == GTK_RESPONSE_ACCEPT) {
    GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native_));
    const guint count = files ? g_list_model_get_n_items(files) : 0;
    for (guint i = 0; i < count; ++i) {
      GFile* file = G_FILE(g_list_model_get_item(files, i));
      // The path is null for a file without a local one, which is then skipped.
      if (char* path = g_file_get_path(file)) {
        urls_.push_back(foundation::URL::fileURLWithPath(path, canChooseDirectories_));
        g_free(path);
      }
      g_object_unref(file);
    }
    if (files) g_object_unref(files);
  }
  GtkFileChooserNative* native = native_;
  // Cleared before the teardown and the handler, so a nested cancel() returns at once and the
  // handler may start the panel again.
  native_ = nullptr;
  g_signal_handlers_disconnect_by_data(native, this);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
  g_object_unref(native);
  auto handler = std::move(handler_);
  handler_ = nullptr;
  // The handler may drop the last other reference: the panel lives until it returns.
  auto self = std::move(keepAlive_);
  keepAlive_.reset();
  // Accepting is not enough: if two remote locations were accepted, neither gives a path, urls_
  // stays empty and the handler hears Cancel.
  if (handler) handler(gtkResponse == GTK_RESPONSE_ACCEPT && !urls_.empty() ? NSModalResponseOK : NSModalResponseCancel);
}

}  // namespace appkit
