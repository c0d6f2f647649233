/*
 * Builds the catalog's style once and hands out that instance. Margins, spacings and item sizes
 * keep the defaults of the type's declaration; only the fonts and the link to the shared style are
 * filled in here.
 */
#include "app/Pages/CatalogStyle.h"

namespace tove {

namespace {

ToveStyle::Catalog makeCatalog() {
  using appkit::NSFont;
  ToveStyle::Catalog catalog;
  catalog.style = ToveStyle::shared();
  catalog.titleFont = NSFont::systemFontOfSize(32, appkit::NSFontWeightSemibold);
  auto& content = catalog.content;
  content.titleFont = NSFont::systemFontOfSize(18, appkit::NSFontWeightSemibold);
  content.textFont = NSFont::systemFontOfSize(18, appkit::NSFontWeightRegular);
  // Worked out once from the system font size: at 13 points this title gets 15 and the banner
  // title below 26.
  content.smallItem.titleFont = NSFont::systemFontOfSize(NSFont::systemFontSize() + 2, appkit::NSFontWeightSemibold);
  content.banner.titleFont = NSFont::systemFontOfSize(2 * NSFont::systemFontSize(), appkit::NSFontWeightSemibold);
  return catalog;
}

}  // namespace

const ToveStyle::Catalog& ToveStyle::Catalog::shared() {
  // Built once (a thread-safe static) and never released.
  static const Catalog* catalog = new Catalog(makeCatalog());
  return *catalog;
}

}  // namespace tove
