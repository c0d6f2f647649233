/*
 * Turns a service identifier into a name for display. A fixed table answers for the known kinds,
 * and for others the name is derived from the last part of the identifier, with UTF-8 aware
 * capitalisation.
 */
#include "ToveCore/Accounts/ToveServiceID.h"

#include <glib.h>

#include <array>
#include <utility>

namespace tove {

namespace {

// Upper-cases the first letter of every blank-separated word and lower-cases
// every other letter.
std::string capitalized(const std::string& text) {
  std::string result;
  bool wordStart = true;
  const char* cursor = text.c_str();
  const char* end = cursor + text.size();
  while (cursor < end) {
    gunichar c = g_utf8_get_char_validated(cursor, end - cursor);
    // GLib returns -1 for a malformed sequence and -2 for an incomplete one; stepping a single
    // byte lets decoding resume at the next valid character.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Not UTF-8: the byte is kept as it is.
      result += *cursor++;
      wordStart = false;
      continue;
    }
    bool blank = g_unichar_isspace(c);
    gunichar mapped = blank ? c : (wordStart ? g_unichar_toupper(c) : g_unichar_tolower(c));
    // Six bytes is the most g_unichar_to_utf8 writes, and it adds no terminator, hence the
    // explicit length.
    char buffer[6];
    result.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(mapped, buffer)));
    wordStart = blank;
    cursor = g_utf8_next_char(cursor);
  }
  return result;
}

}  // namespace

std::string ToveServiceID::displayName() const {
  static const std::array<std::pair<const ToveServiceID*, const char*>, 8> known{{
      {&homematic, "HomeMatic"},
      {&graphite, "Graphite"},
      {&homekit, "HomeKit"},
      {&docker, "Docker"},
      {&slack, "Slack"},
      {&mattermost, "Mattermost"},
      {&gitlab, "GitLab"},
      {&github, "GitHub"},
  }};
  for (const auto& [id, name] : known) {
    if (*id == *this) return name;
  }
  if (identifier.empty()) return "";
  auto dot = identifier.rfind('.');
  // "org.orvane.orv1.build server" becomes "Build Server"; an identifier ending in a dot gives an
  // empty name.
  return capitalized(dot == std::string::npos ? identifier : identifier.substr(dot + 1));
}

}  // namespace tove
