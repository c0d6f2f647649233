#pragma once
// The general pasteboard's link to the display's GdkClipboard, and the
// content provider through which a pasteboard's items are offered (to the
// clipboard, or to a drop target by a drag source).

#include <gdk/gdk.h>

#include <memory>

#include "Platform/AppKit/NSPasteboard.h"

namespace appkit {

struct NSPasteboard::Peer {
  // Follows the clipboard of the display.
  Peer(NSPasteboard& owner, GdkClipboard* clipboard);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Offers the owner's items on the clipboard.
  void publish();

 private:
  static void clipboardChanged(GdkClipboard* clipboard, gpointer self);
  void readForeignContent();
  void finishRead(unsigned generation);

  NSPasteboard& owner_;
  GdkClipboard* clipboard_;
  gulong changedHandler_ = 0;
  // Moves whenever the content changes: reads of an older content are
  // dropped when they finish.
  unsigned generation_ = 0;
  int pendingReads_ = 0;
  std::optional<std::string> foreignText_;
  std::vector<std::string> foreignURIs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// How peers read another application's clipboard: GDK's asynchronous reads
// by default. A display server may answer a failed transfer with an empty
// text instead of an error, so the failure path is reached by putting reads
// that fail in their place.
struct ClipboardReads {
  void (*readTextAsync)(GdkClipboard* clipboard, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data);
  char* (*readTextFinish)(GdkClipboard* clipboard, GAsyncResult* result, GError** error);
  void (*readAsync)(GdkClipboard* clipboard, const char** mimeTypes, int priority, GCancellable* cancellable,
                    GAsyncReadyCallback callback, gpointer data);
  GInputStream* (*readFinish)(GdkClipboard* clipboard, GAsyncResult* result, const char** mimeType, GError** error);
};
ClipboardReads gdkClipboardReads();
// The reads every peer makes from now on; answers the ones they replace.
ClipboardReads setClipboardReads(const ClipboardReads& reads);

// A new content provider of the pasteboard's items (the caller owns it).
GdkContentProvider* contentProviderForPasteboard(const NSPasteboard& pasteboard);

}  // namespace appkit
