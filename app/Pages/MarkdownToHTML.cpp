#include "app/Pages/MarkdownToHTML.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
// The converter's node record: a footnote's count of references and a
// link's target are read and bounded there, as its calls offer neither
// (asking a link for its address copies it). Its parser and reference map:
// the targets of reference definitions are bounded there before its inline
// phase copies them into every use.
#include <cmark-gfm/node.h>
#include <cmark-gfm/parser.h>
#include <cmark-gfm/references.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/HTML/HTMLTextReader.h"
#include "Platform/Foundation/NSString.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace wendaro {

namespace {

// Raw HTML passes through (real READMEs need their picture blocks; the
// view that shows the result bounds what it may do), typography as before,
// and footnotes as GitHub renders them.
constexpr int converterOptions = CMARK_OPT_UNSAFE | CMARK_OPT_SMART | CMARK_OPT_FOOTNOTES;

struct SyntaxExtensions {
  cmark_syntax_extension* table = nullptr;
  cmark_syntax_extension* autolink = nullptr;
  std::vector<cmark_syntax_extension*> others;
};

// Renderings run on worker threads, which may still be at one while the
// process exits: what they use is made once and never taken apart.
const SyntaxExtensions& syntaxExtensions() {
  // Registering is not safe to run twice at once.
  static const SyntaxExtensions& extensions = *new SyntaxExtensions([] {
    cmark_gfm_core_extensions_ensure_registered();
    SyntaxExtensions found;
    found.table = cmark_find_syntax_extension("table");
    found.autolink = cmark_find_syntax_extension("autolink");
    for (const char* name : {"strikethrough", "autolink", "tasklist", "tagfilter"}) {
      if (auto* extension = cmark_find_syntax_extension(name)) found.others.push_back(extension);
    }
    return found;
  }());
  return extensions;
}

// The converter keeps the characters that start an extension's inline
// syntax ("~", ":", "@" ...) in process-wide tables, which every parse sets
// as its inline phase starts and clears as it ends: a parse whose inline
// phase overlaps another's would miss strikethrough and bare links.
std::mutex& inlinePhaseMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::string_view beforeFirstNul(std::string_view markdown) {
  const void* nul = std::memchr(markdown.data(), '\0', markdown.size());
  return nul ? markdown.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - markdown.data())) : markdown;
}

bool isBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The cells a line could have if it were a table's delimiter row: its runs
// of "-" (each cell holds one, so the count is never too low); 0 for a line
// with anything but delimiter cells and the prefixes of the blocks around
// them (quote marks, list markers, indentation).
std::size_t delimiterRowCells(std::string_view line) {
  std::size_t runs = 0;
  char previous = '\0';
  for (char c : line) {
    bool allowed = c == '-' || c == '|' || c == ':' || c == ' ' || c == '\t' || c == '>' || c == '*' || c == '+' ||
                   c == '.' || c == ')' || (c >= '0' && c <= '9');
    if (!allowed) return 0;
    if (c == '-' && previous != '-') ++runs;
    previous = c;
  }
  return runs;
}

// The GitHub id of heading text: github's slugs keep letters, numbers,
// marks, connector punctuation ("_") and hyphens, lower-cased, and turn
// blanks into hyphens; everything else goes.
void appendSlugOf(std::string& slug, std::string_view text) {
  // GLib's case mapping reads UTF-8 alone (its bytes become U+FFFD, a
  // symbol, which the slug drops).
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  g_free(valid);
  std::string_view lowered(lower);
  std::size_t offset = 0;
  while (offset < lowered.size()) {
    std::size_t start = offset;
    char32_t c = foundation::nextScalar(lowered, offset);
    if (c == ' ') {
      slug += '-';
      continue;
    }
    if (c == '-' || c == '_') {
      slug += static_cast<char>(c);
      continue;
    }
    switch (g_unichar_type(static_cast<gunichar>(c))) {
      case G_UNICODE_LOWERCASE_LETTER:
      case G_UNICODE_UPPERCASE_LETTER:
      case G_UNICODE_TITLECASE_LETTER:
      case G_UNICODE_MODIFIER_LETTER:
      case G_UNICODE_OTHER_LETTER:
      case G_UNICODE_DECIMAL_NUMBER:
      case G_UNICODE_LETTER_NUMBER:
      case G_UNICODE_OTHER_NUMBER:
      case G_UNICODE_SPACING_MARK:
      case G_UNICODE_ENCLOSING_MARK:
      case G_UNICODE_NON_SPACING_MARK:
      case G_UNICODE_CONNECT_PUNCTUATION:
        slug.append(lowered.substr(start, offset - start));
        break;
      default:
        break;
    }
  }
  g_free(lower);
}

// The Markdown's lines by number (1 for the first), as the converter counts
// them: "\n", "\r\n" and "\r" end a line.
class SourceLines {
 public:
  explicit SourceLines(std::string_view text) : text_(text) {}
  std::string_view line(int number) {
    if (starts_.empty()) {
      starts_.push_back(0);
      for (std::size_t i = 0; i < text_.size(); ++i) {
        if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
        if (text_[i] == '\n' || text_[i] == '\r') starts_.push_back(i + 1);
      }
    }
    if (number < 1 || static_cast<std::size_t>(number) > starts_.size()) return {};
    std::size_t start = starts_[number - 1];
    std::size_t end = static_cast<std::size_t>(number) < starts_.size() ? starts_[number] : text_.size();
    std::string_view line = text_.substr(start, end - start);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

std::string_view literalOf(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal ? std::string_view(literal) : std::string_view();
}

bool hasTypographicDash(std::string_view text) {
  return text.find("\u2013") != std::string_view::npos || text.find("\u2014") != std::string_view::npos;
}

// Letters and digits alone: what the source and the converted text of a
// piece share whatever typography did to it.
std::string lettersAndDigits(std::string_view text) {
  std::string out;
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t start = offset;
    if (g_unichar_isalnum(static_cast<gunichar>(foundation::nextScalar(text, offset)))) {
      out.append(text.substr(start, offset - start));
    }
  }
  return out;
}

// The text of a heading as GitHub takes its id from it: GitHub does not
// turn "--" into a dash, so a piece with dashes is taken from the source
// (when its position there holds the same letters and digits).
std::string headingText(cmark_node* heading, SourceLines& source) {
  std::string text;
  cmark_iter* iter = cmark_iter_new(heading);
  cmark_node* skipped = nullptr;  // a picture: its alt text is no text of the heading
  for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (skipped) {
      if (node == skipped && event == CMARK_EVENT_EXIT) skipped = nullptr;
      continue;
    }
    if (event != CMARK_EVENT_ENTER) continue;
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_IMAGE:
        skipped = node;
        break;
      case CMARK_NODE_CODE:
        text += literalOf(node);
        break;
      case CMARK_NODE_TEXT: {
        std::string_view literal = literalOf(node);
        int line = cmark_node_get_start_line(node);
        int first = cmark_node_get_start_column(node), last = cmark_node_get_end_column(node);
        if (hasTypographicDash(literal) && line == cmark_node_get_end_line(node) && first >= 1 && last >= first) {
          std::string_view row = source.line(line);
          if (static_cast<std::size_t>(last) <= row.size()) {
            std::string_view written = row.substr(first - 1, last - first + 1);
            if (written.find('&') == std::string_view::npos && lettersAndDigits(written) == lettersAndDigits(literal)) {
              literal = written;
            }
          }
        }
        text += literal;
        break;
      }
      default:
        break;
    }
  }
  cmark_iter_free(iter);
  return text;
}

// The lines a text takes at least while it is shown within a bound: each
// as full as it can be (the characters the text shows wrap at the bound's
// width in characters), a new block or a line break on a new line.
class ShownLines {
 public:
  explicit ShownLines(ShownTextBound bound) : bound_(bound) {}

  // How many more characters fit on the current line and those after it.
  std::size_t room() const {
    if (line_ >= bound_.lines) return 0;
    return (bound_.lines - line_) * bound_.charactersPerLine - std::min(column_, bound_.charactersPerLine);
  }
  void add(std::size_t characters) {
    column_ += characters;
    if (column_ > bound_.charactersPerLine && bound_.charactersPerLine > 0) {
      const std::size_t wrapped = (column_ - 1) / bound_.charactersPerLine;
      line_ += wrapped;
      column_ -= wrapped * bound_.charactersPerLine;
    }
  }
  // False when the new line would be past the bound's last.
  bool newLine() {
    if (line_ + 1 >= bound_.lines) return false;
    ++line_;
    column_ = 0;
    return true;
  }

 private:
  ShownTextBound bound_;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
};

constexpr std::string_view ellipsis = "\u2026";

bool isUTF8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The characters of UTF-8 text (a byte that is no UTF-8 counts as one).
std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isUTF8Continuation(c); }));
}

// The bytes of the first `characters` characters of the text.
std::size_t prefixBytes(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t counted = 0; at < text.size(); ++at) {
    if (!isUTF8Continuation(text[at]) && counted++ == characters) break;
  }
  return at;
}

// Where text that wraps and breaks as `lines` counts it must be cut: the
// bytes that fit, or none when all of it fits.
std::optional<std::size_t> shownTextCut(std::string_view text, ShownLines& lines) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
    const std::string_view piece = text.substr(at, lineEnd - at);
    const std::size_t characters = characterCount(piece);
    if (characters > lines.room()) return at + prefixBytes(piece, lines.room());
    lines.add(characters);
    if (lineEnd == text.size()) break;
    if (!lines.newLine()) return lineEnd;
    at = lineEnd + 1;
  }
  return std::nullopt;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A parsed Markdown text, GitHub's way, with ids on its headings.
class MarkdownDocument {
 public:
  explicit MarkdownDocument(std::string_view markdown) {
    markdown = beforeFirstNul(markdown);
    const auto& extensions = syntaxExtensions();
    parser_ = cmark_parser_new(converterOptions);
    auto bound = markdownTableBound(markdown);
    if (bound.cells > maximumTableCells || bound.columns > maximumTableColumns) {
      basalt::console::warn("Markdown: tables of up to", bound.cells, "cells and", bound.columns,
                            "columns, more than the", maximumTableCells, "and", maximumTableColumns,
                            "shown: tables shown as text");
    } else if (extensions.table) {
      cmark_parser_attach_syntax_extension(parser_, extensions.table);
    }
    const auto ats = static_cast<std::size_t>(std::count(markdown.begin(), markdown.end(), '@'));
    const bool bareLinks = ats <= maximumBareLinkAts;
    if (!bareLinks) {
      basalt::console::warn("Markdown:", ats, "\"@\", more than the", maximumBareLinkAts,
                            "a text may have for its bare links: bare links shown as text");
    }
    for (auto* extension : extensions.others) {
      if (bareLinks || extension != extensions.autolink) cmark_parser_attach_syntax_extension(parser_, extension);
    }
    cmark_parser_feed(parser_, markdown.data(), markdown.size());
    boundReferenceTargets(markdown);
    {
      std::lock_guard lock(inlinePhaseMutex());
      root_ = cmark_parser_finish(parser_);
    }
    if (root_) {
      giveHeadingsIds(markdown);
      boundFootnoteBackLinks();
      boundLinkTargets(readmePageLimit(markdown.size()));
    }
  }
  ~MarkdownDocument() {
    for (cmark_node* heading : replacedHeadings_) cmark_node_free(heading);
    if (root_) cmark_node_free(root_);
    cmark_parser_free(parser_);
  }
  MarkdownDocument(const MarkdownDocument&) = delete;
  MarkdownDocument& operator=(const MarkdownDocument&) = delete;

  // The HTML, as the converter wrote it; empty when it gives nothing or no
  // UTF-8.
  class HTML {
   public:
    explicit HTML(char* text) : text_(text) {
      if (text_ && isUTF8(text_)) view_ = text_;
    }
    ~HTML() { std::free(text_); }
    HTML(const HTML&) = delete;
    HTML& operator=(const HTML&) = delete;
    bool converted() const { return view_.has_value(); }
    std::string_view text() const { return view_.value_or(std::string_view()); }

   private:
    char* text_;
    std::optional<std::string_view> view_;
  };
  HTML html() const {
    if (!root_) return HTML(nullptr);
    return HTML(cmark_render_html(root_, converterOptions, cmark_parser_get_syntax_extensions(parser_)));
  }

  // The HTML of the document's blocks in order while they fit in `limit`
  // bytes, then its notes when all blocks and the notes fit; what does not
  // fit is left out and `cutLine` ends the HTML instead. A document that
  // does not fit whole is converted again a block at a time, so no more
  // than one block's HTML is then made beyond the limit.
  struct Body {
    std::string html;
    bool converted = false;
    // The blocks kept, in order, and whether the notes are; a cut leaves
    // out the rest.
    std::size_t keptBlocks = 0;
    bool notesKept = true;
    bool cut = false;
  };
  Body body(std::size_t limit) const;

  // The text in reading order, up to `limit` bytes: the blocks and notes
  // the body kept, and the cut's line when it cut.
  std::string plainText(std::size_t limit, const Body& body) const;

  // Leaves out the text that cannot show within the bound: what is kept
  // ends with "…" where the text was cut.
  void cutToShown(ShownTextBound bound) {
    if (!root_) return;
    ShownLines lines(bound);
    bool firstBlock = true;
    cmark_iter* iter = cmark_iter_new(root_);
    cmark_node* cut = nullptr;
    std::optional<std::size_t> cutInside;
    for (cmark_event_type event; !cut && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      if (event != CMARK_EVENT_ENTER) continue;
      cmark_node* node = cmark_iter_get_node(iter);
      const auto type = cmark_node_get_type(node);
      const std::string_view kind = cmark_node_get_type_string(node);
      // A list item's first paragraph follows its marker.
      const bool startsLine = type == CMARK_NODE_ITEM || type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK ||
                              type == CMARK_NODE_THEMATIC_BREAK || type == CMARK_NODE_CUSTOM_BLOCK ||
                              type == CMARK_NODE_HEADING || type == CMARK_NODE_FOOTNOTE_DEFINITION || kind == "table_row" ||
                              (type == CMARK_NODE_PARAGRAPH &&
                               !(cmark_node_parent(node) && cmark_node_get_type(cmark_node_parent(node)) == CMARK_NODE_ITEM &&
                                 cmark_node_first_child(cmark_node_parent(node)) == node));
      if (startsLine && !std::exchange(firstBlock, false) && !lines.newLine()) {
        cut = node;
        break;
      }
      switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
          cutInside = shownTextCut(literalOf(node), lines);
          if (cutInside) cut = node;
          break;
        case CMARK_NODE_HTML_BLOCK: {
          // What shows of raw HTML: its text outside the tags, at most.
          std::size_t characters = 0;
          bool inTag = false;
          for (char c : literalOf(node)) {
            if (c == '<') inTag = true;
            if (!inTag && !isSpace(c) && !isUTF8Continuation(c)) ++characters;
            if (c == '>') inTag = false;
          }
          if (characters > lines.room()) cut = node;
          else lines.add(characters);
          break;
        }
        case CMARK_NODE_SOFTBREAK:
          if (lines.room() == 0) cut = node;
          else lines.add(1);
          break;
        case CMARK_NODE_LINEBREAK:
          if (!lines.newLine()) cut = node;
          break;
        default:
          break;
      }
    }
    cmark_iter_free(iter);
    if (!cut) return;
    // Everything after the cut goes, in the cut node's parents too.
    for (cmark_node* kept = cut; kept && kept != root_; kept = cmark_node_parent(kept)) {
      while (cmark_node* next = cmark_node_next(kept)) cmark_node_free(next);
    }
    const bool inline_ = (cmark_node_get_type(cut) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
    if (cutInside && cmark_node_get_type(cut) != CMARK_NODE_CODE_BLOCK) {
      std::string kept(literalOf(cut).substr(0, *cutInside));
      cmark_node_set_literal(cut, (kept + std::string(ellipsis)).c_str());
      return;
    }
    if (cutInside) {
      // A block of code keeps the lines it shows, the last ended with "…".
      std::string kept(literalOf(cut).substr(0, *cutInside));
      while (!kept.empty() && kept.back() == '\n') kept.pop_back();
      cmark_node_set_literal(cut, (kept + std::string(ellipsis) + "\n").c_str());
      return;
    }
    cmark_node* mark = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(mark, std::string(ellipsis).c_str());
    if (inline_) {
      cmark_node_insert_before(cut, mark);
    } else {
      cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
      cmark_node_append_child(paragraph, mark);
      cmark_node_append_child(root_, paragraph);
    }
    cmark_node_free(cut);
  }

 private:
  // Each heading becomes a block that writes the heading's element with its
  // id around the same inline content. The replaced heading nodes hold the
  // memory of that content: they live as long as the document.
  void giveHeadingsIds(std::string_view markdown) {
    std::vector<cmark_node*> headings;
    cmark_iter* iter = cmark_iter_new(root_);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter);
      if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_HEADING) headings.push_back(node);
    }
    cmark_iter_free(iter);
    if (headings.empty()) return;
    SourceLines source(markdown);
    // As GitHub's slugger: a slug taken before gets "-1", "-2" ..., and
    // every slug given is taken (so "a", "a", "a-1" give "a-1-1" last).
    std::unordered_map<std::string, int> taken;
    for (cmark_node* heading : headings) {
      std::string slug;
      appendSlugOf(slug, headingText(heading, source));
      std::string id = slug;
      while (taken.contains(id)) id = slug + "-" + std::to_string(++taken[slug]);
      taken.emplace(id, 0);
      std::string level = std::to_string(cmark_node_get_heading_level(heading));
      // A slug holds letters, numbers, marks, "_" and "-" alone: nothing an
      // attribute would need escaped.
      std::string open = "<h" + level + (id.empty() ? std::string() : " id=\"" + id + "\"") + ">";
      std::string close = "</h" + level + ">";
      cmark_node* block = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
      cmark_node_set_on_enter(block, open.c_str());
      cmark_node_set_on_exit(block, close.c_str());
      while (cmark_node* child = cmark_node_first_child(heading)) cmark_node_append_child(block, child);
      cmark_node_replace(heading, block);
      replacedHeadings_.push_back(heading);
    }
  }

  // The inline phase copies a reference definition's target (address and
  // title) into every use of its label: a 100 KB address used 200,000
  // times would take 20 GB before anything could be cut from the page.
  // Each use needs a "]", so their count bounds the uses of any label;
  // a definition whose copies could pass referenceCopyLimit (or the page's
  // limit, when larger) is dropped, and its uses show as their text. Called
  // after the whole text is fed, before the inline phase.
  void boundReferenceTargets(std::string_view markdown) {
    const auto uses = static_cast<std::size_t>(std::count(markdown.begin(), markdown.end(), ']'));
    if (uses == 0) return;
    // The definitions of a paragraph are taken out when it closes: the
    // last line is ended, and a last paragraph closed by a blank line
    // (which changes nothing at the end of a text; after an open code
    // block it would, but then no paragraph is open).
    if (markdown.back() != '\n' && markdown.back() != '\r') cmark_parser_feed(parser_, "\n", 1);
    if (parser_->current && cmark_node_get_type(parser_->current) == CMARK_NODE_PARAGRAPH) {
      // (A lone "\n" after a text that ended in "\r" would only end its line.)
      cmark_parser_feed(parser_, "\r\n", 2);
    }
    cmark_map* map = parser_->refmap;
    // (The map is sorted at its first lookup, in the inline phase.)
    if (!map || map->sorted) return;
    const std::size_t longest = std::max(referenceCopyLimit, readmePageLimit(markdown.size())) / uses;
    std::size_t dropped = 0;
    for (cmark_map_entry** entry = &map->refs; *entry;) {
      auto* reference = reinterpret_cast<cmark_reference*>(*entry);
      if (static_cast<std::size_t>(reference->url.len) + static_cast<std::size_t>(reference->title.len) <= longest) {
        entry = &(*entry)->next;
        continue;
      }
      *entry = reference->entry.next;
      map->free(map, &reference->entry);
      --map->size;
      ++dropped;
    }
    if (dropped > 0) {
      basalt::console::warn("Markdown: link reference definitions whose targets pass", longest, "bytes, with up to", uses,
                            "uses, shown as text:", dropped);
    }
  }

  // Every reference to a footnote writes a link back to it at the note:
  // 200,000 references in a 1.2 MB text would write 48 MB of links. The
  // first ones keep theirs.
  void boundFootnoteBackLinks() {
    for (cmark_node* node = cmark_node_first_child(root_); node; node = cmark_node_next(node)) {
      if (cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_DEFINITION) {
        node->footnote.def_count = std::min(node->footnote.def_count, footnoteBackLinkLimit);
      }
    }
  }

  // A link or picture writes its target (address and title) at each use,
  // and a reference definition lends its target to every use of its label:
  // a 100 KB address used 5,000 times in a 120 KB text writes 500 MB.
  // Targets of at most `limit` bytes in all are written, in the order of
  // the text; the links and pictures after that show as their text.
  void boundLinkTargets(std::size_t limit) {
    std::vector<cmark_node*> links;
    cmark_iter* iter = cmark_iter_new(root_);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter);
      auto type = cmark_node_get_type(node);
      if (event == CMARK_EVENT_ENTER && (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE)) links.push_back(node);
    }
    cmark_iter_free(iter);
    std::size_t written = 0, unlinked = 0;
    for (cmark_node* link : links) {
      std::size_t target = static_cast<std::size_t>(link->as.link.url.len) + static_cast<std::size_t>(link->as.link.title.len);
      if (written <= limit && target <= limit - written) {
        written += target;
        continue;
      }
      written = limit + 1;
      while (cmark_node* child = cmark_node_first_child(link)) cmark_node_insert_before(link, child);
      cmark_node_free(link);
      ++unlinked;
    }
    if (unlinked > 0) {
      basalt::console::warn("Markdown: the targets of its links and pictures pass", limit, "bytes:", unlinked,
                            "of them shown as text");
    }
  }

  cmark_parser* parser_ = nullptr;
  cmark_node* root_ = nullptr;
  std::vector<cmark_node*> replacedHeadings_;
};

// Ends a README page that was cut.
constexpr std::string_view cutLineText = "The README was cut: the rest of it is too large to show.";
const std::string& cutLine() {
  static const std::string line = "<p class=\"readme-cut\">" + std::string(cutLineText) + "</p>\n";
  return line;
}

MarkdownDocument::Body MarkdownDocument::body(std::size_t limit) const {
  Body body;
  if (!root_) return body;
  {
    // Nearly every text fits: converted in one piece, which is several
    // times quicker than a block at a time. With its links and footnotes
    // bounded, no text makes more than a few dozen times its size.
    auto whole = html();
    if (whole.converted() && whole.text().size() <= limit) {
      body.html = whole.text();
      body.converted = true;
      body.keptBlocks = SIZE_MAX;
      return body;
    }
  }
  cmark_llist* extensions = cmark_parser_get_syntax_extensions(parser_);
  auto render = [&](cmark_node* node) {
    char* html = cmark_render_html(node, converterOptions, extensions);
    std::string text = html ? html : "";
    std::free(html);
    return text;
  };
  // Room for the line that says the README was cut, should it be.
  const std::size_t room = limit > cutLine().size() ? limit - cutLine().size() : 0;
  std::vector<cmark_node*> notes;
  for (cmark_node* node = cmark_node_first_child(root_); node; node = cmark_node_next(node)) {
    if (cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_DEFINITION) {
      notes.push_back(node);
      continue;
    }
    if (body.cut) continue;
    std::string html = render(node);
    if (html.size() > room - std::min(room, body.html.size())) {
      body.cut = true;
      continue;
    }
    body.html += html;
    ++body.keptBlocks;
  }
  // The notes of a cut README would lead back to references it left out.
  if (body.cut && !notes.empty()) body.notesKept = false;
  if (!notes.empty() && !body.cut) {
    // The notes are one list, numbered in order: converted together, in a
    // document of their own for the time.
    cmark_node* list = cmark_node_new(CMARK_NODE_DOCUMENT);
    for (cmark_node* note : notes) cmark_node_append_child(list, note);
    std::string html = render(list);
    for (cmark_node* note : notes) cmark_node_append_child(root_, note);
    cmark_node_free(list);
    if (html.size() > room - std::min(room, body.html.size())) {
      body.cut = true;
      body.notesKept = false;
    } else {
      body.html += html;
    }
  }
  if (body.cut) body.html += cutLine();
  body.converted = isUTF8(body.html);
  return body;
}

// Writes a document's text in reading order, a block per line, up to a
// limit.
class PlainTextWriter {
 public:
  explicit PlainTextWriter(std::size_t limit) : limit_(limit) {}

  bool full() const { return out_.size() >= limit_; }

  void endBlock() {
    marker_.clear();
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }
  void startBlock(std::string marker = {}) {
    endBlock();
    marker_ = std::move(marker);
  }
  void text(std::string_view piece) {
    if (piece.empty()) return;
    if (!marker_.empty()) {
      out_ += marker_;
      marker_.clear();
    }
    out_.append(piece);
  }
  // The text of raw HTML as the kit's reader shows it.
  void html(std::string_view html) {
    auto read = appkit::readHTMLText(html);
    if (!read) return;
    std::string shown = std::move(read->text);
    for (std::size_t at = 0; (at = shown.find("\u2028", at)) != std::string::npos;) shown.replace(at, 3, "\n");
    text(shown);
  }

  std::string finished() {
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    if (out_.size() > limit_) {
      std::size_t end = limit_;
      while (end > 0 && (static_cast<unsigned char>(out_[end]) & 0xC0) == 0x80) --end;
      out_.resize(end);
    }
    return std::move(out_);
  }

 private:
  std::size_t limit_;
  std::string out_;
  std::string marker_;
};

std::string MarkdownDocument::plainText(std::size_t limit, const Body& body) const {
  PlainTextWriter writer(limit);
  if (!root_) return {};
  cmark_iter* iter = cmark_iter_new(root_);
  std::vector<long long> listNumbers;
  std::size_t cell = 0;
  int footnotes = 0;
  std::size_t blocks = 0;
  for (cmark_event_type event; !writer.full() && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter);
    bool enter = event == CMARK_EVENT_ENTER;
    if (enter && cmark_node_parent(node) == root_) {
      // What the body left out is no text of the page either.
      bool note = cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_DEFINITION;
      if (note ? !body.notesKept : blocks++ >= body.keptBlocks) {
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
        continue;
      }
    }
    std::string_view kind = cmark_node_get_type_string(node);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_LIST:
        if (enter) {
          listNumbers.push_back(cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? cmark_node_get_list_start(node)
                                                                                     : -1);
        } else if (!listNumbers.empty()) {
          listNumbers.pop_back();
        }
        writer.endBlock();
        break;
      case CMARK_NODE_ITEM:
        if (!enter) {
          writer.endBlock();
        } else if (kind == "tasklist") {
          writer.startBlock(cmark_gfm_extensions_get_tasklist_item_checked(node) ? "\u2611 " : "\u2610 ");
        } else if (!listNumbers.empty() && listNumbers.back() >= 0) {
          writer.startBlock(std::to_string(listNumbers.back()++) + ". ");
        } else {
          writer.startBlock("\u2022 ");
        }
        break;
      case CMARK_NODE_PARAGRAPH:
        // A list item's first paragraph follows its marker.
        if (!enter) writer.endBlock();
        break;
      case CMARK_NODE_CODE_BLOCK: {
        writer.endBlock();
        std::string_view code = literalOf(node);
        while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
        writer.text(code);
        writer.endBlock();
        break;
      }
      case CMARK_NODE_HTML_BLOCK:
        writer.endBlock();
        writer.html(literalOf(node));
        writer.endBlock();
        break;
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        writer.text(literalOf(node));
        break;
      case CMARK_NODE_SOFTBREAK:
        writer.text(" ");
        break;
      case CMARK_NODE_LINEBREAK:
        writer.text("\n");
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        // Its number, as the page shows it.
        if (enter) writer.text("[" + std::string(literalOf(node)) + "]");
        break;
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        // The notes come numbered in their order.
        if (enter) {
          writer.startBlock("[" + std::to_string(++footnotes) + "] ");
        } else {
          writer.endBlock();
        }
        break;
      case CMARK_NODE_HEADING:
      case CMARK_NODE_CUSTOM_BLOCK:
      case CMARK_NODE_BLOCK_QUOTE:
      case CMARK_NODE_THEMATIC_BREAK:
        writer.endBlock();
        break;
      default:
        if (kind == "table_row") {
          writer.endBlock();
          cell = 0;
        } else if (kind == "table_cell" && enter && cell++ > 0) {
          writer.text("\t");
        } else if (kind == "table") {
          writer.endBlock();
        }
        break;
    }
  }
  cmark_iter_free(iter);
  if (body.cut) {
    writer.startBlock();
    writer.text(cutLineText);
  }
  return writer.finished();
}

}  // namespace

MarkdownTableBound markdownTableBound(std::string_view markdown) {
  MarkdownTableBound bound;
  // Columns of a table that may be open at this line: a table ends at a
  // blank line, and each row has its table's columns.
  std::size_t open = 0;
  auto add = [&](std::size_t cells) { bound.cells = bound.cells > SIZE_MAX - cells ? SIZE_MAX : bound.cells + cells; };
  std::size_t start = 0;
  while (start < markdown.size()) {
    std::size_t end = markdown.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = markdown.size();
    std::string_view line = markdown.substr(start, end - start);
    start = end + 1;
    if (end < markdown.size() && markdown[end] == '\r' && start < markdown.size() && markdown[start] == '\n') ++start;
    if (isBlank(line)) {
      open = 0;
      continue;
    }
    if (std::size_t cells = delimiterRowCells(line)) {
      open = std::max(open, cells);
      bound.columns = std::max(bound.columns, cells);
      add(open);  // the header row above it
    }
    add(open);
  }
  return bound;
}

std::string headingSlug(std::string_view text) {
  std::string slug;
  appendSlugOf(slug, text);
  return slug;
}

std::optional<std::string> markdownToHTML(std::string_view markdown) {
  if (markdown.empty()) return std::string();
  MarkdownDocument document(markdown);
  auto html = document.html();
  if (!html.converted()) return std::nullopt;
  return std::string(html.text());
}

std::optional<std::string> markdownToHTML(std::string_view markdown, ShownTextBound bound) {
  if (markdown.empty()) return std::string();
  MarkdownDocument document(markdown);
  document.cutToShown(bound);
  auto html = document.html();
  if (!html.converted()) return std::nullopt;
  return std::string(html.text());
}

std::string cutToShownText(std::string_view text, ShownTextBound bound) {
  ShownLines lines(bound);
  const auto cut = shownTextCut(text, lines);
  if (!cut || std::all_of(text.begin() + static_cast<std::ptrdiff_t>(*cut), text.end(), isSpace)) return std::string(text);
  std::string kept(text.substr(0, *cut));
  while (!kept.empty() && isSpace(kept.back())) kept.pop_back();
  return kept + std::string(ellipsis);
}

std::string_view cutMarkdown(std::string_view markdown, std::size_t limit, std::string_view what) {
  if (markdown.size() <= limit) return markdown;
  std::string_view head = markdown.substr(0, limit);
  std::size_t end = head.rfind('\n');
  if (end != std::string_view::npos) {
    end += 1;
  } else {
    end = limit;
    // Never in the middle of a character: continuation bytes go with it.
    while (end > 0 && (static_cast<unsigned char>(markdown[end]) & 0xC0) == 0x80) --end;
  }
  basalt::console::warn(std::string(what) + " of", markdown.size(), "bytes cut to", end, "bytes");
  return markdown.substr(0, end);
}

std::string_view cutReadme(std::string_view markdown) { return cutMarkdown(markdown, readmeSizeLimit, "README"); }

namespace {

// What the README view's body shows when the converter gives nothing:
// escaped, so the word shows instead of becoming an unknown element.
constexpr std::string_view conversionError = "&lt;error&gt;";

constexpr std::string_view pageHeader =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "  <head>\n"
    "    <meta charset=\"utf-8\" />\n"
    "    <meta name=\"viewport\" content=\"width=480\" />\n"
    // A README is anyone's HTML: no plug-ins, frames, form posts or base
    // element of its own.
    "    <meta http-equiv=\"Content-Security-Policy\" content=\"object-src 'none'; frame-src 'none'; "
    "form-action 'none'; base-uri 'none'\" />";

// The page keeps its text inside the view: padding on both sides, long
// words broken anywhere, code and wide tables scrolling inside themselves
// (a table's words stay whole), and nothing wider than the view. The body
// holds its children's margins (a flow root), so its scroll height, which
// the view measures, is the whole page's: the page never scrolls in the
// view, which would show a scroll bar along its edge. A task item shows
// its checkbox in place of the bullet, on its text's line also in a loose
// list; the box is drawn by the sheet, its edge and a ticked box's fill
// over 3:1 against the page (the engine's own disabled boxes are faint).
// The focus ring stands out from the page (over 3:1).
constexpr std::string_view baseStyleSheet =
    "body {\n  font-family: sans-serif;\n  margin:      0;\n  padding:     0 16px;\n  display:     flow-root;\n"
    "  overflow-wrap: anywhere;\n}\n"
    "img {\n  max-width: 100%;\n}\n"
    "li {\n  line-height: 180%;\n}\n"
    "li:has(> input[type=\"checkbox\"]:first-child) {\n  list-style: none;\n}\n"
    "li > input[type=\"checkbox\"]:first-child {\n  margin: 0 0.4em 0 -1.3em;\n  -webkit-appearance: none;\n"
    "  appearance: none;\n  width: 1em;\n  height: 1em;\n  vertical-align: -0.15em;\n  box-sizing: border-box;\n"
    "  border: 2px solid #6e7781;\n  border-radius: 3px;\n  background: #ffffff;\n}\n"
    "li > input[type=\"checkbox\"]:first-child:checked {\n  border-color: #0969da;\n"
    "  background: #0969da center / 100% no-repeat url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' "
    "viewBox='0 0 16 16'%3E%3Cpath d='M3.5 8.5l3 3 6-7' fill='none' stroke='white' stroke-width='2.2' "
    "stroke-linecap='round' stroke-linejoin='round'/%3E%3C/svg%3E\");\n}\n"
    "p.readme-cut {\n  color: #57606a;\n  font-style: italic;\n}\n"
    "li > input[type=\"checkbox\"]:first-child + p {\n  display: inline;\n}\n"
    "a {\n  text-decoration: none;\n}\n"
    "a:focus-visible {\n  outline: 2px solid #0b57d0;\n  outline-offset: 1px;\n  border-radius: 2px;\n}\n"
    "pre {\n  padding:          0.8rem;\n  background-color: #F0F0F0;\n  border-radius:    0.3rem;\n"
    "  overflow-x:       auto;\n  overflow-wrap:    normal;\n}\n"
    "code {\n  font-size: 120%;\n}\n"
    "p {\n  line-height: 150%;\n}\n"
    "del {\n  color: #57606a;\n}\n"
    "table {\n  display:         block;\n  width:           max-content;\n  max-width:       100%;\n"
    "  overflow-x:      auto;\n  border-collapse: collapse;\n  margin:          0 0 1em;\n}\n"
    "th, td {\n  padding:       6px 13px;\n  border:        1px solid #d0d7de;\n  overflow-wrap: normal;\n}\n"
    "th {\n  background-color: #f6f8fa;\n}\n"
    "tbody tr:nth-child(2n) {\n  background-color: #f6f8fa;\n}";

constexpr std::string_view darkStyleSheet =
    "@media (prefers-color-scheme: dark) {\n  body, p, a {\n    background-color: #1E2022;\n    color: white;\n  }\n  "
    "a img {\n    background-color: #1E2022 !important;\n    color: white;\n  }\n  a:link {\n    color: #0096e2;\n  "
    "}\n  a:visited {\n    color: #9d57df;\n  }\n  pre {\n    background-color: #111;\n  }\n"
    "  a:focus-visible {\n    outline-color: #8ab4f8;\n  }\n"
    "  del {\n    color: #a8b0b9;\n  }\n"
    "  th, td {\n    border-color: #4a5058;\n  }\n"
    "  th, tbody tr:nth-child(2n) {\n    background-color: #2a2d31;\n  }\n"
    "  table p, table a {\n    background-color: transparent;\n  }\n"
    "  li > input[type=\"checkbox\"]:first-child {\n    border-color: #8b949e;\n    background-color: #1E2022;\n  }\n"
    "  li > input[type=\"checkbox\"]:first-child:checked {\n    border-color: #4493f8;\n"
    "    background: #4493f8 center / 100% no-repeat url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' "
    "viewBox='0 0 16 16'%3E%3Cpath d='M3.5 8.5l3 3 6-7' fill='none' stroke='%231E2022' stroke-width='2.2' "
    "stroke-linecap='round' stroke-linejoin='round'/%3E%3C/svg%3E\");\n  }\n"
    "  p.readme-cut {\n    color: #a8b0b9;\n  }\n}";

// A README shown as plain text: its line as a cut README's, its text
// wrapped within the view (a long line would otherwise widen the page).
constexpr std::string_view plainTextStyleSheet =
    "\np.readme-plain {\n  color: #57606a;\n  font-style: italic;\n}\n"
    "pre.readme-plain {\n  white-space: pre-wrap;\n  overflow-wrap: anywhere;\n}\n"
    "@media (prefers-color-scheme: dark) {\n  p.readme-plain {\n    color: #a8b0b9;\n  }\n}";

// The page is assembled once its body is known, in one allocation of its
// size: a guess from the Markdown's size was outgrown by large READMEs,
// and the page copied again.
std::string pageAround(bool dark, std::string_view body, std::string_view moreStyle = {}) {
  std::string page;
  page.reserve(body.size() + pageHeader.size() + baseStyleSheet.size() + (dark ? darkStyleSheet.size() : 0) +
               moreStyle.size() + 64);
  page.append(pageHeader);
  page.append("<style>");
  page.append(baseStyleSheet);
  if (dark) page.append(darkStyleSheet);
  page.append(moreStyle);
  page.append("</style>");
  page.append("</head>");
  page.append("<body>");
  page.append(body);
  page.append("</body></html>");
  return page;
}

}  // namespace

namespace {

// The page's own bytes around its body.
std::size_t pageChromeSize(bool dark) {
  static const std::size_t light = pageAround(false, {}).size(), darkened = pageAround(true, {}).size();
  return dark ? darkened : light;
}

// The README's body as its page may hold it: the page's limit less the
// page's own head and styles. A cut gives one warn line.
MarkdownDocument::Body readmeBody(const MarkdownDocument& document, std::size_t markdownSize, bool dark) {
  const std::size_t limit = readmePageLimit(markdownSize);
  auto body = document.body(limit - pageChromeSize(dark));
  if (body.cut) {
    basalt::console::warn("README of", markdownSize, "bytes makes a page of more than", limit, "bytes: cut after",
                          body.keptBlocks, body.notesKept ? "blocks" : "blocks, without its notes");
  }
  return body;
}

}  // namespace

std::size_t readmePageLimit(std::size_t markdownSize) { return readmePageGrowth * markdownSize + readmePageAllowance; }

std::string readmeFragment(std::string_view markdown) {
  markdown = cutReadme(markdown);
  if (markdown.empty()) return {};
  MarkdownDocument document(markdown);
  auto body = readmeBody(document, markdown.size(), false);
  return body.converted ? std::move(body.html) : std::string(conversionError);
}

ReadmeRendering renderReadme(std::string_view markdown, bool dark) {
  markdown = cutReadme(markdown);
  if (markdown.empty()) return {makeReadmePage({}, dark), {}};
  MarkdownDocument document(markdown);
  auto body = readmeBody(document, markdown.size(), dark);
  ReadmeRendering rendering;
  rendering.page = pageAround(dark, body.converted ? std::string_view(body.html) : conversionError);
  // A text that is no UTF-8 has no text to read either.
  if (body.converted) rendering.text = document.plainText(readmeTextLimit, body);
  return rendering;
}

ReadmeRendering renderReadmeAsPlainText(std::string_view markdown, bool dark, std::string_view plainLine) {
  gchar* valid = g_utf8_make_valid(markdown.data(), static_cast<gssize>(beforeFirstNul(markdown).size()));
  const std::string_view text(valid);
  const std::string line = "<p class=\"readme-plain\">" + std::string(plainLine) + "</p>\n<pre class=\"readme-plain\">";
  constexpr std::string_view end = "</pre>\n";
  // Escaping makes at most five bytes of one, well within the page's
  // limit; a text that would still pass it is cut at a character.
  const std::size_t limit = readmePageLimit(markdown.size());
  const std::size_t room = limit - std::min(limit, pageAround(dark, {}, plainTextStyleSheet).size() + line.size() + end.size());
  std::string body = line;
  body.reserve(line.size() + text.size() + text.size() / 8 + end.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (body.size() - line.size() + 5 > room && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
    switch (text[at]) {
      case '&':
        body += "&amp;";
        break;
      case '<':
        body += "&lt;";
        break;
      case '>':
        body += "&gt;";
        break;
      default:
        body += text[at];
        break;
    }
  }
  body += end;
  ReadmeRendering rendering;
  rendering.page = pageAround(dark, body, plainTextStyleSheet);
  rendering.text = std::string(plainLine) + "\n";
  std::size_t cut = std::min(text.size(), readmeTextLimit - std::min(readmeTextLimit, rendering.text.size()));
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  rendering.text.append(text.substr(0, cut));
  g_free(valid);
  return rendering;
}

std::string makeReadmePage(std::string_view fragment, bool dark) { return pageAround(dark, fragment); }

std::string makeReadmePageOfMarkdown(std::string_view markdown, bool dark) {
  markdown = cutReadme(markdown);
  if (markdown.empty()) return makeReadmePage({}, dark);
  MarkdownDocument document(markdown);
  auto body = readmeBody(document, markdown.size(), dark);
  return pageAround(dark, body.converted ? std::string_view(body.html) : conversionError);
}

const std::string& emptyReadmePage() {
  static const std::string page =
      std::string(pageHeader) + "\n<style>" + std::string(darkStyleSheet) + "</style>\n</head><body></body></html>";
  return page;
}

const std::string& removeBrokenImagesScript() {
  static const std::string script =
      "var imgs = document.getElementsByTagName('img')\nfor (var i = 0, j = imgs.length; i < j; i++) {\n  "
      "imgs[i].onerror = function(e) {\n    this.parentNode.removeChild(this);\n  }\n}";
  return script;
}

}  // namespace wendaro
