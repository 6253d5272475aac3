// The command service: the registry behind vynDebugCommand_*, "help", remote
// commands and output too large for one message.
#include "dbg_fixture.h"

#include <cctype>

#include "vyn/dbg/CommandService.h"
#include "vyn/mem/memory.h"

using namespace qortest;
using namespace qor::vyn::dbg;
using qor::vyn::CTextWriter;

namespace {

// A command that writes its name and a tag, and its help.
struct CEcho : IDbgCommand {
    // The tag tells two objects registered under one name apart in the output; the line count lets
    // one run overflow a message.
    explicit CEcho(const char* tag, int lines = 1) : mTag(tag), mLines(lines) {}
    void CommandExecute(const HStrNS& name, const qor::res::CResLock& params, CTextWriter* out) override
    {
        ++mRuns;
        // Overwritten on each run, so it tells only whether the latest request carried parameters.
        mHadParams = !params.IsEmpty();
        // The index in each line lets a test prove which lines survived a cut and in what order.
        for (int i = 0; i < mLines; ++i) out->WriteNormal("%s:%s:%d", name.c_str(), mTag.c_str(), i);
    }
    void CommandHelp(const HStrNS&, CTextWriter* out) override { out->WriteNormal("about %s", mTag.c_str()); }
    std::string mTag;
    int mLines;
    int mRuns = 0;
    bool mHadParams = false;
};

class Commands : public DbgTest {
protected:
    void SetUp() override
    {
        // The runtime has to be up first, because the names interned below depend on it. The
        // manager then becomes the default instance before the service starts, and the client
        // subscribes last.
        DbgTest::SetUp();
        ASSERT_TRUE(mMgr.Init());
        CDebugMgr::s_pDefaultInstance = &mMgr;
        ASSERT_TRUE(mService.Init(&mMgr));
        ASSERT_TRUE(mMgr.SuscribeClient(HStrNS("Command"), &mClient));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the service withdraws its response from the manager while that
        // manager is still running. One test ends the service itself, so this can be a second End.
        mService.End();
        CDebugMgr::s_pDefaultInstance = nullptr;
        mMgr.End();
        DbgTest::TearDown();
    }
    // The lines of every "CommandOutput" so far, one string per message.
    std::vector<std::string> Outputs() const
    {
        std::vector<std::string> out;
        for (const TSentMsg& msg : mMgr.Sent("CommandOutput")) {
            std::string text;
            // Each line becomes its numeric kind, a space and the text, so an error "x" reads "3
            // x".
            for (const auto& line : msg.mLines) text += std::to_string(line.first) + " " + line.second + "\n";
            out.push_back(text);
        }
        return out;
    }
    void Run(const std::string& text)
    {
        // Earlier messages are dropped so that Outputs shows only what this request produced.
        mMgr.mSent.clear();
        ASSERT_TRUE(mMgr.Deliver("RemoteCommand", &mClient, text));
    }

    CRecordingMgr mMgr;
    CDebugService_Command mService;
    int mClient = 0;
};

TEST_F(Commands, HelpListsNamesInRegistrationOrderAndExplainsEachObject)
{
    CEcho a("a"), b("b");
    EXPECT_EQ(qor::vynDebugCommand_Add(HStrNS("zoom"), &a), &a);
    EXPECT_EQ(qor::vynDebugCommand_Add(HStrNS("alpha"), &b), &b);
    // After this, "zoom" holds a then b, and b also answers to "alpha". The cases below rely on
    // both facts.
    EXPECT_EQ(qor::vynDebugCommand_Add(HStrNS("zoom"), &b), &b);
    EXPECT_EQ(qor::vynDebugCommand_Add(HStrNS("none"), nullptr), nullptr);
    struct TCase {
        const char* request;
        std::vector<std::string> outputs; // "kind text" lines; 1 normal, 2 title, 3 error
    };
    // Help for a name with two objects arrives as one message, whereas running that name sends one
    // message per object.
    const TCase cases[] = {
        {"{ .Command help }", {"2 Available Commands:\n1     help\n1     zoom\n1     alpha\n"}},
        {"{ .Command help .Params [ zoom ] }",
         {"2 > Help for command 'zoom'.\n1 about a\n2 > Help for command 'zoom'.\n1 about b\n"}},
        {"{ .Command help .Params [ help ] }", {"2 > Help for command 'help'.\n"}},
        {"{ .Command help .Params [ nothing ] }", {"3 Command 'nothing' not found\n"}},
        {"{ .Command help .Params [ 12 ] }", {"3 Error retrieving command name\n"}},
        // Every object of the name runs, each output its own message.
        {"{ .Command zoom }", {"1 zoom:a:0\n", "1 zoom:b:0\n"}},
        // Unknown names and requests without a name are ignored.
        {"{ .Command unknown }", {}},
        {"{ .Params [ zoom ] }", {}},
        {"{ .Command \"zoom\" }", {"1 zoom:a:0\n", "1 zoom:b:0\n"}},
        {"{ .Command 12 }", {}},
    };
    // Names are interned ignoring case, the first spelling in the process
    // winning: the lines are compared in lower case.
    const auto lower = [](std::vector<std::string> lines) {
        for (std::string& line : lines)
            for (char& ch : line) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return lines;
    };
    for (const TCase& c : cases) {
        Run(c.request);
        EXPECT_EQ(lower(Outputs()), lower(c.outputs)) << c.request;
    }
    // Only the two "zoom" requests count; asking for help on "zoom" goes through CommandHelp,
    // which leaves mRuns alone.
    EXPECT_EQ(a.mRuns, 2);
    Run("{ .Command alpha .Params { .x 1 } }");
    EXPECT_TRUE(b.mHadParams);
    // The registry keeps plain pointers and these objects live on the stack, so they must leave it
    // before the test body returns; TearDown comes later.
    qor::vynDebugCommand_Remove(&a);
    qor::vynDebugCommand_Remove(&b);
}

TEST_F(Commands, RemovalByObjectByNameAndDeletion)
{
    CEcho a("a"), b("b");
    for (const char* name : {"one", "two", "three"}) (void)qor::vynDebugCommand_Add(HStrNS(name), &a);
    (void)qor::vynDebugCommand_Add(HStrNS("two"), &b);
    // One object under three names goes from all three; a name with another
    // object stays.
    EXPECT_EQ(qor::vynDebugCommand_Remove(&a), &a);
    EXPECT_EQ(qor::vynDebugCommand_Find(HStrNS("one")), nullptr);
    // The name "two" survives with b alone, although a was registered under it first.
    EXPECT_EQ(qor::vynDebugCommand_Find(HStrNS("two")), &b);
    // The service registers "help" itself, hence two names with only one added here.
    ASSERT_EQ(mService.GetListeners().size(), 2u); // help, two
    // By name: the first object of the name only.
    (void)qor::vynDebugCommand_Add(HStrNS("two"), &a);
    // With a added again after b, the order under "two" is b, a. Three removals by name therefore
    // give b, a and then null.
    EXPECT_EQ(qor::vynDebugCommand_Remove(HStrNS("two")), &b);
    EXPECT_EQ(qor::vynDebugCommand_Find(HStrNS("two")), &a);
    EXPECT_EQ(qor::vynDebugCommand_Remove(HStrNS("two")), &a);
    EXPECT_EQ(qor::vynDebugCommand_Remove(HStrNS("two")), nullptr);

    // Deleting answers true only for a command the registry held.
    CEcho* owned = qor::vyn::mem::New<CEcho>("owned");
    // Allocated through the engine's allocator because the registry is asked to destroy it; the
    // test does not free it.
    ASSERT_NE(owned, nullptr);
    CEcho stranger("stranger");
    // This object is on the stack, so a refusal must also leave it undestroyed.
    EXPECT_FALSE(qor::vynDebugCommand_Delete(&stranger));
    // The cast selects the overload taking an object rather than the one taking a name.
    EXPECT_FALSE(qor::vynDebugCommand_Delete(static_cast<IDbgCommand*>(nullptr)));
    (void)qor::vynDebugCommand_Add(HStrNS("x"), owned);
    (void)qor::vynDebugCommand_Add(HStrNS("y"), owned);
    // One call must clear both "x" and "y"; an entry left under either would point at a destroyed
    // object.
    EXPECT_TRUE(qor::vynDebugCommand_Delete(owned));
    EXPECT_EQ(qor::vynDebugCommand_Find(HStrNS("y")), nullptr);
    CEcho* byName = qor::vyn::mem::New<CEcho>("byName");
    (void)qor::vynDebugCommand_Add(HStrNS("z"), byName);
    EXPECT_TRUE(qor::vynDebugCommand_Delete(HStrNS("z")));
    EXPECT_FALSE(qor::vynDebugCommand_Delete(HStrNS("z")));
}

TEST_F(Commands, WithoutADefaultManagerNothingIsRegistered)
{
    CEcho a("a");
    CDebugMgr::s_pDefaultInstance = nullptr;
    EXPECT_EQ(qor::vynDebugCommand_Add(HStrNS("lost"), &a), nullptr);
    EXPECT_EQ(qor::vynDebugCommand_Remove(&a), nullptr);
    EXPECT_FALSE(qor::vynDebugCommand_Delete(HStrNS("lost")));
    // The manager is restored before the lookup, so the null result shows that nothing was stored,
    // not merely that no manager was there to ask.
    CDebugMgr::s_pDefaultInstance = &mMgr;
    EXPECT_EQ(qor::vynDebugCommand_Find(HStrNS("lost")), nullptr);
    // Ending the service withdraws its "RemoteCommand" answer.
    const std::size_t responses = mMgr.ResponseCount();
    mService.End();
    // Compared with the earlier count, so responses registered by others do not matter.
    EXPECT_EQ(mMgr.ResponseCount(), responses - 1);
}

TEST_F(Commands, OutputTooLargeForOneMessageIsCutWithAClosingErrorLine)
{
    CEcho flood("f", 4000);
    (void)qor::vynDebugCommand_Add(HStrNS("flood"), &flood);
    Run("{ .Command flood }");
    const std::vector<TSentMsg> sent = mMgr.Sent("CommandOutput");
    ASSERT_EQ(sent.size(), 1u);
    const auto& lines = sent[0].mLines;
    // The exact number of lines that fit is left open; only a plausible range is required.
    ASSERT_GT(lines.size(), 100u);
    ASSERT_LT(lines.size(), 4000u);
    // The last line is skipped because it is the closing error; those before it must be an
    // unbroken run from index 0.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_EQ(lines[i].second, "flood:f:" + std::to_string(i));
    EXPECT_EQ(lines.back().first, CTextWriter::TLineInfo::eError);
    // The closing line is not counted as output. With 1001 lines received, 1000 are kept and the
    // text must report 3000 of 4000.
    EXPECT_EQ(lines.back().second,
              "output cut: " + std::to_string(4000 - (lines.size() - 1)) + " of 4000 lines did not fit in one message");
    qor::vynDebugCommand_Remove(&flood);
}

} // namespace
