/*
 * Turns nodes of a parsed catalog document into CatalogContent values and keeps oversized input
 * bounded. withNodeCut picks the block by its "type" and reads repositories through listURLs,
 * directly or by way of DataSource::withNode; a node it cannot use is logged and gives none.
 * During reading, ReaderSectionBounds limits the list entries kept, and ReaderListCuts hands the
 * reader's dropped counts to listURLs through a thread-local pointer, so both kinds of cut are
 * reported as one number.
 */
#include "app/Data/CatalogContent.h"

#include <algorithm>

#include "Basalt/console/Logger.h"

namespace wendaro {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::URL;

namespace catalog {

// An empty list passes, since no element contradicts the kind. The result points into the value
// and is valid only as long as that is.
const AnyArray* listOfObjects(const AnyValue& value) {
  const AnyArray* list = value.asArray();
  if (!list) return nullptr;
  for (const AnyValue& element : *list) {
    if (!element.asDictionary()) return nullptr;
  }
  return list;
}

const AnyArray* listOfTexts(const AnyValue& value) {
  const AnyArray* list = value.asArray();
  if (!list) return nullptr;
  for (const AnyValue& element : *list) {
    if (!element.asString()) return nullptr;
  }
  return list;
}

const AnyDictionary* objectOfTexts(const AnyValue& value) {
  const AnyDictionary* object = value.asDictionary();
  if (!object) return nullptr;
  for (const auto& [key, element] : *object) {
    if (!element.asString()) return nullptr;
  }
  return object;
}

// The result refers into the object or to the shared null value, so callers can chain a kind check
// without testing for the key first.
const AnyValue& member(const AnyDictionary& object, const std::string& key) {
  static const AnyValue& missing = *new AnyValue();  // lives for the process
  auto it = object.find(key);
  return it == object.end() ? missing : it->second;
}

const std::string* text(const AnyDictionary& object, const std::string& key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : it->second.asString();
}

namespace {
// The reader's cuts of the element sections are made from on this thread.
thread_local const foundation::JSONSerialization::ListCuts* readerCuts = nullptr;
}  // namespace

// Only the address of the cuts is kept, so they have to outlive this object. The earlier pointer
// is saved so that nested instances, destroyed in reverse order, each restore the outer one's
// cuts.
ReaderListCuts::ReaderListCuts(const foundation::JSONSerialization::ListCuts& cuts) : previous_(readerCuts) {
  readerCuts = &cuts;
}

ReaderListCuts::~ReaderListCuts() { readerCuts = previous_; }

std::size_t ReaderListCuts::leftOut(const AnyArray& list) {
  if (!readerCuts) return 0;
  for (const auto& [cut, count] : *readerCuts) {
    // Lists are matched by address, not by content: a copy of a shortened list counts as read
    // whole and gives 0.
    if (cut == &list) return count;
  }
  return 0;
}

std::size_t readerListBound(const std::string* key) {
  // A list without a key, such as one directly inside another list, has a null key and is not
  // bounded.
  return key && *key == "repositories" ? maximumListLength : SIZE_MAX;
}

std::size_t ReaderSectionBounds::bound(const std::string* key) {
  // A section's blocks: its lists are counted from here. (The lists of a
  // section's content never hold another section's.)
  if (key && *key == "content") sectionEntries_ = 0;
  // The total is checked before a list is read, so the last list is not trimmed to fit: after
  // 9,500 entries the next list may still keep 1,000, making 10,500, and the one after it keeps
  // none.
  if (key && *key == "repositories" && sectionEntries_ >= maximumSectionLength) return 0;
  return readerListBound(key);
}

void ReaderSectionBounds::kept(const std::string* key, std::size_t count) {
  if (key && *key == "repositories") sectionEntries_ += count;
}

namespace {

// ".../owner/repo/" names the repository ".../owner/repo": without the "/"
// it has the same repository key as the package index's clone URL, so the
// index's answer reaches the record the page shows.
URL withoutTrailingSlash(URL url) {
  const std::string& text = url.absoluteString();
  // With a query or fragment the final "/" is not the end of the path, and a path of slashes only
  // is the root, which has nothing shorter to name.
  if (!text.ends_with('/') || url.query() || url.fragment() || url.path().find_first_not_of('/') == std::string::npos) {
    return url;
  }
  // All trailing slashes go, so ".../owner/repo//" becomes ".../owner/repo". Should the shorter
  // text not parse, the URL is returned as it came.
  std::string_view trimmed = text;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  auto shorter = URL::withString(trimmed);
  return shorter ? std::move(*shorter) : url;
}

}  // namespace

// A text that is no URL is skipped without being counted as left out, while an entry that is no
// text among those read rejects the whole list. For 1,500 entries the count is 500 either way:
// 1500 - 1000 + 0 for a list read whole, or 1000 - 1000 + 500 when the reader had already cut it.
std::optional<ListURLs> listURLs(const AnyValue& repositories) {
  const AnyArray* entries = repositories.asArray();
  if (!entries) return std::nullopt;
  const std::size_t read = std::min(entries->size(), maximumListLength);
  ListURLs list;
  list.urls.reserve(read);
  for (std::size_t i = 0; i < read; ++i) {
    const std::string* text = (*entries)[i].asString();
    if (!text) return std::nullopt;
    if (auto url = URL::withString(*text)) list.urls.push_back(withoutTrailingSlash(std::move(*url)));
  }
  // The entries past those are not looked at.
  list.leftOut = entries->size() - read + ReaderListCuts::leftOut(*entries);
  return list;
}

namespace {

// The byte offset where the text's character `count` starts, or none when
// it has no more characters than that.
std::optional<std::size_t> offsetOfCharacter(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every byte but a UTF-8 continuation byte starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return i;
    ++seen;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The text with each line break as one blank.
std::string withoutLineBreaks(std::string text) {
  // C2 and E2 are the first bytes of the longer breaks. They also start other characters, such as
  // "©", so a hit only means that the loop has to look closer.
  if (text.find_first_of("\n\r\v\f\xC2\xE2") == std::string::npos) return text;
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = std::string_view(text).substr(i);
    std::size_t breakLength = 0;
    // CR LF is tested before the lone CR; otherwise "a\r\nb" would get two blanks instead of one.
    if (rest.starts_with("\r\n") || rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
      breakLength = rest[0] == '\r' ? 2 : 3;  // CR LF; U+2028, U+2029
    } else if (rest.starts_with("\xC2\x85")) {
      breakLength = 2;  // U+0085
    } else if (rest[0] == '\n' || rest[0] == '\r' || rest[0] == '\v' || rest[0] == '\f') {
      breakLength = 1;
    }
    if (breakLength == 0) {
      folded += text[i];
      continue;
    }
    folded += ' ';
    // The loop's own step covers the last byte of the break: for a length of 3, i moves by 2 here
    // and by 1 there.
    i += breakLength - 1;
  }
  return folded;
}

}  // namespace

std::string keptTitle(const std::string& title) {
  // A title of at most this many bytes has at most as many characters.
  if (title.size() <= maximumTitleLength) return withoutLineBreaks(title);
  // Cutting comes before folding, so a CR LF counts as two characters towards the limit and the
  // kept title can end up shorter than 1,000. The offset lies on a character start, so no UTF-8
  // sequence is split.
  auto end = offsetOfCharacter(title, maximumTitleLength);
  return withoutLineBreaks(end ? title.substr(0, *end) : title);
}

namespace {

// How a line names a node or section: its kind, then the start of its title.
std::string nodeName(std::string_view node, const std::string& title, bool cut) {
  constexpr std::size_t shownStart = 40;
  // The name shows at most 40 characters; the ellipsis appears when the title is longer than that
  // or the caller says it was already cut.
  const std::optional<std::size_t> end = offsetOfCharacter(title, shownStart);
  const std::string start = title.substr(0, end.value_or(title.size()));
  return std::string(node) + " \"" + start + (cut || end ? "\u2026" : "") + "\"";
}

}  // namespace

void reportCutTitle(const std::string& title, const std::string& kept, std::string_view node) {
  // A title of at most this many bytes has at most as many characters.
  if (title.size() <= maximumTitleLength) return;
  std::size_t characters = 0;
  // Each comparison adds 1 for a byte that starts a character and 0 for a continuation byte.
  for (char c : title) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters <= maximumTitleLength) return;
  // The number in the message is plain text and has to change together with maximumTitleLength;
  // the list and section messages below are tied to their limits in the same way.
  basalt::console::warn("catalog title cut to 1000 characters:", nodeName(node, kept, true),
                        "(" + std::to_string(characters) + " characters)");
}

void reportCutList(std::size_t leftOut, std::string_view node, const std::optional<std::string>& title) {
  if (leftOut == 0) return;
  const std::string named = title ? nodeName(node, *title, false) : std::string(node);
  basalt::console::warn("catalog list cut to 1000 repositories:", named, "(" + std::to_string(leftOut) + " more left out)");
}

void reportCutSection(const std::string& title, std::size_t lists, std::size_t repositories) {
  if (lists == 0 && repositories == 0) return;
  basalt::console::warn("catalog section cut to 10000 repositories:", nodeName("section", title, false),
                        "(" + std::to_string(lists) + (lists == 1 ? " list and " : " lists and ") +
                            std::to_string(repositories) + " repositories left out)");
}

}  // namespace catalog

namespace {

// Only an integer number counts; anything else shows one row.
std::int64_t rowsOf(const AnyDictionary& node) {
  const AnyValue& rows = catalog::member(node, "rows");
  if (!rows.isInteger()) return 1;
  // An integer that does not fit 64 bits also gives 1. Zero and negative numbers pass through
  // unchanged.
  return rows.numberAsInt64().value_or(1);
}

std::string titleSuffix(const std::optional<std::string>& title) {
  return title ? " title=\"" + *title + "\"" : std::string();
}

}  // namespace

std::optional<CatalogContent::DataSource> CatalogContent::DataSource::withNode(const AnyDictionary& node) {
  // A needle wins over repositories: when both are present, the list is not even looked at.
  if (const std::string* needle = catalog::text(node, "needle")) return search(*needle);
  std::optional<catalog::ListURLs> found = catalog::listURLs(catalog::member(node, "repositories"));
  if (!found) return std::nullopt;
  if (found->urls.empty()) {
    basalt::console::warn("list content repos w/ invalid URLs:", AnyValue(node));
    return std::nullopt;
  }
  const std::string* type = catalog::text(node, "type");
  const std::string* title = catalog::text(node, "title");
  // Reported only once the list is accepted, so a rejected node does not also log a cut.
  catalog::reportCutList(found->leftOut, "\"" + (type ? *type : std::string()) + "\" node",
                         title ? std::optional<std::string>(catalog::keptTitle(*title)) : std::nullopt);
  return repositoryURLs(std::move(found->urls));
}

const std::string& CatalogContent::DataSource::needle() const {
  // A static, because the function returns a reference that has to outlive the call.
  static const std::string none;
  const auto* needle = std::get_if<std::string>(&value_);
  return needle ? *needle : none;
}

const std::vector<URL>& CatalogContent::DataSource::urls() const {
  static const std::vector<URL> none;
  const auto* urls = std::get_if<std::vector<URL>>(&value_);
  return urls ? *urls : none;
}

const CatalogContent::DataSource& CatalogContent::dataSource() const {
  static const DataSource emptySearch = DataSource::search({});
  const auto* source = std::get_if<DataSource>(&body_);
  return source ? *source : emptySearch;
}

const std::string& CatalogContent::text() const {
  static const std::string none;
  const auto* text = std::get_if<std::string>(&body_);
  return text ? *text : none;
}

std::string CatalogContent::DataSource::description() const {
  if (kind() == Case::repositoryURLs) return "<List: #" + std::to_string(urls().size()) + ">";
  if (needle().empty()) return "<Query/>";
  return "<Query \"" + needle() + "\">";
}

std::optional<CatalogContent> CatalogContent::withNode(const AnyDictionary& node) {
  std::optional<CatalogContent> content = withNodeCut(node);
  // Told once the node is taken, so a node that is dropped logs only why.
  if (content && content->title_) {
    // Both pointers are set here: content exists only if the node had a "type" text, and title_
    // only if it had a "title" text.
    catalog::reportCutTitle(*catalog::text(node, "title"), *content->title_, "\"" + *catalog::text(node, "type") + "\" node");
  }
  return content;
}

std::optional<CatalogContent> CatalogContent::withNodeCut(const AnyDictionary& node) {
  const std::string* type = catalog::text(node, "type");
  if (!type) {
    basalt::console::error("content node w/o type:", AnyValue(node));
    return std::nullopt;
  }
  std::optional<std::string> title;
  if (const std::string* text = catalog::text(node, "title")) title = catalog::keptTitle(*text);
  // Read for every type, but only the small-list, search and list blocks pass it on.
  std::int64_t rows = rowsOf(node);

  if (*type == "snapshot-list" || *type == "small-list") {
    auto source = DataSource::withNode(node);
    if (!source) {
      // A node whose repositories are all invalid URLs logs twice: once in DataSource::withNode
      // and once here.
      basalt::console::warn(*type == "small-list" ? "unsupported datasource in small-list:" : "unsupported datasource in snapshot-list:",
                            *type, AnyValue(node));
      return std::nullopt;
    }
    if (*type == "small-list") return smallList(std::move(*source), rows, std::move(title));
    return snapshotList(std::move(*source), std::move(title));
  }
  if (*type == "search") {
    const std::string* needle = catalog::text(node, "needle");
    // A missing needle becomes the empty search, so a search node with a type is never dropped.
    return smallList(DataSource::search(needle ? *needle : std::string()), rows, std::move(title));
  }
  if (*type == "list") {
    std::optional<catalog::ListURLs> found = catalog::listURLs(catalog::member(node, "repositories"));
    // None means the value is missing or of the wrong kind, and an empty result means no text was
    // a URL; the two get different log lines. A "needle" in a list node is ignored.
    if (!found) {
      basalt::console::warn("list content is missing repos:", *type, AnyValue(node));
      return std::nullopt;
    }
    if (found->urls.empty()) {
      basalt::console::warn("list content repos w/ invalid URLs:", *type, AnyValue(node));
      return std::nullopt;
    }
    catalog::reportCutList(found->leftOut, "\"list\" node", title);
    return smallList(DataSource::repositoryURLs(std::move(found->urls)), rows, std::move(title));
  }
  if (*type == "text") {
    const std::string* value = catalog::text(node, "value");
    if (!value || value->empty()) {
      basalt::console::warn("empty text section, missing 'value'");
      return std::nullopt;
    }
    return text(*value, std::move(title));
  }
  // Types are matched exactly, so "List" ends up here too.
  basalt::console::warn("unsupported content node:", *type, AnyValue(node));
  return std::nullopt;
}

std::string CatalogContent::description() const {
  switch (kind_) {
    case Case::smallList:
      return "<SmallList: " + dataSource().description() + " rows=" + std::to_string(rows_) + titleSuffix(title_) + ">";
    case Case::snapshotList:
      return "<SnapshotList: " + dataSource().description() + titleSuffix(title_) + ">";
    case Case::text:
      return "<Text: " + text() + titleSuffix(title_) + ">";
  }
  // Reached only if kind_ holds a value outside the enumeration.
  return "<?>";
}

bool operator==(const CatalogContent& a, const CatalogContent& b) {
  if (a.kind_ != b.kind_ || a.title_ != b.title_) return false;
  switch (a.kind_) {
    // Rows count only for this case; the other two factories store 0.
    case CatalogContent::Case::smallList: return a.dataSource() == b.dataSource() && a.rows_ == b.rows_;
    case CatalogContent::Case::snapshotList: return a.dataSource() == b.dataSource();
    case CatalogContent::Case::text: return a.text() == b.text();
  }
  return false;
}

}  // namespace wendaro
