// Folder URLs for display: name, enclosing folder, the home folder as "~".

#include <gtest/gtest.h>
#include <glib.h>

#include "app/Updates/FilenameFormatter.h"

namespace wendaro {
namespace {

using foundation::URL;

// Two table tests pin how a URL becomes display text. The first drives the static nameAndFolder
// with an explicit home folder, so its expectations do not depend on the machine. The second goes
// through stringForObjectValue, which is given no home, so it builds its input from the home
// folder GLib reports. Both compare the whole result, with nullopt standing for no folder or no
// text.
TEST(FilenameFormatterTest, NameAndFolder) {
  struct Case {
    std::string url;
    std::string home;
    FilenameFormatter::NameAndFolder expected;
  };
  for (const auto& c : std::vector<Case>{
           {"file:///home/ann/dev/Tool/", "/home/ann", {"Tool", "~/dev"}},
           {"file:///home/ann/Tool/", "/home/ann", {"Tool", "~"}},
           {"file:///home/ann/dev/Tool/", "/home/ann/", {"Tool", "~/dev"}},
           // Only a whole leading home folder is shortened.
           {"file:///home/anna/x/Tool/", "/home/ann", {"Tool", "/home/anna/x"}},
           {"file:///srv/home/ann/Tool/", "/home/ann", {"Tool", "/srv/home/ann"}},
           {"file:///home/ann/Tool/", "/", {"Tool", "/home/ann"}},
           {"file:///Tool/", "/home/ann", {"Tool", std::nullopt}},
           {"file:///", "/home/ann", {"/", std::nullopt}},
           {"https://example.org/a/Tool", "/home/ann", {"https://example.org/a/Tool", std::nullopt}},
           // Names are bytes: those that are no UTF-8 show as U+FFFD.
           {"file:///home/ann/caf%E9/T%FFol/", "/home/ann", {"T\xEF\xBF\xBDol", "~/caf\xEF\xBF\xBD"}},
           {"file:///home/ann/caf%C3%A9/", "/home/ann", {"caf\xC3\xA9", "~"}},
       }) {
    SCOPED_TRACE(c.url + " home " + c.home);
    // The parsed URL is dereferenced without a check, so each row needs a URL text that parses.
    EXPECT_EQ(FilenameFormatter::nameAndFolder(*URL::withString(c.url), c.home), c.expected);
  }
}

TEST(FilenameFormatterTest, StringForObjectValue) {
  FilenameFormatter formatter;
  const std::string home = g_get_home_dir();
  struct Case {
    foundation::AnyValue value;
    std::optional<std::string> expected;
  };
  // Name and folder are joined by an em dash, written as its UTF-8 bytes E2 80 94. Where there is
  // no folder to show, as for /Tool, the name stands alone without the dash.
  for (const auto& c : std::vector<Case>{
           {foundation::AnyValue(), std::nullopt},
           {foundation::AnyValue("as is"), "as is"},
           {foundation::AnyValue(std::make_shared<URL>(URL::fileURLWithPath(home + "/dev/Tool", true))), "Tool \xE2\x80\x94 ~/dev"},
           {foundation::AnyValue(std::make_shared<URL>(URL::fileURLWithPath("/Tool", true))), "Tool"},
           {foundation::AnyValue(std::make_shared<URL>(*URL::withString("https://example.org/x"))), "https://example.org/x"},
           {foundation::AnyValue(42), "42"},
       }) {
    EXPECT_EQ(formatter.stringForObjectValue(c.value), c.expected) << c.value.description();
  }
}

}  // namespace
}  // namespace wendaro
