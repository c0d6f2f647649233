// The kit's text on the shared display: styled labels, an upper-cased
// header, linked credits, text, secure and search fields, a middle-aligned
// cell and a wrapping label at three widths. Peers sit within 1 px of their
// model frames, no wrapped line is clipped, a CSS change measures the
// labels again, and labels are labels to accessibility. Attachments show in
// labels and text views, and an editable centred field follows its frame.
// A screenshot of the whole scene is kept in
// build/tests/artifacts/kit-text.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>

#include "Basalt/UI/AppKit/Text/OvDividerLine.h"
#include "Basalt/UI/AppKit/Text/OvDividerTextAttachment.h"
#include "Basalt/UI/AppKit/Views/OvTextFieldCell.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "Platform/AppKit/Text/NSSecureTextField.h"
#include "Platform/AppKit/Text/NSTextAttachment.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::spinMainLoopUntil;

namespace {

constexpr CGFloat sceneHeight = 620;

struct TextScene {
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSView> content;
  std::shared_ptr<NSTextField> wrapping, middle, header, credits, text, secure, search, capped;
};

TextScene makeTextScene() {
  TextScene s;
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  s.window = make<NSWindow>(NSMakeRect(0, 0, 420, sceneHeight), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                            NSBackingStoreType::buffered, true);
  s.content = make<NSView>(NSMakeRect(0, 0, 420, sceneHeight));
  s.window->setContentView(s.content);

  basalt::OvStyledLabelArguments title;
  title.identifier = "title";
  title.text = "Styled title";
  title.font = NSFont::boldSystemFontOfSize(18);
  auto styled = factory->makeStyledLabel(title);
  basalt::OvStyledLabelArguments detail;
  detail.identifier = "detail";
  detail.text = "Secondary detail, centred";
  detail.style = basalt::OvStyles::Label::withSystemFontSize(basalt::OvStyles::Label::SystemFontSize::small,
                                                             NSTextAlignment::center, NSColor::secondaryLabelColor(), 0);
  auto secondary = factory->makeStyledLabel(detail);
  s.header = factory->makeHeaderLabel("Packages and credits");
  s.credits = factory->makeLabel("Made by Orvane. Icons by Ann.");
  s.credits->setIdentifier("credits");
  s.credits->addLink("Orvane", "https://orvane.example/", NSColor::linkColor());
  s.credits->addLink("Ann", "https://example.org/ann", NSColor::linkColor());
  s.middle = factory->makeLabel("Middle");
  s.middle->setIdentifier("middle");
  s.middle->setCell(make<basalt::OvTextFieldCell>());
  s.middle->setVerticalAlignment(NSTextBlockVerticalAlignment::middle);
  std::string words;
  for (int i = 0; i < 60; ++i) words += i ? " wrapping" : "Wrapping";
  s.wrapping = NSTextField::wrappingLabelWithString(words);
  s.wrapping->setTranslatesAutoresizingMaskIntoConstraints(false);
  s.wrapping->setIdentifier("wrapping");
  s.capped = factory->makeLabel("First line\nSecond line\nThird line");
  s.capped->setUsesSingleLineMode(false);
  s.capped->setMaximumNumberOfLines(2);
  s.text = make<NSTextField>();
  s.text->setStringValue("Editable text");
  s.secure = make<NSSecureTextField>();
  s.secure->setStringValue("secret");
  s.search = make<NSSearchField>();
  s.search->setPlaceholderString("Search packages");

  NSLayoutConstraint::Views views{{"styled", styled},     {"secondary", secondary}, {"header", s.header},
                                  {"credits", s.credits}, {"middle", s.middle},     {"wrapping", s.wrapping},
                                  {"text", s.text},       {"secure", s.secure},     {"search", s.search},
                                  {"capped", s.capped}};
  for (const auto& [name, view] : views) {
    view->setIdentifier(name);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    s.content->addSubview(view);
    // The credits keep their own width: their frame shows every re-measure.
    std::string format = name == "credits" ? "H:|-[credits]" : "H:|-[" + name + "]-|";
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
      "V:|-[styled]-[secondary]-[header]-[credits]-[capped]-[text]-[secure]-[search]-[middle(60)]-[wrapping]-(>=20)-|", 0, nullptr,
      views));
  return s;
}

// The wrapping label's peer: its laid-out text fits the allocation.
std::string clippedText(NSTextField& label) {
  GtkWidget* widget = label.peer()->widget();
  PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  int room = gtk_widget_get_height(widget);
  if (height <= room) return "";
  return label.identifier().value_or("?") + ": text " + std::to_string(height) + " px high in " + std::to_string(room) + " px";
}

// An attachment cell that fills its frame red.
class RedSquareCell : public NSTextAttachmentCell {
 public:
  NSSize cellSize() const override { return NSSize{12, 12}; }
  void drawAttachmentWithFrame(NSRect frame, NSView*) const override {
    NSColor(1, 0, 0, 1).setFill();
    NSBezierPath::fillRect(frame);
  }
  using NSTextAttachmentCell::drawAttachmentWithFrame;
};

// A divider whose line is red (the grid colour hardly differs from a light
// background); its frame is the divider's.
class RedDividerCell : public basalt::OvDividerTextAttachmentCell {
 public:
  void drawAttachmentWithFrame(NSRect frame, NSView*) const override { basalt::OvDividerLine::draw(frame, NSColor(1, 0, 0, 1)); }
  using basalt::OvDividerTextAttachmentCell::drawAttachmentWithFrame;
};

// The window as GTK draws it.
wendaro::testing::TexturePixels renderedWindow(GtkWidget* window) { return wendaro::testing::renderedPixels(window); }

}  // namespace

TEST(KitTextUi, ALabelDrawsItsAttachments) {
  ASSERT_TRUE(gtk_init_check());
  auto window = make<NSWindow>(NSMakeRect(0, 0, 240, 160), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>(NSMakeRect(0, 0, 240, 160));
  window->setContentView(content);
  auto text = NSMutableAttributedString::withString("Rule \xEF\xBF\xBC here");
  auto attachment = make<NSTextAttachment>();
  attachment->setAttachmentCell(make<RedSquareCell>());
  text->addAttribute(NSAttachmentAttributeName, attachment, NSRange{5, 1});
  auto attached = basalt::OvViewFactoryAppKitImp::shared()->makeLabel(foundation::AnyValue());
  attached->setAttributedStringValue(text);
  auto plain = basalt::OvViewFactoryAppKitImp::shared()->makeLabel(foundation::AnyValue("Rule here"));
  NSLayoutConstraint::Views views{{"attached", attached}, {"plain", plain}};
  for (const auto& [name, view] : views) content->addSubview(view);
  for (const char* format : {"H:|-[attached]", "H:|-[plain]", "V:|-[attached]-[plain]"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
  window->makeKeyAndOrderFront(nullptr);
  GtkWidget* windowWidget = window->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(content->peer()->widget()); }));
  EXPECT_TRUE(GTK_IS_LABEL(attached->peer()->widget())) << "the label stays a label to measuring and accessibility";

  // Red only inside the label with the attachment, beside its dark text;
  // the label without one is GTK's.
  auto pixels = renderedWindow(windowWidget);
  graphene_rect_t inAttached, inPlain;
  ASSERT_TRUE(gtk_widget_compute_bounds(attached->peer()->widget(), windowWidget, &inAttached));
  ASSERT_TRUE(gtk_widget_compute_bounds(plain->peer()->widget(), windowWidget, &inPlain));
  auto count = [&](const graphene_rect_t& r, auto test) {
    int n = 0;
    for (int y = static_cast<int>(r.origin.y); y < static_cast<int>(r.origin.y + r.size.height) && y < pixels.height(); ++y) {
      for (int x = static_cast<int>(r.origin.x); x < static_cast<int>(r.origin.x + r.size.width) && x < pixels.width(); ++x) {
        if (test(pixels.at(x, y))) ++n;
      }
    }
    return n;
  };
  auto red = [](wendaro::testing::Pixel p) { return p.red > 200 && p.green < 60 && p.blue < 60; };
  auto dark = [](wendaro::testing::Pixel p) { return p.red < 100 && p.green < 100 && p.blue < 100; };
  EXPECT_GE(count(inAttached, red), 100) << "the 12 x 12 attachment is drawn";
  EXPECT_GT(count(inAttached, dark), 20) << "and the text around it";
  EXPECT_GT(count(inPlain, dark), 20);
  EXPECT_EQ(count(inPlain, red), 0);
  window->close();
}

// The longest row of reddish pixels in the rows of the rectangle (across
// the whole picture: the window's own decoration may shift it sideways).
int longestRedRun(const wendaro::testing::TexturePixels& pixels, const graphene_rect_t& r) {
  int longest = 0;
  for (int y = std::max(0, static_cast<int>(r.origin.y)); y < static_cast<int>(r.origin.y + r.size.height) && y < pixels.height(); ++y) {
    int run = 0;
    for (int x = 0; x < pixels.width(); ++x) {
      wendaro::testing::Pixel p = pixels.at(x, y);
      run = p.red - p.green > 60 && p.red - p.blue > 60 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

TEST(KitTextUi, ADividerSpansTheTextsLineInLabelsAndTextViews) {
  ASSERT_TRUE(gtk_init_check());
  auto text = NSMutableAttributedString::withString("Above\n\xEF\xBF\xBC\nBelow");
  auto divider = make<basalt::OvDividerTextAttachment>();
  divider->setAttachmentCell(make<RedDividerCell>());
  text->addAttribute(NSAttachmentAttributeName, divider, NSRange{6, 1});
  auto label = basalt::OvViewFactoryAppKitImp::shared()->makeLabel(foundation::AnyValue());
  label->setAttributedStringValue(text);
  auto wrapping = NSTextField::wrappingLabelWithString("");
  wrapping->setAttributedStringValue(text);
  auto view = make<NSTextView>();
  view->setTextContainerInset(NSSize{4, 4});
  view->setAttributedString(*text);

  // The line spans what the text is laid out in: a label's width less its
  // cell's insets, a text view's less its insets and line padding. It
  // follows the width as the window is resized. Each view has a window of
  // its own, so the longest red row is its line.
  struct DividerCase {
    const char* name;
    std::shared_ptr<NSView> view;
    CGFloat margins;
  };
  for (const DividerCase& c : {DividerCase{"label", label, 2 * NSTextField::horizontalInset},
                               DividerCase{"wrapping label", wrapping, 2 * NSTextField::horizontalInset},
                               DividerCase{"text view", view, 2 * (4 + NSTextView::lineFragmentPadding)}}) {
    auto window = make<NSWindow>(NSMakeRect(0, 0, 300, 160), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                                 NSBackingStoreType::buffered, true);
    auto content = make<NSView>(NSMakeRect(0, 0, 300, 160));
    window->setContentView(content);
    c.view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(c.view);
    NSLayoutConstraint::Views views{{"v", c.view}};
    for (const char* format : {"H:|-[v]-|", "V:|-[v(>=90)]"}) {
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
    }
    window->makeKeyAndOrderFront(nullptr);
    GtkWidget* windowWidget = window->peer()->widget();
    GtkWidget* contentWidget = content->peer()->widget();
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(contentWidget); })) << c.name;
    for (int width : {300, 420}) {
      window->setContentSize(NSSize{static_cast<CGFloat>(width), 160});
      ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(contentWidget) == width; })) << width;
      EXPECT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*content, 1).empty(); }))
          << c.name << " at " << width << "\n" << wendaro::testing::misplacedPeers(*content, 1);
      auto pixels = renderedWindow(windowWidget);
      // The window's picture (shadow included) is squeezed into its width.
      GdkPaintable* whole = gtk_widget_paintable_new(windowWidget);
      double scale = static_cast<double>(pixels.width()) / gdk_paintable_get_intrinsic_width(whole);
      g_object_unref(whole);
      graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(pixels.width()), static_cast<float>(pixels.height()));
      EXPECT_NEAR(longestRedRun(pixels, all), (c.view->frame().size.width - c.margins) * scale, 2) << c.name << " at " << width;
    }
    if (c.view == view) {
      // The buffer, paintable and all, still reads as the model's text.
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view->peer()->widget()));
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      char* slice = gtk_text_buffer_get_slice(buffer, &start, &end, FALSE);
      EXPECT_STREQ(slice, view->string().c_str());
      g_free(slice);
    }
    window->close();
    c.view->removeFromSuperview();
  }
}

TEST(KitTextUi, LabelsMeasureWrapAndAlignAsTheModelSays) {
  ASSERT_TRUE(gtk_init_check());
  TextScene s = makeTextScene();
  s.window->makeKeyAndOrderFront(nullptr);
  GtkWidget* contentWidget = s.content->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(contentWidget) && gtk_widget_get_width(contentWidget) > 0; }));
  // Laid out as the model says, every text in full: what each check below
  // waits for.
  auto settled = [&] { return wendaro::testing::misplacedPeers(*s.content, 6).empty() && clippedText(*s.wrapping).empty(); };
  EXPECT_TRUE(spinMainLoopUntil(settled)) << wendaro::testing::misplacedPeers(*s.content, 6) << clippedText(*s.wrapping);

  EXPECT_EQ(s.header->stringValue(), "PACKAGES AND CREDITS");
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(s.header->peer()->widget()))), "PACKAGES AND CREDITS");
  EXPECT_EQ(s.credits->firstLinkURL(), "https://orvane.example/");
  // A label of at most two lines shows two, the second ending in an ellipsis.
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(s.capped->peer()->widget()))), "First line\nSecond line\u2026");
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(s.header->peer()->widget()), GTK_ACCESSIBLE_ROLE_LABEL));
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(s.wrapping->peer()->widget()), GTK_ACCESSIBLE_ROLE_LABEL));

  for (int width : {260, 420, 640}) {
    s.window->setContentSize(NSSize{static_cast<CGFloat>(width), sceneHeight});
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(contentWidget) == width; })) << width;
    spinMainLoopUntil(settled);
    EXPECT_EQ(wendaro::testing::misplacedPeers(*s.content, 6), "") << width << "\n" << wendaro::testing::frameTree(*s.content);
    EXPECT_EQ(clippedText(*s.wrapping), "") << width;
    NSSize needed = s.wrapping->intrinsicContentSizeForWidth(s.wrapping->frame().size.width);
    EXPECT_NEAR(s.wrapping->frame().size.height, needed.height, 1) << width;
  }
  wendaro::testing::saveScreenshot(s.window->peer()->widget(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-text.png");

  // The middle-aligned cell: equal room above and below the text.
  GtkWidget* middle = s.middle->peer()->widget();
  int x = 0, y = 0;
  gtk_label_get_layout_offsets(GTK_LABEL(middle), &x, &y);
  int textHeight = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(middle)), nullptr, &textHeight);
  EXPECT_NEAR(y, (gtk_widget_get_height(middle) - textHeight) / 2.0, 1.5);

  // A CSS change that reaches labels measures them again.
  CGFloat before = s.credits->frame().size.width;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "label { padding: 0 14px; }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_USER);
  EXPECT_TRUE(spinMainLoopUntil([&] { return s.credits->frame().size.width >= before + 20; }))
      << s.credits->frame().size.width << " after " << before << ", intrinsic " << s.credits->intrinsicContentSize().width;
  spinMainLoopUntil(settled);
  EXPECT_EQ(wendaro::testing::misplacedPeers(*s.content, 6), "");
  EXPECT_EQ(clippedText(*s.wrapping), "");
  gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css));
  g_object_unref(css);
  s.window->close();
}

namespace {

bool editedFieldDisplayReady = false;

// The field must stay in editing throughout: on the shared display another
// test's window can take the keyboard focus, which ends the edit.
class KitTextEditedField : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { editedFieldDisplayReady = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }
};

TEST_F(KitTextEditedField, AnEditableMiddleAlignedFieldKeepsItsTextCentredAsItIsResized) {
  ASSERT_TRUE(editedFieldDisplayReady);
  auto window = make<NSWindow>(NSMakeRect(0, 0, 240, 200), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto content = make<NSView>(NSMakeRect(0, 0, 240, 200));
  window->setContentView(content);
  auto field = make<NSTextField>();
  field->setBezeled(false);
  field->setStringValue("Centred");
  field->setCell(make<basalt::OvTextFieldCell>());
  field->setVerticalAlignment(NSTextBlockVerticalAlignment::middle);
  field->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(field);
  NSLayoutConstraint::Views views{{"field", field}};
  for (const char* format : {"H:|-[field]-|", "V:|-[field]"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
  auto height = field->heightAnchor()->constraintEqualToConstant(40);
  height->setActive(true);
  window->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(content->peer()->widget()); }));
  GtkWidget* text = field->peer()->widget();
  ASSERT_TRUE(GTK_IS_TEXT(text));

  // Only the frame changes (the field is being edited): the text's box
  // stays at the cell's centred rectangle, the room above it equal to the
  // room below.
  ASSERT_TRUE(window->makeFirstResponder(field));
  ASSERT_TRUE(field->cell()->fieldEditorFrame());
  for (int h : {40, 90, 30, 70}) {
    height->setConstant(h);
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_height(text) + gtk_widget_get_margin_top(text) +
                                                   gtk_widget_get_margin_bottom(text) == h; }))
        << h;
    int top = gtk_widget_get_margin_top(text), bottom = gtk_widget_get_margin_bottom(text);
    EXPECT_NEAR(top, field->cell()->fieldEditorFrame()->minY(), 1) << h;
    EXPECT_NEAR(top, bottom, 1) << h;
  }
  window->close();
}

}  // namespace
