#pragma once
// Helpers of the pages' web view tests: evaluating JavaScript in a view
// and waiting for the answer, and holding a README's conversion.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Holds the conversion of one text on its worker until released: pass it
// the texts of MarkdownInlineView's conversion hook.
struct ConversionGate {
  std::mutex mutex;
  std::condition_variable changed;
  std::string held;
  bool waiting = false, open = false;
  void pass(const std::string& text) {
    std::unique_lock lock(mutex);
    if (text != held) return;
    waiting = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  bool isWaiting() {
    std::lock_guard lock(mutex);
    return waiting;
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

}  // namespace wendaro::testing
