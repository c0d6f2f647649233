/*
 * Compares and hashes lists of attribute names so that canonically equivalent spellings count as
 * the same name. Equality and hash must agree on this, or equal schemas would be missed in hashed
 * containers. ASCII names take a shortcut past Unicode normalization in both.
 */
#include "OvLite/OvLiteRecordSchema.h"

#include <glib.h>

#include <algorithm>
#include <functional>

#include "Basalt/Foundation/LooseComparison.h"

namespace ovlite {
namespace {

bool isASCII(const std::string& text) {
  // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and pass.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool attributeNamesEqual(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Two ASCII names are canonically equal only when bytewise equal.
  if (isASCII(a) && isASCII(b)) return false;
  return basalt::textsCanonicallyEqual(a, b);
}

bool operator==(const OvLiteRecordSchema& a, const OvLiteRecordSchema& b) {
  return std::ranges::equal(a.attributeNames, b.attributeNames, attributeNamesEqual);
}

std::size_t OvLiteRecordSchema::hash() const {
  if (attributeNames.empty()) return 0;
  const std::string& first = attributeNames.front();
  // Matches the NFC branch, since string and string_view hash alike: the Kelvin sign normalizes to
  // "K" and hashes as "K".
  if (isASCII(first)) return std::hash<std::string>()(first);
  // Canonically equal names must hash alike: hash the NFC form.
  gchar* nfc = g_utf8_normalize(first.data(), static_cast<gssize>(first.size()), G_NORMALIZE_NFC);
  // Normalization returns null for invalid UTF-8; the raw bytes are hashed instead.
  if (!nfc) return std::hash<std::string>()(first);
  std::size_t value = std::hash<std::string_view>()(nfc);
  g_free(nfc);
  return value;
}

void OvLiteRecordSchema::appendToDescription(std::string& text) const {
  if (attributeNames.empty()) {
    text += " empty";
    return;
  }
  text += " names=";
  for (std::size_t i = 0; i < attributeNames.size(); ++i) {
    if (i > 0) text += ",";
    text += attributeNames[i];
  }
}

}  // namespace ovlite
