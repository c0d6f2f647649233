/*
 * Carries pasteboard content between the model's items and GDK's clipboard in both directions.
 * Going out, publish() wraps the owner's items in a content provider and makes the clipboard
 * local. Coming in, a "changed" signal from another application starts up to two asynchronous
 * reads, text and URI list, whose results gather in the peer until finishRead() turns them into
 * items and reports the change. Callbacks outlive neither check they carry: a weak flag says
 * whether the peer still exists, and a generation number says whether its result still belongs to
 * the current content.
 */
#include "Platform/AppKit/Peers/PasteboardPeer.h"

#include <gio/gio.h>

#include <string_view>

#include "Platform/Foundation/NSLog.h"

namespace appkit {

namespace {

// g_bytes_new copies the bytes and the provider holds its own reference, so the caller's buffer
// may go away at once and the local reference is dropped here.
GdkContentProvider* bytesProvider(const std::string& mimeType, std::string_view bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mimeType.c_str(), data);
  g_bytes_unref(data);
  return provider;
}

// Foreign bytes need not be valid UTF-8; GLib puts the replacement character where they are not. A
// length of -1 means the text ends at its NUL.
std::string validUTF8(const char* text, gssize length) {
  gchar* valid = g_utf8_make_valid(text, length);
  std::string result = valid;
  g_free(valid);
  return result;
}

// The URIs of a text/uri-list body: one a line, comments skipped.
std::vector<std::string> urisOfList(std::string_view list) {
  // Lines may end in CR LF or LF, and the last one needs no line end. "a\r\n#x\r\nb" gives "a" and
  // "b": the second line is dropped for its '#', and the third is taken whole because find()
  // returns npos.
  std::vector<std::string> uris;
  while (!list.empty()) {
    std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') uris.push_back(validUTF8(line.data(), static_cast<gssize>(line.size())));
  }
  return uris;
}

// What an asynchronous read needs when it finishes.
struct PendingRead {
  // Touch the peer only after seeing that alive has not expired: this pointer does not keep it in
  // existence.
  NSPasteboard::Peer* peer;
  std::weak_ptr<bool> alive;
  unsigned generation;
};

// One set of functions for the whole process, starting as GDK's own on first use.
ClipboardReads& currentReads() {
  static ClipboardReads reads = gdkClipboardReads();
  return reads;
}

}  // namespace

ClipboardReads gdkClipboardReads() {
  return ClipboardReads{gdk_clipboard_read_text_async, gdk_clipboard_read_text_finish, gdk_clipboard_read_async,
                        gdk_clipboard_read_finish};
}

// Swap only while no read is under way: a callback looks up its finish function when it runs, and
// that must match the function that started the read.
ClipboardReads setClipboardReads(const ClipboardReads& reads) {
  ClipboardReads previous = currentReads();
  currentReads() = reads;
  return previous;
}

// Makes one provider per offered type and joins them, so a receiver can pick any of the formats. A
// type without data adds none, except strings, which fall back to empty text.
GdkContentProvider* contentProviderForPasteboard(const NSPasteboard& pasteboard) {
  std::vector<GdkContentProvider*> providers;
  std::string uriList;
  for (const NSPasteboardType& type : pasteboard.types()) {
    if (type == NSPasteboardTypeURL) {
      // One list of the URLs of every item.
      for (const auto& item : pasteboard.pasteboardItems()) {
        // Each URL ends in CR LF, the text/uri-list line end: items "a" and "b" give "a\r\nb\r\n".
        // An item without a URL adds no line.
        if (auto url = item->stringForType(type)) uriList += *url + "\r\n";
      }
      providers.push_back(bytesProvider(mimeTypeForPasteboardType(type), uriList));
    } else if (type == NSPasteboardTypeString) {
      // Typed, so that every text format (UTF8_STRING, text/plain, ...) is
      // offered.
      GValue value = G_VALUE_INIT;
      g_value_init(&value, G_TYPE_STRING);
      g_value_set_string(&value, pasteboard.stringForType(type).value_or("").c_str());
      providers.push_back(gdk_content_provider_new_for_value(&value));
      g_value_unset(&value);
    } else if (auto data = pasteboard.dataForType(type)) {
      providers.push_back(bytesProvider(mimeTypeForPasteboardType(type), data->textView()));
    }
  }
  // The union takes over the references to the providers, so they are not released here.
  return gdk_content_provider_new_union(providers.data(), providers.size());
}

NSPasteboard::Peer::Peer(NSPasteboard& owner, GdkClipboard* clipboard) : owner_(owner), clipboard_(clipboard) {
  // Holds a reference so that the destructor can still disconnect from the clipboard.
  g_object_ref(clipboard_);
  changedHandler_ = g_signal_connect(clipboard_, "changed", G_CALLBACK(clipboardChanged), this);
  // What another application copied before this peer existed sends no signal, so it is read at
  // once.
  if (!gdk_clipboard_is_local(clipboard_)) readForeignContent();
}

NSPasteboard::Peer::~Peer() {
  // The handler carries a bare pointer to this peer and must go before the peer does. Reads still
  // running are not cancelled; their callbacks find alive_ expired and only free what they got.
  g_signal_handler_disconnect(clipboard_, changedHandler_);
  g_object_unref(clipboard_);
}

void NSPasteboard::Peer::publish() {
  // Makes reads of foreign content that are still running stale, so that a late result cannot
  // replace the items being published.
  ++generation_;
  GdkContentProvider* provider = contentProviderForPasteboard(owner_);
  gdk_clipboard_set_content(clipboard_, provider);
  g_object_unref(provider);
}

void NSPasteboard::Peer::clipboardChanged(GdkClipboard* clipboard, gpointer self) {
  // Our own content is already in the model.
  if (gdk_clipboard_is_local(clipboard)) return;
  static_cast<Peer*>(self)->readForeignContent();
}

void NSPasteboard::Peer::readForeignContent() {
  // Everything gathered for the previous content is reset together with the new generation,
  // including the count of reads: finishRead() ignores older reads before it counts, so they never
  // lower the new count.
  unsigned generation = ++generation_;
  owner_.items_.clear();
  foreignText_.reset();
  foreignURIs_.clear();
  pendingReads_ = 0;
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
  gsize mimeTypes = 0, gtypes = 0;
  gdk_content_formats_get_mime_types(formats, &mimeTypes);
  gdk_content_formats_get_gtypes(formats, &gtypes);
  // A new owner whose formats are still on their way (X11 asks for them
  // after the change of owner): they come with the next change.
  if (mimeTypes == 0 && gtypes == 0) return;
  const bool hasURIs = gdk_content_formats_contain_mime_type(formats, "text/uri-list");
  const bool hasText = gdk_content_formats_contain_gtype(formats, G_TYPE_STRING) ||
                       gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8") ||
                       gdk_content_formats_contain_mime_type(formats, "text/plain");
  if (!hasText && !hasURIs) {
    // Nothing readable is offered, yet the owner still has to hear of the change: with no reads
    // pending this leaves it with no items.
    finishRead(generation);
    return;
  }
  if (hasText) {
    ++pendingReads_;
    currentReads().readTextAsync(
        clipboard_, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // The callback owns the request and deletes it on every way out.
          std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
          GError* error = nullptr;
          char* text = currentReads().readTextFinish(GDK_CLIPBOARD(source), result, &error);
          if (read->alive.expired()) {
            g_free(text);
            g_clear_error(&error);
            return;
          }
          if (text) {
            // A stale result is dropped here, but the text is freed either way.
            if (read->generation == read->peer->generation_) read->peer->foreignText_ = validUTF8(text, -1);
            g_free(text);
          } else {
            foundation::NSLog(std::string("WARN: NSPasteboard: cannot read the clipboard's text: ") +
                              (error ? error->message : "no text"));
            g_clear_error(&error);
          }
          // Runs after a failure too; otherwise the count would never reach zero and the URIs of
          // the same content would never be delivered.
          read->peer->finishRead(read->generation);
        },
        new PendingRead{this, alive_, generation});
  }
  if (hasURIs) {
    ++pendingReads_;
    static const char* mimeTypes[] = {"text/uri-list", nullptr};
    currentReads().readAsync(
        clipboard_, mimeTypes, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
          GError* error = nullptr;
          // This read takes two steps: GDK hands over a stream, which is then spliced into memory
          // without blocking the main loop.
          GInputStream* stream = currentReads().readFinish(GDK_CLIPBOARD(source), result, nullptr, &error);
          if (!stream) {
            if (!read->alive.expired()) {
              foundation::NSLog(std::string("WARN: NSPasteboard: cannot read the clipboard's URIs: ") +
                                (error ? error->message : "no data"));
              read->peer->finishRead(read->generation);
            }
            g_clear_error(&error);
            return;
          }
          GOutputStream* memory = g_memory_output_stream_new_resizable();
          g_output_stream_splice_async(
              memory, stream, GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
              G_PRIORITY_DEFAULT, nullptr,
              [](GObject* target, GAsyncResult* spliced, gpointer data) {
                std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
                GError* error = nullptr;
                gssize size = g_output_stream_splice_finish(G_OUTPUT_STREAM(target), spliced, &error);
                if (!read->alive.expired()) {
                  if (size >= 0) {
                    // Stealing the bytes requires a closed stream, which CLOSE_TARGET in the
                    // splice flags ensures.
                    GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(target));
                    gsize length = 0;
                    const char* list = static_cast<const char*>(g_bytes_get_data(bytes, &length));
                    if (read->generation == read->peer->generation_) {
                      read->peer->foreignURIs_ = urisOfList(std::string_view(list ? list : "", length));
                    }
                    g_bytes_unref(bytes);
                  } else {
                    foundation::NSLog(std::string("WARN: NSPasteboard: cannot read the clipboard's URIs: ") +
                                      (error ? error->message : "read failed"));
                  }
                  read->peer->finishRead(read->generation);
                }
                g_clear_error(&error);
                g_object_unref(target);
              },
              read.release());
          // The splice keeps its own reference to the source stream while it runs.
          g_object_unref(stream);
        },
        new PendingRead{this, alive_, generation});
  }
}

// Called once for each finished read, and delivers only on the last. With text and URIs pending
// the count goes 2, 1 and returns, then 1, 0 and builds the items. Text T with URIs A and B gives
// two items, {T, A} and {B}; A and B alone give {A} and {B}.
void NSPasteboard::Peer::finishRead(unsigned generation) {
  if (generation != generation_) return;
  if (pendingReads_ > 0 && --pendingReads_ > 0) return;
  // The text goes with the first URI's item; each further URI is an item.
  std::vector<std::shared_ptr<NSPasteboardItem>> items;
  if (foreignText_) {
    items.push_back(make<NSPasteboardItem>());
    items.back()->setString(*foreignText_, NSPasteboardTypeString);
  }
  for (std::size_t i = 0; i < foreignURIs_.size(); ++i) {
    if (i > 0 || items.empty()) items.push_back(make<NSPasteboardItem>());
    items.back()->setString(foreignURIs_[i], NSPasteboardTypeURL);
  }
  owner_.items_ = std::move(items);
  owner_.didChange();
}

}  // namespace appkit
