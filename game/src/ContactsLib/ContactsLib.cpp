// The composer and the picker with their trigger, result and acknowledge
// states.
#include "ContactsLib/ContactsLib.h"

#include <ctime>
#include <memory>
#include <optional>

#include "ContactsLib/MimeMail.h"
#include "ContactsLib/VCard.h"
#include "SysInfoLib/Files.h"
#include "SysInfoLib/HeapText.h"
#include "vyn/time/clock.h"

using namespace qor::contacts;
using namespace qor::platformlibs;

namespace {

// The library's whole state, held by sLib between CL_Init and CL_Shutdown. Composer and picker
// keep separate state numbers, so acknowledging one leaves the other alone. mMail holds a value
// exactly while a mail is open, and mValue only between a pick and its acknowledgement or the next
// opening.
struct TContacts {
    int mComposeResult = 0;
    int mContactsResult = 0;
    std::optional<std::string> mValue;
    bool mSupported = false, mChecked = false;
    std::optional<TCLComposedMail> mMail;
    bool mPickerOpen = false;
    std::vector<TCardEmail> mEntries;
    std::string mLastMail;
};

std::unique_ptr<TContacts> sLib;
// Kept outside TContacts, so the path can be set before CL_Init and outlives CL_Shutdown.
std::string sContactsFile;
// Also outlives CL_Shutdown: numbering goes on within one run and starts at 1 again in the next.
unsigned sMailNumber = 0;

// Turns the composed mail into a TMimeMail and writes it below "Mail/" in `folder`. The caller
// must have checked sLib, since the path is stored there on success.
bool WriteMail(const TCLComposedMail& composed, const char* folder)
{
    TMimeMail mail;
    mail.mTo = composed.mTo;
    mail.mCc = composed.mCc;
    mail.mBcc = composed.mBcc;
    mail.mSubject = composed.mSubject;
    mail.mBody = composed.mBody;
    mail.mHtml = composed.mHtml;
    // The name alone decides whether there is an attachment, which is why CL_TriggerComposeMail
    // gives a name to each file it has read. An empty file is thus still attached.
    mail.mHasAttachment = !composed.mAttachmentName.empty();
    mail.mAttachmentName = composed.mAttachmentName;
    mail.mAttachmentMime = composed.mAttachmentMime;
    mail.mAttachmentBytes = composed.mAttachmentBytes;
    const std::time_t now = static_cast<std::time_t>(qor::vyn::time::GetUnivelsalTime());
    std::tm utc{};
    char date[64] = {};
    // If the time can't be broken down, the date stays empty and WriteMimeMail leaves out the
    // header. "+0000" fits because gmtime_r gives UTC.
    if (gmtime_r(&now, &utc)) std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    mail.mDate = date;
    const std::string dir = SavePath(std::string("Mail/") + folder);
    if (!MakeFolders(dir)) return false;
    // Named by the time and a count, never by anything the mail holds.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The count goes up on each attempt, so a taken name such as "1700000000-1.eml" is
        // followed by "1700000000-2.eml". This matters when two runs write within the same second.
        const std::string path = dir + "/" + std::to_string(now) + "-" + std::to_string(++sMailNumber) + ".eml";
        if (FileExists(path)) continue;
        // A failed write ends the loop; only a name already in use leads to another attempt.
        if (!WriteFileAtomically(path, WriteMimeMail(mail), 0600)) return false;
        sLib->mLastMail = path;
        return true;
    }
    return false;
}

} // namespace

void CL_Configure(const std::string& contactsFile) { sContactsFile = contactsFile; }
void CL_Init()
{
    // A second call keeps the present state, including an open mail or picker.
    if (!sLib) sLib = std::make_unique<TContacts>();
}
void CL_Shutdown() { sLib.reset(); }

bool CL_IsComposeMailSupported()
{
    if (!sLib) return false;
    // The composer is the game's own screen: always there.
    sLib->mSupported = true;
    sLib->mChecked = true;
    return sLib->mSupported;
}
bool CL_CanComposeMail() { return sLib && sLib->mChecked && sLib->mSupported; }

// Null texts become empty ones. A mail that is already open is replaced without being written.
void CL_TriggerComposeMail(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                           bool isHtml, const char* attachFile, const char* attachMime, const char* attachTitle)
{
    if (!sLib) return;
    TCLComposedMail mail;
    mail.mTo = to ? to : "";
    mail.mCc = cc ? cc : "";
    mail.mBcc = bcc ? bcc : "";
    mail.mSubject = subject ? subject : "";
    mail.mBody = body ? body : "";
    mail.mHtml = isHtml;
    // When the file can't be read the composer still opens, only without an attachment: the name
    // stays empty, so WriteMail ignores the bytes. The size passed is 16 MiB.
    if (attachFile && ReadWholeFile(attachFile, 16u << 20, mail.mAttachmentBytes)) {
        mail.mAttachmentMime = attachMime ? attachMime : "";
        mail.mAttachmentName = attachTitle && *attachTitle ? attachTitle : "attachment";
    }
    sLib->mMail = std::move(mail);
    sLib->mComposeResult = kCLComposeOpen;
}

int CL_GetTriggerComposeMailResult() { return sLib ? sLib->mComposeResult : 0; }
void CL_AcknowledgeTriggerComposeMailResult()
{
    if (sLib) sLib->mComposeResult = kCLComposeIdle;
}
// The pointer leads into sLib. It dangles after CL_FinishComposeMail or CL_Shutdown, and a new
// trigger changes the mail behind it.
const TCLComposedMail* CL_GetComposedMail() { return sLib && sLib->mMail ? &*sLib->mMail : nullptr; }
void CL_SetComposedMailTo(const char* to)
{
    if (sLib && sLib->mMail) sLib->mMail->mTo = to ? to : "";
}

void CL_FinishComposeMail(ECLComposeOutcome outcome)
{
    if (!sLib || !sLib->mMail) return;
    switch (outcome) {
    case ECLComposeOutcome::eCancel: sLib->mComposeResult = kCLComposeCancelled; break;
    case ECLComposeOutcome::eSend:
        sLib->mComposeResult = WriteMail(*sLib->mMail, "outbox") ? kCLComposeSent : kCLComposeFailed;
        break;
    case ECLComposeOutcome::eSave:
        sLib->mComposeResult = WriteMail(*sLib->mMail, "drafts") ? kCLComposeSaved : kCLComposeFailed;
        break;
    }
    // The mail is dropped even when writing failed, so a second finish does nothing and the result
    // stays until it is acknowledged or a new mail is triggered.
    sLib->mMail.reset();
}

std::string CL_GetLastMailPath() { return sLib ? sLib->mLastMail : std::string(); }

// Reads the card file anew each time, so changes to it show at the next opening. Without a
// readable file the picker still opens, with no rows.
void CL_TriggerOpenContacts()
{
    if (!sLib) return;
    sLib->mContactsResult = kCLContactsOpen;
    sLib->mValue.reset();
    sLib->mEntries.clear();
    std::string card;
    if (!sContactsFile.empty() && ReadWholeFile(sContactsFile, kMaxCardFileBytes, card))
        sLib->mEntries = ReadCardEmails(card.data(), card.size());
    sLib->mPickerOpen = true;
}

// Rows stand in the order of mEntries, one per entry, because CL_PickContact uses the row number
// as the index there. Leaving out or sorting rows here would pick the wrong address.
std::vector<std::string> CL_GetContactsRows()
{
    std::vector<std::string> rows;
    if (!sLib || !sLib->mPickerOpen) return rows;
    for (const auto& e : sLib->mEntries)
        rows.push_back(e.mName.empty() ? e.mAddress : e.mName + " <" + e.mAddress + ">");
    return rows;
}

void CL_PickContact(int index)
{
    // A bad index leaves the picker open and its state unchanged.
    if (!sLib || !sLib->mPickerOpen || index < 0 || static_cast<std::size_t>(index) >= sLib->mEntries.size()) return;
    sLib->mValue = sLib->mEntries[static_cast<std::size_t>(index)].mAddress;
    sLib->mPickerOpen = false;
    sLib->mContactsResult = kCLContactsPicked;
}

void CL_CancelContacts()
{
    if (!sLib || !sLib->mPickerOpen) return;
    sLib->mPickerOpen = false;
    sLib->mContactsResult = kCLContactsCancelled;
}

int CL_GetTriggerOpenContactsResult() { return sLib ? sLib->mContactsResult : 0; }
char* CL_GetTriggerOpenContactsValue() { return sLib && sLib->mValue ? CopyText(*sLib->mValue) : nullptr; }
// Drops the value together with the state, so the value must be fetched first.
void CL_AcknowledgeTriggerOpenContactsResult()
{
    if (!sLib) return;
    sLib->mContactsResult = kCLContactsIdle;
    sLib->mValue.reset();
}
