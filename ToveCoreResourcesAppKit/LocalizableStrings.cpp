/*
 * Defines the general interface texts, most of them by a fixed key and a few by filling in names
 * from the caller. Formatted texts go through detail::format, which looks the key up in the
 * current resources bundle on each call and then inserts the arguments; Compose::broadcast fills
 * its pattern itself. Three texts also have set and modify functions, so the program can replace
 * them. Members of Edit are alias targets for the service files, and two of Buttons for the delete
 * confirmation, so a change to one of those shows in several places.
 */
#include "ToveCoreResourcesAppKit/Localized.h"

#include "ToveCoreResourcesAppKit/LocalizedMember.h"

namespace {
constexpr std::string_view stringsTable = "";
}  // namespace

namespace Localized {
// Being a member of Localized itself, this name rules out a namespace Localized::Error; the error
// texts of recipients sit deeper, under Compose::Recipient.
TOVE_SETTABLE_MEMBER(Error, setError, modifyError, "Error")
}  // namespace Localized

namespace Localized::Buttons {
// delete_ has its underscore because delete is a C++ keyword; the key does not need one. delete_
// and cancel also label the buttons of Message::DeleteConfirmation.
TOVE_LOOKUP_MEMBER(cancel, "Button.cancel")
TOVE_LOOKUP_MEMBER(add, "Button.add")
TOVE_LOOKUP_MEMBER(save, "Button.save")
TOVE_LOOKUP_MEMBER(create, "Button.create")
TOVE_LOOKUP_MEMBER(remove, "Button.remove")
TOVE_LOOKUP_MEMBER(removeFromAll, "Button.removeFromAll")
TOVE_LOOKUP_MEMBER(delete_, "Button.delete")
TOVE_LOOKUP_MEMBER(done, "Button.done")
}  // namespace Localized::Buttons

namespace Localized::Preferences {
TOVE_SETTABLE_MEMBER(title, setTitle, modifyTitle, "Preferences.title")
}  // namespace Localized::Preferences

namespace Localized::Preferences::Toolbar {
// The member names are capitalised but the keys are not, and the keys shorten Toolbar to tb. Keys
// must match the strings table exactly, so neither can be derived from the other.
TOVE_LOOKUP_MEMBER(Accounts, "Preferences.tb.accounts")
TOVE_LOOKUP_MEMBER(General, "Preferences.tb.general")
TOVE_LOOKUP_MEMBER(Info, "Preferences.tb.info")
}  // namespace Localized::Preferences::Toolbar

namespace Localized::Edit {
// The GitHub, GitLab and HomeMatic forms alias members of this group. Rewording enableCheckbox,
// for instance, changes the edit forms of all three.
TOVE_LOOKUP_MEMBER(id1, "Edit.id")
TOVE_LOOKUP_MEMBER(enableCheckbox, "Edit.enableCheckbox")
TOVE_LOOKUP_MEMBER(cloudCheckbox, "Edit.cloudCheckbox")
TOVE_LOOKUP_MEMBER(cloudCheckboxShort, "Edit.cloudCheckboxShort")
TOVE_LOOKUP_MEMBER(login1, "Edit.login")
TOVE_LOOKUP_MEMBER(password1, "Edit.password")
TOVE_LOOKUP_MEMBER(host1, "Edit.host")
TOVE_LOOKUP_MEMBER(name, "Edit.name")
}  // namespace Localized::Edit

namespace Localized::AccountManager::RemoveAlert {
// The message takes no arguments and can be replaced at run time; the title of the same alert is a
// function further down, as it needs the account's type and name.
TOVE_SETTABLE_MEMBER(message, setMessage, modifyMessage, "AccountManager.removeAlert.message")
}  // namespace Localized::AccountManager::RemoveAlert

namespace Localized::Service {
TOVE_LOOKUP_MEMBER(status, "Service.status")
TOVE_LOOKUP_MEMBER(online, "Service.online")
TOVE_LOOKUP_MEMBER(offline, "Service.offline")
TOVE_LOOKUP_MEMBER(inactive, "Service.inactive")
TOVE_LOOKUP_MEMBER(authFailed, "Service.authFailed")
}  // namespace Localized::Service

namespace Localized::Service::Toolbar {
TOVE_LOOKUP_MEMBER(statusViewLabel, "Service.Toolbar.statusViewLabel")
TOVE_LOOKUP_MEMBER(statusViewTooltip, "Service.Toolbar.statusViewTooltip")
}  // namespace Localized::Service::Toolbar

namespace Localized::Accounts {
// Accounts holds the actions on all accounts at once; Account, one letter shorter, holds those on
// a single account.
TOVE_LOOKUP_MEMBER(takeAllOnline, "Accounts.takeAllOnline")
TOVE_LOOKUP_MEMBER(takeAllOffline, "Accounts.takeAllOffline")
}  // namespace Localized::Accounts

namespace Localized::Account {
TOVE_LOOKUP_MEMBER(takeOnline, "Account.takeAccountOnline")
TOVE_LOOKUP_MEMBER(takeOffline, "Account.takeAccountOffline")
TOVE_LOOKUP_MEMBER(markAsRead, "Account.markAccountAsRead")
}  // namespace Localized::Account

namespace Localized::Account::Create {
// Separate from the title members in the Create groups of the services, which come from the
// services' own tables.
TOVE_LOOKUP_MEMBER(button, "Account.Create.button")
TOVE_LOOKUP_MEMBER(title, "Account.Create.title")
}  // namespace Localized::Account::Create

namespace Localized::Item {
TOVE_LOOKUP_MEMBER(toggleRead, "Item.toggleRead")
TOVE_LOOKUP_MEMBER(markAsRead, "Item.markAsRead")
TOVE_LOOKUP_MEMBER(markTodaysAsUnread, "Item.markTodaysAsUnread")
TOVE_LOOKUP_MEMBER(markAllAsUnread, "Item.markAllAsUnread")
}  // namespace Localized::Item

namespace Localized::Conversation {
// Opposite actions such as star and unstar are separate texts, so the caller picks the one that
// fits the present state.
TOVE_LOOKUP_MEMBER(join, "Conversation.joinConversation")
TOVE_LOOKUP_MEMBER(leave, "Conversation.leaveConversation")
TOVE_LOOKUP_MEMBER(star, "Conversation.starConversation")
TOVE_LOOKUP_MEMBER(unstar, "Conversation.unstarConversation")
TOVE_LOOKUP_MEMBER(mute, "Conversation.muteConversation")
TOVE_LOOKUP_MEMBER(unmute, "Conversation.unmuteConversation")
TOVE_LOOKUP_MEMBER(selfTalkSuffix, "Conversation.SelfTalkSuffix")
TOVE_LOOKUP_MEMBER(addTopic, "Conversation.AddTopic")
TOVE_LOOKUP_MEMBER(addPurpose, "Conversation.AddPurpose")
TOVE_LOOKUP_MEMBER(topicPrefix, "Conversation.TopicPrefix")
TOVE_LOOKUP_MEMBER(purposePrefix, "Conversation.PurposePrefix")
TOVE_LOOKUP_MEMBER(noTopicSet, "Conversation.NoTopicSet")
TOVE_LOOKUP_MEMBER(noPurposeSet, "Conversation.NoPurposeSet")
}  // namespace Localized::Conversation

namespace Localized::Conversation::TypeTitle {
// The same four conversation types recur in TypePlaceholderName below; a new type needs a text in
// both groups.
TOVE_LOOKUP_MEMBER(channel, "Conversation.TypeTitle.channel")
TOVE_LOOKUP_MEMBER(group, "Conversation.TypeTitle.group")
TOVE_LOOKUP_MEMBER(mpim, "Conversation.TypeTitle.mpim")
TOVE_LOOKUP_MEMBER(im, "Conversation.TypeTitle.im")
}  // namespace Localized::Conversation::TypeTitle

namespace Localized::Conversation::TypePlaceholderName {
// groupOrMPIM has no counterpart in TypeTitle, so the two groups cannot be matched member for
// member.
TOVE_LOOKUP_MEMBER(channel, "Conversation.TypePlaceholderName.channel")
TOVE_LOOKUP_MEMBER(group, "Conversation.TypePlaceholderName.group")
TOVE_LOOKUP_MEMBER(mpim, "Conversation.TypePlaceholderName.mpim")
TOVE_LOOKUP_MEMBER(im, "Conversation.TypePlaceholderName.im")
TOVE_LOOKUP_MEMBER(groupOrMPIM, "Conversation.TypePlaceholderName.groupOrMPIM")
}  // namespace Localized::Conversation::TypePlaceholderName

namespace Localized::Sidebar {
TOVE_LOOKUP_MEMBER(toggleSidebar, "Sidebar.toggleSidebar")
TOVE_LOOKUP_MEMBER(toggleFullScreen, "Sidebar.toggleFullScreen")
}  // namespace Localized::Sidebar

namespace Localized::App {
TOVE_LOOKUP_MEMBER(newMainWindow, "App.newMainWindow")
TOVE_LOOKUP_MEMBER(closeWindow, "App.closeWindow")
}  // namespace Localized::App

namespace Localized::App::Menu {
// Here the last part of each key is capitalised while the member name is not: file reads
// App.Menu.File.
TOVE_LOOKUP_MEMBER(file, "App.Menu.File")
TOVE_LOOKUP_MEMBER(edit, "App.Menu.Edit")
TOVE_LOOKUP_MEMBER(format, "App.Menu.Format")
TOVE_LOOKUP_MEMBER(view, "App.Menu.View")
TOVE_LOOKUP_MEMBER(find, "App.Menu.Find")
TOVE_LOOKUP_MEMBER(navigate, "App.Menu.Navigate")
TOVE_LOOKUP_MEMBER(window, "App.Menu.Window")
TOVE_LOOKUP_MEMBER(help, "App.Menu.Help")
TOVE_LOOKUP_MEMBER(history, "App.Menu.History")
TOVE_LOOKUP_MEMBER(bookmarks, "App.Menu.Bookmarks")
TOVE_LOOKUP_MEMBER(develop, "App.Menu.Develop")
TOVE_LOOKUP_MEMBER(account, "App.Menu.Account")
TOVE_LOOKUP_MEMBER(conversation, "App.Menu.Conversation")
TOVE_LOOKUP_MEMBER(reportBug, "App.Menu.ReportBug")
TOVE_LOOKUP_MEMBER(checkForUpdates, "App.Menu.CheckForUpdates")
}  // namespace Localized::App::Menu

namespace Localized::Message {
// new_ and delete_ avoid C++ keywords. The keys carry the full phrase, so star reads
// Message.starMessage.
TOVE_LOOKUP_MEMBER(new_, "Message.newMessage")
TOVE_LOOKUP_MEMBER(newInWindow, "Message.newMessageInWindow")
TOVE_LOOKUP_MEMBER(star, "Message.starMessage")
TOVE_LOOKUP_MEMBER(unstar, "Message.unstarMessage")
TOVE_LOOKUP_MEMBER(react, "Message.reactToMessage")
TOVE_LOOKUP_MEMBER(delete_, "Message.deleteMessage")
TOVE_LOOKUP_MEMBER(reply, "Message.replyMessage")
TOVE_LOOKUP_MEMBER(thread, "Message.threadMessage")
TOVE_LOOKUP_MEMBER(subscribe, "Message.subscribeMessage")
TOVE_LOOKUP_MEMBER(unsubscribe, "Message.unsubscribeMessage")
TOVE_LOOKUP_MEMBER(share, "Message.shareMessage")
}  // namespace Localized::Message

namespace Localized::Message::short_ {
// Repeats the member names of Message with keys of their own, so a caller can change between long
// and short wording by namespace alone. new_ and newInWindow have no short form. The underscore in
// short_ avoids a keyword.
TOVE_LOOKUP_MEMBER(star, "Message.shortStarMessage")
TOVE_LOOKUP_MEMBER(unstar, "Message.shortUnstarMessage")
TOVE_LOOKUP_MEMBER(react, "Message.shortReactToMessage")
TOVE_LOOKUP_MEMBER(delete_, "Message.shortDeleteMessage")
TOVE_LOOKUP_MEMBER(reply, "Message.shortReplyMessage")
TOVE_LOOKUP_MEMBER(thread, "Message.shortThreadMessage")
TOVE_LOOKUP_MEMBER(subscribe, "Message.shortSubscribeMessage")
TOVE_LOOKUP_MEMBER(unsubscribe, "Message.shortUnsubscribeMessage")
TOVE_LOOKUP_MEMBER(share, "Message.shortShareMessage")
}  // namespace Localized::Message::short_

namespace Localized::Message::Broadcast {
TOVE_LOOKUP_MEMBER(alsoSentToChannel, "Message.Broadcast.alsoSentToChannel")
TOVE_LOOKUP_MEMBER(repliedToThreadPrefix, "Message.Broadcast.repliedToThreadPrefix")
TOVE_LOOKUP_MEMBER(repliedToDeletedThread, "Message.Broadcast.repliedToDeletedThread")
}  // namespace Localized::Message::Broadcast

namespace Localized::Message::DeleteConfirmation {
// Only the title and body are texts of this dialog. Its buttons follow Buttons, so rewording the
// delete button there rewords the confirmation as well.
TOVE_LOOKUP_MEMBER(title, "Message.DeleteConfirmation.title")
TOVE_LOOKUP_MEMBER(body, "Message.DeleteConfirmation.body")
TOVE_ALIAS_MEMBER(confirm, ::Localized::Buttons::delete_)
TOVE_ALIAS_MEMBER(cancel, ::Localized::Buttons::cancel)
}  // namespace Localized::Message::DeleteConfirmation

namespace Localized::Compose {
// broadcast and broadcastPattern belong together: the first is shown when no recipient is known,
// the second must contain %@ where the recipient's name goes. The function broadcast(to) below
// chooses between them.
TOVE_LOOKUP_MEMBER(addTextAsBlock, "Compose.addTextAsBlock")
TOVE_LOOKUP_MEMBER(addSeparator, "Compose.addSeparator")
TOVE_LOOKUP_MEMBER(addLocalFile, "Compose.addLocalFile")
TOVE_LOOKUP_MEMBER(addSlackFile, "Compose.addSlackFile")
TOVE_LOOKUP_MEMBER(addAsSnippet, "Compose.addAsSnippet")
TOVE_LOOKUP_MEMBER(insertEmoji, "Compose.insertEmoji")
TOVE_LOOKUP_MEMBER(broadcast, "Compose.broadcast")
TOVE_LOOKUP_MEMBER(broadcastPattern, "Compose.broadcastPattern")
TOVE_LOOKUP_MEMBER(addContentTooltip, "Compose.addContentTooltip")
TOVE_LOOKUP_MEMBER(send, "Compose.send")
TOVE_LOOKUP_MEMBER(sendTooltip, "Compose.sendTooltip")
TOVE_LOOKUP_MEMBER(discard, "Compose.discard")
TOVE_LOOKUP_MEMBER(discardTooltip, "Compose.discardTooltip")
TOVE_LOOKUP_MEMBER(detachWindow, "Compose.detachWindow")
TOVE_LOOKUP_MEMBER(detachWindowTooltip, "Compose.detachWindowTooltip")
}  // namespace Localized::Compose

namespace Localized::Compose::Placeholder {
// These placeholders need no name. Those that address a conversation by name are functions at the
// end of the file.
TOVE_LOOKUP_MEMBER(offlineWarning, "Compose.Placeholder.offlineWarning")
TOVE_LOOKUP_MEMBER(addTextBlock, "Compose.Placeholder.addTextBlock")
TOVE_LOOKUP_MEMBER(replyToThread, "Compose.Placeholder.replyToThread")
TOVE_LOOKUP_MEMBER(send, "Compose.Placeholder.send")
}  // namespace Localized::Compose::Placeholder

namespace Localized::Compose::Recipient {
TOVE_LOOKUP_MEMBER(fromLabel, "Compose.Recipient.fromLabel")
TOVE_LOOKUP_MEMBER(toLabel, "Compose.Recipient.toLabel")
TOVE_LOOKUP_MEMBER(ccLabel, "Compose.Recipient.ccLabel")
TOVE_LOOKUP_MEMBER(bccLabel, "Compose.Recipient.bccLabel")
TOVE_LOOKUP_MEMBER(threadPrefix, "Compose.Recipient.threadPrefix")
}  // namespace Localized::Compose::Recipient

namespace Localized::Compose::Recipient::Error {
// The two cases are opposites: no recipient at all, and recipients that span more than one
// conversation.
TOVE_LOOKUP_MEMBER(noneSpecified, "Compose.Recipient.Error.noneSpecified")
TOVE_LOOKUP_MEMBER(multipleConversations, "Compose.Recipient.Error.multipleConversations")
}  // namespace Localized::Compose::Recipient::Error

namespace Localized::Format::Indentation {
// The dots in a key do not nest: Format.Indentation is a full key with its own text, beside the
// longer keys that begin with it.
TOVE_LOOKUP_MEMBER(label, "Format.Indentation")
TOVE_LOOKUP_MEMBER(increase, "Format.Indentation.Increase")
TOVE_LOOKUP_MEMBER(decrease, "Format.Indentation.Decrease")
}  // namespace Localized::Format::Indentation

namespace Localized::Format::QuoteLevel {
// Built like Indentation: a label for the pair and one text for each direction.
TOVE_LOOKUP_MEMBER(label, "Format.QuoteLevel")
TOVE_LOOKUP_MEMBER(increase, "Format.QuoteLevel.Increase")
TOVE_LOOKUP_MEMBER(decrease, "Format.QuoteLevel.Decrease")
}  // namespace Localized::Format::QuoteLevel

namespace Localized::Format {
TOVE_LOOKUP_MEMBER(makeBold, "Format.MakeBold")
TOVE_LOOKUP_MEMBER(italicise, "Format.Italicise")
TOVE_LOOKUP_MEMBER(addStrike, "Format.AddStrike")
}  // namespace Localized::Format

namespace Localized::Navigate {
TOVE_LOOKUP_MEMBER(goForward, "Navigate.goForward")
TOVE_LOOKUP_MEMBER(goBackward, "Navigate.goBackward")
TOVE_LOOKUP_MEMBER(openQuickly, "Navigate.openQuickly")
TOVE_LOOKUP_MEMBER(nextWorkspace, "Navigate.nextWorkspace")
TOVE_LOOKUP_MEMBER(previousWorkspace, "Navigate.previousWorkspace")
TOVE_LOOKUP_MEMBER(nextUnread, "Navigate.nextUnread")
TOVE_LOOKUP_MEMBER(previousUnread, "Navigate.previousUnread")
}  // namespace Localized::Navigate

namespace Localized::AccountManager::RemoveAlert {
// The arguments go in as type, then name, and the table text must take them in that order. With
// "Remove %@ account %@?", the values Slack and Work give "Remove Slack account Work?".
std::string title(std::string_view type, std::string_view name) {
  return detail::format("AccountManager.removeAlert.title", stringsTable, {type, name});
}
}  // namespace Localized::AccountManager::RemoveAlert

namespace Localized::Compose {
// Replaces each %@ of the pattern with the recipient. For "Post to %@!" and "#dev" the mark is
// found at 8, "Post to " and "#dev" are appended, the search goes on at 10, and the tail "!"
// completes "Post to #dev!".
std::string broadcast(std::optional<std::string_view> to) {
  // A missing and an empty name are treated alike. The call without arguments picks the looked-up
  // text, not this function; a default value for the parameter would make that call ambiguous.
  if (!to || to->empty()) return broadcast();
  // The pattern is not run through detail::format, so %@ is the only mark that works in it.
  // Others, such as %1$@ or %%, would appear in the result as written.
  const std::string& pattern = broadcastPattern();
  std::string text;
  std::size_t start = 0;
  // The search moves through the pattern, not the result, and steps over the two characters of the
  // mark. A recipient that itself contains %@ is therefore inserted unchanged and cannot keep the
  // loop going.
  for (std::size_t found; (found = pattern.find("%@", start)) != std::string::npos; start = found + 2) {
    text.append(pattern, start, found - start).append(*to);
  }
  // Adds what follows the last mark. A pattern without a mark comes back whole, with no recipient
  // in it; one that ends in a mark adds nothing, as start then equals its length, which append
  // accepts.
  return text.append(pattern, start);
}
}  // namespace Localized::Compose

namespace Localized::Compose::Placeholder {
// The four functions from here on differ only in their key, so each kind of conversation can have
// its own wording around the name. The caller picks the function; the name is not checked, and an
// empty one leaves a gap in the text.
std::string channel(std::string_view name) {
  return detail::format("Compose.Placeholder.channel", stringsTable, {name});
}
// Has a key of its own and is not a fallback that the other three reach by themselves.
std::string other(std::string_view name) {
  return detail::format("Compose.Placeholder.other", stringsTable, {name});
}
std::string im(std::string_view name) {
  return detail::format("Compose.Placeholder.im", stringsTable, {name});
}
std::string mpim(std::string_view name) {
  return detail::format("Compose.Placeholder.mpim", stringsTable, {name});
}
}  // namespace Localized::Compose::Placeholder
