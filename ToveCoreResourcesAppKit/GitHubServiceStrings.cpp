/*
 * Defines the texts of the GitHub account editor: its title comes from the GitHubService table,
 * its other labels from the general Edit group.
 */
#include "ToveCoreResourcesAppKit/Localized.h"

#include "ToveCoreResourcesAppKit/LocalizedMember.h"

namespace {
constexpr std::string_view stringsTable = "GitHubService";
}  // namespace

namespace Localized::GitHub::Edit {
TOVE_LOOKUP_MEMBER(title, "Edit.title")
TOVE_ALIAS_MEMBER(name, ::Localized::Edit::name)
TOVE_ALIAS_MEMBER(enableCheckbox, ::Localized::Edit::enableCheckbox)
TOVE_ALIAS_MEMBER(cloudCheckbox, ::Localized::Edit::cloudCheckbox)
}  // namespace Localized::GitHub::Edit
