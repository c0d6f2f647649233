#pragma once
// Helpers of the pages' web view tests: evaluating JavaScript in a view
// and waiting for the answer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Platform/WebKit/WKWebView.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {

// The answer as one text: "number 12", "text abc", "nil", "true", "error".
inline std::string evaluated(webkit::WKWebView& view, const std::string& script) {
  bool done = false;
  std::string text;
  view.evaluateJavaScript(script, [&](foundation::AnyValue value, std::optional<foundation::Error> error) {
    done = true;
    if (error) {
      text = "error";
    } else if (value.isNumber()) {
      text = "number " + std::to_string(static_cast<long long>(value.asDouble().value_or(0)));
    } else if (const auto* string = value.asString()) {
      text = "text " + *string;
    } else if (auto flag = value.asBool()) {
      text = *flag ? "true" : "false";
    } else {
      text = "nil";
    }
  });
  EXPECT_TRUE(spinMainLoopUntil([&] { return done; }, std::chrono::seconds(30))) << script;
  return text;
}

}  // namespace wendaro::testing
