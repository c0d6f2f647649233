/*
 * Packs the row numbers of an index set into an array in a binary property list, so rows 2 and 5
 * become the array 2, 5.
 */
#include "Basalt/UI/AppKit/ViewControllers/OvTableViewController.h"

#include "Platform/Foundation/PropertyListSerialization.h"

namespace basalt {

foundation::Data ovArchivedRowIndexes(const appkit::NSIndexSet& rows) {
  foundation::AnyArray numbers;
  for (std::size_t row : rows) numbers.emplace_back(static_cast<std::int64_t>(row));
  return foundation::PropertyListSerialization::data(foundation::AnyValue(std::move(numbers)),
                                                     foundation::PropertyListSerialization::PropertyListFormat::binary);
}

}  // namespace basalt
