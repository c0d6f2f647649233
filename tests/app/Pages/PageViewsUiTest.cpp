// The pages' shared views in a shown window (the views-demo window): the
// folder drop area driven by dragging infos over real folders and files,
// real clicks on the link label, the section title's geometry, and every
// peer at its model frame.
// Screenshots: build/tests/artifacts/page-views*.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSDragging.h"
#include "Platform/AppKit/Peers/DragPeer.h"
#include "app/Pages/ClickableContentLabel.h"
#include "app/Pages/FileFolderDropView.h"
#include "app/Pages/SectionTitleView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/app/Pages/PageViewsDemo.h"
#include "tests/support/PixelTestSupport.h"

using namespace appkit;
namespace fs = std::filesystem;
using wendaro::testing::characterInLabel;

namespace {

// Gives each test a shown demo window and gathers the lines it reports, in order of arrival. Tests
// find views by identifier, then either call the dragging methods directly or move the real
// pointer, and spin the main loop until the outcome can be seen. The reports are compared as a
// whole list, so a missing, repeated or unexpected line fails as surely as a wrong one.
class PageViewsTest : public wendaro::testing::ShownWindowTest<wendaro::testing::PageViewsDemoWC> {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the next statement needs the window controller to be
    // there.
    ShownWindowTest::SetUp();
    // Clicks report while they are the application's current event.
    wc->reportLine = [this](const std::string& line) {
      // A click reported outside an event gets a suffix, which makes the later comparison with the
      // plain text fail; other lines are kept as they come.
      const bool click = line.starts_with("background click");
      reports.push_back(line + (click && !NSApplication::shared()->currentEvent() ? " (no current event)" : ""));
    };
  }
  // Polls until the drop area has a mapped widget and no peer is out of place. The checks run in
  // this order because the view or its peer may still be null on early rounds.
  bool settled() override {
    return wendaro::testing::spinMainLoopUntil([&] {
      auto drop = view("dropArea");
      return drop && drop->peer() && gtk_widget_get_mapped(drop->peer()->widget()) &&
             wendaro::testing::misplacedPeers(*content, 6).empty();
    });
  }
  std::shared_ptr<wendaro::FileFolderDropView> dropArea() const { return view<wendaro::FileFolderDropView>("dropArea"); }

  // The drop area as drawn now.
  wendaro::testing::TexturePixels dropAreaPixels() {
    GdkTexture* texture = wendaro::testing::renderWidget(widgetOf("dropArea"));
    wendaro::testing::TexturePixels pixels(texture);
    // The rendered texture belongs to the caller, and its reference is dropped once the pixels
    // object has been built from it.
    g_object_unref(texture);
    return pixels;
  }

  std::vector<std::string> reports;
};

// Folders and a file under a fresh folder of the test's home.
struct DropFixture {
  fs::path root = wendaro::testing::testHome() / "drops";
  DropFixture() {
    // Clears what an earlier test left in the same place; a missing folder is no error here.
    fs::remove_all(root);
    fs::create_directories(root / "alpha");
    // The space in the name takes a path that is not one plain word through the URL conversion.
    fs::create_directories(root / "beta folder");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // drag names it.
    std::ofstream(root / "notes.txt") << "notes";
  }
  // Nothing is checked on disk, so a URL can also be made for a name that does not exist, as the
  // refusal cases do with "gone".
  std::string url(const std::string& name) const { return foundation::URL::fileURLWithPath((root / name).string()).absoluteString(); }
  // A drag from another application (no source) carrying one item per entry.
  static NSDraggingInfo drag(const std::vector<std::pair<std::string, NSPasteboardType>>& entries,
                             const std::shared_ptr<NSObject>& source = nullptr,
                             NSDragOperation mask = NSDragOperationEvery) {
    auto pasteboard = std::make_shared<NSPasteboard>(NSPasteboardNameDrag);
    std::vector<std::shared_ptr<NSPasteboardWriting>> items;
    // The type is given per entry, so the same URL text can be offered as a file URL or as mere
    // text. With no entries the pasteboard is written with an empty list.
    for (const auto& [text, type] : entries) {
      auto item = make<NSPasteboardItem>();
      item->setString(text, type);
      items.push_back(item);
    }
    pasteboard->writeObjects(items);
    return NSDraggingInfo(pasteboard, source, {}, mask);
  }
};

// Compares colour bytes with components from 0 to 1, allowing a difference of 2 for rounding. A
// component of 0.5 gives 127.5, so bytes 126 to 129 match and 125 does not. Alpha is not compared.
bool near(wendaro::testing::Pixel pixel, const NSColor& color) {
  auto close = [](std::uint8_t byte, CGFloat component) { return std::abs(byte - component * 255) <= 2; };
  return close(pixel.red, color.redComponent()) && close(pixel.green, color.greenComponent()) &&
         close(pixel.blue, color.blueComponent());
}

// Runs enter, draw and drop on one dragging info without a pointer, so the list of folders, the
// border and the reports can be checked at each stage.
TEST_F(PageViewsTest, FoldersDraggedOverTheDropAreaHighlightItAndDropInOrder) {
  DropFixture files;
  auto drop = dropArea();
  // The colours are held in locals so that the references on the next line stay valid for the
  // whole test.
  const auto borderColor = NSColor::selectedControlColor(), backgroundColor = NSColor::windowBackgroundColor();
  const NSColor &border = *borderColor, &background = *backgroundColor;
  // This pixel lies where the border will be, so finding the background here first shows that the
  // drag is what draws the border.
  ASSERT_TRUE(near(dropAreaPixels().at(1, 1), background));

  auto info = DropFixture::drag({{files.url("alpha"), NSPasteboardTypeFileURL},
                                 {files.url("notes.txt"), NSPasteboardTypeFileURL},
                                 {files.url("beta folder"), NSPasteboardTypeFileURL}});
  EXPECT_EQ(dragEnterView(*drop, info), NSDragOperationCopy);
  // Three items go in and two stay: the file between the folders is dropped from the list, and the
  // folders keep their order.
  ASSERT_EQ(drop->draggedURLs().size(), 2u);
  EXPECT_EQ(drop->draggedURLs()[0].absoluteString(), files.url("alpha"));
  EXPECT_EQ(drop->draggedURLs()[1].absoluteString(), files.url("beta folder"));
  {
    auto pixels = dropAreaPixels();
    // A 3-point border inside the edge, the background within it.
    EXPECT_TRUE(near(pixels.at(0, 0), border));
    // The area is 400 by 100, so its pixels run from 0 to 399 and 0 to 99. Column 2 is the last of
    // the border's three columns, and column 4 is already inside it.
    EXPECT_TRUE(near(pixels.at(2, 50), border));
    EXPECT_TRUE(near(pixels.at(399, 99), border));
    EXPECT_TRUE(near(pixels.at(4, 50), background));
    EXPECT_TRUE(near(pixels.at(200, 4), background));
  }
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "page-views-drop.png");

  EXPECT_TRUE(dropOnView(*drop, info));
  EXPECT_EQ(reports, (std::vector<std::string>{"dropped " + files.url("alpha"), "dropped " + files.url("beta folder")}));
  // The drop must also forget the folders, or the next drag would start with old ones.
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_TRUE(near(dropAreaPixels().at(1, 1), background)) << "the border is gone after the drop";
}

// Another client's drag (a window on a second connection to the display,
// so GTK sees a drag that this one did not start): its file list is read
// while it hovers, the border shows once folders are known, and the drop
// hands them over; a list without folders shows nothing and drops nothing.
TEST_F(PageViewsTest, AnotherClientsDragsOfFilesArriveWhileTheyHover) {
  DropFixture files;
  // Opening the default display's name again gives a separate connection to the same display.
  GdkDisplay* other = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
  ASSERT_NE(other, nullptr);
  GtkWidget* sourceWindow = gtk_window_new();
  gtk_window_set_display(GTK_WINDOW(sourceWindow), other);
  gtk_window_set_default_size(GTK_WINDOW(sourceWindow), 120, 60);
  GtkWidget* handle = gtk_label_new("Drag me");
  gtk_window_set_child(GTK_WINDOW(sourceWindow), handle);
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  gtk_widget_add_controller(handle, GTK_EVENT_CONTROLLER(source));
  int cancelled = 0;
  g_signal_connect(source, "drag-cancel", G_CALLBACK(+[](GtkDragSource*, GdkDrag*, GdkDragCancelReason, gpointer count) {
                     ++*static_cast<int*>(count);
                     // FALSE leaves the cancelled drag to GTK's usual handling; the handler just
                     // counts.
                     return FALSE;
                   }),
                   &cancelled);
  gtk_window_present(GTK_WINDOW(sourceWindow));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return gtk_widget_get_mapped(handle); }));
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(100));

  auto drop = dropArea();
  GtkWidget* target = widgetOf("dropArea");
  // Drags the files from the source window over the drop area, still held.
  auto dragOver = [&](const std::vector<std::string>& names) {
    GSList* list = nullptr;
    // Prepending in reverse keeps the given order: beta folder, notes.txt and alpha go in, and the
    // list reads alpha, notes.txt, beta folder.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      list = g_slist_prepend(list, g_file_new_for_path((files.root / *name).c_str()));
    }
    GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
    // The provider holds its own copy of the list, so this one and its file references can be
    // released at once.
    g_slist_free_full(list, g_object_unref);
    gtk_drag_source_set_content(source, provider);
    g_object_unref(provider);
    ASSERT_TRUE(input.moveToCentre(handle));
    input.press(1);
    // GTK starts a drag once the pressed pointer has moved past a threshold. These steps take x
    // from 66 to 84 on the handle, with the main loop running between them so each motion is
    // handled.
    for (int step = 1; step <= 4; ++step) {
      wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(30));
      ASSERT_TRUE(input.moveTo(handle, 60 + step * 6, 30));
    }
    // Several motions over the target, x from 150 to 200 at half its height, keep the drag
    // hovering while the loop carries the exchange between the two connections.
    for (int step = 0; step < 6; ++step) {
      wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(30));
      ASSERT_TRUE(input.moveTo(target, 150 + step * 10, 50));
    }
  };

  dragOver({"alpha", "notes.txt", "beta folder"});
  // The file list arrives asynchronously, so the test waits for the two folders instead of
  // expecting them after the last motion.
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return drop->draggedURLs().size() == 2; }))
      << "the folders are read while the drag hovers";
  EXPECT_EQ(drop->layer()->borderWidth, 3);
  // Hovering must not call the callback; the reports come with the release below.
  EXPECT_TRUE(reports.empty());
  input.release(1);
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return reports.size() == 2; }));
  EXPECT_EQ(reports, (std::vector<std::string>{"dropped " + files.url("alpha"), "dropped " + files.url("beta folder")}));
  EXPECT_EQ(drop->layer()->borderWidth, 0);
  // An accepted drop must not reach the source as a cancelled drag.
  EXPECT_EQ(cancelled, 0);

  // Emptied so that the checks below speak of the second drag alone.
  reports.clear();
  dragOver({"notes.txt"});
  // A fixed wait, because the expected result is that nothing changes and there is no condition to
  // wait for. It leaves time for the list to be read and for a wrong border to appear.
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_EQ(drop->layer()->borderWidth, 0);
  input.release(1);
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return cancelled == 1; })) << "the drop was refused";
  EXPECT_TRUE(reports.empty());

  // The window goes before the connection it lives on, with the loop run in between so its
  // teardown is processed.
  gtk_window_destroy(GTK_WINDOW(sourceWindow));
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(50));
  gdk_display_close(other);
}

// Each case goes through enter and then drop on the same view, so a case that left folders or a
// border behind would show up in its own checks or the next one's.
TEST_F(PageViewsTest, DragsWithoutFoldersAreRefusedWithoutHighlight) {
  DropFixture files;
  auto drop = dropArea();
  struct Case {
    const char* what;
    NSDraggingInfo info;
  };
  // Any non-null source marks the drag as coming from this application.
  auto source = make<NSObject>();
  // The text case carries the URL of a real folder, so it is refused for its type, not its
  // content. The last case also names a real folder but has a source and allows no operation.
  std::vector<Case> cases{
      {"files only", DropFixture::drag({{files.url("notes.txt"), NSPasteboardTypeFileURL}})},
      {"text", DropFixture::drag({{files.url("alpha"), NSPasteboardTypeString}})},
      {"an empty list", DropFixture::drag({})},
      {"a folder gone before the drag", DropFixture::drag({{files.url("gone"), NSPasteboardTypeFileURL}})},
      {"a folder on another host", DropFixture::drag({{"file://elsewhere" + (files.root / "alpha").string(), NSPasteboardTypeFileURL}})},
      {"this application's drag", DropFixture::drag({{files.url("alpha"), NSPasteboardTypeFileURL}}, source, NSDragOperationNone)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dragEnterView(*drop, c.info), NSDragOperationNone);
    EXPECT_TRUE(drop->draggedURLs().empty());
    EXPECT_EQ(drop->layer()->borderWidth, 0);
    // The drop is tried even though entering was refused, so performing it must say no by itself.
    EXPECT_FALSE(dropOnView(*drop, c.info));
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(PageViewsTest, TheDropAreaFollowsItsCallbackAndLeaving) {
  DropFixture files;
  auto drop = dropArea();
  // Makes a new pasteboard at each call, so no stage depends on one that an earlier stage has
  // used.
  auto folders = [&] { return DropFixture::drag({{files.url("alpha"), NSPasteboardTypeFileURL}}); };

  // Leaving clears the border; entering again reads the pasteboard again.
  auto info = folders();
  EXPECT_EQ(dragEnterView(*drop, info), NSDragOperationCopy);
  EXPECT_EQ(drop->layer()->borderWidth, 3);
  // Leaving has to clear both the folder list and the border, as the next two checks show.
  drop->draggingExited(&info);
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_EQ(drop->layer()->borderWidth, 0);
  auto filesOnly = DropFixture::drag({{files.url("notes.txt"), NSPasteboardTypeFileURL}});
  // A drag of files right after one of folders must be judged by its own pasteboard, not by the
  // folders seen before.
  EXPECT_EQ(dragEnterView(*drop, filesOnly), NSDragOperationNone);

  // A callback that answers false: not performed, the border cleared.
  std::vector<std::size_t> calls;
  // This replaces the demo's callback, so drops are now counted here and no longer reported. Each
  // call adds the number of folders it was given.
  drop->setCb([&](const std::vector<foundation::URL>& urls) {
    calls.push_back(urls.size());
    return false;
  });
  info = folders();
  EXPECT_EQ(dragEnterView(*drop, info), NSDragOperationCopy);
  EXPECT_FALSE(dropOnView(*drop, info));
  // One call with one folder: entering did not call the callback, the drop did.
  EXPECT_EQ(calls, std::vector<std::size_t>{1});
  EXPECT_EQ(drop->layer()->borderWidth, 0);

  // Without a callback folders show nothing and drop nothing.
  drop->setCb(nullptr);
  info = folders();
  // The same kind of drag was accepted above, so the missing callback alone makes the difference.
  EXPECT_EQ(dragEnterView(*drop, info), NSDragOperationNone);
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_EQ(drop->layer()->borderWidth, 0);
  EXPECT_FALSE(dropOnView(*drop, info));
  // Still the single entry from before, so the callback that was taken away was not called again.
  EXPECT_EQ(calls, std::vector<std::size_t>{1});
}

TEST_F(PageViewsTest, ClicksOnTheLabelGoToLinksSelectionOrTheBackground) {
  auto label = view<wendaro::ClickableContentLabel>("linkLabel");
  GtkWidget* widget = widgetOf("linkLabel");
  std::vector<std::string> links;
  bool answer = false;
  label->setCbClick([&](const foundation::URL& url, const std::string& text) {
    const auto& event = NSApplication::shared()->currentEvent();
    EXPECT_TRUE(event && event->type == NSEventType::leftMouseDown);
    links.push_back(url.absoluteString() + " " + text);
    return answer;
  });
  // An empty range counts as no selection, hence the comparison of the two ends.
  auto selected = [&] {
    int start = 0, end = 0;
    return gtk_label_get_selection_bounds(GTK_LABEL(widget), &start, &end) && end > start;
  };
  // Aims at the middle of the character's box, so that rounding does not hit a neighbour, and
  // clicks twice without a pause.
  auto doubleClickOn = [&](int index) {
    graphene_rect_t r = characterInLabel(widget, index);
    ASSERT_TRUE(input.moveTo(widget, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2));
    input.click();
    input.click();
  };
  const std::string link = "https://example.com/guide example.com/guide";

  // On the link, taken by the callback: no selection.
  doubleClickOn(16);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return links.size() == 2; }));
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(100));
  EXPECT_EQ(links, (std::vector<std::string>{link, link}));
  EXPECT_FALSE(selected());
  EXPECT_FALSE(label->ignoresNextMouseUp()) << "each release was swallowed";

  // On the link, left to the label: the double click selects a word.
  answer = true;
  doubleClickOn(26);
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil(selected));
  EXPECT_EQ(links.size(), 4u);
  gtk_label_select_region(GTK_LABEL(widget), 0, 0);

  // On plain text: no callback, selection. (Past the double-click time, so
  // GTK counts a new double click rather than more presses of the last.)
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(600));
  doubleClickOn(1);
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil(selected));
  EXPECT_EQ(links.size(), 4u);
  gtk_label_select_region(GTK_LABEL(widget), 0, 0);
  EXPECT_TRUE(reports.empty());

  // 17 points right of the last glyph, then below the text: the background's.
  const int last = static_cast<int>(label->stringValue().size()) - 1;
  graphene_rect_t end = characterInLabel(widget, last);
  // The point must still lie within the label's own widget, or the click would test something
  // else.
  ASSERT_LT(end.origin.x + end.size.width + 17, gtk_widget_get_width(widget));
  ASSERT_TRUE(input.moveTo(widget, end.origin.x + end.size.width + 17, end.origin.y + end.size.height / 2));
  input.click();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return reports.size() == 1; }));
  graphene_rect_t first = characterInLabel(widget, 20);
  ASSERT_LT(first.origin.y + first.size.height + 10, gtk_widget_get_height(widget));
  ASSERT_TRUE(input.moveTo(widget, first.origin.x, first.origin.y + first.size.height + 10));
  input.click();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return reports.size() == 2; }));
  EXPECT_EQ(links.size(), 4u);
  EXPECT_FALSE(selected());

  // The window's background itself, through the window's click routing.
  ASSERT_TRUE(input.moveTo(content->peer()->widget(), content->bounds().size.width - 5, 5));
  input.click();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return reports.size() == 3; }));
  EXPECT_EQ(reports, (std::vector<std::string>(3, "background click")));
  EXPECT_FALSE(NSApplication::shared()->currentEvent()) << "none between events";
}

// Searches depth first and returns the first mapped label with exactly this text, or null.
// Unmapped labels are passed over, so a hidden row is not taken for a visible one. The widget
// itself must not be null.
GtkWidget* labelWithText(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget)) && gtk_widget_get_mapped(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = labelWithText(child, text)) return found;
  }
  return nullptr;
}

// Where the widget sits in its popover; a new popover has all its rows at
// the origin until it lays them out.
std::optional<graphene_point_t> placeInPopover(GtkWidget* widget) {
  graphene_rect_t b;
  // A null widget is accepted, so a failed label search can be passed straight in and simply
  // counts as not placed yet.
  if (!widget || !gtk_widget_compute_bounds(widget, GTK_WIDGET(gtk_widget_get_native(widget)), &b) || b.origin.y <= 0) {
    return std::nullopt;
  }
  return b.origin;
}

// GTK writes the expected text itself, so the comparison holds whatever names it gives the
// modifier keys. The returned string is the caller's and is copied before it is freed.
std::string accelerator(guint key, GdkModifierType modifiers) {
  char* text = gtk_accelerator_get_label(key, modifiers);
  std::string label = text;
  g_free(text);
  return label;
}

// Opens the menu by a real click, checks its rows and shortcuts, copies through it, and finally
// closes the window while a second opening is still being dismissed.
TEST_F(PageViewsTest, TheShareButtonsMenuShowsItsItemsAndCopiesThroughTheClipboard) {
  GtkWidget* share = widgetOf("share");
  ASSERT_TRUE(input.moveToCentre(share));
  input.click();
  auto menu = view<NSButton>("share")->menu();
  ASSERT_TRUE(menu);
  const std::vector<std::string> rows{"Open in Browser", "Copy URL", "Email"};
  // Asked for afresh each time, because the menu has no popover once it has closed; the test uses
  // that null as the sign of closing.
  auto popover = [&] { return GTK_WIDGET(menu->openPopover()); };
  // Being mapped is not enough: each row must also have a place, since the order check below reads
  // the positions without testing them.
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
    if (!popover() || !gtk_widget_get_mapped(popover())) return false;
    for (const auto& row : rows) {
      if (!placeInPopover(labelWithText(popover(), row))) return false;
    }
    return true;
  }));
  // In order, top down, with their shortcuts: Ctrl for Command, Shift for
  // the upper-case "O".
  double lastY = -1;
  for (const auto& row : rows) {
    const double y = placeInPopover(labelWithText(popover(), row))->y;
    // Starting from -1 lets the first row pass, as a placed row has a y above 0. Each later row
    // must lie strictly lower than the one before.
    EXPECT_GT(y, lastY) << row;
    lastY = y;
  }
  const auto openShortcut = accelerator(GDK_KEY_o, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  const auto copyShortcut = accelerator(GDK_KEY_c, GDK_CONTROL_MASK);
  EXPECT_TRUE(labelWithText(popover(), openShortcut)) << openShortcut;
  EXPECT_TRUE(labelWithText(popover(), copyShortcut)) << copyShortcut;
  wendaro::testing::saveScreenshot(popover(), fs::path(WENDARO_ARTIFACTS_DIR) / "page-views-share-menu.png");

  // Copying replaces the clipboard; GDK reads the URL back as text.
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  // Known old content means that the URL read back later must have come from the menu.
  gdk_clipboard_set_text(clipboard, "old text");
  ASSERT_TRUE(input.moveToCentre(labelWithText(popover(), "Copy URL")));
  input.click();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !popover(); })) << "the menu closed";
  // Empty means the read has not finished. A failed read stores "(nothing)", which ends the wait
  // and then fails the comparison.
  std::optional<std::string> text;
  gdk_clipboard_read_text_async(
      clipboard, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // The text returned is owned by the callback and may be null, which g_free accepts.
        char* read = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        *static_cast<std::optional<std::string>*>(data) = read ? read : "(nothing)";
        g_free(read);
      },
      &text);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return text.has_value(); }));
  EXPECT_EQ(*text, wendaro::testing::PageViewsDemoVC::sharedURL());
  // The copy must offer a URI list besides plain text, for receivers that ask for URLs.
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "text/uri-list"));

  // The window closing while the menu closes leaves GTK nothing to complain about.
  ASSERT_TRUE(input.moveToCentre(share));
  input.click();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return popover() && gtk_widget_get_mapped(popover()); }));
  int complaints = 0;
  const std::vector<const char*> domains{"Gtk", "GLib-GObject", "GLib"};
  std::vector<guint> handlers;
  for (const char* domain : domains) {
    // These handlers replace the default logging for their domains, so each message is printed
    // here as well as counted. They are installed late, so the count covers just the closing
    // steps.
    handlers.push_back(g_log_set_handler(
        domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
          std::fprintf(stderr, "%s\n", message);
          ++*static_cast<int*>(count);
        },
        &complaints));
  }
  // The loop does not run between dismissing the menu and closing the window, so whatever the
  // popover still has pending meets a window that is going away.
  menu->cancelTracking();
  wc->close();
  wc.reset();
  // Gives the pending work time to run while the handlers are still counting.
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(200));
  // Each id belongs to the domain at the same index. The handlers must go before the test returns,
  // since they write to a local counter.
  for (std::size_t i = 0; i < handlers.size(); ++i) g_log_remove_handler(domains[i], handlers[i]);
  EXPECT_EQ(complaints, 0);
}

TEST_F(PageViewsTest, ViewsSitAtTheirModelFrames) {
  auto title = view<wendaro::SectionTitleView>("sectionTitle");
  // The separator 10 below the label and 20 above the view's bottom.
  std::shared_ptr<NSView> label = title->titleLabel(), separator;
  // The separator is found as the subview that is not the label; with more than one such view the
  // last would be taken.
  for (const auto& subview : title->subviews()) {
    if (subview != label) separator = subview;
  }
  ASSERT_TRUE(separator);
  // The 400 comes from the demo's layout strings, and the label and the separator must both span
  // it.
  EXPECT_EQ(title->frame().size.width, 400);
  EXPECT_EQ(label->frame().size.width, 400);
  EXPECT_EQ(separator->frame().size.width, 400);
  // The y axis points up: the label's lower edge minus the separator's upper edge is the gap, and
  // the separator's own y is its distance from the bottom.
  EXPECT_DOUBLE_EQ(label->frame().origin.y - separator->frame().maxY(), 10);
  EXPECT_DOUBLE_EQ(separator->frame().origin.y, 20);
  // The check answers with text, so an empty string means no peer is out of place and a failure
  // prints what it found.
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 7), "");
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "page-views.png");
}

}  // namespace


