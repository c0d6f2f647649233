/*
 * Turns Markdown into the styled text of a label by one of two routes. A text of up to
 * convertedHereLimit bytes is converted within the call; a longer one goes to MarkdownConversion,
 * and its answer comes back through conversionDidEnd and showAnswer. Both routes end in
 * attributedStringForFragment, which wraps the HTML in a page, imports it and evens out the fonts.
 * conversion_ and answer_ hold what is pending, and a new text or a clearing resets both before it
 * touches the label.
 */
#include "app/Shell/TextContentVC.h"

#include <glib.h>

#include <charconv>
#include <map>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/MarkdownToHTML.h"
#include "app/Pages/Navigator.h"
#include "app/Pages/OpenURLOutside.h"
#include "app/Pages/SectionTitleView.h"
#include "app/Pages/SmallIconRepoInfoVC.h"

namespace wendaro {

using appkit::NSFont;
using appkit::NSRange;

APPKIT_DEFINE_CLASS(TextContentVC, basalt::OvViewControllerBase)

namespace {

// A number as the style sheet gets it: the shortest decimal form that reads
// back the same, always with a fraction ("18.0", "13.5").
std::string styleNumber(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // A point, an exponent or the "n" of "inf" and "nan" leaves the text as it is: 18 comes out as
  // "18" and becomes "18.0", while 13.5 and 1e+30 get nothing added.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that itself contains `from` is
  // not replaced again. `from` must not be empty: it would match everywhere and the loop would not
  // end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool isSpaceOrLineBreak(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

const std::shared_ptr<ClickableContentLabel>& TextContentVC::label() {
  if (!label_) {
    label_ = appkit::make<ClickableContentLabel>();
    label_->setFont(tove::ToveStyle::Catalog::shared().content.textFont);
    label_->setContentHuggingPriority(750, appkit::NSLayoutConstraintOrientation::vertical);
    // This object owns the label and the label keeps the callback, so a strong pointer here would
    // keep both alive for good. Once the controller is gone, a click falls back to the label's
    // ordinary handling.
    std::weak_ptr<TextContentVC> weakSelf = sharedAs<TextContentVC>();
    label_->setCbClick([weakSelf](const foundation::URL& url, const std::string&) {
      auto self = weakSelf.lock();
      return self ? self->followLink(url) : true;
    });
  }
  return label_;
}

const std::shared_ptr<appkit::NSTextField>& TextContentVC::titleLabel() {
  if (!titleLabel_) {
    basalt::OvStyledLabelArguments arguments;
    arguments.font = tove::ToveStyle::Catalog::shared().content.titleFont;
    titleLabel_ = viewFactory()->makeStyledLabel(arguments);
    makeTitleLine(*titleLabel_);
  }
  return titleLabel_;
}

const std::shared_ptr<appkit::NSView>& TextContentVC::titleGroup() {
  if (!titleGroup_) {
    const auto& title = titleLabel();
    title->setHidden(title->stringValue().empty());
    titleGroup_ = title;
  }
  return titleGroup_;
}

std::shared_ptr<appkit::NSView> TextContentVC::makeView() {
  return viewFactory()->makeVerticalStack(stackArguments(appkit::NSLayoutAttribute::leading,
                                                        tove::ToveStyle::Catalog::shared().content.titleSpacing,
                                                        {titleGroup(), label()}));
}

void TextContentVC::setTitle(std::optional<std::string> title) {
  ObjectViewControllerBase::setTitle(std::move(title));
  updateTitle();
}

void TextContentVC::updateTitle() {
  // Works before makeView has run, as both getters make their views on demand. The text is set
  // first because the hidden state is read back from it.
  titleLabel()->setStringValue(title().value_or(""));
  titleGroup()->setHidden(titleLabel()->stringValue().empty());
}

void TextContentVC::objectDidChange(const std::string& markdown) { showMarkdown(markdown); }

void TextContentVC::objectDidClear() {
  conversion_.reset();
  answer_.reset();
  label()->setStringValue("");
  // A conversion that was still pending has left the label transparent.
  label()->setAlphaValue(1);
}

// answer_ counts too: the conversion is over by then, but its text still waits for the window's
// first frame.
bool TextContentVC::isConverting() const { return (conversion_ && conversion_->isRunning()) || answer_; }

int TextContentVC::converterProcessIdentifier() const {
  return conversion_ && conversion_->isRunning() ? conversion_->processIdentifier() : 0;
}

void TextContentVC::showMarkdown(const std::string& markdown) {
  conversion_.reset();
  answer_.reset();
  const auto& label = this->label();
  std::string text(cutMarkdown(markdown, markdownSizeLimit, "text block Markdown"));
  const ShownTextBound bound = shownTextBound();
  if (text.size() <= convertedHereLimit) {
    // Emptied first, so an import that gives nothing leaves a blank label and not the previous
    // text. The alpha is set because that text may have been waiting unseen.
    label->setStringValue("");
    label->setAlphaValue(1);
    if (auto shown = attributedStringForFragment(markdownToHTML(text, bound))) label->setAttributedStringValue(shown);
    return;
  }
  // The plain text holds the block's place while the text is converted: the
  // page around it hardly moves when the formatted text comes, and not at
  // all when the plain text stays.
  gchar* plain = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  label->setStringValue(cutToShownText(plain, bound));
  g_free(plain);
  label->setAlphaValue(0);
  std::weak_ptr<TextContentVC> weakSelf = sharedAs<TextContentVC>();
  // The plain copy has to be made before this call, which moves `text` away. The weak capture lets
  // the controller go while the conversion still runs.
  conversion_ = MarkdownConversion::convertTextBlock(std::move(text), bound, [weakSelf](MarkdownConversion::FragmentOutcome outcome) {
    if (auto self = weakSelf.lock()) self->conversionDidEnd(std::move(outcome));
  });
}

void TextContentVC::conversionDidEnd(MarkdownConversion::FragmentOutcome outcome) {
  // An answer that comes before the window has painted its first frame
  // (a cached catalog's text at the start) shows after that frame: the
  // plain text holds its place meanwhile, and the window does not wait for
  // the formatted text's layout.
  answer_ = std::move(outcome);
  // Without a window there is no frame to wait for. If the text is replaced during the wait, the
  // callback finds answer_ empty or holding the newer answer, so the old one does not show.
  if (auto window = label()->window()) {
    std::weak_ptr<TextContentVC> weakSelf = sharedAs<TextContentVC>();
    window->afterFirstFrame([weakSelf] {
      if (auto self = weakSelf.lock()) self->showAnswer();
    });
  } else {
    showAnswer();
  }
}

void TextContentVC::showAnswer() {
  if (!answer_) return;
  const MarkdownConversion::FragmentOutcome outcome = std::move(*answer_);
  // Moving the value out leaves the optional engaged; this reset is what makes isConverting false
  // and a second showAnswer do nothing.
  answer_.reset();
  const auto& label = this->label();
  label->setAlphaValue(1);
  if (!outcome.fragment) {
    basalt::console::warn("Text block", title().value_or("without a title"), "is shown as plain text: its conversion reached",
                          outcome.failure);
    return;
  }
  label->setStringValue("");
  if (auto text = attributedStringForFragment(*outcome.fragment)) label->setAttributedStringValue(text);
}

ShownTextBound TextContentVC::shownTextBound() {
  const auto& label = this->label();
  auto font = label->font();
  const appkit::CGFloat narrowestCharacter = narrowestCharacterShare * (font ? font->pointSize() : 18);
  // A label without a limit shows no more lines than the text's bytes.
  const std::size_t lines = label->maximumNumberOfLines() > 0 ? label->maximumNumberOfLines() : markdownSizeLimit;
  // At 18 points the narrowest character is 0.2 × 18 = 3.6 wide, and 680 / 3.6 = 188.9, cut to 188
  // characters a line.
  return ShownTextBound{static_cast<std::size_t>(narrowestWidth / narrowestCharacter), lines};
}

std::shared_ptr<appkit::NSMutableAttributedString> TextContentVC::attributedStringForMarkdown(std::string_view markdown) {
  return attributedStringForFragment(
      markdownToHTML(cutMarkdown(markdown, markdownSizeLimit, "text block Markdown"), shownTextBound()));
}

std::shared_ptr<appkit::NSMutableAttributedString> TextContentVC::attributedStringForFragment(
    const std::optional<std::string>& fragment) {
  auto text = appkit::NSMutableAttributedString::withHTML(wrapHTML(fragment));
  if (!text) {
    basalt::globalLogger()->log("could not load html into attrstring:", fragment.value_or("-"));
    return nullptr;
  }
  fixAttributedString(*text);
  return text;
}

std::string TextContentVC::wrapHTML(const std::optional<std::string>& fragment) {
  if (!fragment) return {};
  auto font = label()->font();
  std::string family = font && !font->familyName().empty() ? font->familyName() : "Arial";
  std::string size = styleNumber(font ? font->pointSize() : 18);
  // The sheet names only body and p. Runs that the import gives another font, such as code, are
  // brought to the label's family and size later, by fixAttributedString.
  std::string page = "<html><head><meta charset=\"UTF-8\">\n<style>\n  body {\n    font-family: " + family +
                     ";\n    font-size:   " + size + ";\n  }\n  p {\n    font-family: " + family +
                     ";\n    font-size:   " + size + ";\n  }\n</style></head><body>";
  std::string body = *fragment;
  // A paragraph after a list keeps one line of room above it.
  replaceAll(body, "</ul>\n<p>", "</ul><div style='height: 1em;'></div><p>");
  // Trims by moving two indexes towards each other: "\n<p>a</p>\n" has 10 bytes and ends with
  // first = 1 and last = 9, so 8 are copied. In a body of blanks alone, first reaches last and
  // nothing is copied.
  std::size_t first = 0, last = body.size();
  while (first < last && isSpaceOrLineBreak(body[first])) ++first;
  while (last > first && isSpaceOrLineBreak(body[last - 1])) --last;
  page.append(body, first, last - first);
  page += "</body></html>";
  return page;
}

void TextContentVC::fixAttributedString(appkit::NSMutableAttributedString& text) {
  // The paragraph step below looks at the character at length() - 1, which an empty text does not
  // have.
  if (text.length() == 0) return;
  auto base = label()->font();
  auto baseDescriptor = base->fontDescriptor();
  // The run's own size is not kept: every run gets the label's.
  // One font per bold and italic pair, so neighbouring runs that differ
  // only in what the label's family drops (code's fixed pitch) merge.
  std::map<appkit::NSFontDescriptorSymbolicTraits, std::shared_ptr<NSFont>> fontsByTraits;
  auto fontWithTraits = [&](appkit::NSFontDescriptorSymbolicTraits traits) {
    traits &= appkit::NSFontDescriptorTraitBold | appkit::NSFontDescriptorTraitItalic;
    auto& font = fontsByTraits[traits];
    if (!font) {
      font = NSFont::fontWithDescriptor(baseDescriptor->fontDescriptorWithSymbolicTraits(traits), baseDescriptor->pointSize());
      // When the family has no font for these traits, the run gives up its bold or italic and
      // keeps the family.
      if (!font) font = base;
    }
    return font;
  };
  text.beginEditing();
  text.enumerateAttribute(appkit::NSFontAttributeName, text.fullRange(), 0,
                          [&](const foundation::AnyValue& value, NSRange range, bool&) {
                            auto runFont = value.object<NSFont>();
                            if (!runFont) return;
                            auto font = fontWithTraits(runFont->fontDescriptor()->symbolicTraits());
                            text.removeAttribute(appkit::NSFontAttributeName, range);
                            text.addAttribute(appkit::NSFontAttributeName, font, range);
                          });
  text.endEditing();

  NSRange range;
  auto attributes = text.attributesAtIndex(text.length() - 1, &range);
  auto found = attributes.find(appkit::NSParagraphStyleAttributeName);
  if (found == attributes.end()) return;
  auto style = found->second.object<appkit::NSParagraphStyle>();
  if (!style) return;
  // Paragraphs of one style share a run: only the last paragraph loses its
  // spacing, the ones before keep their room.
  const auto& units = text.nsString().utf16();
  // Looks for the break before the last paragraph, leaving out the text's final character, since a
  // break there ends that paragraph. In "ab\ncd\n", 6 units long, i goes 5, 4, 3; units[2] is the
  // break, so the range becomes 3 to 6. With no break found, the whole run is the last paragraph.
  for (std::size_t i = text.length() - 1; i > range.location; --i) {
    if (units[i - 1] == u'\n') {
      range = NSRange{i, range.upperBound() - i};
      break;
    }
  }
  // Earlier paragraphs may share this style object, so the spacing is changed on a copy.
  auto last = style->mutableCopy();
  last->paragraphSpacing = 0;
  text.removeAttribute(appkit::NSParagraphStyleAttributeName, range);
  text.addAttribute(appkit::NSParagraphStyleAttributeName, last, range);
}

bool TextContentVC::followLink(const foundation::URL& url) {
  auto navigator = navigatorOf(*this);
  // With no navigator the label handles the click itself. With one, the click counts as handled
  // even when the address opens nothing.
  if (!navigator) return true;
  if (isWebAddress(url)) {
    navigator->showArticle(url, std::nullopt);
  } else {
    // Mail addresses open on the desktop; anything else opens nothing and
    // leaves a warn line.
    openURLOutside(url);
  }
  return false;
}

}  // namespace wendaro
