/*
 * Reads typed values from a bundle's info dictionary and derives the team prefix, the icon
 * location and the app's descriptive details from them. The readers answer none for an entry that
 * is missing or of another type. The fallback is therefore chosen where a value is used.
 */
#include "Basalt/Foundation/TextParsing.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ProcessInfo.h"

namespace foundation {

std::optional<std::string> Bundle::infoDictionaryString(const std::string& key) const {
  const auto* text = objectForInfoDictionaryKey(key).asString();
  if (!text) return std::nullopt;
  return *text;
}

std::optional<std::int64_t> Bundle::infoDictionaryInt(const std::string& key) const {
  const AnyValue& value = objectForInfoDictionaryKey(key);
  if (auto number = value.signedInteger()) return number;
  // A value above INT64_MAX would not fit the signed result, so it falls through to the text check
  // instead of being cast.
  if (auto number = value.unsignedInteger(); number && *number <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(*number);
  }
  if (const auto* text = value.asString()) return basalt::parseDecimalInteger(*text);
  return std::nullopt;
}

std::string Bundle::teamIdentifierPrefix() const { return infoDictionaryString("TeamIdentifierPrefix").value_or(""); }

std::string Bundle::mainTeamIdentifierPrefix() { return main()->teamIdentifierPrefix(); }

std::optional<URL> Bundle::applicationIconURL() const {
  auto name = infoDictionaryString("CFBundleIconFile");
  if (!name || name->empty()) return std::nullopt;
  if (auto url = urlForResource(*name, "")) return url;
  // The order matters when both exist: a png wins over an svg of the same name.
  for (const char* extension : {"png", "svg"}) {
    if (auto url = urlForResource(*name, extension)) return url;
  }
  return std::nullopt;
}

Bundle::ApplicationInfo::ApplicationInfo(const Bundle& bundle)
    : appName(bundle.infoDictionaryString("CFBundleName").value_or(ProcessInfo::processInfo().processName())),
      version(bundle.infoDictionaryString("CFBundleShortVersionString").value_or("0.42.0")),
      build(bundle.infoDictionaryString("CFBundleVersion").value_or("1337")),
      copyright(bundle.infoDictionaryString("NSHumanReadableCopyright")),
      credits(bundle.infoDictionaryString("InfoPanelCredits")) {
  // Set in the body, where appName already has its value; an initializer would depend on the order
  // in which the members are declared.
  infoName = bundle.infoDictionaryString("InfoPanelName").value_or(appName);
}

Bundle::ApplicationInfo Bundle::ApplicationInfo::main() { return ApplicationInfo(*Bundle::main()); }

}  // namespace foundation
