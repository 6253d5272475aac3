// The state machines' console commands over a selection the test controls:
// the listings, a request sent, events logged through the debug view,
// snapshots, the control parameters' lines, the helps, and what each
// command says when the selecting tool is inactive or holds no machine.
#include <string>
#include <vector>

#include "ctl_fixture.h"
#include "gut/anm/CStateMachine.h"
#include "gut/anm/StateMachineCommands.h"
#include "gut/anm/StateMachineDebug.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "res/parser.h"
#include "res/CUnmanagedRes.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/writer/CTextWriter.h"

namespace ctltest {
namespace {

using Lines = std::vector<std::string>;

// What the graphics debug module would answer.
class CFakeSelection : public IDbgSelection {
public:
    // False means the tool is inactive and leaves the frame untouched. True with an empty frame
    // means it is active with nothing selected, and the commands answer these two differently.
    bool GetDbgSelection(gfxScnFrame& frame) const override
    {
        if (!mActive) return false;
        frame = mFrame;
        return true;
    }
    bool mActive = true;
    gfxScnFrame mFrame;
};

// A parameter list written as text; the empty text gives no list at all.
class CParams {
public:
    // With empty text mRoot stays unset, so the command gets no list. The text "[ ]" does parse,
    // into a list without elements.
    explicit CParams(const std::string& text)
    {
        if (text.empty()) return;
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        EXPECT_TRUE(res::CTextParser::Load(&in, mDoc)) << text;
        mRoot = res::CResLock(static_cast<const res::CRes*>(&mDoc));
    }
    // The lock lets go while the document it points into is still alive.
    ~CParams() { mRoot.Reset(); }
    res::CUnmanagedRes mDoc;
    res::CResLock mRoot;
};

// Flattens the writer's lines into strings whose first letter gives the kind: E for an error, T
// for a title, N for the rest. One comparison then checks kind, text, order and number of lines; a
// line with no text keeps just its prefix.
Lines Read(const vyn::CTextWriter& out)
{
    Lines lines;
    for (int i = 0; i < out.GetLineCount(); ++i) {
        const auto& line = out.GetLine(i);
        const char* kind = line.mType == line.eError ? "E " : line.mType == line.eTittle ? "T " : "N ";
        lines.push_back(kind + std::string(line.mText ? line.mText : ""));
    }
    return lines;
}

// The two-state machine ("Idle", "Move", joined by the request "Move"; the
// requests "Move" and "Stop"; the control parameter "Blend") on a hero that
// the fake tool has selected.
class SMCommands : public CCtlTest {
protected:
    void SetUp() override
    {
        CCtlTest::SetUp();
        mFile = PutSkater("machine.kxb", TSkater::eMachine);
        mRes = mMachines.GetRes(mFile);
        ASSERT_TRUE(mRes.IsValid());
        mHero = std::make_unique<THero>();
        mMachine = gutStateMachine(mRes);
        mHero->mObj->SetAnimController(mMachine.GetAnimController());
        // One update lets the network enter its first state, so a test begins in "Idle".
        mMachine.Update(40);
        mSelection.mFrame = gfxScnFrame(mHero->mObj);
        // The manager gets the address of a member of this fixture, so TearDown has to take it
        // back before the fixture goes.
        Mgr()->SetDbgSelection(&mSelection);
        ASSERT_NE(Commands(), nullptr);
    }
    void TearDown() override
    {
        // Users go before what they use: first the selection, then the hero whose object holds the
        // controller, then the machine's handle, and last the resource the machine was made from.
        Mgr()->SetDbgSelection(nullptr);
        mSelection.mFrame = gfxScnFrame();
        mHero.reset();
        mMachine = gutStateMachine();
        mRes = gutStateMachineRes();
        vynGetDebugDesktop().Destroy();
        CCtlTest::TearDown();
    }
    CStateMachineCommands* Commands() const { return Mgr()->GetCommands(); }
    // Each call has its own writer, so the result holds the lines of this one command. The list is
    // a local that lives until the command has returned.
    Lines Run(const char* name, const std::string& params = "")
    {
        const CParams list(params);
        vyn::CTextWriter out;
        EXPECT_TRUE(out.Init());
        Commands()->CommandExecute(HStrNS(name), list.mRoot, &out);
        return Read(out);
    }
    // The list runs from the outermost state to the innermost, so the last entry is the one
    // wanted. A depth of 0 gives an empty string instead of reading index -1.
    std::string Active() const
    {
        const unsigned depth = mMachine.GetActiveStateDepth();
        return depth ? mMachine.GetActiveStateList()[depth - 1].GetName() : "";
    }
    std::string Bundle() const { return mFile.GetFullName().c_str(); }

    vyn::io::CFileId mFile;
    CFakeSelection mSelection;
    gutStateMachineRes mRes;
    std::unique_ptr<THero> mHero;
    gutStateMachine mMachine;
};

TEST_F(SMCommands, ListingsAndRequestsOfTheSelectedMachine)
{
    ASSERT_EQ(Active(), "Idle");
    const struct {
        const char* command;
        const char* params;
        Lines expect;
    } cases[] = {
        {"LogStateMachineRequests", "", {"T Requests for state machine " + Bundle(), "N Move", "N Stop"}},
        {"logstatemachinestate", "", {"T State for state machine " + Bundle(), "N Idle"}},
        {"LogStateMachineControlParams", "", {"T Control Params for state machine " + Bundle(), "N Blend : 0.000000"}},
        // The name must be a string: an identifier, a number or nothing is refused.
        {"SendRequest", "[ 'Move' ]", {"E Request name must be specified"}},
        {"SendRequest", "[ 3 ]", {"E Request name must be specified"}},
        {"SendRequest", "[ ]", {"E Request name must be specified"}},
        {"SendRequest", "", {"E Request name must be specified"}},
        // Names are text, never formats.
        {"SendRequest", "[ \"%s%n\" ]", {"E Request %s%n sent failed"}},
        {"SendRequest", "[ \"Jump\" ]", {"E Request Jump sent failed"}},
        {"Bogus", "", {}},
    };
    // The lower-case row shows that command names match in whatever case they are typed. An
    // unknown command writes nothing, not even an error.
    for (const auto& c : cases) EXPECT_EQ(Run(c.command, c.params), c.expect) << c.command << " " << c.params;
    EXPECT_EQ(Active(), "Idle");

    EXPECT_EQ(Run("SendRequest", "[ \"Move\" ]"), (Lines{"N Request Move sent successfully"}));
    // The reply tells that the request was accepted; the state is checked after one more update,
    // by which the network has made the transition.
    mMachine.Update(40);
    EXPECT_EQ(Active(), "Move");
    EXPECT_EQ(Run("LogStateMachineState"), (Lines{"T State for state machine " + Bundle(), "N Move"}));
}

TEST_F(SMCommands, WithoutAMachineEachCommandSaysWhatItMisses)
{
    // The first group reports a missing machine as an error; the second stays silent about it and
    // at most passes on the tool's own error.
    const char* const needMachine[] = {"SendRequest", "TakeSnapshots", "PlaySnapshots", "StopSnapshots"};
    const char* const quiet[] = {"LogStateMachineEvent", "CancelLogStateMachineEvent", "LogStateMachineRequests",
                                 "LogStateMachineState", "LogStateMachineControlParams"};
    const std::string request = "[ \"Move\" ]";
    // SendRequest checks its name first, so it needs a valid one here; otherwise it would stop at
    // the name error and never reach the missing machine.
    auto paramsOf = [&](const char* name) { return std::string(name) == "SendRequest" ? request : ""; };

    // The tool is active: no selection, an object whose controller is no
    // state machine.
    THero plain("Plain");
    const gfxScnFrame frames[] = {gfxScnFrame(), gfxScnFrame(plain.mObj)};
    for (const gfxScnFrame& frame : frames) {
        mSelection.mFrame = frame;
        for (const char* name : needMachine)
            EXPECT_EQ(Run(name, paramsOf(name)), (Lines{"E No state machine selected"})) << name;
        for (const char* name : quiet) EXPECT_EQ(Run(name), Lines{}) << name;
    }

    // The tool is inactive: its error first, then the missing machine.
    mSelection.mFrame = gfxScnFrame(mHero->mObj);
    // The hero is selected again, so the inactive tool is all that keeps the commands from its
    // machine.
    mSelection.mActive = false;
    const std::string inactive = "E GfxDebugMode must be active for this command";
    for (const char* name : needMachine)
        EXPECT_EQ(Run(name, paramsOf(name)), (Lines{inactive, "E No state machine selected"})) << name;
    for (const char* name : quiet) EXPECT_EQ(Run(name), (Lines{inactive})) << name;
    EXPECT_EQ(Run("SendRequest", "[ 'Move' ]"), (Lines{"E Request name must be specified"}))
        << "the name is checked before the selection";

    // Nothing answers for the selection (no application): nothing is written.
    Mgr()->SetDbgSelection(nullptr);
    for (const char* name : quiet) EXPECT_EQ(Run(name), Lines{}) << name;
    // Unlike with the inactive tool, no line about GfxDebugMode comes before the error.
    for (const char* name : needMachine)
        EXPECT_EQ(Run(name, paramsOf(name)), (Lines{"E No state machine selected"})) << name;
    // LogStateMachineEvent ran several times above, and none of those runs made a view for the
    // hero's machine.
    EXPECT_EQ(mMachine.Get()->GetDbgInfo(), nullptr);
}

TEST_F(SMCommands, EventsAreLoggedThroughTheMachinesView)
{
    EXPECT_TRUE(Run("LogStateMachineEvent", "[ 'Sounds' ]").empty());
    CStateMachineDbg* view = mMachine.Get()->GetDbgInfo();
    ASSERT_NE(view, nullptr) << "the view is made for the log";
    // Found at index 0 although it was logged as "Sounds": event names compare without case.
    EXPECT_EQ(view->FindEventLog(HStrNS("sounds")), 0);
    EXPECT_TRUE(mMachine.IsEventTracked(HStrNS("Sounds")));

    // A string is not an event name: the empty name is logged.
    EXPECT_TRUE(Run("LogStateMachineEvent", "[ \"Steps\" ]").empty());
    // A name that is not logged gives the number of logs. "Sounds" has index 0 and the empty name
    // index 1, so 2 means that "Steps" was not found.
    EXPECT_EQ(view->FindEventLog(HStrNS("Steps")), 2);
    EXPECT_EQ(view->FindEventLog(HStrNS("")), 1);

    EXPECT_TRUE(Run("CancelLogStateMachineEvent", "[ 'SOUNDS' ]").empty());
    EXPECT_FALSE(mMachine.IsEventTracked(HStrNS("Sounds")));
    // The log of the empty name is the one left.
    EXPECT_EQ(view->GetEventLogCount(), 1u);

    // Without a running tool nothing is made.
    gutStateMachine other(mRes);
    // Declared after its machine and so destroyed before it, the same order TearDown keeps for the
    // hero.
    THero second("Second");
    second.mObj->SetAnimController(other.GetAnimController());
    mSelection.mFrame = gfxScnFrame(second.mObj);
    // The frame still names an object with a machine, so the missing selection source alone
    // accounts for no view being made.
    Mgr()->SetDbgSelection(nullptr);
    EXPECT_TRUE(Run("LogStateMachineEvent", "[ 'Sounds' ]").empty());
    EXPECT_EQ(other.Get()->GetDbgInfo(), nullptr);
}

TEST_F(SMCommands, SnapshotsAreTakenPlayedFromTheOldestAndStopped)
{
    EXPECT_TRUE(Run("TakeSnapshots").empty());
    EXPECT_EQ(mMachine.Get()->GetSnapshotMode(), CStateMachine::eRecording);
    // Ten updates of 100 ms make a recording of about a second, well below the minute that
    // PlaySnapshots reaches back.
    for (int i = 0; i < 10; ++i) mMachine.Update(100);
    ASSERT_GT(mMachine.GetSnapshotsTotalDuration(), 0u);

    // Playback is asked for while the machine still records; no StopSnapshots is needed in
    // between.
    EXPECT_TRUE(Run("PlaySnapshots").empty());
    EXPECT_EQ(mMachine.Get()->GetSnapshotMode(), CStateMachine::ePlaying);
    // A recording shorter than a minute plays whole, from its first frame.
    EXPECT_FLOAT_EQ(mMachine.Get()->GetSnapshotFrame(), 0.f);
    EXPECT_FALSE(mMachine.IsSnapshotsPlayFinished());
    EXPECT_FLOAT_EQ(mMachine.GetSnapshotsSpeed(), 1.f);

    EXPECT_TRUE(Run("StopSnapshots").empty());
    EXPECT_EQ(mMachine.Get()->GetSnapshotMode(), CStateMachine::eIdle);
}

TEST_F(SMCommands, HelpsAreOneLineAndListingsHaveNone)
{
    const struct {
        const char* name;
        Lines expect;
    } cases[] = {
        {"LogStateMachineEvent", {"N Logs current selected state machine events"}},
        {"cancellogstatemachineevent", {"N Cancels Logs current selected state machine events"}},
        {"SendRequest", {"N Sends a request to selected state machine"}},
        {"TakeSnapshots", {"N Begins taking snapshots from selected statemachine"}},
        {"PlaySnapshots",
         {"N Ends taking snapshots from selected statemachine and begins playing snapshots previously recorded"}},
        {"StopSnapshots", {"N Stops snapshots. stops taking snapshots and stops playing them"}},
        {"LogStateMachineRequests", {}},
        {"LogStateMachineState", {}},
        {"LogStateMachineControlParams", {}},
        {"Bogus", {}},
    };
    // An empty expectation means that the help writes no line at all, as for the listings and for
    // an unknown name.
    for (const auto& c : cases) {
        vyn::CTextWriter out;
        ASSERT_TRUE(out.Init());
        Commands()->CommandHelp(HStrNS(c.name), &out);
        EXPECT_EQ(Read(out), c.expect) << c.name;
    }
}

TEST_F(SMCommands, ControlParametersAreListedByTheirTypeDirectOrPointed)
{
    // The table keeps only the addresses of these two, so they are declared before it and outlive
    // it.
    float pointedFloat = 0.25f;
    unsigned int pointedCount = 7;
    CPropTable table;
    (void)table.Add(TPropName("Speed"), 1.5f);
    (void)table.AddPointer(TPropName("Speed2"), &pointedFloat);
    (void)table.Add(TPropName("Count"), 3u);
    (void)table.AddPointer(TPropName("Count2"), &pointedCount);
    (void)table.Add(TPropName("On"), true);
    (void)table.Add(TPropName("Off"), false);
    (void)table.Add(TPropName("Dir"), GVec3<float>(1.f, -2.f, 0.5f));
    (void)table.Add(TPropName("Turn"), numeric::TQuaternion<float>(0.f, 0.5f, -1.f, 1.f));
    (void)table.Add(TPropName("Signed"), -4);
    // Lines follow the order of the Add calls. Floats print with six decimals, a quaternion prints
    // its real part last, and the signed integer, a type the listing has no format for, prints as
    // question marks.
    const Lines expect = {
        "N Speed : 1.500000",
        "N Speed2 : 0.250000",
        "N Count : 3",
        "N Count2 : 7",
        "N On : true",
        "N Off : false",
        "N Dir : TVec3( 1.000000, -2.000000, 0.500000)",
        "N Turn : TQuat(0.000000i + 0.500000j + -1.000000k +1.000000)",
        "N Signed : ???",
    };
    ASSERT_EQ(table.GetSize(), expect.size());
    // Clears the marks first, so that the check at the end speaks for the listing alone.
    table.ClearAllModified();
    vyn::CTextWriter out;
    ASSERT_TRUE(out.Init());
    // The values are read through the const view of the same table, so entry i here is the i-th
    // one added.
    const CPropTableConst& values = table;
    for (std::uint32_t i = 0; i < values.GetSize(); ++i)
        CStateMachineCommands::LogControlParam(values.GetDef(i), values.GetType(i), values.GetValuePtr(i), &out);
    const Lines got = Read(out);
    // Stops here on a differing count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), expect.size());
    // Interned names keep their first spelling: compared without case.
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_STRCASEEQ(got[i].c_str(), expect[i].c_str());
    EXPECT_FALSE(table.IsAnyModified()) << "listing marks nothing modified";
}

} // namespace
} // namespace ctltest
