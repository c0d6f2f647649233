// Linked into every ui test program: a test whose windows lay out a view
// that its constraints leave loose fails. The launcher (with-display) puts
// the layout module at warn, so the windows write their "ambiguous layout:"
// lines as the program would; this listener sees each line too and fails
// the test that wrote it, unless the test makes that view loose on purpose.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Platform/AppKit/LayoutEngine.h"

namespace {

struct Allowed {
  std::string_view test;  // suite.name
  std::string_view view;  // a text of the line: class and identifier
  std::string_view reason;
};

// Views that a test lays out loose on purpose, each with its reason.
const std::vector<Allowed> allowedAmbiguities = {};

bool allowed(const std::string& test, const std::string& line) {
  for (const auto& entry : allowedAmbiguities) {
    if (entry.test == test && line.find(entry.view) != std::string::npos) return true;
  }
  return false;
}

class AmbiguousLayoutListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    test_ = std::string(info.test_suite_name()) + "." + info.name();
    lines_.clear();
    appkit::LayoutEngine::setAmbiguityObserver([this](const std::string& line) {
      if (!allowed(test_, line)) lines_.push_back(line);
    });
  }
  // Still inside the test: a failure added here is the test's.
  void OnTestEnd(const ::testing::TestInfo&) override {
    appkit::LayoutEngine::setAmbiguityObserver(nullptr);
    if (lines_.empty()) return;
    std::string text;
    for (const auto& line : lines_) text += "\n  " + line;
    ADD_FAILURE() << "the test's windows laid out views their constraints leave loose:" << text;
  }

 private:
  std::string test_;
  std::vector<std::string> lines_;
};

// Listeners hear the end of a test in reverse order: appended after the
// result printer, the failure is added before the printer reports the test.
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new AmbiguousLayoutListener);
  return true;
}();

}  // namespace
