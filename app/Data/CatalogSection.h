#pragma once
// A section of the catalog: a sidebar row with its page of content blocks
// and its subsections. Sections are shared by reference and never change
// once made.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "app/Data/CatalogContent.h"

namespace wendaro {

class CatalogSection;
using CatalogSections = std::vector<std::shared_ptr<const CatalogSection>>;

class CatalogSection {
 public:
  enum class SectionType {
    content,  // "content": a page of content blocks
    updates,  // "update-overview": the updates page of the tracked packages
  };
  // "content", "update-overview"
  static const char* rawValue(SectionType type);

  // Sections nested deeper than this many levels (a top-level section is
  // level 1) are dropped with "catalog section nested too deep:", so a
  // hostile document cannot run the parser's recursion out of stack.
  static constexpr int maximumNestingDepth = 64;

  CatalogSection(SectionType type, std::string title, std::optional<std::string> image, std::vector<CatalogContent> content,
                 CatalogSections subsections, std::size_t listsLeftOut = 0)
      : type_(type), title_(std::move(title)), image_(std::move(image)), content_(std::move(content)),
        subsections_(std::move(subsections)), listsLeftOut_(listsLeftOut) {}

  // From a section object of the catalog document; none for a section this
  // program does not show (logged, except a section without a text title).
  // A dropped section takes its subsections with it. A title over
  // `catalog::maximumTitleLength` characters is cut (catalog::keptTitle,
  // catalog::reportCutTitle). Its list blocks hold at most
  // `catalog::maximumSectionLength` repositories together: the block that
  // reaches that many keeps those it needs, the list blocks after it are
  // left out (texts stay), with catalog::reportCutSection.
  static std::shared_ptr<const CatalogSection> withDocument(const foundation::AnyDictionary& object);
  // The sections made from a list of section objects, in order.
  static CatalogSections sectionsWithDocuments(const foundation::AnyArray& objects);

  SectionType type() const { return type_; }
  const std::string& title() const { return title_; }
  // The name of an application image shown beside a top-level section.
  const std::optional<std::string>& image() const { return image_; }
  const std::vector<CatalogContent>& content() const { return content_; }
  const CatalogSections& subsections() const { return subsections_; }
  // How many list blocks of the document the section left out.
  std::size_t listsLeftOut() const { return listsLeftOut_; }

  // "<Section: \"Title\" image=ImX <Query/> rows=1,… sub=\"A\", \"B\">"
  std::string description() const;

  // The same instance, or equal type, title, image, content and subsections.
  friend bool operator==(const CatalogSection& a, const CatalogSection& b);

 private:
  static std::shared_ptr<const CatalogSection> withDocument(const foundation::AnyDictionary& object, int level);
  static CatalogSections sectionsWithDocuments(const foundation::AnyArray& objects, int level);

  SectionType type_;
  std::string title_;
  std::optional<std::string> image_;
  std::vector<CatalogContent> content_;
  CatalogSections subsections_;
  std::size_t listsLeftOut_ = 0;
};

// Equal length and equal sections, in order.
bool sectionsEqual(const CatalogSections& a, const CatalogSections& b);

}  // namespace wendaro
