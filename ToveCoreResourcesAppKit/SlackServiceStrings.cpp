/*
 * Defines the text members of the "SlackService" strings table, grouped by namespace. A lookup
 * member reads its key from the table on its first call and keeps that text; an alias member
 * copies the text of another member instead, so both show the same wording from one table entry.
 * Aliases may name members defined further down or in another table, because Localized.h declares
 * them and the source is called only when the alias is first used.
 */
#include "ToveCoreResourcesAppKit/Localized.h"

#include "ToveCoreResourcesAppKit/LocalizedMember.h"

namespace {
// The lookup macros pick this name up where they are expanded, so it has to stand before the first
// of them. Every key below is searched in this table only.
constexpr std::string_view stringsTable = "SlackService";
}  // namespace

namespace Localized::SlackService::Errors::InvalidData {
TOVE_LOOKUP_MEMBER(title, "Errors.InvalidData.title")
TOVE_LOOKUP_MEMBER(body, "Errors.InvalidData.body")
}  // namespace Localized::SlackService::Errors::InvalidData

namespace Localized::SlackService::Errors::AuthFailed {
// The keys repeat the namespace path below SlackService, so AuthFailed's title is not confused
// with InvalidData's under the same member name.
TOVE_LOOKUP_MEMBER(title, "Errors.AuthFailed.title")
TOVE_LOOKUP_MEMBER(body, "Errors.AuthFailed.body")
}  // namespace Localized::SlackService::Errors::AuthFailed

namespace Localized::SlackService {
// The digit belongs to the member name only; the key in the table is "nameLabel".
TOVE_LOOKUP_MEMBER(nameLabel1, "nameLabel")
}  // namespace Localized::SlackService

namespace Localized::SlackService::Edit {
// Edit has its own title, while its client ID label follows Create's: the first call of Edit's
// clientID1 runs the lookup of "Create.clientID" if that has not happened yet.
TOVE_LOOKUP_MEMBER(title, "Edit.title")
TOVE_ALIAS_MEMBER(clientID1, ::Localized::SlackService::Create::clientID1)
TOVE_ALIAS_MEMBER(id1, ::Localized::Edit::id1)
TOVE_ALIAS_MEMBER(name1, ::Localized::SlackService::nameLabel1)
TOVE_LOOKUP_MEMBER(useToveAuthD, "Edit.useToveAuthD")
TOVE_LOOKUP_MEMBER(limitedTokenNote, "Edit.limitedTokenNote")
TOVE_LOOKUP_MEMBER(userToken, "Edit.userToken")
TOVE_ALIAS_MEMBER(enableCheckbox, ::Localized::Edit::enableCheckbox)
}  // namespace Localized::SlackService::Edit

namespace Localized::SlackService::TeamInfo {
TOVE_LOOKUP_MEMBER(name1, "TeamInfo.name")
TOVE_LOOKUP_MEMBER(domain1, "TeamInfo.domain")
TOVE_LOOKUP_MEMBER(emailDomain1, "TeamInfo.emailDomain")
TOVE_LOOKUP_MEMBER(enterpriseName1, "TeamInfo.enterpriseName")
TOVE_LOOKUP_MEMBER(id1, "TeamInfo.id")
TOVE_LOOKUP_MEMBER(enterpriseID1, "TeamInfo.enterpriseID")
}  // namespace Localized::SlackService::TeamInfo

namespace Localized::SlackService::ProfileInfo {
TOVE_LOOKUP_MEMBER(realName1, "ProfileInfo.realName")
TOVE_LOOKUP_MEMBER(displayName1, "ProfileInfo.displayName")
TOVE_LOOKUP_MEMBER(email1, "ProfileInfo.email")
TOVE_LOOKUP_MEMBER(role1, "ProfileInfo.role")
}  // namespace Localized::SlackService::ProfileInfo

namespace Localized::SlackService::Create {
TOVE_LOOKUP_MEMBER(title, "Create.title")
TOVE_LOOKUP_MEMBER(provideNewClientIDIntro1, "Create.provideNewClientIDIntro")
TOVE_LOOKUP_MEMBER(useToveAuthD, "Create.useToveAuthD")
TOVE_LOOKUP_MEMBER(useSelectedID, "Create.useSelectedID")
TOVE_LOOKUP_MEMBER(clientID1, "Create.clientID")
TOVE_LOOKUP_MEMBER(clientSecret1, "Create.clientSecret")
TOVE_LOOKUP_MEMBER(useOwnAuth, "Create.useOwnAuth")
TOVE_LOOKUP_MEMBER(useAdvanced, "Create.useAdvanced")
TOVE_LOOKUP_MEMBER(useToken, "Create.useToken")
TOVE_LOOKUP_MEMBER(useWebAuth, "Create.useWebAuth")
TOVE_LOOKUP_MEMBER(token1, "Create.token")
TOVE_LOOKUP_MEMBER(workspaceDomain1, "Create.workspaceDomain")
TOVE_LOOKUP_MEMBER(loginEmail1, "Create.loginEmail")
TOVE_ALIAS_MEMBER(password1, ::Localized::Edit::password1)
TOVE_LOOKUP_MEMBER(introText, "Create.introText")
TOVE_LOOKUP_MEMBER(easyIntroText, "Create.easyIntroText")
TOVE_LOOKUP_MEMBER(enterTokenIntro1, "Create.enterTokenIntro")
TOVE_LOOKUP_MEMBER(useWebAuthIntro, "Create.useWebAuthIntro")
}  // namespace Localized::SlackService::Create
