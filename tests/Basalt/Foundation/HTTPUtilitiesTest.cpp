// Operations on HTTP responses, requests and the cookie store; the redirect
// statuses; descriptions without credentials; bodies in log lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Basalt/Foundation/HTTPUtilities.h"
#include "Basalt/Foundation/OvHTTPFetchOperation.h"
#include "Platform/Foundation/HTTPCookie.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"

namespace {

using basalt::HTTPRedirectType;
using basalt::OvHTTPFetchOperation;
using foundation::AnyArray;
using foundation::AnyValue;
using foundation::HTTPCookie;
using foundation::HTTPCookieStorage;
using foundation::HTTPHeaderFields;
using foundation::HTTPURLResponse;
using foundation::URL;
using foundation::URLRequest;
using wendaro::testing::RecordingLogger;
using ::testing::HasSubstr;
using ::testing::Not;

std::shared_ptr<HTTPURLResponse> response(int status, HTTPHeaderFields fields = {},
                                          const std::string& url = "https://example.org/repos/a") {
  // The URL text is dereferenced without a check, so callers have to pass one that parses.
  return HTTPURLResponse::withURL(*URL::withString(url), status, "HTTP/1.1", std::move(fields));
}

TEST(HTTPURLResponseUtilities, StatusClassesAndRedirectTypes) {
  // Being in the 300s is not enough to count as a redirect: 304, 305, 306 and 308 are neither
  // success nor redirect and have no type. Success covers 200 to 299, with 199 and 300 as the
  // neighbours just outside.
  struct Case {
    int status;
    bool success;
    bool redirect;
    std::optional<HTTPRedirectType> type;
  } cases[] = {
      {199, false, false, {}},
      {200, true, false, {}},
      {299, true, false, {}},
      {300, false, true, HTTPRedirectType::multipleChoices},
      {301, false, true, HTTPRedirectType::movedPermanently},
      {302, false, true, HTTPRedirectType::found},
      {303, false, true, HTTPRedirectType::seeOther},
      {304, false, false, {}},
      {305, false, false, {}},
      {306, false, false, {}},
      {307, false, true, HTTPRedirectType::temporary},
      {308, false, false, {}},
  };
  for (const auto& c : cases) {
    auto r = response(c.status);
    EXPECT_EQ(r->isSuccess(), c.success) << c.status;
    EXPECT_EQ(r->isRedirect(), c.redirect) << c.status;
    EXPECT_EQ(r->redirectType(), c.type) << c.status;
    // The free function has to agree with the response's own method for every status, including
    // those that have no type.
    EXPECT_EQ(basalt::httpRedirectTypeFromRawValue(c.status), c.type) << c.status;
  }
}

TEST(HTTPURLResponseUtilities, StatusErrorsByClass) {
  using Case = OvHTTPFetchOperation::HTTPStatusError::Case;
  // Errors are classed by hundreds, more coarsely than redirects: 304 is of the redirect kind here
  // although a response with that status is not a redirect. A success status such as 204 falls
  // under other, as do 99 and 600, which lie just outside the known classes.
  std::pair<int, Case> cases[] = {
      {99, Case::other},     {100, Case::informational}, {101, Case::informational}, {199, Case::informational},
      {204, Case::other},    {300, Case::redirect},      {304, Case::redirect},      {404, Case::client},
      {499, Case::client},   {503, Case::server},        {599, Case::server},        {600, Case::other},
  };
  for (const auto& [status, kind] : cases) {
    OvHTTPFetchOperation::HTTPStatusError error(status);
    EXPECT_EQ(error.kind(), kind) << status;
    EXPECT_EQ(error.statusCode(), status);
  }
  EXPECT_EQ(OvHTTPFetchOperation::HTTPStatusError(404).description(), "client(404)");
}

TEST(HTTPURLResponseUtilities, HeaderLookupIgnoresCaseButTheRedirectLocationDoesNot) {
  // The lower-case field name is the point of this response: the general lookups find it under any
  // spelling, while `redirectLocation` wants exactly "Location" and finds nothing.
  auto lower = response(302, {{"location", "https://example.org/b"}, {"X-List", AnyValue(AnyArray{"a", "b"})}});
  EXPECT_EQ(lower->headerValues("LOCATION"), std::vector<std::string>{"https://example.org/b"});
  EXPECT_EQ(lower->headerValue("Location"), "https://example.org/b");
  // A field that holds an array is returned as one text in list notation, not as its first
  // element.
  EXPECT_EQ(lower->headerValue("x-list"), R"(["a", "b"])");
  EXPECT_EQ(lower->headerValue("Missing"), std::nullopt);
  EXPECT_TRUE(lower->headerValues("Missing").empty());
  EXPECT_EQ(lower->redirectLocation(), std::nullopt);

  // A location needs a redirect status, a text value and a text that parses as a URL. The third
  // case fails on the spaces, the fourth on the array, and the last two because 304 and 308 are
  // not treated as redirects.
  struct Case {
    int status;
    AnyValue location;
    std::optional<std::string> expected;
  } cases[] = {
      {302, "https://example.org/b", "https://example.org/b"},
      {307, "/relative", "/relative"},  // as written, not resolved
      {303, "no url here", std::nullopt},
      {302, AnyValue(AnyArray{"https://example.org/b"}), std::nullopt},
      {304, "https://example.org/b", std::nullopt},
      {308, "https://example.org/b", std::nullopt},
  };
  for (const auto& c : cases) {
    auto location = response(c.status, {{"Location", c.location}})->redirectLocation();
    // Comparing the relative string shows the location as it was sent; an absolute form would hide
    // whether "/relative" had been resolved against the response's URL.
    EXPECT_EQ(location ? std::optional<std::string>(location->relativeString()) : std::nullopt, c.expected) << c.status;
  }
}

TEST(HTTPURLResponseUtilities, RetryAfterTakesSecondsOnly) {
  // Surrounding white space is dropped and a sign is accepted, so " \t+7\n" means 7 seconds and
  // "-5" gives a date in the past. A blank value counts as no value and is not worth a warning,
  // whereas a date or "12 s" gives no result and logs one.
  struct Case {
    std::optional<std::string> value;
    std::optional<double> seconds;
    bool warns;
  } cases[] = {
      {"120", 120, false},
      {" \t+7\n", 7, false},
      {"-5", -5, false},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt, true},
      {"12 s", std::nullopt, true},
      {"  \n ", std::nullopt, false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Installed anew in each round, so that the lines taken below belong to this case alone.
    RecordingLogger::Installed log;
    HTTPHeaderFields fields;
    if (c.value) fields.emplace_back("retry-after", *c.value);
    // The method reads the clock itself, at some moment between these two readings. For "120" the
    // result is therefore at least 120 seconds after `before` and at most 120 seconds after
    // `after`, which avoids any tolerance for slow runs.
    auto before = foundation::Date::now();
    auto date = response(503, fields)->retryAfterDate();
    auto after = foundation::Date::now();
    ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.value.value_or("<none>");
    if (date) {
      EXPECT_GE(date->timeIntervalSince(before), *c.seconds);
      EXPECT_LE(date->timeIntervalSince(after), *c.seconds);
    }
    auto lines = log.take();
    EXPECT_EQ(lines.size(), c.warns ? 1u : 0u);
    if (c.warns && !lines.empty()) {
      EXPECT_EQ(lines[0].level, basalt::LogLevel::warn);
      EXPECT_EQ(lines[0].message, "could not parse retry-after header:");
    }
  }
}

TEST(HTTPURLResponseUtilities, CookiesFromTheSetCookieField) {
  auto url = *URL::withString("https://example.org/repos");
  // Each element of the array becomes a cookie of its own. Neither names a domain, so the host of
  // the given URL is used.
  auto list = response(200, {{"Set-Cookie", AnyValue(AnyArray{"a=1; Path=/", "b=2; Secure"})}})->cookies(url);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->name(), "a");
  EXPECT_EQ(list[0]->domain(), "example.org");
  EXPECT_EQ(list[1]->value(), "2");
  EXPECT_TRUE(list[1]->isSecure());
  EXPECT_EQ(response(200, {{"Set-Cookie", "c=3"}})->cookies(url).size(), 1u);
  // Nothing comes from a number, from a field name in another case, or from a cookie whose domain
  // does not cover the URL's host.
  EXPECT_TRUE(response(200, {{"Set-Cookie", 42}})->cookies(url).empty());
  EXPECT_TRUE(response(200, {{"set-cookie", "c=3"}})->cookies(url).empty());
  EXPECT_TRUE(response(200, {{"Set-Cookie", "c=3; Domain=other.org"}})->cookies(url).empty());
}

TEST(URLRequestUtilities, AddCookiesReplacesOrKeepsTheCookieField) {
  auto a = HTTPCookie::withProperties({.name = "a", .value = "1", .domain = "example.org"});
  auto b = HTTPCookie::withProperties({.name = "b", .value = "2", .domain = "example.org"});
  // Given cookies replace the whole field, so "old=0" disappears even when `removingExisting` is
  // false. The flag matters only for an empty list: false keeps the old field and true removes it.
  struct Case {
    std::vector<std::shared_ptr<HTTPCookie>> cookies;
    bool removingExisting;
    std::optional<std::string> expected;
  } cases[] = {
      {{a, b}, false, "a=1; b=2"},
      {{a}, true, "a=1"},
      {{}, false, "old=0"},
      {{}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto request = URLRequest::withURL(*URL::withString("https://example.org/"));
    // Set in lower case and read back below as "Cookie", so the case also relies on request fields
    // being matched without regard to case.
    request.setValue("old=0", "cookie");
    request.addCookies(c.cookies, c.removingExisting);
    EXPECT_EQ(request.valueForHTTPHeaderField("Cookie"), c.expected);
  }
}

TEST(HTTPCookieStorageUtilities, FindsAndDeletesCookiesByExactName) {
  auto storage = std::make_shared<HTTPCookieStorage>();
  EXPECT_EQ(storage->cookie("token"), nullptr);
  // The same name under two domains makes two separate cookies, and "Token" differs from them only
  // in case.
  storage->setCookie(HTTPCookie::withProperties({.name = "token", .value = "1", .domain = "a.org"}));
  storage->setCookie(HTTPCookie::withProperties({.name = "token", .value = "2", .domain = "b.org"}));
  storage->setCookie(HTTPCookie::withProperties({.name = "Token", .value = "3", .domain = "a.org"}));
  ASSERT_TRUE(storage->cookie("Token"));
  EXPECT_EQ(storage->cookie("Token")->value(), "3");
  EXPECT_EQ(storage->cookie("TOKEN"), nullptr);

  // Deletion covers every domain and hands back what was removed. The cookie spelled "Token" must
  // survive it, and a second deletion finds nothing.
  auto deleted = storage->deleteCookies("token");
  EXPECT_EQ(deleted.size(), 2u);
  auto left = storage->cookies();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->name(), "Token");
  EXPECT_TRUE(storage->deleteCookies("token").empty());
}

TEST(HTTPDescriptions, CredentialFieldsNeverShowTheirValues) {
  auto request = URLRequest::withURL(*URL::withString("https://api.example.org/user"));
  // The whole value is hidden, including the scheme word in front of the secret, while the field
  // names and their order stay readable.
  request.setValue("token s3cret", "Authorization");
  request.setValue("sid=s3cret", "Cookie");
  request.setValue("Basic s3cret", "Proxy-Authorization");
  request.setValue("application/json", "Accept");
  auto text = request.description();
  EXPECT_EQ(text,
            "GET https://api.example.org/user { Authorization: <redacted>; Cookie: <redacted>; Proxy-Authorization: "
            "<redacted>; Accept: application/json }");

  // The value is an array here, so redaction has to go by the field name and not depend on the
  // value being text.
  auto reply = response(200, {{"Set-Cookie", AnyValue(AnyArray{"sid=s3cret"})}, {"Content-Type", "text/html"}});
  EXPECT_EQ(reply->description(),
            "<HTTPURLResponse> { URL: https://example.org/repos/a } { Status Code: 200, Headers { Set-Cookie: "
            "<redacted>; Content-Type: text/html } }");
  auto cookie = HTTPCookie::withProperties({.name = "sid", .value = "s3cret", .domain = "example.org"});
  EXPECT_THAT(cookie->description(), Not(HasSubstr("s3cret")));
}

// GMT is literal text in this pattern, not a converted zone, so a time has to be in UTC before it
// is formatted with it.
TEST(HTTPUtilities, TheDatePattern) { EXPECT_EQ(basalt::httpDateFormat(), "%a, %d %b %Y %H:%M:%S GMT"); }

TEST(HTTPUtilities, BodiesInLogLinesAreShortAndEscaped) {
  std::string twoByte = "\xC3\xA9";  // é
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {"{}", "{}"},
      {"", ""},
      {"a\nb\r\tc\x01\x7F", "a\\nb\\r\\tc\\u{1}\\u{7f}"},
      {std::string("a\0b", 3), "a\\u{0}b"},
      {"caf\xE9!", "caf\\x{e9}!"},
      {"\x1B[31mred", "\\u{1b}[31mred"},
      {std::string(1024, 'a'), std::string(1024, 'a')},
      {std::string(1025, 'a'), std::string(1024, 'a') + "…"},
      // The character that crosses the limit is left out whole.
      {std::string(1023, 'a') + twoByte, std::string(1023, 'a') + "…"},
      {std::string(1022, 'a') + twoByte + "z", std::string(1022, 'a') + twoByte + "…"},
  };
  for (const auto& c : cases) {
    // The failure message shows only the start of the body, since some cases are over a thousand
    // characters long.
    EXPECT_EQ(basalt::bodyLogText(foundation::Data::fromText(c.body)), c.expected) << c.body.substr(0, 40);
  }
}

}  // namespace
