#pragma once
// The text of the package page's Package.swift panel: a manifest for a new
// project that depends on one catalog package, and the menu of versions and
// branches it can be generated for. No view here, so it is tested on its own
// and any thread may call it; the panel holds the fields and the pop-ups.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendaro {

class CatalogRepositoryInfo;

struct PackageSwiftText {
  // The manifest with its placeholders; each is filled once, in one pass.
  static constexpr std::string_view manifestTemplate =
      "// swift-tools-version:5.0\n"
      "\n"
      "import PackageDescription\n"
      "\n"
      "let package = Package(\n"
      "  name: $$NAME_QSTRING$$,\n"
      "  products: [\n"
      "    .$$TYPE$$(name: $$NAME_QSTRING$$, targets: [ $$NAME_QSTRING$$ ])\n"
      "  ],\n"
      "  dependencies: [\n"
      "    .package(url: $$URL_QSTRING$$,\n"
      "             $$VERSION_SOURCE$$)\n"
      "  ],\n"
      "  targets: [\n"
      "    .target(name: $$NAME_QSTRING$$, dependencies: [\n"
      "      $$DEPENDENCY_QSTRING$$ // Update!\n"
      "    ])\n"
      "  ]\n"
      ")";

  // The project kinds of the type pop-up, in menu order; the title goes
  // into the text as the product kind.
  static constexpr std::string_view projectTypes[] = {"library", "executable"};

  // A Swift string literal holding `text`. The manifest is Swift that the
  // user's build runs, and the values come from catalog documents, tags and
  // the user's typing: a backslash (which could start an interpolation), a
  // quote or a line break must stay inside the literal. Backslash and quote
  // get a backslash; carriage return, line feed and tab become \r, \n and
  // \t; every other control character, C1 and DEL included, becomes
  // \u{hex}. Other bytes are copied as they are.
  static std::string quoted(std::string_view text);

  struct Fields {
    std::string projectName{};
    // The product kind, put in unquoted; one of `projectTypes`.
    std::string projectType = "library";
    // The package's repository URL as text.
    std::string url{};
    // The package's name, as the dependency of the project's target.
    std::string dependencyName{};
    // The tag or branch that the dependency follows.
    std::string version = "master";
    // `.branch("…")` when true, `from: "…"` otherwise.
    bool isBranch = false;
  };

  // The template filled in one pass over it: text that the fields bring in
  // is never searched for placeholders again.
  static std::string make(const Fields& fields);

  // One item of the version menu: the title, which is also the item's
  // represented object, or none for a separator.
  using MenuEntry = std::optional<std::string>;

  // Whether the panel offers a menu and a manifest for the package at all:
  // two or more tags and branches together.
  static bool offersVersions(const CatalogRepositoryInfo& info);

  // The version menu: the eight newest version tags and a separator when
  // there were any; the branches (ordered when two or more) and a separator
  // when there were any; all version tags, newest first; the tags that are
  // no versions, in their order.
  static std::vector<MenuEntry> versionMenu(const CatalogRepositoryInfo& info);

  // The entry selected when a package is shown: the first that is a version
  // or the default branch; none when no entry is either.
  static std::optional<std::size_t> defaultEntry(const std::vector<MenuEntry>& menu, std::string_view defaultBranch);

  // Whether `version` names one of the package's branches (exact text).
  static bool isBranch(const CatalogRepositoryInfo& info, std::string_view version);
};

}  // namespace wendaro
