#pragma once
// The mail and contacts library: a mail composer and a people picker, each
// a screen of the game that the game triggers, polls through a small state
// number and acknowledges.
//
// On this platform the composer writes the mail as a MIME message (.eml)
// into the save folder: "Mail/outbox/" when sent, "Mail/drafts/" when
// saved; nothing is delivered from here. The picker lists the e-mail
// entries of the vCard file the settings name. Main thread only. Before
// CL_Init and after CL_Shutdown every function does nothing and answers 0,
// false or null. Returned texts are heap copies freed with std::free.
#include <string>
#include <vector>

// Composer states.
enum : int {
    kCLComposeIdle = 0,
    kCLComposeOpen,
    kCLComposeFailed,
    kCLComposeSent,
    kCLComposeCancelled,
    kCLComposeSaved
};
// Picker states.
enum : int { kCLContactsIdle = 0, kCLContactsOpen = 1, kCLContactsPicked = 3, kCLContactsCancelled = 4 };

// The vCard file the picker reads (empty: no address book, so no entries).
void CL_Configure(const std::string& contactsFile);

void CL_Init();
void CL_Shutdown();
bool CL_IsComposeMailSupported();
// False until CL_IsComposeMailSupported has been asked once.
bool CL_CanComposeMail();
void CL_TriggerComposeMail(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                           bool isHtml, const char* attachFile, const char* attachMime, const char* attachTitle);
int CL_GetTriggerComposeMailResult();
void CL_AcknowledgeTriggerComposeMailResult();
void CL_TriggerOpenContacts();
int CL_GetTriggerOpenContactsResult();
// A copy of the picked value; null when none is held.
char* CL_GetTriggerOpenContactsValue();
void CL_AcknowledgeTriggerOpenContactsResult();

// The screens' answers (the composer's buttons, the picker's rows).
enum class ECLComposeOutcome { eSend, eSave, eCancel };
// Ends the open composer: send and save write the message (a write that
// fails is state 2).
void CL_FinishComposeMail(ECLComposeOutcome outcome);
// What the open composer holds, for its screen.
struct TCLComposedMail {
    std::string mTo, mCc, mBcc, mSubject, mBody;
    bool mHtml = false;
    std::string mAttachmentName, mAttachmentMime, mAttachmentBytes;
};
[[nodiscard]] const TCLComposedMail* CL_GetComposedMail();
// The open composer's recipient as the player set it (the people picker's
// value); nothing while no composer is open.
void CL_SetComposedMailTo(const char* to);
// The open picker's rows: "name <address>" per e-mail entry.
[[nodiscard]] std::vector<std::string> CL_GetContactsRows();
// Picks row `index` (out of range: nothing) or cancels.
void CL_PickContact(int index);
void CL_CancelContacts();
// The path of the last message written (empty: none).
[[nodiscard]] std::string CL_GetLastMailPath();
