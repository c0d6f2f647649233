#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/URLComponents.h"

namespace basalt {

// The value of the first item named exactly `name` (case counts); none when
// there is none or that item has no value.
std::optional<std::string> queryItemValue(const std::vector<foundation::URLQueryItem>& items, std::string_view name);

}  // namespace basalt
