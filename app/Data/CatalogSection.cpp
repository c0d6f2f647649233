/*
 * Builds the tree of catalog sections from document objects, and prints and compares the results.
 * The two private overloads call each other, passing the level down, so one section is finished
 * only after its subsections are. While the content nodes are walked, a running count of kept
 * repositories decides which list blocks are kept, shortened or left out. A section that cannot be
 * made comes back as null and is missing from its parent's list.
 */
#include "app/Data/CatalogSection.h"

#include "Basalt/console/Logger.h"

namespace wendaro {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;

namespace {

// The letters that can matter ("content", "update-overview") are ASCII, and
// no other character lower-cases to one of them.
std::string asciiLowercased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A node of a list block (of addresses or a search), whatever else it holds.
bool isListNode(const AnyDictionary& node) {
  const std::string* type = catalog::text(node, "type");
  return type && (*type == "small-list" || *type == "snapshot-list" || *type == "list" || *type == "search");
}

// How many entries its "repositories" had in the document, those the
// reader left unread included.
std::size_t entriesOf(const AnyDictionary& node) {
  const AnyArray* entries = catalog::member(node, "repositories").asArray();
  return entries ? entries->size() + catalog::ReaderListCuts::leftOut(*entries) : 0;
}

// A list the reader read none of, as it does past a section's bound.
bool readerLeftOutWhole(const AnyDictionary& node) {
  // A node with a text "needle" is never treated as left out here, even if its "repositories" are
  // empty.
  if (catalog::text(node, "needle")) return false;
  const AnyArray* entries = catalog::member(node, "repositories").asArray();
  // A list that was empty in the document itself has nothing left out and does not count.
  return entries && entries->empty() && catalog::ReaderListCuts::leftOut(*entries) > 0;
}

}  // namespace

const char* CatalogSection::rawValue(SectionType type) {
  return type == SectionType::updates ? "update-overview" : "content";
}

std::shared_ptr<const CatalogSection> CatalogSection::withDocument(const AnyDictionary& object) {
  return withDocument(object, 1);
}

CatalogSections CatalogSection::sectionsWithDocuments(const AnyArray& objects) { return sectionsWithDocuments(objects, 1); }

CatalogSections CatalogSection::sectionsWithDocuments(const AnyArray& objects, int level) {
  CatalogSections sections;
  sections.reserve(objects.size());
  for (const AnyValue& element : objects) {
    const AnyDictionary* object = element.asDictionary();
    // Elements that are no objects are skipped, so positions in the result need not match those in
    // the input.
    if (!object) continue;
    if (auto section = withDocument(*object, level)) sections.push_back(std::move(section));
  }
  return sections;
}

std::shared_ptr<const CatalogSection> CatalogSection::withDocument(const AnyDictionary& object, int level) {
  const std::string* title = catalog::text(object, "title");
  if (!title) return nullptr;
  // Checked before any descent, which is what ends the recursion: level 64 is still made, and its
  // children, called with 65, return here.
  if (level > maximumNestingDepth) {
    basalt::console::warn("catalog section nested too deep:", *title);
    return nullptr;
  }
  const std::string* image = catalog::text(object, "image");

  SectionType type = SectionType::content;
  const AnyValue& typeValue = catalog::member(object, "type");
  // A missing type, or one that is no text, means content; only an unknown text drops the section.
  if (const std::string* typeText = typeValue.asString()) {
    std::string lowered = asciiLowercased(*typeText);
    if (lowered == "update-overview") {
      type = SectionType::updates;
    } else if (lowered != "content") {
      basalt::console::warn("skipping unknown section type:", typeValue);
      return nullptr;
    }
  }

  std::vector<CatalogContent> content;
  std::size_t listsLeftOut = 0, repositoriesLeftOut = 0;
  if (const AnyArray* nodes = catalog::listOfObjects(catalog::member(object, "content"))) {
    content.reserve(nodes->size());
    std::size_t repositories = 0;
    for (const AnyValue& node : *nodes) {
      const AnyDictionary& fields = *node.asDictionary();
      // Decided before the block is built. Nodes of other types pass this test even when the bound
      // is reached.
      if (isListNode(fields) && (repositories >= catalog::maximumSectionLength || readerLeftOutWhole(fields))) {
        ++listsLeftOut;
        repositoriesLeftOut += entriesOf(fields);
        continue;
      }
      auto block = CatalogContent::withNode(fields);
      if (!block) continue;
      if (block->kind() != CatalogContent::Case::text) {
        const auto& source = block->dataSource();
        // Cannot wrap below zero, because each block is cut to the room left before it is counted.
        // With a bound of 100 and 90 kept, a block of 25 has room for 10: 15 are counted as left
        // out and the total becomes 100.
        const std::size_t room = catalog::maximumSectionLength - repositories;
        if (source.urls().size() > room) {
          // The block that reaches the bound keeps what it has room for.
          repositoriesLeftOut += source.urls().size() - room;
          std::vector<foundation::URL> kept(source.urls().begin(), source.urls().begin() + static_cast<std::ptrdiff_t>(room));
          auto shorter = CatalogContent::DataSource::repositoryURLs(std::move(kept));
          // Any kind but smallList comes out as a snapshotList over the kept URLs. The old block's
          // rows and title are read before the assignment replaces it; `source` must not be used
          // afterwards, so the count below asks the block again.
          block = block->kind() == CatalogContent::Case::smallList
                      ? CatalogContent::smallList(std::move(shorter), block->rows(), block->title())
                      : CatalogContent::snapshotList(std::move(shorter), block->title());
        }
        repositories += block->dataSource().urls().size();
      }
      content.push_back(std::move(*block));
    }
  }
  // An updates section may be empty. Returning before the subsections are read means that none are
  // built for a dropped section.
  if (content.empty() && type == SectionType::content) {
    basalt::console::error("catalog section w/o content:", *title);
    return nullptr;
  }

  CatalogSections subsections;
  if (const AnyArray* children = catalog::listOfObjects(catalog::member(object, "subsections"))) {
    subsections = sectionsWithDocuments(*children, level + 1);
  }
  // Both reports need the shortened title, so they run before it is moved into the section.
  std::string kept = catalog::keptTitle(*title);
  catalog::reportCutTitle(*title, kept, "section");
  catalog::reportCutSection(kept, listsLeftOut, repositoriesLeftOut);
  return std::make_shared<const CatalogSection>(type, std::move(kept),
                                                image ? std::optional<std::string>(*image) : std::nullopt, std::move(content),
                                                std::move(subsections), listsLeftOut);
}

std::string CatalogSection::description() const {
  std::string text = "<Section: \"" + title_ + "\"";
  if (image_) text += " image=" + *image_;
  if (content_.empty()) {
    text += " EMPTY";
  } else {
    text += " ";
    for (std::size_t i = 0; i < content_.size(); ++i) {
      if (i > 0) text += ",";
      text += content_[i].description();
    }
  }
  if (listsLeftOut_ > 0) text += " left-out=" + std::to_string(listsLeftOut_);
  if (!subsections_.empty()) {
    text += " sub=";
    // Subsections appear by title only, so the text does not grow with the depth of the tree.
    for (std::size_t i = 0; i < subsections_.size(); ++i) {
      if (i > 0) text += ", ";
      text += "\"" + subsections_[i]->title() + "\"";
    }
  }
  return text + ">";
}

bool operator==(const CatalogSection& a, const CatalogSection& b) {
  if (&a == &b) return true;
  // The number of left-out lists counts too: sections showing the same blocks differ if one had
  // more lists cut. The subsections, compared last, recurse through sectionsEqual.
  return a.type_ == b.type_ && a.title_ == b.title_ && a.image_ == b.image_ && a.content_ == b.content_ &&
         a.listsLeftOut_ == b.listsLeftOut_ && sectionsEqual(a.subsections_, b.subsections_);
}

bool sectionsEqual(const CatalogSections& a, const CatalogSections& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Shared instances, and two nulls, match without a deep comparison. Past this line a single
    // null means unequal, and testing for it first keeps the dereferences valid.
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !(*a[i] == *b[i])) return false;
  }
  return true;
}

}  // namespace wendaro
