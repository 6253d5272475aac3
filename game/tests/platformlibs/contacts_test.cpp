// The mail and contacts library: its states before and after start-up, the
// composer's outcomes and the messages it writes (read back by a mail
// parser), and the picker over a vCard fixture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ContactsLib/ContactsLib.h"
#include "ContactsLib/VCard.h"
#include "SysInfoLib/Files.h"
#include "TempSaveFolder.h"

namespace {

// The library is driven through free functions and keeps its state between calls, so each test
// starts it and shuts it down again. The temporary save folder is a member: it exists before SetUp
// runs and is removed only after TearDown, so it covers the library's whole running time.
class ContactsLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The address book path is set before CL_Init, and TearDown replaces it after the shutdown
        // so that it does not carry over into the next test.
        CL_Configure(QOR_TEST_FIXTURES "/contacts.vcf");
        CL_Init();
    }
    void TearDown() override
    {
        CL_Shutdown();
        CL_Configure("");
    }
    qor::test::CTempSaveFolder mSave;
};

TEST(ContactsLibAbsent, BeforeInitEveryFunctionAnswersNothing)
{
    // Puts the library in its stopped state whichever test ran before; when this test runs first,
    // it is a shutdown without a start.
    CL_Shutdown();
    EXPECT_FALSE(CL_IsComposeMailSupported());
    EXPECT_FALSE(CL_CanComposeMail());
    // The request is dropped, not queued: the result stays 0 instead of becoming kCLComposeOpen.
    CL_TriggerComposeMail("a@b", nullptr, nullptr, "s", "b", false, nullptr, nullptr, nullptr);
    EXPECT_EQ(CL_GetTriggerComposeMailResult(), 0);
    CL_TriggerOpenContacts();
    EXPECT_EQ(CL_GetTriggerOpenContactsResult(), 0);
    EXPECT_EQ(CL_GetTriggerOpenContactsValue(), nullptr);
}

TEST_F(ContactsLibTest, ComposerOutcomesSetTheirStatesUntilAcknowledged)
{
    EXPECT_FALSE(CL_CanComposeMail()); // not asked yet
    // This query changes what CL_CanComposeMail answers, from false before it to true after it, so
    // the order of these three checks matters.
    EXPECT_TRUE(CL_IsComposeMailSupported());
    EXPECT_TRUE(CL_CanComposeMail());
    // A null folder means the outcome writes no message, and the last mail path must then stay as
    // it was.
    const struct {
        ECLComposeOutcome mOutcome;
        int mState;
        const char* mFolder;
    } cases[] = {
        {ECLComposeOutcome::eCancel, kCLComposeCancelled, nullptr},
        {ECLComposeOutcome::eSave, kCLComposeSaved, "Mail/drafts/"},
        {ECLComposeOutcome::eSend, kCLComposeSent, "Mail/outbox/"},
    };
    for (const auto& c : cases) {
        CL_TriggerComposeMail(nullptr, nullptr, nullptr, "Try and beat this!", "<b>Hi</b>", true, nullptr, nullptr,
                              nullptr);
        EXPECT_EQ(CL_GetTriggerComposeMailResult(), kCLComposeOpen);
        // Taken while the composer is open, so the cancelled case can show that finishing did not
        // change the path.
        const std::string before = CL_GetLastMailPath();
        CL_FinishComposeMail(c.mOutcome);
        EXPECT_EQ(CL_GetTriggerComposeMailResult(), c.mState);
        // Send is used for the second call because it would show: a cancelled or saved composer
        // would turn to sent if the call were obeyed.
        CL_FinishComposeMail(ECLComposeOutcome::eSend); // closed: nothing
        EXPECT_EQ(CL_GetTriggerComposeMailResult(), c.mState);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // path begins with the folder.
        if (c.mFolder)
            EXPECT_EQ(CL_GetLastMailPath().rfind(mSave.Path() + c.mFolder, 0), 0u);
        else
            EXPECT_EQ(CL_GetLastMailPath(), before);
        // The outcome stays readable until this call returns the state to 0, which is where the
        // next case starts.
        CL_AcknowledgeTriggerComposeMailResult();
        EXPECT_EQ(CL_GetTriggerComposeMailResult(), 0);
    }
}

TEST_F(ContactsLibTest, TheSentMailIsAMimeMessageAMailParserReadsBack)
{
    const std::string attachment = mSave.Path() + "shot.jpg";
    // The length is given because the data holds a zero byte: without it the string would end
    // after 6 of the 12 bytes, and the test would not show that binary attachments survive.
    ASSERT_TRUE(qor::platformlibs::WriteFileAtomically(attachment, std::string("\xff\xd8jpeg\0bytes", 12)));
    // The recipient carries a line break followed by a Bcc line, and the subject ends in a
    // two-byte UTF-8 character; the parser must report no Bcc and the subject unchanged.
    CL_TriggerComposeMail("ann@example.org\r\nBcc: evil@example.org", "cc@example.org", nullptr,
                          "Try and beat this! \xc3\xa9", "<p>Score: 12 &amp; more</p>\nline two", true,
                          attachment.c_str(), "image/jpeg", "LastScreenGrab.jpg");
    CL_FinishComposeMail(ECLComposeOutcome::eSend);
    ASSERT_EQ(CL_GetTriggerComposeMailResult(), kCLComposeSent);
    // Prints one value per line in the order of the expected text below, though the body itself
    // takes two lines. The doubled backslashes leave Python to read the escapes, and the
    // attachment is compared inside the script so that no raw bytes reach the output.
    const std::string script =
        "import email,sys,email.policy\n"
        "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=email.policy.default)\n"
        "print(m['To']);print(m['Cc']);print(m['Subject']);print(m.get('Bcc'))\n"
        "parts=list(m.iter_parts());print(parts[0].get_content_type());print(parts[0].get_content().strip())\n"
        "print(parts[1].get_filename());print(parts[1].get_content()==b'\\xff\\xd8jpeg\\x00bytes')\n";
    const std::string scriptPath = mSave.Path() + "read.py";
    ASSERT_TRUE(qor::platformlibs::WriteFileAtomically(scriptPath, script));
    // Needs python3 on the path. Standard error is joined to the output so that a Python traceback
    // appears in the failure message when the exit status is not 0.
    const std::string command = "python3 '" + scriptPath + "' '" + CL_GetLastMailPath() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ASSERT_EQ(::pclose(pipe), 0) << out;
    // The injected line stays inside the To header: no Bcc appears.
    EXPECT_EQ(out, "ann@example.org\ncc@example.org\nTry and beat this! \xc3\xa9\nNone\n"
                   "text/html\n<p>Score: 12 &amp; more</p>\nline two\nLastScreenGrab.jpg\nTrue\n");
}

TEST_F(ContactsLibTest, ThePickerListsTheCardsAddressesAndHoldsThePickedOne)
{
    CL_TriggerOpenContacts();
    EXPECT_EQ(CL_GetTriggerOpenContactsResult(), kCLContactsOpen);
    // One row per address, not per card: the first contact has two addresses and fills rows 0 and
    // 1.
    const std::vector<std::string> rows = {"Ann Skater <ann@example.org>", "Ann Skater <ann.work@example.org>",
                                           "Bo Goalie <bo@example.net>"};
    EXPECT_EQ(CL_GetContactsRows(), rows);
    EXPECT_EQ(CL_GetTriggerOpenContactsValue(), nullptr); // none held yet
    CL_PickContact(7);                                    // no such row
    EXPECT_EQ(CL_GetTriggerOpenContactsResult(), kCLContactsOpen);
    // Rows count from 0, so this picks the first contact's second address.
    CL_PickContact(1);
    EXPECT_EQ(CL_GetTriggerOpenContactsResult(), kCLContactsPicked);
    // The caller owns the returned string and releases it with free; after the acknowledgement the
    // function returns null again.
    char* value = CL_GetTriggerOpenContactsValue();
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "ann.work@example.org");
    std::free(value);
    CL_AcknowledgeTriggerOpenContactsResult();
    EXPECT_EQ(CL_GetTriggerOpenContactsResult(), 0);
    EXPECT_EQ(CL_GetTriggerOpenContactsValue(), nullptr);
    CL_TriggerOpenContacts();
    CL_CancelContacts();
    EXPECT_EQ(CL_GetTriggerOpenContactsResult(), kCLContactsCancelled);
    // Without an address book the picker has no rows.
    CL_Configure("");
    // Opens the picker again from the cancelled, unacknowledged state, and without a new CL_Init
    // after the path was changed.
    CL_TriggerOpenContacts();
    EXPECT_TRUE(CL_GetContactsRows().empty());
}

} // namespace
