#pragma once
// Bundles that the framework tests generate, and the member table's lookups.

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "Platform/Foundation/Bundle.h"
#include "tests/ToveCoreResourcesAppKit/MemberTable.h"

namespace tove::testing {

// Table name ("Localizable" for the default table) -> key -> text.
using Tables = std::map<std::string, std::map<std::string, std::string>>;

inline std::string tableFileName(const std::string& table) { return table.empty() ? "Localizable" : table; }

inline std::string stringsLiteral(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Writes "<folder>/en.lproj/<table>.strings" for each table.
inline void writeBundle(const std::filesystem::path& folder, const Tables& tables) {
  std::filesystem::create_directories(folder / "en.lproj");
  for (const auto& [table, entries] : tables) {
    std::ofstream out(folder / "en.lproj" / (table + ".strings"), std::ios::binary);
    for (const auto& [key, text] : entries) out << stringsLiteral(key) << " = " << stringsLiteral(text) << ";\n";
  }
}

// The member whose lookup a member's value comes from: itself, or the end
// of its chain of copies.
inline const MemberRow& lookupSource(const MemberRow& row) {
  const MemberRow* current = &row;
  for (int step = 0; current->alias; ++step) {
    if (step > 8) throw std::logic_error(std::string("copies loop at ") + row.name);
    const MemberRow* next = nullptr;
    for (const auto& candidate : memberRows()) {
      if (std::string(candidate.name) == current->alias) next = &candidate;
    }
    if (!next) throw std::logic_error(std::string("copy of an unknown member: ") + current->alias);
    current = next;
  }
  return *current;
}

// Every key the framework reads, mapped to "<tag><table>|<key>".
inline Tables everyKeyTagged(const std::string& tag) {
  Tables tables;
  auto add = [&](const std::string& table, const std::string& key) {
    tables[tableFileName(table)][key] = tag + tableFileName(table) + "|" + key;
  };
  for (const auto& row : memberRows()) {
    if (row.key) add(row.table, row.key);
  }
  for (const auto& format : formatKeys()) add(format.table, format.key);
  return tables;
}

// Makes the folder the bundle of the framework's strings.
inline void useBundle(const std::string& folder) {
  foundation::Bundle::setToveCoreResources(foundation::Bundle::withPath(folder));
}

}  // namespace tove::testing
