// The general pasteboard against another client of the same display: what
// we copy the other process pastes in every form, and what it copies we
// read as text and URLs, synchronously once it has arrived; a read that
// fails leaves nothing to read and a warn line.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <iostream>

#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/Peers/PasteboardPeer.h"
#include "tests/support/BackgroundTestChild.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::spinMainLoopUntil;

namespace {

const char otherClientText[] = "Text from the other client ✓";
const char otherClientURIs[] = "https://example.org/one\r\n# a comment\r\nfile:///tmp/two%20words\r\n";

// Reads one format of the clipboard into `out` ("<none>" when it is not
// offered); counts down `pending`. The stream is read asynchronously: its
// data arrives through the main loop.
struct ClipboardRead {
  std::string* out;
  int* pending;
};

void finishClipboardRead(std::unique_ptr<ClipboardRead> read, std::string text) {
  *read->out = std::move(text);
  --*read->pending;
}

void readFormat(GdkClipboard* clipboard, const char* mimeType, std::string* out, int* pending) {
  const char* wanted[] = {mimeType, nullptr};
  gdk_clipboard_read_async(
      clipboard, wanted, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ClipboardRead> read(static_cast<ClipboardRead*>(data));
        GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
        if (!stream) return finishClipboardRead(std::move(read), "<none>");
        GOutputStream* memory = g_memory_output_stream_new_resizable();
        g_output_stream_splice_async(
            memory, stream,
            GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            G_PRIORITY_DEFAULT, nullptr,
            [](GObject* target, GAsyncResult* spliced, gpointer data) {
              std::unique_ptr<ClipboardRead> read(static_cast<ClipboardRead*>(data));
              g_output_stream_splice_finish(G_OUTPUT_STREAM(target), spliced, nullptr);
              auto* memory = G_MEMORY_OUTPUT_STREAM(target);
              std::string text(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                               g_memory_output_stream_get_data_size(memory));
              g_object_unref(target);
              finishClipboardRead(std::move(read), std::move(text));
            },
            read.release());
        g_object_unref(stream);
      },
      new ClipboardRead{out, pending});
}

}  // namespace

// The other client: pastes everything it is offered ("read"), or copies a
// text and a URI list and stays until someone else takes the clipboard
// ("write").
TEST_CHILD(otherClipboardClient) {
  if (!gtk_init_check()) {
    std::puts("no display");
    return;
  }
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  std::string role = g_getenv("WENDARO_CLIPBOARD_ROLE");
  if (role == "read") {
    std::string text, uris, divider;
    int pending = 3;
    readFormat(clipboard, "text/plain;charset=utf-8", &text, &pending);
    readFormat(clipboard, "text/uri-list", &uris, &pending);
    readFormat(clipboard, "application/x-org.orvane.text.divider", &divider, &pending);
    spinMainLoopUntil([&] { return pending == 0; });
    std::cout << "text=" << text << "\nuris=" << uris << "\ndivider=" << divider << "\n";
    return;
  }
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  g_value_set_string(&value, otherClientText);
  GBytes* list = g_bytes_new_static(otherClientURIs, sizeof otherClientURIs - 1);
  GdkContentProvider* providers[] = {gdk_content_provider_new_for_value(&value),
                                     gdk_content_provider_new_for_bytes("text/uri-list", list)};
  GdkContentProvider* content = gdk_content_provider_new_union(providers, 2);
  gdk_clipboard_set_content(clipboard, content);
  std::cout << "ready" << std::endl;
  spinMainLoopUntil([&] { return !gdk_clipboard_is_local(clipboard); }, std::chrono::seconds(30));
  g_object_unref(content);
  g_bytes_unref(list);
  g_value_unset(&value);
}

namespace {

bool clipboardDisplayReady = false;

// The other client as a process of its own, its output collected while our
// main loop runs (so it can read what we offer).
// The other program: this test program again, as a child.
class OtherClient : public wendaro::testing::BackgroundTestChild {
 public:
  explicit OtherClient(const char* role)
      : BackgroundTestChild("otherClipboardClient", {{"WENDARO_CLIPBOARD_ROLE", role}}) {}
};

class PasteboardOtherClient : public ::testing::Test {
 protected:
  // A display of our own: the clipboard is the display's, and other tests
  // on the shared display copy too.
  static void SetUpTestSuite() { clipboardDisplayReady = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }
  void SetUp() override { ASSERT_TRUE(clipboardDisplayReady) << "no Xvfb display"; }
};

TEST_F(PasteboardOtherClient, PastesWhatWeCopyInEveryForm) {
  auto pasteboard = NSPasteboard::generalPasteboard();
  pasteboard->clearContents();
  auto first = make<NSPasteboardItem>();
  first->setString("Wendaro ✓ copy", NSPasteboardTypeString);
  first->setString("https://example.org/first", NSPasteboardTypeURL);
  first->setString("──────────", "org.orvane.text.divider");
  auto second = make<NSPasteboardItem>();
  second->setString("https://example.org/second", NSPasteboardTypeURL);
  ASSERT_TRUE(pasteboard->writeObjects({first, second}));
  // Our own write reads back at once.
  EXPECT_EQ(pasteboard->stringForType(NSPasteboardTypeString), "Wendaro ✓ copy");

  OtherClient client("read");
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(spinMainLoopUntil([&] { return client.finished(); }, std::chrono::seconds(20)));
  EXPECT_EQ(client.output(),
            "text=Wendaro ✓ copy\n"
            "uris=https://example.org/first\r\nhttps://example.org/second\r\n\n"
            "divider=──────────\n");
  // The other client's reads leave our content as it was.
  EXPECT_EQ(pasteboard->pasteboardItems().size(), 2u);
}

TEST_F(PasteboardOtherClient, KeepsTheOtherClientsTextAndURIsForSynchronousReads) {
  auto pasteboard = NSPasteboard::generalPasteboard();
  pasteboard->clearContents();
  pasteboard->setString("ours", NSPasteboardTypeString);
  auto count = pasteboard->changeCount();

  OtherClient client("write");
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(spinMainLoopUntil([&] { return pasteboard->changeCount() != count; }, std::chrono::seconds(20)))
      << client.output();
  EXPECT_EQ(pasteboard->stringForType(NSPasteboardTypeString), otherClientText);
  ASSERT_EQ(pasteboard->pasteboardItems().size(), 2u);
  EXPECT_EQ(pasteboard->pasteboardItems()[0]->stringForType(NSPasteboardTypeURL), "https://example.org/one");
  EXPECT_EQ(pasteboard->pasteboardItems()[1]->stringForType(NSPasteboardTypeURL), "file:///tmp/two%20words");
  EXPECT_EQ(pasteboard->types(), (std::vector<NSPasteboardType>{NSPasteboardTypeString, NSPasteboardTypeURL}));

  // Taking the clipboard back ends the other client's ownership.
  pasteboard->clearContents();
  pasteboard->setString("ours again", NSPasteboardTypeString);
  EXPECT_TRUE(spinMainLoopUntil([&] { return client.finished(); }, std::chrono::seconds(20)));
  EXPECT_EQ(client.output(), "ready\n");
  EXPECT_EQ(pasteboard->stringForType(NSPasteboardTypeString), "ours again");
}

// Reads that fail as a transfer from a vanished owner would.
void failingReadAsync(GdkClipboard* clipboard, GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(clipboard, nullptr, callback, data);
  g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, "the owner went away");
  g_object_unref(task);
}

TEST_F(PasteboardOtherClient, AFailedReadLeavesNothingToReadAndAWarnLine) {
  auto pasteboard = NSPasteboard::generalPasteboard();
  pasteboard->clearContents();
  pasteboard->setString("ours", NSPasteboardTypeString);
  auto count = pasteboard->changeCount();
  ClipboardReads failing{
      +[](GdkClipboard* clipboard, GCancellable*, GAsyncReadyCallback callback, gpointer data) {
        failingReadAsync(clipboard, callback, data);
      },
      +[](GdkClipboard*, GAsyncResult* result, GError** error) {
        return static_cast<char*>(g_task_propagate_pointer(G_TASK(result), error));
      },
      +[](GdkClipboard* clipboard, const char**, int, GCancellable*, GAsyncReadyCallback callback, gpointer data) {
        failingReadAsync(clipboard, callback, data);
      },
      +[](GdkClipboard*, GAsyncResult* result, const char**, GError** error) {
        return static_cast<GInputStream*>(g_task_propagate_pointer(G_TASK(result), error));
      }};
  ClipboardReads previous = setClipboardReads(failing);

  testing::internal::CaptureStderr();
  OtherClient client("write");
  ASSERT_TRUE(client.started());
  bool changed = spinMainLoopUntil([&] { return pasteboard->changeCount() != count; }, std::chrono::seconds(20));
  std::string log = testing::internal::GetCapturedStderr();
  setClipboardReads(previous);
  ASSERT_TRUE(changed) << client.output();
  EXPECT_EQ(pasteboard->stringForType(NSPasteboardTypeString), std::nullopt) << "not our old text either";
  EXPECT_TRUE(pasteboard->pasteboardItems().empty());
  EXPECT_NE(log.find("WARN: NSPasteboard: cannot read the clipboard's text: the owner went away"), std::string::npos) << log;
  EXPECT_NE(log.find("WARN: NSPasteboard: cannot read the clipboard's URIs: the owner went away"), std::string::npos) << log;

  // The pasteboard stays usable: taking the clipboard back ends the other
  // client's ownership.
  pasteboard->clearContents();
  pasteboard->setString("ours again", NSPasteboardTypeString);
  EXPECT_TRUE(spinMainLoopUntil([&] { return client.finished(); }, std::chrono::seconds(20)));
  EXPECT_EQ(pasteboard->stringForType(NSPasteboardTypeString), "ours again");
}

}  // namespace
