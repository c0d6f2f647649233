/*
 * Looks up query items and builds URLs with items appended; parameter pairs are first turned into
 * items, then take the same path as ready-made ones.
 */
#include "Basalt/Foundation/URLQueryExtensions.h"

namespace basalt {

std::optional<std::string> queryItemValue(const std::vector<foundation::URLQueryItem>& items, std::string_view name) {
  for (const auto& item : items) {
    if (item.name == name) return item.value;
  }
  return std::nullopt;
}

}  // namespace basalt

namespace foundation {

std::optional<URL> URL::addingQueryItems(const std::vector<URLQueryItem>& items) const {
  if (items.empty()) return *this;
  auto components = URLComponents::withURL(*this, true);
  if (!components) return std::nullopt;
  URLComponents added;
  added.setQueryItems(items);
  // The existing query stays in its encoded form and is joined as text, so it isn't encoded twice:
  // "a=1" plus an item b=2 gives "a=1&b=2".
  const auto& existing = components->percentEncodedQuery();
  if (existing && !existing->empty()) {
    components->setPercentEncodedQuery(*existing + "&" + *added.percentEncodedQuery());
  } else {
    components->setPercentEncodedQuery(added.percentEncodedQuery());
  }
  return components->url();
}

std::optional<URL> URL::addingQueryParameters(bool skipItemsWithoutValue,
                                              const std::vector<std::optional<std::string>>& namesAndValues) const {
  // Names sit at even indexes with their values after them; an odd count would make the read at i
  // + 1 overrun.
  if (namesAndValues.size() % 2 != 0) return std::nullopt;
  std::vector<URLQueryItem> items;
  for (std::size_t i = 0; i < namesAndValues.size(); i += 2) {
    const auto& name = namesAndValues[i];
    const auto& value = namesAndValues[i + 1];
    if (!name) continue;
    if (!value && skipItemsWithoutValue) continue;
    items.push_back(URLQueryItem{*name, value});
  }
  return addingQueryItems(items);
}

}  // namespace foundation
