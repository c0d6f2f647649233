/*
 * Turns GDK's asynchronous clipboard read into a plain call: it starts the read, runs the main
 * loop until the callback marks it done, then returns what the callback stored.
 */
#pragma once
// The display clipboard's text, as another application would read it:
// nothing when it holds no text.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/support/TestSupport.h"

namespace wendaro::testing {

inline std::optional<std::string> clipboardText() {
  struct Read {
    bool done = false;
    std::optional<std::string> text;
  };
  // Shared with the callback, which gets a reference of its own, so the result outlives this
  // function if the callback runs later.
  auto read = std::make_shared<Read>();
  gdk_clipboard_read_text_async(
      gdk_display_get_clipboard(gdk_display_get_default()), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Read>> held(static_cast<std::shared_ptr<Read>*>(data));
        if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
          (*held)->text = text;
          g_free(text);
        }
        (*held)->done = true;
      },
      new std::shared_ptr<Read>(read));
  spinMainLoopUntil([&] { return read->done; });
  return read->text;
}

}  // namespace wendaro::testing
