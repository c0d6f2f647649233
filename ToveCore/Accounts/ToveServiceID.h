#pragma once
// The identifier of a service kind, in reverse-DNS form.

#include <compare>
#include <functional>
#include <string>

namespace tove {

struct ToveServiceID {
  std::string identifier;

  ToveServiceID() = default;
  explicit ToveServiceID(std::string identifier) : identifier(std::move(identifier)) {}

  static const ToveServiceID homematic;
  static const ToveServiceID graphite;
  static const ToveServiceID homekit;
  static const ToveServiceID docker;
  static const ToveServiceID slack;
  static const ToveServiceID mattermost;
  static const ToveServiceID gitlab;
  static const ToveServiceID github;

  // The name of a known kind; else the part after the last "." (the whole
  // identifier without one), each blank-separated word with an upper-case
  // first letter and the rest lower case; "" for the empty identifier.
  std::string displayName() const;
  // "<ServiceID: identifier>"
  std::string description() const { return "<ServiceID: " + identifier + ">"; }

  friend bool operator==(const ToveServiceID&, const ToveServiceID&) = default;
  friend auto operator<=>(const ToveServiceID&, const ToveServiceID&) = default;
};

inline const ToveServiceID ToveServiceID::homematic{"org.orvane.orv1.homematic"};
inline const ToveServiceID ToveServiceID::graphite{"org.orvane.orv1.graphite"};
inline const ToveServiceID ToveServiceID::homekit{"org.orvane.orv1.homekit"};
inline const ToveServiceID ToveServiceID::docker{"org.orvane.orv1.docker"};
inline const ToveServiceID ToveServiceID::slack{"org.orvane.orv1.slack"};
inline const ToveServiceID ToveServiceID::mattermost{"org.orvane.orv1.mattermost"};
inline const ToveServiceID ToveServiceID::gitlab{"org.orvane.orv1.gitlab"};
inline const ToveServiceID ToveServiceID::github{"org.orvane.orv1.github"};

}  // namespace tove

template <>
struct std::hash<tove::ToveServiceID> {
  std::size_t operator()(const tove::ToveServiceID& id) const noexcept { return std::hash<std::string>()(id.identifier); }
};
