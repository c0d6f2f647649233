// Labels keep what GTK measured until something that lays their text out
// changes. After each change below (text, font, CSS rules that reach only
// the label, wrapping) a label measures as a plain GtkLabel with
// the same text, attributes, settings and style classes does, and the
// model's size follows; another label that showed the same text, and so
// shared the measurements, keeps its own size throughout.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <tuple>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Text/NSFont.h"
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

}  // namespace
