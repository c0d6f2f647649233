/*
 * Defines the GitLab texts from three sources: the GitLabService table, the general Edit group and
 * the SlackService labels. The Create aliases point at the GitLab Edit members, so a relabelled
 * edit form changes the create form too.
 */
#include "ToveCoreResourcesAppKit/Localized.h"

#include "ToveCoreResourcesAppKit/LocalizedMember.h"

namespace {
constexpr std::string_view stringsTable = "GitLabService";
}  // namespace

namespace Localized::GitLab {
TOVE_LOOKUP_MEMBER(nameLabel1, "nameLabel")
}  // namespace Localized::GitLab

namespace Localized::GitLab::Edit {
// name1 shows the SlackService label, not the GitLab nameLabel1 above, so a new text for the
// latter does not reach these forms.
TOVE_LOOKUP_MEMBER(title, "Edit.title")
TOVE_ALIAS_MEMBER(id1, ::Localized::Edit::id1)
TOVE_ALIAS_MEMBER(name1, ::Localized::SlackService::nameLabel1)
TOVE_ALIAS_MEMBER(token1, ::Localized::SlackService::Create::token1)
TOVE_ALIAS_MEMBER(host1, ::Localized::Edit::host1)
TOVE_ALIAS_MEMBER(enableCheckbox, ::Localized::Edit::enableCheckbox)
TOVE_ALIAS_MEMBER(cloudCheckbox, ::Localized::Edit::cloudCheckbox)
}  // namespace Localized::GitLab::Edit

namespace Localized::GitLab::Create {
TOVE_LOOKUP_MEMBER(title, "Create.title")
TOVE_LOOKUP_MEMBER(introText, "Create.introText")
TOVE_LOOKUP_MEMBER(createButtonTitle, "Create.createButtonTitle")
TOVE_ALIAS_MEMBER(name1, ::Localized::GitLab::Edit::name1)
TOVE_ALIAS_MEMBER(token1, ::Localized::GitLab::Edit::token1)
TOVE_ALIAS_MEMBER(host1, ::Localized::GitLab::Edit::host1)
TOVE_ALIAS_MEMBER(cloudCheckbox, ::Localized::GitLab::Edit::cloudCheckbox)
}  // namespace Localized::GitLab::Create
