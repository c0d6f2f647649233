// Copying a URL puts it on the display's clipboard as a URI list and as
// text, in place of what was there, readable back at once.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/AppKit/NSPasteboard.h"
#include "app/Pages/URLRepresentingType.h"

namespace {

// The test puts text and PNG data on the general pasteboard, copies an object whose URL is fixed
// by the test, then checks the result twice: through the pasteboard's own getters and through
// GDK's clipboard for the default display.
struct CopiedURL : appkit::NSObject, wendaro::URLRepresentingType {
  std::optional<foundation::URL> url;
  std::optional<foundation::URL> representedURL() const override { return url; }
};

TEST(CopyURL, ReplacesTheClipboardWithTheURLAndItsText) {
  // Fails where no display can be opened, ending the test before anything below asks for the
  // default display.
  ASSERT_TRUE(gtk_init_check());
  auto pasteboard = appkit::NSPasteboard::generalPasteboard();
  pasteboard->clearContents();
  // The copy must overwrite the string, while the PNG has no counterpart in a copied URL, so it
  // shows whether old types are dropped.
  pasteboard->setString("old text", appkit::NSPasteboardTypeString);
  pasteboard->setData(foundation::Data(std::vector<std::uint8_t>{1, 2, 3}), appkit::NSPasteboardTypePNG);

  auto object = appkit::make<CopiedURL>();
  object->url = foundation::URL::withString("https://example.com/o/r?tab=readme");
  object->copy(nullptr);

  EXPECT_EQ(pasteboard->stringForType(appkit::NSPasteboardTypeURL), "https://example.com/o/r?tab=readme");
  EXPECT_EQ(pasteboard->stringForType(appkit::NSPasteboardTypeString), "https://example.com/o/r?tab=readme");
  EXPECT_FALSE(pasteboard->dataForType(appkit::NSPasteboardTypePNG)) << "what was there is gone";

  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  // Local means this process owns the content, so its formats can be checked without running the
  // main loop.
  EXPECT_TRUE(gdk_clipboard_is_local(clipboard));
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "text/uri-list"));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8"));
  EXPECT_FALSE(gdk_content_formats_contain_mime_type(formats, "image/png"));
}

}  // namespace
