// Labels keep what GTK measured until something that lays their text out
// changes. After each change below (text, font, CSS rules that reach only
// the label, wrapping) a label measures as a plain GtkLabel with
// the same text, attributes, settings and style classes does, and the
// model's size follows; another label that showed the same text, and so
// shared the measurements, keeps its own size throughout.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/TextLayout.h"
#include "tests/support/FrameWait.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::spinMainLoopUntil;

namespace {

constexpr int kNarrow = 120;

// What GTK answers for a label: its smallest and natural widths, its
// natural height, and its height at a narrow width.
struct LabelSizes {
  int minimumWidth = 0, naturalWidth = 0, naturalHeight = 0, narrowHeight = 0;
  bool operator==(const LabelSizes& o) const {
    return std::tie(minimumWidth, naturalWidth, naturalHeight, narrowHeight) ==
           std::tie(o.minimumWidth, o.naturalWidth, o.naturalHeight, o.narrowHeight);
  }
};

std::ostream& operator<<(std::ostream& out, const LabelSizes& s) {
  return out << "{" << s.minimumWidth << ", " << s.naturalWidth << ", " << s.naturalHeight << ", " << s.narrowHeight << "}";
}

LabelSizes sizesOf(GtkWidget* label) {
  LabelSizes s;
  int ignored = 0;
  gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, &s.minimumWidth, &s.naturalWidth, nullptr, nullptr);
  gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, -1, &ignored, &s.naturalHeight, nullptr, nullptr);
  gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, kNarrow, &ignored, &s.narrowHeight, nullptr, nullptr);
  return s;
}

// A plain GtkLabel beside the peer's, showing what it shows, measured fresh.
LabelSizes plainSizesLike(GtkWidget* widget) {
  GtkLabel* label = GTK_LABEL(widget);
  GtkWidget* plain = gtk_label_new(gtk_label_get_text(label));
  g_object_ref_sink(plain);
  GtkLabel* twin = GTK_LABEL(plain);
  gtk_label_set_attributes(twin, gtk_label_get_attributes(label));
  gtk_label_set_wrap(twin, gtk_label_get_wrap(label));
  gtk_label_set_wrap_mode(twin, gtk_label_get_wrap_mode(label));
  gtk_label_set_ellipsize(twin, gtk_label_get_ellipsize(label));
  gtk_label_set_single_line_mode(twin, gtk_label_get_single_line_mode(label));
  gtk_label_set_xalign(twin, gtk_label_get_xalign(label));
  gtk_label_set_justify(twin, gtk_label_get_justify(label));
  char** classes = gtk_widget_get_css_classes(widget);
  gtk_widget_set_css_classes(plain, const_cast<const char**>(classes));
  g_strfreev(classes);
  gtk_widget_set_parent(plain, gtk_widget_get_parent(widget));
  LabelSizes sizes = sizesOf(plain);
  gtk_widget_unparent(plain);
  g_object_unref(plain);
  return sizes;
}

// Rules that only labels of a class match, for as long as the scene lives.
class LabelRules {
 public:
  LabelRules() {
    css_ = gtk_css_provider_new();
    load(6);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_),
                                               GTK_STYLE_PROVIDER_PRIORITY_USER);
  }
  ~LabelRules() {
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_));
    g_object_unref(css_);
  }
  LabelRules(const LabelRules&) = delete;
  LabelRules& operator=(const LabelRules&) = delete;

  // The same classes, another spacing: no property of the label changes.
  void load(int letterSpacing) {
    std::string rules = "label.measure-spaced { letter-spacing: " + std::to_string(letterSpacing) +
                        "px; } label.measure-padded { padding: 0 20px; }";
    gtk_css_provider_load_from_data(css_, rules.c_str(), -1);
  }

 private:
  GtkCssProvider* css_;
};

struct MeasureScene {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSTextField> changed, twin;
};

MeasureScene makeMeasureScene(const std::string& text) {
  MeasureScene s;
  s.window = make<NSWindow>(NSMakeRect(0, 0, 480, 400), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>(NSMakeRect(0, 0, 480, 400));
  s.window->setContentView(content);
  s.changed = NSTextField::wrappingLabelWithString(text);
  s.twin = NSTextField::wrappingLabelWithString(text);
  s.changed->setFrame(NSMakeRect(10, 10, 200, 180));
  s.twin->setFrame(NSMakeRect(10, 200, 200, 180));
  content->addSubview(s.changed);
  content->addSubview(s.twin);
  return s;
}

TEST(LabelMeasureUi, EveryChangeThatLaysTheTextOutAnewGivesGtksOwnSize) {
  ASSERT_TRUE(gtk_init_check());
  LabelRules rules;
  const std::string text = "Measured once, kept until its text lays out anew";
  MeasureScene s = makeMeasureScene(text);
  s.window->makeKeyAndOrderFront(nullptr);
  GtkWidget* changed = s.changed->peer()->widget();
  GtkWidget* twin = s.twin->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(changed) && gtk_widget_get_width(changed) > 0; }));
  const LabelSizes twinSizes = sizesOf(twin);
  ASSERT_EQ(sizesOf(changed), twinSizes);
  ASSERT_EQ(twinSizes, plainSizesLike(twin));

  struct Step {
    const char* what;
    std::function<void()> change;
    bool resizes;
  };
  const Step steps[] = {
      {"the same text in another colour", [&] { s.changed->setTextColor(NSColor::linkColor()); }, false},
      {"a longer text", [&] { s.changed->setStringValue(text + ", now with a good many more words in it"); }, true},
      {"a larger font", [&] { s.changed->setFont(NSFont::systemFontOfSize(22)); }, true},
      {"a bold font of that size", [&] { s.changed->setFont(NSFont::boldSystemFontOfSize(22)); }, true},
      {"CSS letter spacing", [&] { gtk_widget_add_css_class(changed, "measure-spaced"); }, true},
      {"the CSS rule's spacing changed", [&] { rules.load(12); }, true},
      {"CSS padding", [&] { gtk_widget_add_css_class(changed, "measure-padded"); }, true},
      {"no wrapping", [&] { s.changed->setWraps(false); }, true},
      {"the CSS rules gone", [&] {
         gtk_widget_remove_css_class(changed, "measure-spaced");
         gtk_widget_remove_css_class(changed, "measure-padded");
       }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const LabelSizes before = sizesOf(changed);
    const NSSize modelBefore = s.changed->intrinsicContentSizeForWidth(kNarrow);
    step.change();
    // Style changes reach the widget when GTK next validates its styles.
    if (step.resizes) {
      EXPECT_TRUE(spinMainLoopUntil([&] { return !(sizesOf(changed) == before); })) << sizesOf(changed);
    } else {
      EXPECT_TRUE(wendaro::testing::paintFrame(changed));
      EXPECT_EQ(sizesOf(changed), before);
    }
    EXPECT_EQ(sizesOf(changed), plainSizesLike(changed));
    const NSSize model = s.changed->intrinsicContentSizeForWidth(kNarrow);
    if (step.resizes) {
      EXPECT_NE(model, modelBefore);
    }
    // The model's height at a width is GTK's.
    if (s.changed->intrinsicHeightDependsOnWidth()) {
      EXPECT_EQ(model.height, sizesOf(changed).narrowHeight);
    }
    EXPECT_EQ(sizesOf(twin), twinSizes);
  }
  s.window->close();
}

// The widget as GTK draws it, over its allocation's width and down to the
// height.
std::vector<std::uint8_t> drawnPixels(GtkWidget* widget, GskRenderer* renderer, int height, const char* file = nullptr) {
  const int width = gtk_widget_get_width(widget);
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  // At its own size (a paintable is drawn scaled to the size asked), then
  // cut to the height.
  gdk_paintable_snapshot(paintable, snapshot, width, gtk_widget_get_height(widget));
  g_object_unref(paintable);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gdk_texture_download(texture, bytes.data(), static_cast<gsize>(width) * 4);
    if (file) gdk_texture_save_to_png(texture, file);
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  return bytes;
}

// An empty wrapping label in a shown window.
struct ShownLabel {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSTextField> label;
};
ShownLabel wrappingLabelInAWindow() {
  ShownLabel s;
  s.window = make<NSWindow>(NSMakeRect(0, 0, 480, 400), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>(NSMakeRect(0, 0, 480, 400));
  s.window->setContentView(content);
  s.label = NSTextField::wrappingLabelWithString("");
  content->addSubview(s.label);
  s.window->makeKeyAndOrderFront(nullptr);
  return s;
}

// A long text in a label of a few lines is measured from the start of the
// text those lines take, and measures as its whole text would: its height
// at each width is that of its first lines in the whole text's layout, its
// natural width is GTK's own for the text (up to wider than any screen),
// and its minimum width is no more than GTK's own (what lies past the
// lines it shows at its narrowest does not count).
TEST(LabelMeasureUi, ALongLimitedLabelMeasuresAsItsWholeText) {
  ASSERT_TRUE(gtk_init_check());
  const ShownLabel shown = wrappingLabelInAWindow();
  const auto& label = shown.label;
  GtkWidget* widget = label->peer()->widget();
  auto runs = [](std::size_t count, const std::string& last) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i % 5 ? "word " : "longer ";
    auto string = NSMutableAttributedString::withString(text + last, {{NSFontAttributeName, NSFont::systemFontOfSize(13)}});
    for (std::size_t at = 0; at + 6 < string->length(); at += 37) {
      string->addAttribute(NSFontAttributeName, NSFont::boldSystemFontOfSize(15), NSRange{at, 6});
    }
    return string;
  };
  struct Case {
    const char* name;
    std::shared_ptr<NSAttributedString> text;
    std::size_t limit;
    bool widerThanAnyScreen;
  } cases[] = {
      // 60 KB on one line: some 370,000 points.
      {"one paragraph", runs(10000, ""), 3, true},
      {"a hundred lines", runs(1500, "Unbreakablewordwiderthananyotherwordbefore"), 100, false},
      {"paragraphs", runs(1500, "\nand another paragraph"), 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label->setAttributedStringValue(c.text);
    label->setMaximumNumberOfLines(c.limit);
    ASSERT_TRUE(spinMainLoopUntil([&] { return label->stringValue() == gtk_label_get_text(GTK_LABEL(widget)); }));
    // The label's text lies within its padding and border.
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GtkBorder padding, border;
    gtk_style_context_get_padding(style, &padding);
    gtk_style_context_get_border(style, &border);
    const int aside = padding.left + padding.right + border.left + border.right + gtk_widget_get_margin_start(widget) +
                      gtk_widget_get_margin_end(widget);
    const int above = padding.top + padding.bottom + border.top + border.bottom + gtk_widget_get_margin_top(widget) +
                      gtk_widget_get_margin_bottom(widget);
    for (int width : {60, 200, 810}) {
      PangoLayout* whole = pango_layout_copy(gtk_label_get_layout(GTK_LABEL(widget)));
      pango_layout_set_width(whole, pangoUnits(width - aside));
      const int expected = (pangoHeightOfFirstLines(whole, c.limit) + PANGO_SCALE - 1) / PANGO_SCALE + above;
      g_object_unref(whole);
      int minimum = 0, natural = 0;
      gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
      EXPECT_EQ(natural, expected) << "at " << width;
    }
    int minimum = 0, natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    const LabelSizes plain = plainSizesLike(widget);
    EXPECT_LE(minimum, plain.minimumWidth);
    EXPECT_GT(minimum, 0);
    if (c.widerThanAnyScreen) {
      EXPECT_GE(natural, 100000);
      EXPECT_LE(natural, plain.naturalWidth);
    } else {
      EXPECT_EQ(natural, plain.naturalWidth);
    }
  }
  shown.window->close();
}

// A wrapping label with a line limit shows what a plain GtkLabel with GTK's
// own number of lines and ellipsizing shows, to the pixel, and is as high:
// its last line cut with "…" where the first paragraph goes on, nothing
// past the limit (though it lays out every line: GTK's way costs the
// square of a paragraph's runs).
TEST(LabelMeasureUi, ALimitedLabelShowsWhatGtksOwnLineLimitShows) {
  ASSERT_TRUE(gtk_init_check());
  std::string paragraph;
  for (int i = 0; i < 30; ++i) paragraph += i ? " words" : "Words";
  std::string hebrew;
  for (int i = 0; i < 6; ++i) hebrew += "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D9\u05E4\u05D4 ";
  std::string longParagraph;
  while (longParagraph.size() < 10000) longParagraph += paragraph + " ";
  auto mixed = [&](const std::string& text) {
    auto string = NSMutableAttributedString::withString(text, {{NSFontAttributeName, NSFont::systemFontOfSize(13)}});
    for (std::size_t at = 0; at + 5 < string->length(); at += 13) {
      string->addAttribute(NSFontAttributeName, at % 2 ? NSFont::boldSystemFontOfSize(13) : make<NSFont>("DejaVu Sans", 13, 5, true),
                           NSRange{at, 5});
    }
    string->addAttributes({{NSForegroundColorAttributeName, NSColor::linkColor()}, {NSUnderlineStyleAttributeName, 1}},
                          NSRange{40, 12});
    return string;
  };
  struct Case {
    const char* name;
    std::shared_ptr<NSAttributedString> text;
    NSTextAlignment alignment;
    std::size_t limit;
  } cases[] = {
      {"a long paragraph of mixed runs", mixed(paragraph), NSTextAlignment::left, 3},
      {"centred", mixed(paragraph), NSTextAlignment::center, 3},
      {"cut after its first line", mixed(paragraph), NSTextAlignment::left, 1},
      {"a later paragraph past the limit", mixed("Two words\n" + paragraph), NSTextAlignment::left, 3},
      {"centred, a later paragraph past the limit", mixed("Two words\n" + paragraph), NSTextAlignment::center, 3},
      {"right to left", NSAttributedString::withString(hebrew, {{NSFontAttributeName, NSFont::systemFontOfSize(13)}}),
       NSTextAlignment::natural, 2},
      {"within the limit", mixed("Short text"), NSTextAlignment::left, 3},
      // Past the start of the text that the kit lays out for a few lines.
      {"a paragraph of 10 KB", mixed(longParagraph), NSTextAlignment::left, 3},
  };
  const ShownLabel shown = wrappingLabelInAWindow();
  const auto& label = shown.label;
  GtkWidget* widget = label->peer()->widget();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label->setAttributedStringValue(c.text);
    label->setAlignment(c.alignment);
    label->setMaximumNumberOfLines(c.limit);
    const NSSize size = label->intrinsicContentSizeForWidth(200);
    label->setFrame(NSMakeRect(10, 10, 200, size.height));
    const int height = static_cast<int>(size.height);
    ASSERT_TRUE(spinMainLoopUntil([&] {
      return gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) == height &&
             label->stringValue() == gtk_label_get_text(GTK_LABEL(widget));
    })) << gtk_widget_get_height(widget) << " for " << height;
    const int width = gtk_widget_get_width(widget);
    // GTK's own limit is per paragraph; what lies past the limit in all is
    // not drawn.
    GtkWidget* plainWindow = gtk_window_new();
    GtkWidget* plain = gtk_label_new(gtk_label_get_text(GTK_LABEL(widget)));
    GtkLabel* twin = GTK_LABEL(plain);
    gtk_label_set_attributes(twin, gtk_label_get_attributes(GTK_LABEL(widget)));
    gtk_label_set_wrap(twin, TRUE);
    gtk_label_set_wrap_mode(twin, gtk_label_get_wrap_mode(GTK_LABEL(widget)));
    gtk_label_set_xalign(twin, gtk_label_get_xalign(GTK_LABEL(widget)));
    gtk_label_set_yalign(twin, 0);
    gtk_label_set_justify(twin, gtk_label_get_justify(GTK_LABEL(widget)));
    gtk_label_set_lines(twin, static_cast<int>(c.limit));
    gtk_label_set_ellipsize(twin, PANGO_ELLIPSIZE_END);
    char** classes = gtk_widget_get_css_classes(widget);
    gtk_widget_set_css_classes(plain, const_cast<const char**>(classes));
    g_strfreev(classes);
    // Exactly as wide as the kit's (whose frame holds its padding too): no
    // wider for its text on one line.
    gtk_widget_set_size_request(plain, 200, -1);
    gtk_label_set_max_width_chars(twin, 1);
    gtk_window_set_default_size(GTK_WINDOW(plainWindow), width + 100, 200);
    gtk_widget_set_halign(plain, GTK_ALIGN_START);
    gtk_widget_set_valign(plain, GTK_ALIGN_START);
    gtk_window_set_child(GTK_WINDOW(plainWindow), plain);
    gtk_window_present(GTK_WINDOW(plainWindow));
    int minimum = 0, natural = 0;
    gtk_widget_measure(plain, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(plain) == width && gtk_widget_get_height(plain) == natural; }))
        << gtk_widget_get_width(plain) << " x " << gtk_widget_get_height(plain) << " for " << width << " x " << natural;
    EXPECT_LE(height, natural);
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
    const std::string base = std::string(WENDARO_ARTIFACTS_DIR) + "/limited-label-" + std::to_string(&c - cases);
    EXPECT_TRUE(drawnPixels(widget, renderer, height, (base + "-kit.png").c_str()) ==
                drawnPixels(plain, renderer, height, (base + "-gtk.png").c_str()))
        << "drawn alike";
    gtk_window_destroy(GTK_WINDOW(plainWindow));
  }
  shown.window->close();
}

// A word of 30,000 letters in a label of a hundred lines, as a catalog's
// text block shows it: GTK lays it out in full lines at the label's width,
// the label is as high as its first hundred of them, and a copy of all of
// it is the model's text, with nothing added. A screenshot is kept in
// long-word-label.png.
TEST(LabelMeasureUi, ALongWordShowsInFullLinesAndCopiesAsItStands) {
  ASSERT_TRUE(gtk_init_check());
  std::string word(30000, 'a');
  for (std::size_t i = 0; i < word.size(); ++i) word[i] = static_cast<char>('a' + i * 7 % 26);
  auto spaced = make<NSParagraphStyle>();
  spaced->paragraphSpacing = 18;
  const auto font = NSFont::systemFontOfSize(18);
  auto text = NSMutableAttributedString::withString(word + "\nRound 1.", {{NSFontAttributeName, font}});
  text->addAttribute(NSParagraphStyleAttributeName, spaced, NSRange{0, text->length()});
  const ShownLabel shown = wrappingLabelInAWindow();
  const auto& label = shown.label;
  label->setFont(font);
  label->setSelectable(true);
  label->setMaximumNumberOfLines(100);
  label->setAttributedStringValue(text);
  const NSSize size = label->intrinsicContentSizeForWidth(400);
  // Its top in the window, its first lines shown.
  label->setFrame(NSMakeRect(10, 390 - size.height, 400, size.height));
  GtkWidget* widget = label->peer()->widget();
  GtkLabel* gtkLabel = GTK_LABEL(widget);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) == static_cast<int>(size.height) &&
           std::string_view(gtk_label_get_text(gtkLabel)).size() > word.size();
  })) << gtk_widget_get_height(widget) << " for " << size.height;

  GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
  drawnPixels(widget, renderer, std::min(gtk_widget_get_height(widget), 400),
              (std::string(WENDARO_ARTIFACTS_DIR) + "/long-word-label.png").c_str());

  // The lines GTK draws: full to the width, each ending in a hyphen (one
  // that ends where an item does may take its hyphen a little past it).
  PangoLayout* layout = gtk_label_get_layout(gtkLabel);
  const int width = pango_layout_get_width(layout), em = pangoUnits(18);
  ASSERT_GT(width, pangoUnits(300));
  GSList* lines = pango_layout_get_lines_readonly(layout);
  ASSERT_GT(g_slist_length(lines), 300u);
  // All but the word's last line, the room below it and the last paragraph.
  const int full = static_cast<int>(g_slist_length(lines)) - 3;
  int line = 0;
  for (GSList* item = lines; line < full; item = item->next, ++line) {
    PangoRectangle logical;
    pango_layout_line_get_extents(static_cast<PangoLayoutLine*>(item->data), nullptr, &logical);
    ASSERT_LE(logical.width, width + em / 2) << "line " << line;
    ASSERT_GE(logical.width, width - 2 * em) << "line " << line;
  }
  // As high as its first hundred lines; wider than any screen unwrapped.
  const int expected = (pangoHeightOfFirstLines(layout, 100) + PANGO_SCALE - 1) / PANGO_SCALE;
  int minimum = 0, natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(widget), &minimum, &natural, nullptr, nullptr);
  EXPECT_GE(natural, expected);
  EXPECT_LE(natural, expected + 8) << "the label's padding at most";
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_GT(minimum, 0);
  EXPECT_LT(minimum, 3 * 18);
  EXPECT_GE(natural, 100000);

  // All of it copied.
  gtk_label_select_region(gtkLabel, 0, -1);
  GdkClipboard* clipboard = gtk_widget_get_clipboard(widget);
  gdk_clipboard_set_text(clipboard, "old");
  g_signal_emit_by_name(gtkLabel, "copy-clipboard");
  std::string copied;
  bool read = false;
  gdk_clipboard_read_text_async(
      clipboard, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<std::pair<std::string*, bool*>*>(data);
        if (char* got = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
          *out->first = got;
          g_free(got);
        }
        *out->second = true;
        delete out;
      },
      new std::pair<std::string*, bool*>(&copied, &read));
  ASSERT_TRUE(spinMainLoopUntil([&] { return read; }));
  EXPECT_EQ(copied.size(), text->string().size());
  EXPECT_TRUE(copied == text->string()) << "the model's text, nothing added";
  shown.window->close();
}


// A label is measured by the kit until it has its widgets (before it is
// placed in a window, or while hidden), then by GTK: both answer the same
// size, and the kit measures in the font options GTK gives its widgets.
TEST(LabelMeasureUi, ALabelMeasuresAlikeBeforeAndAfterItHasItsWidgets) {
  ASSERT_TRUE(gtk_init_check());
  auto window = make<NSWindow>(NSMakeRect(0, 0, 480, 400), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>(NSMakeRect(0, 0, 480, 400));
  window->setContentView(content);
  window->makeKeyAndOrderFront(nullptr);
  struct Case {
    const char* what;
    std::string text;
    std::shared_ptr<NSFont> font;
  };
  const Case cases[] = {
      {"an empty label in a small font", "", NSFont::systemFontOfSize(11)},
      {"an empty label", "", NSFont::systemFontOfSize(13)},
      {"a word", "Discover", NSFont::systemFontOfSize(13)},
      {"a small line", "Swift packages worth knowing, with their stars", NSFont::systemFontOfSize(11)},
      {"a bold heading", "Good places to start", NSFont::boldSystemFontOfSize(17)},
      {"a large title", "Welcome", NSFont::boldSystemFontOfSize(28)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto label = NSTextField::labelWithString(c.text);
    label->setFont(c.font);
    ASSERT_FALSE(label->peer());
    const NSSize byKit = label->intrinsicContentSize();
    content->addSubview(label);
    ASSERT_TRUE(label->peer());
    EXPECT_EQ(label->intrinsicContentSize(), byKit);
    const cairo_font_options_t* shown = pango_cairo_context_get_font_options(gtk_widget_get_pango_context(label->peer()->widget()));
    const cairo_font_options_t* measured = pango_cairo_context_get_font_options(sharedMeasuringContext());
    ASSERT_TRUE(shown && measured);
    EXPECT_TRUE(cairo_font_options_equal(shown, measured));
  }
  window->close();
}

}  // namespace

// The desktop's font settings change while the program runs (its text size,
// antialiasing, hinting): the kit measures in what GTK then gives its
// widgets, so a label still measures alike before and after it has its
// widgets.
TEST(LabelMeasureUi, TheKitMeasuresInGtksFontSettingsAfterTheyChange) {
  ASSERT_TRUE(gtk_init_check());
  GtkSettings* settings = gtk_settings_get_default();
  int dpi = 0, antialias = 0;
  gchar* hintstyle = nullptr;
  g_object_get(settings, "gtk-xft-dpi", &dpi, "gtk-xft-antialias", &antialias, "gtk-xft-hintstyle", &hintstyle, nullptr);
  auto window = make<NSWindow>(NSMakeRect(0, 0, 480, 400), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>(NSMakeRect(0, 0, 480, 400));
  window->setContentView(content);
  const std::string text = "Good places to start";
  auto placed = NSTextField::labelWithString(text);
  content->addSubview(placed);
  window->makeKeyAndOrderFront(nullptr);
  PangoContext* shown = gtk_widget_get_pango_context(placed->peer()->widget());
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(placed->peer()->widget()); }));
  const double resolution = pango_cairo_context_get_resolution(shown);
  auto measuredLikeShown = [&] {
    const cairo_font_options_t* options = pango_cairo_context_get_font_options(shown);
    const cairo_font_options_t* measured = pango_cairo_context_get_font_options(sharedMeasuringContext());
    return options && measured && cairo_font_options_equal(options, measured) &&
           pango_cairo_context_get_resolution(shown) == pango_cairo_context_get_resolution(sharedMeasuringContext());
  };
  ASSERT_TRUE(measuredLikeShown());

  g_object_set(settings, "gtk-xft-dpi", static_cast<int>(resolution * 1.5 * 1024), "gtk-xft-antialias", antialias == 0 ? 1 : 0,
               "gtk-xft-hintstyle", "hintfull", nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return pango_cairo_context_get_resolution(shown) > resolution * 1.4; }));
  EXPECT_TRUE(measuredLikeShown());
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return placed->intrinsicContentSize() == NSTextField::labelWithString(text)->intrinsicContentSize();
  })) << placed->intrinsicContentSize().width;

  g_object_set(settings, "gtk-xft-dpi", dpi, "gtk-xft-antialias", antialias, "gtk-xft-hintstyle", hintstyle, nullptr);
  g_free(hintstyle);
  EXPECT_TRUE(spinMainLoopUntil([&] { return pango_cairo_context_get_resolution(shown) == resolution; }));
  EXPECT_TRUE(measuredLikeShown());
  window->close();
}
