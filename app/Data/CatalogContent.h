#pragma once
// One block of a catalog section's page, read from a content node of the
// catalog document. Values are immutable once made.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

class CatalogContent {
 public:
  // Where a list block takes its repositories from.
  class DataSource {
   public:
    enum class Case {
      search,          // what the package-index search for the needle returns
      repositoryURLs,  // exactly these repositories, in this order
    };

    static DataSource search(std::string needle) { return DataSource(std::move(needle)); }
    static DataSource repositoryURLs(std::vector<foundation::URL> urls) { return DataSource(std::move(urls)); }
    // From the node of a "small-list" or "snapshot-list" block: its "needle"
    // text (also the empty one), else its "repositories" texts that are
    // URLs (of its first `catalog::maximumListLength`: catalog::listURLs).
    // None, silently, when the node has neither; none with "list content
    // repos w/ invalid URLs:" when no repository text is a URL.
    static std::optional<DataSource> withNode(const foundation::AnyDictionary& node);

    Case kind() const { return value_.index() == 0 ? Case::search : Case::repositoryURLs; }
    // search only (empty for the other case).
    const std::string& needle() const;
    // repositoryURLs only (empty for the other case).
    const std::vector<foundation::URL>& urls() const;

    // "<Query/>", "<Query \"needle\">", "<List: #3>"
    std::string description() const;
    friend bool operator==(const DataSource& a, const DataSource& b) { return a.value_ == b.value_; }

   private:
    explicit DataSource(std::string needle) : value_(std::move(needle)) {}
    explicit DataSource(std::vector<foundation::URL> urls) : value_(std::move(urls)) {}
    // A search's needle or a list's repositories: a catalog holds thousands
    // of these, so each keeps only what its case carries.
    std::variant<std::string, std::vector<foundation::URL>> value_;
  };

  enum class Case {
    smallList,     // data source, rows, title
    snapshotList,  // data source, title
    text,          // Markdown text, title
  };

  static CatalogContent smallList(DataSource source, std::int64_t rows, std::optional<std::string> title) {
    return CatalogContent(Case::smallList, std::move(source), rows, std::move(title));
  }
  static CatalogContent snapshotList(DataSource source, std::optional<std::string> title) {
    return CatalogContent(Case::snapshotList, std::move(source), 0, std::move(title));
  }
  static CatalogContent text(std::string text, std::optional<std::string> title) {
    return CatalogContent(Case::text, std::move(text), 0, std::move(title));
  }
  // From one content node; none (logged) for a node this program cannot
  // show. "type" is compared exactly: "small-list", "snapshot-list",
  // "search", "list" or "text". A title over `catalog::maximumTitleLength`
  // characters is cut (catalog::keptTitle, catalog::reportCutTitle), and so
  // is a list of more than `catalog::maximumListLength` repositories
  // (catalog::listURLs, catalog::reportCutList).
  static std::optional<CatalogContent> withNode(const foundation::AnyDictionary& node);

  Case kind() const { return kind_; }
  // smallList and snapshotList (an empty search for text).
  const DataSource& dataSource() const;
  // smallList only: how many rows the block shows.
  std::int64_t rows() const { return rows_; }
  // text only: Markdown (empty for the lists).
  const std::string& text() const;
  const std::optional<std::string>& title() const { return title_; }

  // "<SmallList: <Query/> rows=1 title=\"T\">", "<SnapshotList: …>", "<Text: …>"
  std::string description() const;
  // The same case with equal values (only those the case carries).
  friend bool operator==(const CatalogContent& a, const CatalogContent& b);

 private:
  // withNode but for the line about a cut title.
  static std::optional<CatalogContent> withNodeCut(const foundation::AnyDictionary& node);
  CatalogContent(Case kind, std::variant<DataSource, std::string> body, std::int64_t rows,
                 std::optional<std::string> title)
      : kind_(kind), rows_(rows), title_(std::move(title)), body_(std::move(body)) {}

  Case kind_;
  std::int64_t rows_;
  std::optional<std::string> title_;
  // A list's data source or a text block's Markdown.
  std::variant<DataSource, std::string> body_;
};

// The kind checks of the catalog documents look at a value as a whole: one
// element of another kind makes it no list (or object) of that kind.
namespace catalog {
// The elements when the value is a list whose every element is an object.
const foundation::AnyArray* listOfObjects(const foundation::AnyValue& value);
// The elements when the value is a list whose every element is a text.
const foundation::AnyArray* listOfTexts(const foundation::AnyValue& value);
// The entries when the value is an object whose every value is a text.
const foundation::AnyDictionary* objectOfTexts(const foundation::AnyValue& value);
// The value under the key, or the null value.
const foundation::AnyValue& member(const foundation::AnyDictionary& object, const std::string& key);
// The text under the key, when there is one.
const std::string* text(const foundation::AnyDictionary& object, const std::string& key);
// The most entries of a list block's repositories that are read: more than
// a page or its full list shows anyone, and each one is a record made, kept
// and saved (a catalog no curator wrote can list a million).
constexpr std::size_t maximumListLength = 1000;
// A list block's repositories: the texts that are URLs among the first
// `maximumListLength` entries, in order (a path's trailing "/" dropped: it
// names the same repository), and how many entries come after those (left
// unread, whatever they are).
struct ListURLs {
  std::vector<foundation::URL> urls;
  std::size_t leftOut = 0;
};
// None when the value is no list or one of its first entries is no text.
std::optional<ListURLs> listURLs(const foundation::AnyValue& repositories);
// How many entries the catalog reader keeps of a list under the key: the
// first `maximumListLength` of "repositories", all of any other
// (foundation::JSONSerialization::ListBound).
std::size_t readerListBound(const std::string* key);
// The most repositories a section's list blocks hold together: the list
// blocks after the one that reaches it are left out (CatalogSection). A
// page shows no more than a person scrolls through, and each one is a
// record made, kept and saved.
constexpr std::size_t maximumSectionLength = 10000;
// The reader's bounds for the sections of a catalog read one element at a
// time: readerListBound, and once the list blocks of a section (the lists
// of its "content") kept `maximumSectionLength` entries, its later lists of
// repositories keep none, so a section of a million addresses is never
// made whole.
class ReaderSectionBounds {
 public:
  std::size_t bound(const std::string* key);
  // As foundation::JSONSerialization::ListKept.
  void kept(const std::string* key, std::size_t count);

 private:
  std::size_t sectionEntries_ = 0;
};
// While one lives, the lists the reader cut short in the element that
// sections are made from on this thread count the entries they left out
// among those a list block leaves out (CatalogService reads a catalog file
// one section at a time with `readerListBound`).
class ReaderListCuts {
 public:
  explicit ReaderListCuts(const foundation::JSONSerialization::ListCuts& cuts);
  ~ReaderListCuts();
  ReaderListCuts(const ReaderListCuts&) = delete;
  ReaderListCuts& operator=(const ReaderListCuts&) = delete;
  // The entries the reader left out of the list (0 for a list read whole).
  static std::size_t leftOut(const foundation::AnyArray& list);

 private:
  const foundation::JSONSerialization::ListCuts* previous_;
};
// When `leftOut` is not 0: one warn line "catalog list cut to 1000
// repositories:" naming the node (`node`, such as "\"list\" node", with
// the start of its title when it has one) and the count left out.
void reportCutList(std::size_t leftOut, std::string_view node, const std::optional<std::string>& title);
// When a section left out lists: one warn line "catalog section cut to
// 10000 repositories:" naming the section and how many lists and
// repositories it left out.
void reportCutSection(const std::string& title, std::size_t lists, std::size_t repositories);

// The most characters (Unicode scalar values) a title keeps: one line of a
// sidebar row or a page shows far fewer, and a longer one only costs time
// to lay out and memory to hold.
constexpr std::size_t maximumTitleLength = 1000;
// The title as the catalog keeps it: the text itself, or its first
// `maximumTitleLength` characters (only those are copied), with every line
// break (a line feed, carriage return, CR LF, vertical tab, form feed, next
// line, line or paragraph separator) as one blank: a title is one line.
std::string keptTitle(const std::string& title);
// When `title` has more than `maximumTitleLength` characters: one warn line
// "catalog title cut to 1000 characters:" naming the node (`node`, such as
// "section" or "\"text\" node", with the start of the `kept` title) and the
// title's length.
void reportCutTitle(const std::string& title, const std::string& kept, std::string_view node);
}  // namespace catalog

}  // namespace wendaro
