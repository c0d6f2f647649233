/*
 * Defines the HomeMatic texts: account forms, script output and run status. Fixed texts are looked
 * up by key in the HomeMaticService table, labels common to several services are aliases, and two
 * run status texts are formatted with a value from the caller.
 */
#include "ToveCoreResourcesAppKit/Localized.h"

#include "ToveCoreResourcesAppKit/LocalizedMember.h"

namespace {
constexpr std::string_view stringsTable = "HomeMaticService";
}  // namespace

namespace Localized::HomeMatic {
TOVE_LOOKUP_MEMBER(nameLabel1, "nameLabel")
TOVE_LOOKUP_MEMBER(scriptDefaultContent, "ScriptDefaultContent")
}  // namespace Localized::HomeMatic

namespace Localized::HomeMatic::Edit {
// The same key serves as a title in the GitHub and GitLab tables; only the table name keeps them
// apart.
TOVE_LOOKUP_MEMBER(title, "Edit.title")
TOVE_ALIAS_MEMBER(id1, ::Localized::Edit::id1)
TOVE_ALIAS_MEMBER(name1, ::Localized::SlackService::nameLabel1)
TOVE_ALIAS_MEMBER(enableCheckbox, ::Localized::Edit::enableCheckbox)
TOVE_ALIAS_MEMBER(login1, ::Localized::Edit::login1)
TOVE_ALIAS_MEMBER(password1, ::Localized::Edit::password1)
TOVE_ALIAS_MEMBER(host1, ::Localized::Edit::host1)
TOVE_LOOKUP_MEMBER(secureCheckbox, "Edit.secureCheckbox")
TOVE_ALIAS_MEMBER(cloudCheckbox, ::Localized::Edit::cloudCheckbox)
}  // namespace Localized::HomeMatic::Edit

namespace Localized::HomeMatic::Create {
// The two scan titles are separate keys, so the caller swaps them as a scan starts and stops. The
// aliases lead through the Edit group above: Create::name1 to Edit::name1 to the SlackService
// label.
TOVE_LOOKUP_MEMBER(title, "Create.title")
TOVE_LOOKUP_MEMBER(introText, "Create.introText")
TOVE_LOOKUP_MEMBER(createButtonTitle, "Create.createButtonTitle")
TOVE_LOOKUP_MEMBER(scanButtonTitle, "Create.scanButton.start")
TOVE_LOOKUP_MEMBER(stopScanButtonTitle, "Create.scanButton.stop")
TOVE_ALIAS_MEMBER(name1, ::Localized::HomeMatic::Edit::name1)
TOVE_ALIAS_MEMBER(login1, ::Localized::HomeMatic::Edit::login1)
TOVE_ALIAS_MEMBER(password1, ::Localized::HomeMatic::Edit::password1)
TOVE_ALIAS_MEMBER(host1, ::Localized::HomeMatic::Edit::host1)
TOVE_ALIAS_MEMBER(secureCheckbox, ::Localized::HomeMatic::Edit::secureCheckbox)
TOVE_ALIAS_MEMBER(cloudCheckbox, ::Localized::HomeMatic::Edit::cloudCheckbox)
}  // namespace Localized::HomeMatic::Create

namespace Localized::HomeMatic::ScriptOutput {
TOVE_LOOKUP_MEMBER(defaultOutput, "ScriptOutput.default")
}  // namespace Localized::HomeMatic::ScriptOutput

namespace Localized::HomeMatic::RunStatus {
// The last three keys sit under RunStatus.Error, but their members stand beside the normal states,
// with nothing in the name to mark an error.
TOVE_LOOKUP_MEMBER(ready, "RunStatus.ready")
TOVE_LOOKUP_MEMBER(idle, "RunStatus.idle")
TOVE_LOOKUP_MEMBER(running, "RunStatus.running")
TOVE_LOOKUP_MEMBER(missingService, "RunStatus.Error.missingService")
TOVE_LOOKUP_MEMBER(noServiceOnline, "RunStatus.Error.noServiceOnline")
TOVE_LOOKUP_MEMBER(lastFailed, "RunStatus.Error.lastFailed")
}  // namespace Localized::HomeMatic::RunStatus

namespace Localized::HomeMatic::RunStatus {
// The table text needs an integer placeholder for the 64-bit count. No plural form is chosen here:
// 1 and 5 go through the same text.
std::string multipleRunning(std::int64_t count) {
  return detail::format("RunStatus.runningCount", stringsTable, {count});
}
// info is inserted as given, so it must already be fit for display.
std::string runtimeInfo(std::string_view info) {
  return detail::format("RunStatus.runtimeInfo", stringsTable, {info});
}
}  // namespace Localized::HomeMatic::RunStatus
