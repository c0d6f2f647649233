// The link label without a display: which clicks its callback gets, with
// which URL and text, and what the cell and the field editor do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AppKit/Text/NSAttributedString.h"
#include "app/Pages/ClickableContentLabel.h"
#include "tests/Basalt/Foundation/LogCapture.h"

using namespace appkit;
using wendaro::ClickableContentLabel;

namespace {

// "See docs here and more": "docs" (4–7) links to a URL, "here" (9–12) to
// the given value.
std::shared_ptr<ClickableContentLabel> linkLabel(const foundation::AnyValue& secondLink) {
  // The label is 300 by 40 points, and the press tests choose their points inside that box.
  auto label = make<ClickableContentLabel>(NSMakeRect(0, 0, 300, 40));
  auto text = make<NSMutableAttributedString>("See docs here and more");
  // The press tests expect x 40 to fall on "docs", and that depends on this font size.
  text->addAttributes({{NSFontAttributeName, NSFont::systemFontOfSize(13)}}, text->fullRange());
  text->addAttribute(NSLinkAttributeName, std::make_shared<foundation::URL>(*foundation::URL::withString("https://example.com/docs")),
                     NSRange{4, 4});
  text->addAttribute(NSLinkAttributeName, secondLink, NSRange{9, 4});
  label->setAttributedStringValue(text);
  return label;
}

struct Clicks {
  std::vector<std::string> seen;
  bool answer = false;
  ClickableContentLabel::ClickCallback callback() {
    // The callback holds a pointer to this object, so the object must stay in place while the
    // label can still call it. The answer is read at each click, so it may be set after the
    // callback is handed out.
    return [this](const foundation::URL& url, const std::string& text) {
      seen.push_back(url.absoluteString() + " " + text);
      return answer;
    };
  }
};

// The superview of the label in the tests: notes the clicks it gets.
class LabelBackdrop : public NSView {
  // The overrides do not call the base class, so an event that arrives here is noted and goes no
  // further.
  APPKIT_CLASS(LabelBackdrop, NSView)
  using NSView::NSView;
  void mouseDown(const NSEvent&) override { calls.push_back("down"); }
  void mouseUp(const NSEvent&) override { calls.push_back("up"); }
  std::vector<std::string> calls;
};

TEST(ClickableContentLabel, IsASelectableWrappingLabelWithItsOwnCell) {
  auto label = make<ClickableContentLabel>();
  EXPECT_TRUE(label->isSelectable());
  EXPECT_FALSE(label->isEditable());
  EXPECT_FALSE(label->isBezeled());
  EXPECT_TRUE(label->wraps());
  EXPECT_FALSE(label->usesSingleLineMode());
  EXPECT_EQ(label->lineBreakMode(), NSLineBreakMode::byWordWrapping);
  EXPECT_TRUE(label->isOpaque());
  EXPECT_FALSE(label->translatesAutoresizingMaskIntoConstraints());
  // In AppKit a window holds its size at priority 500. At 499 the label gives way first, so a long
  // text wraps instead of widening the window.
  EXPECT_EQ(label->contentCompressionResistancePriorityForOrientation(NSLayoutConstraintOrientation::horizontal), 499);
  EXPECT_EQ(label->contentHuggingPriorityForOrientation(NSLayoutConstraintOrientation::vertical), 750);
  EXPECT_TRUE(std::dynamic_pointer_cast<wendaro::ClickableContentLabelCell>(label->cell()));
  EXPECT_FALSE(label->cell()->isScrollable());
  EXPECT_TRUE(label->allowsEditingTextAttributes()) << "links keep their look while selected";
}

TEST(ClickableContentLabel, ShowsAtMostAHundredLines) {
  auto label = make<ClickableContentLabel>();
  label->setFont(NSFont::systemFontOfSize(13));
  // Every call replaces the label's text and measures the height at width 400, so the label
  // afterwards holds the text of the last call.
  auto lines = [&](int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "\n" : "") + std::string("Line ") + std::to_string(i);
    label->setStringValue(text);
    return label->intrinsicContentSizeForWidth(400).height;
  };
  const CGFloat hundred = lines(100);
  EXPECT_GT(hundred, lines(99));
  EXPECT_EQ(lines(150), hundred);
  EXPECT_EQ(label->stringValue().substr(label->stringValue().size() - 8), "Line 150") << "the value stays whole";
  // Wrapped lines count too: a paragraph of 150 lines' worth at this width.
  std::string paragraph;
  // The limit is reached as long as no line holds more than 15 words, since 1500 / 15 = 100.
  for (int i = 0; i < 1500; ++i) paragraph += i ? " word" : "Word";
  label->setStringValue(paragraph);
  EXPECT_EQ(label->intrinsicContentSizeForWidth(400).height, hundred);
}

TEST(ClickableContentLabel, HandleClickOffersOnlyLinksThatFormAURL) {
  struct Case {
    const char* what;
    foundation::AnyValue secondLink;
    std::size_t index;
    bool hasCallback;
    // The expected return value: true lets the click go on as an ordinary one, false means the
    // link callback has dealt with it.
    bool ordinary;
    std::vector<std::string> seen;
  };
  // Index 5 lies in "docs", 10 in "here" and 1 in "See". The text has 22 characters, so 22 is the
  // first index past its end. The second link's value matters only in the rows that click index
  // 10.
  const std::vector<Case> cases{
      {"a URL value", "unused", 5, true, false, {"https://example.com/docs docs"}},
      {"a text that parses", "https://example.com/here", 10, true, false, {"https://example.com/here here"}},
      {"a text that does not parse", "http://exa mple.com/bad", 10, true, true, {}},
      {"neither URL nor text", foundation::AnyValue(42), 10, true, true, {}},
      {"plain text", "unused", 1, true, true, {}},
      {"past the end", "unused", 22, true, true, {}},
      {"far past the end", "unused", 1000, true, true, {}},
      {"no callback", "unused", 5, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto label = linkLabel(c.secondLink);
    Clicks clicks;
    if (c.hasCallback) label->setCbClick(clicks.callback());
    EXPECT_EQ(label->handleClick(c.index), c.ordinary);
    // The return value alone is not enough: true also comes back when a callback was asked and
    // answered true. The list shows whether it was asked at all.
    EXPECT_EQ(clicks.seen, c.seen);
  }
  // The callback's answer is the click's: true goes on as an ordinary click.
  auto label = linkLabel("unused");
  Clicks clicks;
  // With this answer the result is true, as for a miss, so the single entry in the list proves
  // that the callback was really called.
  clicks.answer = true;
  label->setCbClick(clicks.callback());
  EXPECT_TRUE(label->handleClick(6));
  EXPECT_EQ(clicks.seen.size(), 1u);
}

TEST(ClickableContentLabel, PressesOnLinksAreTakenAndBesideTheTextGoToTheSuperview) {
  auto backdrop = make<LabelBackdrop>(NSMakeRect(0, 0, 400, 100));
  auto label = linkLabel("unused");
  // The label sits 10 points in from the backdrop's corner, so its own coordinates and the
  // backdrop's differ and a mix-up would hit the wrong spot.
  label->setFrame(NSMakeRect(10, 10, 300, 40));
  backdrop->addSubview(label);
  Clicks clicks;
  label->setCbClick(clicks.callback());
  auto eventAt = [&](NSPoint inLabel) {
    NSEvent event;
    // A null view stands for window coordinates, which is what an event carries. The label
    // converts the point back when it handles the event.
    event.locationInWindow = label->convertPointToView(inLabel, nullptr);
    return event;
  };
  // The top line's middle (y up: near the top of the frame).
  const CGFloat lineY = 40 - 8;

  // Over "docs": taken, its release swallowed.
  label->mouseDown(eventAt({40, lineY}));
  ASSERT_EQ(clicks.seen.size(), 1u) << "a press on the link goes to the callback";
  // The press sets this flag and the matching release uses it up. If it stayed set, the release of
  // a later press beside the text would be lost to the superview.
  EXPECT_TRUE(label->ignoresNextMouseUp());
  label->mouseUp(eventAt({40, lineY}));
  EXPECT_FALSE(label->ignoresNextMouseUp());
  EXPECT_TRUE(backdrop->calls.empty());

  // Far right of the text and below it: the superview's click.
  label->mouseDown(eventAt({290, lineY}));
  label->mouseUp(eventAt({290, lineY}));
  label->mouseDown(eventAt({40, 2}));
  label->mouseUp(eventAt({40, 2}));
  // Both halves of each click arrive in order, because a press that is passed on leaves the flag
  // unset and its release is passed on too.
  EXPECT_EQ(backdrop->calls, (std::vector<std::string>{"down", "up", "down", "up"}));
  EXPECT_EQ(clicks.seen.size(), 1u);
}

TEST(ClickableContentLabel, TheCellAnswersTheSharedEditorInTheFieldsColours) {
  auto label = linkLabel("unused");
  auto cell = label->cell();
  auto editor = cell->fieldEditorForView(label.get());
  // One editor serves all callers and is recoloured on each request, so the label's colours have
  // to be checked before the plain field asks for it.
  EXPECT_EQ(editor, ClickableContentLabel::sharedFieldEditor());
  EXPECT_EQ(editor->textColor(), label->textColor());
  EXPECT_EQ(editor->backgroundColor(), label->backgroundColor());

  auto plain = NSTextField::labelWithString("plain");
  plain->setTextColor(NSColor::secondaryLabelColor());
  EXPECT_EQ(cell->fieldEditorForView(plain.get()), editor);
  EXPECT_EQ(editor->textColor(), plain->textColor());
  EXPECT_EQ(editor->backgroundColor()->colorName(), "textBackgroundColor") << "a field without a background colour";
  // Without a view there are no colours to take over, yet the caller still gets the shared editor.
  EXPECT_EQ(cell->fieldEditorForView(nullptr), editor);
}

TEST(ClickableContentLabel, TheFieldEditorAppliesTheLabelsLinkHandling) {
  auto backdrop = make<LabelBackdrop>(NSMakeRect(0, 0, 400, 100));
  auto label = linkLabel("unused");
  backdrop->addSubview(label);
  Clicks clicks;
  label->setCbClick(clicks.callback());
  // A separate editor keeps the text and delegate set here out of the shared one. It gets the
  // label's text so that a character index means the same in both.
  auto editor = make<wendaro::ClickableContentLabelFieldEditor>(NSMakeRect(0, 0, 300, 40));
  editor->setAttributedString(*label->attributedStringValue());
  NSEvent event;

  // Without its label as delegate: a warn line and the ordinary click.
  auto capture = std::make_shared<basalt::testing::CapturingLogger>();
  auto previous = basalt::globalLogger();
  basalt::setGlobalLogger(capture);
  // The editor counts y downwards, so 8 is the middle of the top line, which the label has at 40 -
  // 8 = 32.
  event.locationInWindow = {40, 8};
  editor->mouseDown(event);
  // The old logger goes back before the assertion below, because a failed ASSERT leaves the test
  // at once and would keep the capturing logger installed for later tests.
  basalt::setGlobalLogger(previous);
  ASSERT_EQ(capture->lines().size(), 1u);
  EXPECT_NE(capture->lines()[0].find("unexpected field editor setup:"), std::string::npos) << capture->lines()[0];
  // The label has a callback, but the editor reaches it only through its delegate.
  EXPECT_TRUE(clicks.seen.empty());

  editor->setDelegate(label);
  editor->mouseDown(event);
  EXPECT_EQ(clicks.seen, std::vector<std::string>{"https://example.com/docs docs"});
  EXPECT_TRUE(editor->ignoreNextMouseUp);
  editor->mouseUp(event);
  EXPECT_FALSE(editor->ignoreNextMouseUp);

  event.locationInWindow = {290, 8};
  editor->mouseDown(event);
  // The editor itself was never added to the backdrop. The press gets there by way of the delegate
  // label's superview, and no release was sent, so there is one entry.
  EXPECT_EQ(backdrop->calls, std::vector<std::string>{"down"});
  EXPECT_EQ(clicks.seen.size(), 1u);
}

}  // namespace

// Names from the unnamed namespace can still be used here, after it has closed. The base class
// must match the one given to APPKIT_CLASS inside the class.
APPKIT_DEFINE_CLASS(LabelBackdrop, NSView)
