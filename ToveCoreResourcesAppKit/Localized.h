#pragma once
// The localized user-interface strings of the product family.
//
// Every member is a function that returns its text. A member looks its key
// up in its string table of Bundle::toveCoreResources() at its first use,
// whichever thread that is on, and keeps the result for the process: later
// calls return the same stored text, also after the bundle was replaced.
// A key that the table lacks gives the key itself. A member marked "copy of"
// stores a copy of the other member's text at its first use. The three
// settable members can be replaced (set..., modify...); a reference handed
// out before sees the new text. Writes are not synchronised: make them at
// start-up, before other threads read the members.
//
// The formatting functions look their text up at every call, with the bundle
// current then, and store nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/FunctionRef.h"
#include "ToveCoreResourcesAppKit/Export.h"

// ---- Members read from the default table ("Localizable").

namespace Localized {
TOVE_CORE_RESOURCES_EXPORT const std::string& Error();  // "Error"
TOVE_CORE_RESOURCES_EXPORT void setError(std::string text);
TOVE_CORE_RESOURCES_EXPORT void modifyError(foundation::FunctionRef<void(std::string&)> change);
}  // namespace Localized

namespace Localized::Buttons {
TOVE_CORE_RESOURCES_EXPORT const std::string& cancel();  // "Button.cancel"
TOVE_CORE_RESOURCES_EXPORT const std::string& add();  // "Button.add"
TOVE_CORE_RESOURCES_EXPORT const std::string& save();  // "Button.save"
TOVE_CORE_RESOURCES_EXPORT const std::string& create();  // "Button.create"
TOVE_CORE_RESOURCES_EXPORT const std::string& remove();  // "Button.remove"
TOVE_CORE_RESOURCES_EXPORT const std::string& removeFromAll();  // "Button.removeFromAll"
TOVE_CORE_RESOURCES_EXPORT const std::string& delete_();  // "Button.delete"
TOVE_CORE_RESOURCES_EXPORT const std::string& done();  // "Button.done"
}  // namespace Localized::Buttons

namespace Localized::Preferences {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Preferences.title"
TOVE_CORE_RESOURCES_EXPORT void setTitle(std::string text);
TOVE_CORE_RESOURCES_EXPORT void modifyTitle(foundation::FunctionRef<void(std::string&)> change);
}  // namespace Localized::Preferences

namespace Localized::Preferences::Toolbar {
TOVE_CORE_RESOURCES_EXPORT const std::string& Accounts();  // "Preferences.tb.accounts"
TOVE_CORE_RESOURCES_EXPORT const std::string& General();  // "Preferences.tb.general"
TOVE_CORE_RESOURCES_EXPORT const std::string& Info();  // "Preferences.tb.info"
}  // namespace Localized::Preferences::Toolbar

namespace Localized::Edit {
TOVE_CORE_RESOURCES_EXPORT const std::string& id1();  // "Edit.id"
TOVE_CORE_RESOURCES_EXPORT const std::string& enableCheckbox();  // "Edit.enableCheckbox"
TOVE_CORE_RESOURCES_EXPORT const std::string& cloudCheckbox();  // "Edit.cloudCheckbox"
TOVE_CORE_RESOURCES_EXPORT const std::string& cloudCheckboxShort();  // "Edit.cloudCheckboxShort"
TOVE_CORE_RESOURCES_EXPORT const std::string& login1();  // "Edit.login"
TOVE_CORE_RESOURCES_EXPORT const std::string& password1();  // "Edit.password"
TOVE_CORE_RESOURCES_EXPORT const std::string& host1();  // "Edit.host"
TOVE_CORE_RESOURCES_EXPORT const std::string& name();  // "Edit.name"
}  // namespace Localized::Edit

namespace Localized::AccountManager::RemoveAlert {
TOVE_CORE_RESOURCES_EXPORT const std::string& message();  // "AccountManager.removeAlert.message"
TOVE_CORE_RESOURCES_EXPORT void setMessage(std::string text);
TOVE_CORE_RESOURCES_EXPORT void modifyMessage(foundation::FunctionRef<void(std::string&)> change);

// "AccountManager.removeAlert.title" with `type` in its first and `name` in its
// second %@, looked up at every call.
TOVE_CORE_RESOURCES_EXPORT std::string title(std::string_view type, std::string_view name);
}  // namespace Localized::AccountManager::RemoveAlert

namespace Localized::Service {
TOVE_CORE_RESOURCES_EXPORT const std::string& status();  // "Service.status"
TOVE_CORE_RESOURCES_EXPORT const std::string& online();  // "Service.online"
TOVE_CORE_RESOURCES_EXPORT const std::string& offline();  // "Service.offline"
TOVE_CORE_RESOURCES_EXPORT const std::string& inactive();  // "Service.inactive"
TOVE_CORE_RESOURCES_EXPORT const std::string& authFailed();  // "Service.authFailed"
}  // namespace Localized::Service

namespace Localized::Service::Toolbar {
TOVE_CORE_RESOURCES_EXPORT const std::string& statusViewLabel();  // "Service.Toolbar.statusViewLabel"
TOVE_CORE_RESOURCES_EXPORT const std::string& statusViewTooltip();  // "Service.Toolbar.statusViewTooltip"
}  // namespace Localized::Service::Toolbar

namespace Localized::Accounts {
TOVE_CORE_RESOURCES_EXPORT const std::string& takeAllOnline();  // "Accounts.takeAllOnline"
TOVE_CORE_RESOURCES_EXPORT const std::string& takeAllOffline();  // "Accounts.takeAllOffline"
}  // namespace Localized::Accounts

namespace Localized::Account {
TOVE_CORE_RESOURCES_EXPORT const std::string& takeOnline();  // "Account.takeAccountOnline"
TOVE_CORE_RESOURCES_EXPORT const std::string& takeOffline();  // "Account.takeAccountOffline"
TOVE_CORE_RESOURCES_EXPORT const std::string& markAsRead();  // "Account.markAccountAsRead"
}  // namespace Localized::Account

namespace Localized::Account::Create {
TOVE_CORE_RESOURCES_EXPORT const std::string& button();  // "Account.Create.button"
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Account.Create.title"
}  // namespace Localized::Account::Create

namespace Localized::Item {
TOVE_CORE_RESOURCES_EXPORT const std::string& toggleRead();  // "Item.toggleRead"
TOVE_CORE_RESOURCES_EXPORT const std::string& markAsRead();  // "Item.markAsRead"
TOVE_CORE_RESOURCES_EXPORT const std::string& markTodaysAsUnread();  // "Item.markTodaysAsUnread"
TOVE_CORE_RESOURCES_EXPORT const std::string& markAllAsUnread();  // "Item.markAllAsUnread"
}  // namespace Localized::Item

namespace Localized::Conversation {
TOVE_CORE_RESOURCES_EXPORT const std::string& join();  // "Conversation.joinConversation"
TOVE_CORE_RESOURCES_EXPORT const std::string& leave();  // "Conversation.leaveConversation"
TOVE_CORE_RESOURCES_EXPORT const std::string& star();  // "Conversation.starConversation"
TOVE_CORE_RESOURCES_EXPORT const std::string& unstar();  // "Conversation.unstarConversation"
TOVE_CORE_RESOURCES_EXPORT const std::string& mute();  // "Conversation.muteConversation"
TOVE_CORE_RESOURCES_EXPORT const std::string& unmute();  // "Conversation.unmuteConversation"
TOVE_CORE_RESOURCES_EXPORT const std::string& selfTalkSuffix();  // "Conversation.SelfTalkSuffix"
TOVE_CORE_RESOURCES_EXPORT const std::string& addTopic();  // "Conversation.AddTopic"
TOVE_CORE_RESOURCES_EXPORT const std::string& addPurpose();  // "Conversation.AddPurpose"
TOVE_CORE_RESOURCES_EXPORT const std::string& topicPrefix();  // "Conversation.TopicPrefix"
TOVE_CORE_RESOURCES_EXPORT const std::string& purposePrefix();  // "Conversation.PurposePrefix"
TOVE_CORE_RESOURCES_EXPORT const std::string& noTopicSet();  // "Conversation.NoTopicSet"
TOVE_CORE_RESOURCES_EXPORT const std::string& noPurposeSet();  // "Conversation.NoPurposeSet"
}  // namespace Localized::Conversation

namespace Localized::Conversation::TypeTitle {
TOVE_CORE_RESOURCES_EXPORT const std::string& channel();  // "Conversation.TypeTitle.channel"
TOVE_CORE_RESOURCES_EXPORT const std::string& group();  // "Conversation.TypeTitle.group"
TOVE_CORE_RESOURCES_EXPORT const std::string& mpim();  // "Conversation.TypeTitle.mpim"
TOVE_CORE_RESOURCES_EXPORT const std::string& im();  // "Conversation.TypeTitle.im"
}  // namespace Localized::Conversation::TypeTitle

namespace Localized::Conversation::TypePlaceholderName {
TOVE_CORE_RESOURCES_EXPORT const std::string& channel();  // "Conversation.TypePlaceholderName.channel"
TOVE_CORE_RESOURCES_EXPORT const std::string& group();  // "Conversation.TypePlaceholderName.group"
TOVE_CORE_RESOURCES_EXPORT const std::string& mpim();  // "Conversation.TypePlaceholderName.mpim"
TOVE_CORE_RESOURCES_EXPORT const std::string& im();  // "Conversation.TypePlaceholderName.im"
TOVE_CORE_RESOURCES_EXPORT const std::string& groupOrMPIM();  // "Conversation.TypePlaceholderName.groupOrMPIM"
}  // namespace Localized::Conversation::TypePlaceholderName

namespace Localized::Sidebar {
TOVE_CORE_RESOURCES_EXPORT const std::string& toggleSidebar();  // "Sidebar.toggleSidebar"
TOVE_CORE_RESOURCES_EXPORT const std::string& toggleFullScreen();  // "Sidebar.toggleFullScreen"
}  // namespace Localized::Sidebar

namespace Localized::App {
TOVE_CORE_RESOURCES_EXPORT const std::string& newMainWindow();  // "App.newMainWindow"
TOVE_CORE_RESOURCES_EXPORT const std::string& closeWindow();  // "App.closeWindow"
}  // namespace Localized::App

namespace Localized::App::Menu {
TOVE_CORE_RESOURCES_EXPORT const std::string& file();  // "App.Menu.File"
TOVE_CORE_RESOURCES_EXPORT const std::string& edit();  // "App.Menu.Edit"
TOVE_CORE_RESOURCES_EXPORT const std::string& format();  // "App.Menu.Format"
TOVE_CORE_RESOURCES_EXPORT const std::string& view();  // "App.Menu.View"
TOVE_CORE_RESOURCES_EXPORT const std::string& find();  // "App.Menu.Find"
TOVE_CORE_RESOURCES_EXPORT const std::string& navigate();  // "App.Menu.Navigate"
TOVE_CORE_RESOURCES_EXPORT const std::string& window();  // "App.Menu.Window"
TOVE_CORE_RESOURCES_EXPORT const std::string& help();  // "App.Menu.Help"
TOVE_CORE_RESOURCES_EXPORT const std::string& history();  // "App.Menu.History"
TOVE_CORE_RESOURCES_EXPORT const std::string& bookmarks();  // "App.Menu.Bookmarks"
TOVE_CORE_RESOURCES_EXPORT const std::string& develop();  // "App.Menu.Develop"
TOVE_CORE_RESOURCES_EXPORT const std::string& account();  // "App.Menu.Account"
TOVE_CORE_RESOURCES_EXPORT const std::string& conversation();  // "App.Menu.Conversation"
TOVE_CORE_RESOURCES_EXPORT const std::string& reportBug();  // "App.Menu.ReportBug"
TOVE_CORE_RESOURCES_EXPORT const std::string& checkForUpdates();  // "App.Menu.CheckForUpdates"
}  // namespace Localized::App::Menu

namespace Localized::Message {
TOVE_CORE_RESOURCES_EXPORT const std::string& new_();  // "Message.newMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& newInWindow();  // "Message.newMessageInWindow"
TOVE_CORE_RESOURCES_EXPORT const std::string& star();  // "Message.starMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& unstar();  // "Message.unstarMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& react();  // "Message.reactToMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& delete_();  // "Message.deleteMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& reply();  // "Message.replyMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& thread();  // "Message.threadMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& subscribe();  // "Message.subscribeMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& unsubscribe();  // "Message.unsubscribeMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& share();  // "Message.shareMessage"
}  // namespace Localized::Message

namespace Localized::Message::short_ {
TOVE_CORE_RESOURCES_EXPORT const std::string& star();  // "Message.shortStarMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& unstar();  // "Message.shortUnstarMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& react();  // "Message.shortReactToMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& delete_();  // "Message.shortDeleteMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& reply();  // "Message.shortReplyMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& thread();  // "Message.shortThreadMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& subscribe();  // "Message.shortSubscribeMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& unsubscribe();  // "Message.shortUnsubscribeMessage"
TOVE_CORE_RESOURCES_EXPORT const std::string& share();  // "Message.shortShareMessage"
}  // namespace Localized::Message::short_

namespace Localized::Message::Broadcast {
TOVE_CORE_RESOURCES_EXPORT const std::string& alsoSentToChannel();  // "Message.Broadcast.alsoSentToChannel"
TOVE_CORE_RESOURCES_EXPORT const std::string& repliedToThreadPrefix();  // "Message.Broadcast.repliedToThreadPrefix"
TOVE_CORE_RESOURCES_EXPORT const std::string& repliedToDeletedThread();  // "Message.Broadcast.repliedToDeletedThread"
}  // namespace Localized::Message::Broadcast

namespace Localized::Message::DeleteConfirmation {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Message.DeleteConfirmation.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& body();  // "Message.DeleteConfirmation.body"
TOVE_CORE_RESOURCES_EXPORT const std::string& confirm();  // copy of Localized::Buttons::delete_()
TOVE_CORE_RESOURCES_EXPORT const std::string& cancel();  // copy of Localized::Buttons::cancel()
}  // namespace Localized::Message::DeleteConfirmation

namespace Localized::Compose {
TOVE_CORE_RESOURCES_EXPORT const std::string& addTextAsBlock();  // "Compose.addTextAsBlock"
TOVE_CORE_RESOURCES_EXPORT const std::string& addSeparator();  // "Compose.addSeparator"
TOVE_CORE_RESOURCES_EXPORT const std::string& addLocalFile();  // "Compose.addLocalFile"
TOVE_CORE_RESOURCES_EXPORT const std::string& addSlackFile();  // "Compose.addSlackFile"
TOVE_CORE_RESOURCES_EXPORT const std::string& addAsSnippet();  // "Compose.addAsSnippet"
TOVE_CORE_RESOURCES_EXPORT const std::string& insertEmoji();  // "Compose.insertEmoji"
TOVE_CORE_RESOURCES_EXPORT const std::string& broadcast();  // "Compose.broadcast"
TOVE_CORE_RESOURCES_EXPORT const std::string& broadcastPattern();  // "Compose.broadcastPattern"
TOVE_CORE_RESOURCES_EXPORT const std::string& addContentTooltip();  // "Compose.addContentTooltip"
TOVE_CORE_RESOURCES_EXPORT const std::string& send();  // "Compose.send"
TOVE_CORE_RESOURCES_EXPORT const std::string& sendTooltip();  // "Compose.sendTooltip"
TOVE_CORE_RESOURCES_EXPORT const std::string& discard();  // "Compose.discard"
TOVE_CORE_RESOURCES_EXPORT const std::string& discardTooltip();  // "Compose.discardTooltip"
TOVE_CORE_RESOURCES_EXPORT const std::string& detachWindow();  // "Compose.detachWindow"
TOVE_CORE_RESOURCES_EXPORT const std::string& detachWindowTooltip();  // "Compose.detachWindowTooltip"

// `broadcast()` when `to` is none or empty, else `broadcastPattern()` with
// every "%@" in it replaced by `to` (a plain replacement, not a format).
TOVE_CORE_RESOURCES_EXPORT std::string broadcast(std::optional<std::string_view> to);
}  // namespace Localized::Compose

namespace Localized::Compose::Placeholder {
TOVE_CORE_RESOURCES_EXPORT const std::string& offlineWarning();  // "Compose.Placeholder.offlineWarning"
TOVE_CORE_RESOURCES_EXPORT const std::string& addTextBlock();  // "Compose.Placeholder.addTextBlock"
TOVE_CORE_RESOURCES_EXPORT const std::string& replyToThread();  // "Compose.Placeholder.replyToThread"
TOVE_CORE_RESOURCES_EXPORT const std::string& send();  // "Compose.Placeholder.send"

// The texts of "Compose.Placeholder.channel", ".other", ".im" and ".mpim" with
// `name` in their %@, looked up at every call.
TOVE_CORE_RESOURCES_EXPORT std::string channel(std::string_view name);
TOVE_CORE_RESOURCES_EXPORT std::string other(std::string_view name);
TOVE_CORE_RESOURCES_EXPORT std::string im(std::string_view name);
TOVE_CORE_RESOURCES_EXPORT std::string mpim(std::string_view name);
}  // namespace Localized::Compose::Placeholder

namespace Localized::Compose::Recipient {
TOVE_CORE_RESOURCES_EXPORT const std::string& fromLabel();  // "Compose.Recipient.fromLabel"
TOVE_CORE_RESOURCES_EXPORT const std::string& toLabel();  // "Compose.Recipient.toLabel"
TOVE_CORE_RESOURCES_EXPORT const std::string& ccLabel();  // "Compose.Recipient.ccLabel"
TOVE_CORE_RESOURCES_EXPORT const std::string& bccLabel();  // "Compose.Recipient.bccLabel"
TOVE_CORE_RESOURCES_EXPORT const std::string& threadPrefix();  // "Compose.Recipient.threadPrefix"
}  // namespace Localized::Compose::Recipient

namespace Localized::Compose::Recipient::Error {
TOVE_CORE_RESOURCES_EXPORT const std::string& noneSpecified();  // "Compose.Recipient.Error.noneSpecified"
TOVE_CORE_RESOURCES_EXPORT const std::string& multipleConversations();  // "Compose.Recipient.Error.multipleConversations"
}  // namespace Localized::Compose::Recipient::Error

namespace Localized::Format::Indentation {
TOVE_CORE_RESOURCES_EXPORT const std::string& label();  // "Format.Indentation"
TOVE_CORE_RESOURCES_EXPORT const std::string& increase();  // "Format.Indentation.Increase"
TOVE_CORE_RESOURCES_EXPORT const std::string& decrease();  // "Format.Indentation.Decrease"
}  // namespace Localized::Format::Indentation

namespace Localized::Format::QuoteLevel {
TOVE_CORE_RESOURCES_EXPORT const std::string& label();  // "Format.QuoteLevel"
TOVE_CORE_RESOURCES_EXPORT const std::string& increase();  // "Format.QuoteLevel.Increase"
TOVE_CORE_RESOURCES_EXPORT const std::string& decrease();  // "Format.QuoteLevel.Decrease"
}  // namespace Localized::Format::QuoteLevel

namespace Localized::Format {
TOVE_CORE_RESOURCES_EXPORT const std::string& makeBold();  // "Format.MakeBold"
TOVE_CORE_RESOURCES_EXPORT const std::string& italicise();  // "Format.Italicise"
TOVE_CORE_RESOURCES_EXPORT const std::string& addStrike();  // "Format.AddStrike"
}  // namespace Localized::Format

namespace Localized::Navigate {
TOVE_CORE_RESOURCES_EXPORT const std::string& goForward();  // "Navigate.goForward"
TOVE_CORE_RESOURCES_EXPORT const std::string& goBackward();  // "Navigate.goBackward"
TOVE_CORE_RESOURCES_EXPORT const std::string& openQuickly();  // "Navigate.openQuickly"
TOVE_CORE_RESOURCES_EXPORT const std::string& nextWorkspace();  // "Navigate.nextWorkspace"
TOVE_CORE_RESOURCES_EXPORT const std::string& previousWorkspace();  // "Navigate.previousWorkspace"
TOVE_CORE_RESOURCES_EXPORT const std::string& nextUnread();  // "Navigate.nextUnread"
TOVE_CORE_RESOURCES_EXPORT const std::string& previousUnread();  // "Navigate.previousUnread"
}  // namespace Localized::Navigate

// ---- Members read from the table "GitHubService".

namespace Localized::GitHub::Edit {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Edit.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& name();  // copy of Localized::Edit::name()
TOVE_CORE_RESOURCES_EXPORT const std::string& enableCheckbox();  // copy of Localized::Edit::enableCheckbox()
TOVE_CORE_RESOURCES_EXPORT const std::string& cloudCheckbox();  // copy of Localized::Edit::cloudCheckbox()
}  // namespace Localized::GitHub::Edit

// ---- Members read from the table "SlackService".

namespace Localized::SlackService::Errors::InvalidData {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Errors.InvalidData.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& body();  // "Errors.InvalidData.body"
}  // namespace Localized::SlackService::Errors::InvalidData

namespace Localized::SlackService::Errors::AuthFailed {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Errors.AuthFailed.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& body();  // "Errors.AuthFailed.body"
}  // namespace Localized::SlackService::Errors::AuthFailed

namespace Localized::SlackService {
TOVE_CORE_RESOURCES_EXPORT const std::string& nameLabel1();  // "nameLabel"
}  // namespace Localized::SlackService

namespace Localized::SlackService::Edit {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Edit.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& clientID1();  // copy of Localized::SlackService::Create::clientID1()
TOVE_CORE_RESOURCES_EXPORT const std::string& id1();  // copy of Localized::Edit::id1()
TOVE_CORE_RESOURCES_EXPORT const std::string& name1();  // copy of Localized::SlackService::nameLabel1()
TOVE_CORE_RESOURCES_EXPORT const std::string& useToveAuthD();  // "Edit.useToveAuthD"
TOVE_CORE_RESOURCES_EXPORT const std::string& limitedTokenNote();  // "Edit.limitedTokenNote"
TOVE_CORE_RESOURCES_EXPORT const std::string& userToken();  // "Edit.userToken"
TOVE_CORE_RESOURCES_EXPORT const std::string& enableCheckbox();  // copy of Localized::Edit::enableCheckbox()
}  // namespace Localized::SlackService::Edit

namespace Localized::SlackService::TeamInfo {
TOVE_CORE_RESOURCES_EXPORT const std::string& name1();  // "TeamInfo.name"
TOVE_CORE_RESOURCES_EXPORT const std::string& domain1();  // "TeamInfo.domain"
TOVE_CORE_RESOURCES_EXPORT const std::string& emailDomain1();  // "TeamInfo.emailDomain"
TOVE_CORE_RESOURCES_EXPORT const std::string& enterpriseName1();  // "TeamInfo.enterpriseName"
TOVE_CORE_RESOURCES_EXPORT const std::string& id1();  // "TeamInfo.id"
TOVE_CORE_RESOURCES_EXPORT const std::string& enterpriseID1();  // "TeamInfo.enterpriseID"
}  // namespace Localized::SlackService::TeamInfo

namespace Localized::SlackService::ProfileInfo {
TOVE_CORE_RESOURCES_EXPORT const std::string& realName1();  // "ProfileInfo.realName"
TOVE_CORE_RESOURCES_EXPORT const std::string& displayName1();  // "ProfileInfo.displayName"
TOVE_CORE_RESOURCES_EXPORT const std::string& email1();  // "ProfileInfo.email"
TOVE_CORE_RESOURCES_EXPORT const std::string& role1();  // "ProfileInfo.role"
}  // namespace Localized::SlackService::ProfileInfo

namespace Localized::SlackService::Create {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Create.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& provideNewClientIDIntro1();  // "Create.provideNewClientIDIntro"
TOVE_CORE_RESOURCES_EXPORT const std::string& useToveAuthD();  // "Create.useToveAuthD"
TOVE_CORE_RESOURCES_EXPORT const std::string& useSelectedID();  // "Create.useSelectedID"
TOVE_CORE_RESOURCES_EXPORT const std::string& clientID1();  // "Create.clientID"
TOVE_CORE_RESOURCES_EXPORT const std::string& clientSecret1();  // "Create.clientSecret"
TOVE_CORE_RESOURCES_EXPORT const std::string& useOwnAuth();  // "Create.useOwnAuth"
TOVE_CORE_RESOURCES_EXPORT const std::string& useAdvanced();  // "Create.useAdvanced"
TOVE_CORE_RESOURCES_EXPORT const std::string& useToken();  // "Create.useToken"
TOVE_CORE_RESOURCES_EXPORT const std::string& useWebAuth();  // "Create.useWebAuth"
TOVE_CORE_RESOURCES_EXPORT const std::string& token1();  // "Create.token"
TOVE_CORE_RESOURCES_EXPORT const std::string& workspaceDomain1();  // "Create.workspaceDomain"
TOVE_CORE_RESOURCES_EXPORT const std::string& loginEmail1();  // "Create.loginEmail"
TOVE_CORE_RESOURCES_EXPORT const std::string& password1();  // copy of Localized::Edit::password1()
TOVE_CORE_RESOURCES_EXPORT const std::string& introText();  // "Create.introText"
TOVE_CORE_RESOURCES_EXPORT const std::string& easyIntroText();  // "Create.easyIntroText"
TOVE_CORE_RESOURCES_EXPORT const std::string& enterTokenIntro1();  // "Create.enterTokenIntro"
TOVE_CORE_RESOURCES_EXPORT const std::string& useWebAuthIntro();  // "Create.useWebAuthIntro"
}  // namespace Localized::SlackService::Create

// ---- Members read from the table "GitLabService".

namespace Localized::GitLab {
TOVE_CORE_RESOURCES_EXPORT const std::string& nameLabel1();  // "nameLabel"
}  // namespace Localized::GitLab

namespace Localized::GitLab::Edit {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Edit.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& id1();  // copy of Localized::Edit::id1()
TOVE_CORE_RESOURCES_EXPORT const std::string& name1();  // copy of Localized::SlackService::nameLabel1()
TOVE_CORE_RESOURCES_EXPORT const std::string& token1();  // copy of Localized::SlackService::Create::token1()
TOVE_CORE_RESOURCES_EXPORT const std::string& host1();  // copy of Localized::Edit::host1()
TOVE_CORE_RESOURCES_EXPORT const std::string& enableCheckbox();  // copy of Localized::Edit::enableCheckbox()
TOVE_CORE_RESOURCES_EXPORT const std::string& cloudCheckbox();  // copy of Localized::Edit::cloudCheckbox()
}  // namespace Localized::GitLab::Edit

namespace Localized::GitLab::Create {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Create.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& introText();  // "Create.introText"
TOVE_CORE_RESOURCES_EXPORT const std::string& createButtonTitle();  // "Create.createButtonTitle"
TOVE_CORE_RESOURCES_EXPORT const std::string& name1();  // copy of Localized::GitLab::Edit::name1()
TOVE_CORE_RESOURCES_EXPORT const std::string& token1();  // copy of Localized::GitLab::Edit::token1()
TOVE_CORE_RESOURCES_EXPORT const std::string& host1();  // copy of Localized::GitLab::Edit::host1()
TOVE_CORE_RESOURCES_EXPORT const std::string& cloudCheckbox();  // copy of Localized::GitLab::Edit::cloudCheckbox()
}  // namespace Localized::GitLab::Create

// ---- Members read from the table "HomeMaticService".

namespace Localized::HomeMatic {
TOVE_CORE_RESOURCES_EXPORT const std::string& nameLabel1();  // "nameLabel"
TOVE_CORE_RESOURCES_EXPORT const std::string& scriptDefaultContent();  // "ScriptDefaultContent"
}  // namespace Localized::HomeMatic

namespace Localized::HomeMatic::Edit {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Edit.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& id1();  // copy of Localized::Edit::id1()
TOVE_CORE_RESOURCES_EXPORT const std::string& name1();  // copy of Localized::SlackService::nameLabel1()
TOVE_CORE_RESOURCES_EXPORT const std::string& enableCheckbox();  // copy of Localized::Edit::enableCheckbox()
TOVE_CORE_RESOURCES_EXPORT const std::string& login1();  // copy of Localized::Edit::login1()
TOVE_CORE_RESOURCES_EXPORT const std::string& password1();  // copy of Localized::Edit::password1()
TOVE_CORE_RESOURCES_EXPORT const std::string& host1();  // copy of Localized::Edit::host1()
TOVE_CORE_RESOURCES_EXPORT const std::string& secureCheckbox();  // "Edit.secureCheckbox"
TOVE_CORE_RESOURCES_EXPORT const std::string& cloudCheckbox();  // copy of Localized::Edit::cloudCheckbox()
}  // namespace Localized::HomeMatic::Edit

namespace Localized::HomeMatic::Create {
TOVE_CORE_RESOURCES_EXPORT const std::string& title();  // "Create.title"
TOVE_CORE_RESOURCES_EXPORT const std::string& introText();  // "Create.introText"
TOVE_CORE_RESOURCES_EXPORT const std::string& createButtonTitle();  // "Create.createButtonTitle"
TOVE_CORE_RESOURCES_EXPORT const std::string& scanButtonTitle();  // "Create.scanButton.start"
TOVE_CORE_RESOURCES_EXPORT const std::string& stopScanButtonTitle();  // "Create.scanButton.stop"
TOVE_CORE_RESOURCES_EXPORT const std::string& name1();  // copy of Localized::HomeMatic::Edit::name1()
TOVE_CORE_RESOURCES_EXPORT const std::string& login1();  // copy of Localized::HomeMatic::Edit::login1()
TOVE_CORE_RESOURCES_EXPORT const std::string& password1();  // copy of Localized::HomeMatic::Edit::password1()
TOVE_CORE_RESOURCES_EXPORT const std::string& host1();  // copy of Localized::HomeMatic::Edit::host1()
TOVE_CORE_RESOURCES_EXPORT const std::string& secureCheckbox();  // copy of Localized::HomeMatic::Edit::secureCheckbox()
TOVE_CORE_RESOURCES_EXPORT const std::string& cloudCheckbox();  // copy of Localized::HomeMatic::Edit::cloudCheckbox()
}  // namespace Localized::HomeMatic::Create

namespace Localized::HomeMatic::ScriptOutput {
TOVE_CORE_RESOURCES_EXPORT const std::string& defaultOutput();  // "ScriptOutput.default"
}  // namespace Localized::HomeMatic::ScriptOutput

namespace Localized::HomeMatic::RunStatus {
TOVE_CORE_RESOURCES_EXPORT const std::string& ready();  // "RunStatus.ready"
TOVE_CORE_RESOURCES_EXPORT const std::string& idle();  // "RunStatus.idle"
TOVE_CORE_RESOURCES_EXPORT const std::string& running();  // "RunStatus.running"
TOVE_CORE_RESOURCES_EXPORT const std::string& missingService();  // "RunStatus.Error.missingService"
TOVE_CORE_RESOURCES_EXPORT const std::string& noServiceOnline();  // "RunStatus.Error.noServiceOnline"
TOVE_CORE_RESOURCES_EXPORT const std::string& lastFailed();  // "RunStatus.Error.lastFailed"

// "RunStatus.runningCount" with `count` in its integer conversion, and
// "RunStatus.runtimeInfo" with `info` in its %@, looked up at every call.
TOVE_CORE_RESOURCES_EXPORT std::string multipleRunning(std::int64_t count);
TOVE_CORE_RESOURCES_EXPORT std::string runtimeInfo(std::string_view info);
}  // namespace Localized::HomeMatic::RunStatus
