// A text view conforms to the logging interface: its lines are appended to
// its text (TextViewLogger assembles them).

#include "Basalt/console/TextViewLogger.h"
#include "Platform/AppKit/Text/NSTextView.h"

namespace appkit {

namespace {

class TextViewSink : public basalt::TextSink {
 public:
  explicit TextViewSink(const std::shared_ptr<NSTextView>& view) : view_(view) {}
  void appendText(const std::string& text) override {
    if (auto view = view_.lock()) view->appendText(text);
  }

 private:
  // The logger does not keep the view alive.
  std::weak_ptr<NSTextView> view_;
};

}  // namespace

std::shared_ptr<basalt::Logger> NSTextView::logger() {
  return std::make_shared<basalt::TextViewLogger>(std::make_shared<TextViewSink>(sharedAs<NSTextView>()));
}

}  // namespace appkit
