#pragma once
// The text block of a catalog page: an optional title over a short
// Markdown text. The text goes Markdown → HTML → the attributed string's HTML
// import, and every run then takes the block's font family and size while
// keeping its bold and italic traits. Links open inside the application as
// article pages.
//
// A catalog may come from anywhere, and some short texts take the converter
// minutes: the Markdown is converted by the converter program within a
// budget (MarkdownConversion), never on the main thread, so a text never
// holds the start or the window. Until its conversion ends the block holds
// the text as plain text, unseen, so its height is about the one it takes;
// a text whose conversion runs out of its budget (or whose converter fails)
// stays as that plain text, shown, after one warn line. An answer that
// comes before the window has painted its first frame shows after that
// frame: the window's start never waits for a text's layout.
//
// A short text is converted here, at once: the converter's slow cases
// grow with the square of the text, so that the worst known texts of
// `convertedHereLimit` bytes take well under a millisecond, less than
// starting the converter program (its libraries load in some tens of
// milliseconds of processor time, at the start of the program too). Such a
// text shows formatted in the first frame that shows the block.
//
// The label shows at most its number of lines, and a label's layout costs
// what its whole text costs: of a long text, only what those lines can
// hold at the block's narrowest width (shownTextBound) is converted and
// laid out, formatted and as plain text alike, and the text then ends with
// "…" where it was cut.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/Foundation/URL.h"
#include "app/Pages/ClickableContentLabel.h"
#include "app/Pages/MarkdownConversion.h"
#include "app/Pages/ObjectViewControllerBase.h"

namespace wendaro {

class TextContentVC : public ObjectViewControllerBase<std::string> {
  APPKIT_CLASS(TextContentVC, basalt::OvViewControllerBase)

  // A catalog document may come from a configured URL: a longer text is cut
  // at a line end before conversion, so no document can stall the main
  // thread.
  static constexpr std::size_t markdownSizeLimit = 256 * 1024;
  // The longest text converted here rather than in the converter program.
  static constexpr std::size_t convertedHereLimit = 2 * 1024;
  // The block's width in the window at its narrowest (1,000 points, the
  // sidebar at its narrowest, 230, and the page's insets, 50 and 40), and
  // the narrowest a character of the block's font is, as a share of its
  // size (of the usual fonts' letters and marks, "i", "l" and "'" are the
  // narrowest, at about a quarter).
  static constexpr appkit::CGFloat narrowestWidth = 680;
  static constexpr appkit::CGFloat narrowestCharacterShare = 0.2;

  TextContentVC() = default;

  // Each made on first use and kept.
  virtual const std::shared_ptr<ClickableContentLabel>& label();
  virtual void setLabel(std::shared_ptr<ClickableContentLabel> label) { label_ = std::move(label); }
  virtual const std::shared_ptr<appkit::NSTextField>& titleLabel();
  virtual void setTitleLabel(std::shared_ptr<appkit::NSTextField> label) { titleLabel_ = std::move(label); }
  // The title label itself, hidden while its text is empty.
  virtual const std::shared_ptr<appkit::NSView>& titleGroup();
  virtual void setTitleGroup(std::shared_ptr<appkit::NSView> group) { titleGroup_ = std::move(group); }

  // The page the HTML import reads: the fragment under a style sheet of the
  // label's family and size; the empty text without a fragment.
  virtual std::string wrapHTML(const std::optional<std::string>& fragment);
  // Every run in the label's family and size with its own bold and italic
  // traits; no spacing after the last paragraph.
  virtual void fixAttributedString(appkit::NSMutableAttributedString& text);

  // The text the label shows for an HTML fragment of the Markdown: wrapped,
  // imported and fixed. None, with a log line, when the import gives
  // nothing.
  std::shared_ptr<appkit::NSMutableAttributedString> attributedStringForFragment(const std::optional<std::string>& fragment);
  // The same for Markdown converted here, in this process and without a
  // budget: for tools and benchmarks, never for a catalog's text.
  std::shared_ptr<appkit::NSMutableAttributedString> attributedStringForMarkdown(std::string_view markdown);

  // What the label can show: its most lines, each of as many of the font's
  // narrowest characters as the block's narrowest width holds.
  ShownTextBound shownTextBound();

  // Whether the text's conversion is under way: the label holds its plain
  // text, unseen, until it ends and its answer shows.
  bool isConverting() const;
  // The process ID of the running conversion's converter; 0 while none runs.
  int converterProcessIdentifier() const;

  // A click on a link of the text: web pages open as article pages through
  // the navigator, mail addresses on the desktop, anything else nowhere.
  // True when the label should handle the click in its ordinary way.
  bool followLink(const foundation::URL& url);

  void setTitle(std::optional<std::string> title) override;
  void objectDidChange(const std::string& markdown) override;
  void objectDidClear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  void updateTitle();
  void showMarkdown(const std::string& markdown);
  void conversionDidEnd(MarkdownConversion::FragmentOutcome outcome);
  // Shows the conversion's answer that waits, if one does.
  void showAnswer();

  std::shared_ptr<ClickableContentLabel> label_;
  std::shared_ptr<appkit::NSTextField> titleLabel_;
  std::shared_ptr<appkit::NSView> titleGroup_;
  // The shown text's conversion; a new text or clearing ends it.
  std::shared_ptr<MarkdownConversion> conversion_;
  // The conversion's answer, come before the window's first frame, until
  // that frame has been painted.
  std::optional<MarkdownConversion::FragmentOutcome> answer_;
};

}  // namespace wendaro
