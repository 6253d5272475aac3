// The graphics console commands on an application with a graphics device
// and a data folder the tests write: help texts, file matching inside the
// data, loading into the graphics debug module, pausing and stepping, and
// finding and selecting scene objects.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics_app_fixture.h"
#include "engine_fixture.h"
#include "gfx/api/animation/CRootAnimable.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "gut/dbg/GfxDbgCommands.h"
#include "vyn/writer/CTextWriter.h"

namespace qor {
namespace {

using Lines = std::vector<std::string>;

class GfxDbgCommandsTest : public CGraphicsAppFixture {
protected:
    void SetUp() override
    {
        SetUpWithGL();
        if (IsSkipped()) return;
        // The names are picked for the matching tests. MyFile.obj and myfolder share a beginning
        // in different letter case, and maps/a fits two files while maps/ab fits one. other.txt
        // parses as a document but holds no group, animation or bundle, so it can be found and
        // still fail to load.
        WriteText("MyFile.obj", "x");
        WriteText("myfolder/inside.txt", "x");
        WriteText("other.txt", "{ .value 1 }");
        std::filesystem::create_directories(mData / std::string("maps"));
        ASSERT_TRUE(WriteBinary(mData / std::string("maps/a.grp"), kGroupDoc));
        ASSERT_TRUE(WriteBinary(mData / std::string("maps/ab.grp"), kGroupDoc));
        StartApp();
        // A failed ASSERT inside StartApp leaves only StartApp, so the failure has to be looked
        // for before mApp is used.
        if (HasFatalFailure()) return;
        mCommands = mApp->GetService<CGfxDbgCommands>();
        ASSERT_NE(mCommands, nullptr);
        ASSERT_TRUE(mApp->GetEngine() && mApp->GetEngine()->GetScene().IsOk());
    }
    void TearDown() override
    {
        // The guard covers a SetUp that was skipped or failed before there was an application.
        if (mApp) mApp->End();
        CAppFixture::TearDown();
    }

    // Runs `name` with the parameter list written as text (empty: none) and
    // answers its lines, each led by its kind: "N " normal, "E " error,
    // "T " title.
    Lines Run(const char* name, const std::string& params = "")
    {
        // An empty text is parsed as an empty list just to keep the parse check valid. The command
        // itself then gets an empty lock, which means no parameter at all and not a list without
        // entries.
        enginetest::CConfigDoc doc(params.empty() ? "[ ]" : params);
        EXPECT_TRUE(doc.mParsed) << params;
        vyn::CTextWriter out;
        EXPECT_TRUE(out.Init());
        mCommands->CommandExecute(CGfxDbgCommands::HStrNS(name), params.empty() ? res::CResLock() : doc.mRoot, &out);
        return Read(out);
    }
    Lines Help(const char* name)
    {
        vyn::CTextWriter out;
        EXPECT_TRUE(out.Init());
        mCommands->CommandHelp(CGfxDbgCommands::HStrNS(name), &out);
        return Read(out);
    }
    // The kind is put in front of the text so that one string comparison checks both. A line
    // without text becomes its kind alone.
    static Lines Read(const vyn::CTextWriter& out)
    {
        Lines lines;
        for (int i = 0; i < out.GetLineCount(); ++i) {
            const auto& line = out.GetLine(i);
            const char* kind = line.mType == line.eError ? "E " : line.mType == line.eTittle ? "T " : "N ";
            lines.push_back(kind + std::string(line.mText ? line.mText : ""));
        }
        return lines;
    }
    // Null while the debug module is not active, so tests assert on it before they follow the
    // pointer.
    CGfxDebugMode* Module() { return mCommands->GetActiveModule(); }
    gfxScene Scene() { return mApp->GetEngine()->GetScene(); }

    // The smallest group the tests load: one object named body, which CreateMesh is expected to
    // leave selected.
    static constexpr const char* kGroupDoc = "{ .Scene { .Childs { .body { .Type 'Object' } } } }";
    CGfxDbgCommands* mCommands = nullptr;
};

TEST_F(GfxDbgCommandsTest, NamesAreRegisteredAndHelpsWritten)
{
    for (const char* name : CGfxDbgCommands::kCommands)
        EXPECT_EQ(vynDebugCommand_Find(CGfxDbgCommands::HStrNS(name)), mCommands) << name;
    const Lines overview = Run("help_gfx");
    ASSERT_EQ(overview.size(), 13u);
    EXPECT_EQ(overview[0], "N EnableGfxDebug        :  Enables gfx debugging module");
    // The help of help_gfx is its own output below a title. The title is spelt as registered,
    // although the request comes in capitals.
    Lines titled = overview;
    titled.insert(titled.begin(), "T > help_gfx Help");
    EXPECT_EQ(Help("HELP_GFX"), titled);
    EXPECT_EQ(Help("Step"), (Lines{"T > Step Help",
                                   "N Steps application a number of millisecons. If not specified 33 millisecods will "
                                   "be used",
                                   "N Sample: Step 10"}));
    EXPECT_EQ(Help("Pause"), (Lines{"T > Pause Help", "N Pauses application"}));
    // An unknown name still gets a title, spelt as it was asked for, but no help lines; running it
    // writes nothing.
    EXPECT_EQ(Help("Bogus"), (Lines{"T > Bogus Help"}));
    EXPECT_TRUE(Run("Bogus").empty());
}

TEST_F(GfxDbgCommandsTest, MatchFileListsBeginningsInsideTheDataOnly)
{
    // The head line repeats the path after it has been tidied: in maps/../../x the first ..
    // cancels maps, which leaves ../x. That still leads out of the data folder, so nothing is
    // listed.
    const struct {
        const char* param;
        Lines expect;
    } cases[] = {
        {"[ 'MyFil' ]", {"N MatchFile List for MyFil:", "N MyFile.obj"}},
        {"[ 'MY' ]", {"N MatchFile List for MY:", "N myfolder/", "N MyFile.obj"}},
        {"[ 'maps/a' ]", {"N MatchFile List for maps/a:", "N maps/a.grp", "N maps/ab.grp"}},
        {"[ 'nothing' ]", {"N No files found for nothing"}},
        // Outside the data nothing is listed, whatever is there.
        {"[ '../' ]", {"N No files found for ../"}},
        {"[ '/etc/pass' ]", {"N No files found for /etc/pass"}},
        {"[ 'maps/../../x' ]", {"N No files found for ../x"}},
    };
    for (const auto& c : cases) {
        Lines got = Run("MatchFile", c.param);
        // Listing order is the file system's: compare as sets after the head line.
        if (got.size() > 2) std::sort(got.begin() + 1, got.end());
        Lines expect = c.expect;
        // Sorted by bytes exactly as the answer was, so capitals come first: MyFile.obj ends up
        // before myfolder/ on both sides. The head line stays in place, and a single file needs no
        // sorting.
        if (expect.size() > 2) std::sort(expect.begin() + 1, expect.end());
        EXPECT_EQ(got, expect) << c.param;
    }
    // Without a parameter the data folder's whole listing.
    const Lines all = Run("matchfile");
    ASSERT_FALSE(all.empty());
    // Only these names are looked for, so whatever else lies in the data folder does not disturb
    // the test.
    for (const char* name : {"N maps/", "N myfolder/", "N MyFile.obj", "N other.txt"})
        EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
}

TEST_F(GfxDbgCommandsTest, ThePackageIsSearchedBeforeTheDevicesFolders)
{
    ASSERT_TRUE(WritePackage("pak", {{"MyPacked.obj", "x"}, {"MyTwo.obj", "x"}}));
    // From here on MatchFile has two places to search. A match in the package ends the search, so
    // the two lists are never mixed.
    ASSERT_TRUE(mApp->MountPakFS(vyn::io::CFileId("pak.pak"), CGfxDbgCommands::HStrNS()));
    const struct {
        const char* param;
        Lines expect;
    } cases[] = {
        // Found in the package: the device's MyFile.obj and myfolder/ stay hidden.
        {"[ 'my' ]", {"N MatchFile List for my:", "N MyPacked.obj", "N MyTwo.obj"}},
        {"[ 'MyT' ]", {"N MatchFile List for MyT:", "N MyTwo.obj"}},
        // Nothing in the package: the device's folders answer.
        {"[ 'other' ]", {"N MatchFile List for other:", "N other.txt"}},
    };
    for (const auto& c : cases) {
        Lines got = Run("MatchFile", c.param);
        std::sort(got.begin() + 1, got.end()); // the package's listing order is its own
        // The expected files are written in sorted order already, which is why only the answer is
        // sorted.
        EXPECT_EQ(got, c.expect) << c.param;
    }
}

TEST_F(GfxDbgCommandsTest, CreateCommandsLoadOneMatchIntoTheActiveModule)
{
    // Two matches: the candidates, nothing loaded.
    EXPECT_EQ(Run("CreateMesh", "[ 'maps/a' ]"),
              (Lines{"E CreateMesh: File maps/a not found", "N Posible Files:", "N maps/a.grp", "N maps/ab.grp"}));
    // The file is resolved before the module is asked for: the ambiguous name above got its
    // candidates with no module active, while this unique one gets as far as the complaint about
    // the module.
    EXPECT_EQ(Run("CreateMesh", "[ 'maps/ab' ]"), (Lines{"E GfxDebugMode must be active for mesh creation"}));
    EXPECT_EQ(Run("CreateAnim", "[ 'other' ]"), (Lines{"E GfxDebugMode must be active for animation creation"}));
    EXPECT_EQ(Run("CreateStateMachine", "[ 'other' ]"),
              (Lines{"E GfxDebugMode must be active for state machine creation"}));
    EXPECT_EQ(Scene().GetGroupCount(), 0u);

    EXPECT_EQ(Run("EnableGfxDebug"), (Lines{"N GfxDebug Module Enabled"}));
    ASSERT_NE(Module(), nullptr);
    // The beginning maps/ab is completed to maps/ab.grp for loading, but the answer repeats the
    // text as typed.
    EXPECT_EQ(Run("CreateMesh", "[ 'maps/ab' ]"), (Lines{"N Mesh maps/ab created."}));
    ASSERT_EQ(Scene().GetGroupCount(), 1u);
    // The group takes the file's name with its extension and without the folder. The comparison
    // ignores letter case.
    EXPECT_STRCASEEQ(Scene().GetGroup(0).GetName().c_str(), "ab.grp");
    EXPECT_STRCASEEQ(Module()->GetSelection().Get()->GetName().c_str(), "body");

    // A file that is no group, animation or bundle: said, and nothing changes.
    const gfx::CScnFrame* selected = Module()->GetSelection().Get();
    // The beginning other fits other.txt alone, so the file is found and the failure comes from
    // loading it. The checks after these commands show that the group count and the selection stay
    // as they were.
    EXPECT_EQ(Run("CreateMesh", "[ 'other' ]"), (Lines{"E CreateMesh: Mesh other could not be loaded"}));
    EXPECT_EQ(Run("CreateAnim", "[ 'other' ]"), (Lines{"E CreateAnim: Animation other could not be loaded"}));
    EXPECT_EQ(Run("CreateStateMachine", "[ 'other' ]"),
              (Lines{"E CreateStateMachine: State Machine other could not be loaded"}));
    EXPECT_EQ(Scene().GetGroupCount(), 1u);
    EXPECT_EQ(Module()->GetSelection().Get(), selected);
    EXPECT_EQ(Run("CreateMesh", "[ '../other' ]"), (Lines{"E CreateMesh: File ../other not found"}));
}

TEST_F(GfxDbgCommandsTest, PauseStepAndResumeMoveTimeOnlyByTheStep)
{
    vyn::time::CScheduler& scheduler = mApp->GetScheduler();
    // Time is still running here, so the step is refused; the cases below need the pause that
    // follows.
    EXPECT_EQ(Run("Step", "[ 10 ]"), (Lines{"E Application must be paused before Step"}));
    EXPECT_EQ(Run("PAUSE"), (Lines{"N Application Paused"}));
    EXPECT_TRUE(scheduler.IsTimePaused());
    const struct {
        const char* param;
        Lines expect;
        // Milliseconds the clock must advance. Missing or unreadable values fall back to 33, and
        // that includes 20ms and -5, since a text has to be a plain number as a whole. Values
        // above 1000 are refused and move nothing. 4000000000 is too large for a signed 32-bit
        // integer and the twenty nines for 64 bits, so a conversion that wrapped would show up
        // here.
        unsigned int moved;
    } cases[] = {
        {"[ 10 ]", {"N Application Updated 10"}, 10},
        {"", {"N Application Updated 33"}, 33},
        {"[ 'ten' ]", {"N Application Updated 33"}, 33},
        {"[ 1000 ]", {"N Application Updated 1000"}, 1000},
        {"[ 1001 ]", {"E Step: at most 1000 milliseconds"}, 0},
        {"[ 4000000000 ]", {"E Step: at most 1000 milliseconds"}, 0},
        // As a remote tool sends numbers: text.
        {"[ \"20\" ]", {"N Application Updated 20"}, 20},
        {"[ \"1001\" ]", {"E Step: at most 1000 milliseconds"}, 0},
        {"[ \"99999999999999999999\" ]", {"E Step: at most 1000 milliseconds"}, 0},
        {"[ \"20ms\" ]", {"N Application Updated 33"}, 33},
        {"[ \"-5\" ]", {"N Application Updated 33"}, 33},
    };
    for (const auto& c : cases) {
        const unsigned int before = scheduler.GetLastUpdateTime();
        EXPECT_EQ(Run("Step", c.param), c.expect) << c.param;
        // With time paused the step is the only thing that moves the clock, so the difference has
        // to match exactly.
        EXPECT_EQ(scheduler.GetLastUpdateTime() - before, c.moved) << c.param;
    }
    EXPECT_EQ(Run("Resume"), (Lines{"N Application Resumed"}));
    EXPECT_FALSE(scheduler.IsTimePaused());
}

std::string Lower(std::string s)
{
    // tolower is defined only for EOF and values that fit an unsigned char, so a negative char has
    // to be cast first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Over a group of many frames, with dummies (frames that are not objects,
// named like them) among the objects, the search gives every object whose
// name begins with the text once, in the walk's order, and nothing else.
TEST_F(GfxDbgCommandsTest, TheSearchKeepsTheWalksOrderOverManyFrames)
{
    gfxScnGrp group = Scene().CreateGroup(gfx::THStr("crowd"), res::CResRef(), true);
    std::vector<std::string> objects;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "Fan" + std::to_string(i);
        // The dummies are 3, 10, 17 and so on up to 143, 21 of the 150 frames, which leaves 129
        // objects. They are spread out so that a search that took dummies for objects would give
        // wrong names in almost every case.
        if (i % 7 == 3) { // a dummy with an object's kind of name
            ASSERT_TRUE(group.CreateDummy(gfx::THStr(name.c_str()), res::CResRef(), true).IsOk()) << name;
            continue;
        }
        ASSERT_TRUE(group.CreateDbgObject(gfx::THStr(name.c_str()), res::CResRef()).IsOk()) << name;
        objects.push_back(name);
    }
    // A plain reference search over the names in creation order. An empty text compares zero
    // characters and so fits every object.
    const auto expected = [&objects](const char* searched) {
        Lines out;
        for (const std::string& o : objects)
            if (::strncasecmp(o.c_str(), searched, std::strlen(searched)) == 0) out.push_back(Lower(o));
        return out;
    };
    // Besides ordinary beginnings: the empty text and f fit all objects, Fan1490 is longer than
    // any name it resembles, and Fx parts from the names after one letter. fan3 also has to leave
    // out the dummies 3, 31 and 38.
    for (const char* searched : {"", "fAN1", "Fan14", "fan149", "fan3", "Fan1490", "Fx", "f"}) {
        dtl::vector<gfxScnObj> found;
        CGfxDbgCommands::FindObjects(group.GetFrame(), searched, found);
        Lines names;
        // Lowered on both sides, so the test does not depend on the letter case in which a name is
        // kept.
        for (unsigned i = 0; i < found.size(); ++i) names.push_back(Lower(found[i].Get()->GetName().c_str()));
        EXPECT_EQ(names, expected(searched)) << searched;
    }
    // Counted by hand: 1, 10 to 19 and 100 to 149 make 61 names. Of these 10, 17 and the seven
    // from 101 to 143 are dummies, which leaves 52.
    EXPECT_EQ(expected("fan1").size(), 52u) << "a third of the group begins so";
}

TEST_F(GfxDbgCommandsTest, ObjectsAreFoundAndSelectedByTheirBeginnings)
{
    gfxScnGrp group = Scene().CreateGroup(gfx::THStr("team"), res::CResRef(), true);
    // The creation order matters, because the list of possible objects is expected in the same
    // order: skater, skate, puck.
    for (const char* name : {"skater", "skate", "puck"})
        ASSERT_TRUE(group.CreateDbgObject(gfx::THStr(name), res::CResRef()).IsOk()) << name;
    // The number 3 is not a text, so the search runs with an empty name. That fits all three
    // objects, and the closing line has nothing between its two spaces. The last three commands
    // are refused because the module is not active yet.
    const struct {
        const char* command;
        const char* param;
        Lines expect;
    } cases[] = {
        {"FindObject", "[ 'PUCK' ]", {"N Object puck found"}},
        {"FindObject", "[ 'pu' ]", {"N Object puck found"}},
        {"FindObject", "[ \"Pu\" ]", {"N Object puck found"}}, // text, as a remote tool sends it
        // A full name that begins a longer one is ambiguous.
        {"FindObject", "[ 'skate' ]", {"N Posible Objects:", "N skater", "N skate", "N Object skate not found"}},
        {"FindObject", "[ 'goalie' ]", {"N Object goalie not found"}},
        {"FindObject", "[ 3 ]", {"N Posible Objects:", "N skater", "N skate", "N puck", "N Object  not found"}},
        {"SelectObject", "[ 'puck' ]", {"E GfxDebugMode must be active for object selection"}},
        {"ToogleRootController", "", {"E GfxDebugMode must be active for this command"}},
        {"ToogleSkeletonConvention", "", {"E GfxDebugMode must be active for this command"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.command, c.param), c.expect) << c.command << " " << c.param;

    // Enabling twice enters once.
    const size_t stacked = mApp->GetEngine()->GetResolutions().size();
    EXPECT_EQ(Run("EnableGfxDebug"), (Lines{"N GfxDebug Module Enabled"}));
    EXPECT_EQ(Run("EnableGfxDebug"), (Lines{"N GfxDebug Module Enabled"}));
    // Entering the module puts one entry on the resolution stack. A second entry would make it
    // two, and the single DisableGfxDebug below would then not bring the stack back to its old
    // size.
    EXPECT_EQ(mApp->GetEngine()->GetResolutions().size(), stacked + 1);
    EXPECT_EQ(Run("SelectObject", "[ 'pu' ]"), (Lines{"N Object puck selected"}));
    ASSERT_NE(Module(), nullptr);
    EXPECT_STRCASEEQ(Module()->GetSelection().Get()->GetName().c_str(), "puck");
    EXPECT_TRUE(Run("ToogleRootController").empty());
    // The selection is handed out as a frame. The cast down is valid because SelectObject has just
    // chosen puck, which was created as an object.
    const gfxScnObj puck(static_cast<gfx::CScnObj*>(Module()->GetSelection().Get()));
    ASSERT_NE(puck.GetRootController(), nullptr);
    // The toggle writes no line, so its effect is read from the object: it now has a root
    // controller of this type.
    EXPECT_EQ(puck.GetRootController()->GetType(), gfx::CRootAnimable::GetClassType());

    EXPECT_EQ(Run("DisableGfxDebug"), (Lines{"N GfxDebug Module Disabled"}));
    EXPECT_EQ(Module(), nullptr);
    EXPECT_EQ(mApp->GetEngine()->GetResolutions().size(), stacked);

    // A module that is gone cannot be enabled, and the answer says so.
    CGameModuleManager* manager = mApp->GetModuleManager();
    const int id = manager->GetGameModuleIDFromType(CGfxDebugMode::GetClassType());
    // The pointer is fetched before the removal, because afterwards the id no longer leads to the
    // module. Removing does not destroy it, so the test owns it from then on and deletes it at the
    // end.
    IGameModule* module = manager->GetGameModule(id);
    manager->RemoveGameModule(id);
    EXPECT_EQ(Run("EnableGfxDebug"), (Lines{"E GfxDebug Module could not be enabled"}));
    EXPECT_EQ(Run("SelectObject", "[ 'puck' ]"), (Lines{"E GfxDebugMode must be active for object selection"}));
    vyn::mem::Delete(module);
}

} // namespace
} // namespace qor
