// Scene descriptions: reading the document into the manager's tables, the
// action lists and their merge rule, and writing the tables back.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "gut_fixture.h"
#include "scene_fixture.h"

#include "gut/scene/CSceneManager.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/io/FileId.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace {
namespace scene_desc_test {

// Names compare without letter case, and the text an interned name shows is
// that of its first spelling anywhere in the program: tables are compared in
// lower case.
std::string Lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

using namespace guttest;
using qor::CSceneManager;
using HStr = CSceneManager::HStr;
using TActions = CSceneManager::TActions;

// Minimal scenes for the host to serve as group files. The fixture also registers this one as
// "notanim" to stand for a file of the wrong kind.
const char* kRink = "{ .Scene { .Childs { .board { } } } }";
const char* kCrowd = "{ .Scene { .Childs { .fan { } } } }";

// A readable summary of everything a description fills, for comparing
// tables before and after a round trip.
std::string Names(const qor::dtl::vector<HStr>& names)
{
    // Each name is followed by a comma, the last one too, so two groups read as "rink,crowd," and
    // an empty list as nothing.
    std::string out;
    for (const HStr& n : names) out += std::string(n.GetStr()) + ",";
    return out;
}

// Writes each action as its type index and content in brackets. The indices are 0 set animation, 1
// stop animation, 2 animation speed, 3 load group, 4 unload group, 5 set flags, 6 active camera, 7
// transform and 8 custom. Expected strings depend on these numbers, so reordering the action types
// changes them.
std::string DumpActions(const TActions& actions)
{
    std::ostringstream o;
    for (const CSceneManager::TAction& action : actions) {
        // The typed access below is made through a non-const reference; nothing is written through
        // it.
        CSceneManager::TAction& a = const_cast<CSceneManager::TAction&>(action);
        o << " [" << a.index() << ":";
        if (auto* s = a.get<CSceneManager::TSetAnimation>())
            for (const auto& i : s->mItems) {
                // Group, camera and animation are separated by slashes that stay when a name is
                // empty: an item with camera c and animation x reads "/c/x{}". Events go inside
                // the braces, such as "goal@100t3;" for time 100 and types 3.
                o << i.mGroup.GetStr() << "/" << i.mCamera.GetStr() << "/" << i.mAnim.GetStr() << "{";
                for (const auto& e : i.mEvents) o << e.mName.GetStr() << "@" << e.mTime << "t" << e.mTypes << ";";
                o << "}";
            }
        if (auto* s = a.get<CSceneManager::TStopAnimation>())
            for (const auto& i : s->mItems)
                o << i.mGroup.GetStr() << "/" << i.mCamera.GetStr() << "t" << i.mTypes << ";";
        // A speed of 2 on the property animation of group a reads "a/t2x2;", types after the t and
        // speed after the x.
        if (auto* s = a.get<CSceneManager::TSetAnimSpeed>())
            for (const auto& i : s->mItems)
                o << i.mGroup.GetStr() << "/" << i.mCamera.GetStr() << "t" << i.mTypes << "x" << i.mSpeed << ";";
        if (auto* s = a.get<CSceneManager::TLoadGroup>()) o << Names(s->mGroups);
        if (auto* s = a.get<CSceneManager::TUnloadGroup>()) o << Names(s->mGroups);
        // Mask and values are printed as decimal numbers: "m17v16" selects bits 1 and 16 and sets
        // only bit 16.
        if (auto* s = a.get<CSceneManager::TSetFlags>()) o << Names(s->mGroups) << "m" << s->mMask << "v" << s->mValues;
        if (auto* s = a.get<CSceneManager::TSetActiveCamera>()) o << s->mGroup.GetStr() << "/" << s->mCamera.GetStr();
        if (auto* s = a.get<CSceneManager::TSetTransform>())
            o << s->mGroup.GetStr() << "(" << s->mPosition.x << "," << s->mPosition.y << "," << s->mPosition.z << ")("
              << s->mRotation.x << "," << s->mRotation.y << "," << s->mRotation.z << "," << s->mRotation.w << ")";
        if (auto* s = a.get<CSceneManager::TCustomAction>()) o << s->mName.GetStr();
        o << "]";
    }
    return o.str();
}

// Prints the five tables in a fixed order, whatever order the document had, so the text before and
// after a round trip can be compared directly. Only a group's description is shown, not whether it
// is loaded.
std::string Dump(const CSceneManager& s)
{
    std::ostringstream o;
    for (const auto& g : s.GetGroups())
        o << "G " << g.mName.GetStr() << " " << g.mFile.GetName().GetStr() << " " << g.mLayer << "\n";
    for (const auto& c : s.GetCameras())
        o << "C " << c.mName.GetStr() << " " << c.mFov << " " << c.mAspect << " " << c.mNear << " " << c.mFar << "\n";
    // The loop and smooth flags are printed side by side as two digits, so "01" means no looping
    // but smoothing on. The number after them is the type mask.
    for (const auto& a : s.GetAnims())
        o << "A " << a.mName.GetStr() << " " << a.mFile.GetName().GetStr() << " " << a.mSource.mAverage << " "
          << a.mSource.mSpeed << " " << a.mSource.mLoop << a.mSource.mSmooth << " " << a.mTypes << "\n";
    for (const auto& q : s.GetSequences()) {
        o << "S " << q.mName.GetStr() << " " << q.mLoop << "\n";
        for (const auto& shot : q.mShots)
            o << "  " << shot.mName.GetStr() << " ref " << shot.mReferenceGroup.GetStr() << DumpActions(shot.mActions)
              << "\n";
    }
    for (const auto& t : s.GetTriggers()) o << "T " << t.mName.GetStr() << DumpActions(t.mActions) << "\n";
    return o.str();
}

// Receives the event and custom-action callbacks and keeps their order, so a test can check both
// that each came and that it came once.
struct CLog {
    void On(const HStr& name) { mNames.push_back(Lower(name.GetStr())); }
    bool Custom(CSceneManager*)
    {
        mNames.push_back("custom");
        return true;
    }
    std::vector<std::string> mNames;
};

// Gives each test a manager on top of a host that serves documents and animations from memory.
// Parse replaces the manager's content, so one test can read many descriptions in turn and look at
// index 0 each time.
class SceneDesc : public CGutTest {
protected:
    void SetUp() override
    {
        CGutTest::SetUp();
        mHost = std::make_unique<CSceneHost>();
        mHost->AddFile("rink", kRink);
        mHost->AddFile("crowd", kCrowd);
        mHost->AddFile("notanim", kRink);
        // Both animations come from the same kind of document under different names, since the
        // tests only need two entries to tell apart.
        mHost->AddRes("sweep", RefOf(Load(HipsDoc({}), "sweep")));
        mHost->AddRes("spinner", RefOf(Load(HipsDoc({}), "spinner")));
        mScenes = std::make_unique<CSceneManager>(mHost.get());
    }
    void TearDown() override
    {
        // The manager goes before the host it was given as a raw pointer, and both before the base
        // fixture shuts down.
        mDocs.clear();
        mScenes.reset();
        mHost.reset();
        CGutTest::TearDown();
    }
    // Parses `text` as a description into the manager.
    bool Parse(const std::string& text)
    {
        // The document is kept in mDocs until TearDown, so the parsed tree stays alive after the
        // call returns.
        mDocs.push_back(std::make_unique<qortest::CSceneDoc>(text));
        return mScenes->Parse(mDocs.back()->Root());
    }
    // Covers the five tables a description can fill, so an entry left over from a failed parse is
    // noticed in whichever section it sits.
    bool Empty() const
    {
        const CSceneManager& s = *mScenes;
        return s.GetGroups().empty() && s.GetCameras().empty() && s.GetAnims().empty() && s.GetSequences().empty() &&
               s.GetTriggers().empty();
    }
    // The action list of a one-trigger description, or a failure.
    bool Actions(const std::string& list, TActions& out)
    {
        // Wraps the list in a trigger because sending nothing leaves the actions unrun. The groups
        // and animations they name therefore do not have to exist, and a failure comes from
        // reading the list itself.
        if (!Parse("{ .Anims { } .Triggers { .t " + list + " } }")) return false;
        // Copied out, because the next parse replaces the manager's tables. On failure the output
        // is left as it was.
        out = mScenes->GetTriggers()[0].mActions;
        return true;
    }
    // The manager's tables as text.
    std::string Written()
    {
        qor::res::EditRes doc;
        EXPECT_TRUE(mScenes->SerializeTo(doc.GetRoot()));
        qor::vyn::CDynamicMemOutputStream out;
        EXPECT_TRUE(qor::res::CTextParser::Save(&out, doc.GetRoot()));
        // The length is given explicitly, so the stream's buffer needs no terminating zero.
        return std::string(reinterpret_cast<const char*>(out.mData), out.mSize);
    }

    std::unique_ptr<CSceneHost> mHost;
    std::unique_ptr<CSceneManager> mScenes;
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
    CLog mLog;
};

// One description that uses all five sections, placed out of order on purpose: the triggers come
// first and name groups defined after them. It mixes single and list forms, names and arrays, and
// events with and without types, and leaves many values to their defaults.
const char* kIntro = R"({
    .Triggers {
        .ShowGoals [ { .SetFlags { .Group [ rink crowd ] .Flags { .Visible 1 } } } ]
        .HideGoals [ { .SetFlags { .Group rink .Flags { .Visible 0 } } } { .CustomAction { .Name note } } ]
    }
    .Groups { .rink { .File @"groups/rink.grp" .Layer 2 } .crowd { .File @"groups/crowd.grp" } }
    .Cameras { .main { .Fov 1.0 .Near 0.25 } }
    .Anims {
        .sweep { .File @"anims/sweep.anm" .Flags { .Loop 0 .Speed 1.0 } .Types [ Hierarchy ] }
        .spin { .File @"anims/spinner.anm" .Types [ Hierarchy ] }
    }
    .Sequences {
        .Idle { .Loop true .Shots { .one { .Actions [ { .SetAnimation { .Group crowd .Anim spin } } ] } } }
        .Intro { .Shots {
            .one { .Actions [
                { .LoadGroup [ rink crowd ] }
                { .SetActiveCamera { .Camera main } }
                { .SetAnimation { .Group rink .Anim sweep
                                  .Events [ { .OnAnimTime { .Time 100 .Name goal } } ] } } ] }
            .two { .Actions [
                { .SetAnimation { .Camera main .Anim sweep } }
                { .SetAnimationList [ { .Group crowd .Anim sweep
                                        .Events [ { .OnAnimTime { .Time 200 .Name cheer .Types [ Hierarchy ] } } ] } ] } ] }
            .three { .Actions [ { .SetAnimation { .Group rink .Anim sweep } }
                                { .SetTransform { .Group crowd .Position [ 1.0 2.0 3.0 ] } } ]
                     .ReferenceGroup rink }
        } }
    }
})";

// Takes one description through its whole life: read, play to the end, send triggers, write, and
// read again.
TEST_F(SceneDesc, IntroParsesPlaysAndReadsBackAfterWriting)
{
    CSceneManager& s = *mScenes;
    // The listeners are added before the description is read and must still be there when the
    // sequence plays.
    s.AddEventListener(HStr("goal"), qor::dtl::bind_method<&CLog::On>(&mLog));
    s.AddEventListener(HStr("cheer"), qor::dtl::bind_method<&CLog::On>(&mLog));
    s.AddCustom(HStr("note"), qor::dtl::bind_method<&CLog::Custom>(&mLog));
    ASSERT_TRUE(Parse(kIntro));

    // Sections in the fixed order, whatever the document's order; the
    // shot without a reference group takes the first animated group.
    const std::string before = Dump(s);
    // Two lines show how defaults fill in. "C main 1 1.5 0.25 1000" takes fov and near from the
    // text and aspect and far from the defaults. "A sweep sweep 0 1 01 1" has looping turned off
    // by .Loop 0, smoothing on by default, and only the hierarchy type.
    EXPECT_EQ(Lower(before), Lower("G rink rink 2\n"
                                   "G crowd crowd 0\n"
                                   "C main 1 1.5 0.25 1000\n"
                                   "A sweep sweep 0 1 01 1\n"
                                   "A spin spinner 0 1 11 1\n"
                                   "S Idle 1\n"
                                   "  one ref crowd [0:crowd//spin{}]\n"
                                   "S Intro 0\n"
                                   "  one ref rink [3:rink,crowd,] [6:/main] [0:rink//sweep{goal@100t3;}]\n"
                                   "  two ref crowd [0:/main/sweep{}crowd//sweep{cheer@200t1;}]\n"
                                   "  three ref rink [0:rink//sweep{}] [7:crowd(1,2,3)(0,0,0,1)]\n"
                                   "T ShowGoals [5:rink,crowd,m1v1]\n"
                                   "T HideGoals [5:rink,m1v0] [8:note]\n"));

    // Played and stepped: the shots advance, each event reaches its
    // listener once, the camera of the first shot is made active.
    ASSERT_TRUE(s.PlaySequence(HStr("Intro")));
    const std::uint32_t intro = s.FindSequence(HStr("Intro"));
    std::vector<int> shots;
    // The active id is nonzero while the sequence plays. The limit of 80 frames of 50 ms, 4
    // seconds in all, keeps a sequence that never ends from hanging the test.
    for (int frame = 0; frame < 80 && s.GetSequences()[intro].mActiveId != 0; ++frame) {
        // Stores a shot index only when it differs from the last one, so the list shows the order
        // of shots and not their length in frames.
        if (shots.empty() || shots.back() != s.GetSequences()[intro].mCurrentShot)
            shots.push_back(s.GetSequences()[intro].mCurrentShot);
        mHost->Frame(50);
    }
    EXPECT_EQ(shots, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(s.GetSequences()[intro].mActiveId, 0u);
    // "custom" is absent here because HideGoals, which runs the custom action, is sent only
    // further down.
    EXPECT_EQ(mLog.mNames, (std::vector<std::string>{"goal", "cheer"}));
    EXPECT_EQ(mHost->mCamera.Get(), s.GetCameraByName(HStr("main")).Get());
    ASSERT_TRUE(s.SendTrigger(HStr("HideGoals")));
    EXPECT_FALSE(s.GetGroupByName(HStr("rink")).IsVisible());
    ASSERT_TRUE(s.SendTrigger(HStr("ShowGoals")));
    EXPECT_TRUE(s.GetGroupByName(HStr("rink")).IsVisible());

    // Written and read again: the same tables, the group's layer included.
    const std::string text = Written();
    ASSERT_TRUE(Parse(text)) << text;
    // The layer 2 of rink is part of the dump, so losing it while writing would show here. No
    // lowering is needed, as both texts come from the same interned names.
    EXPECT_EQ(Dump(s), before);
}

// A description may name sequences and triggers to start at once. These lists must wait until the
// tables are filled, and they run in an order that does not depend on the text.
TEST_F(SceneDesc, StartListsRunAfterAllSectionsInTheirFixedOrder)
{
    struct COrder {
        bool Played(CSceneManager*)
        {
            mSeen.push_back("played");
            return true;
        }
        bool Sent(CSceneManager*)
        {
            mSeen.push_back("sent");
            return true;
        }
        std::vector<std::string> mSeen;
    } order;
    CSceneManager& s = *mScenes;
    // Registered before parsing, because the start lists call these actions while Parse is still
    // running.
    s.AddCustom(HStr("played"), qor::dtl::bind_method<&COrder::Played>(&order));
    s.AddCustom(HStr("sent"), qor::dtl::bind_method<&COrder::Sent>(&order));
    // Start lists and the trigger stand before what they name.
    ASSERT_TRUE(Parse(R"({
        .SendTriggers [ go ]
        .PlaySequences [ seq ]
        .PrepareTriggers [ go ]
        .PrepareSequences [ seq ]
        .Triggers { .go [ { .CustomAction { .Name sent } } ] }
        .Sequences { .seq { .Shots { .a { .Actions [ { .CustomAction { .Name played } } ] } } } }
    })"));
    // The document puts .SendTriggers first, yet the sequence plays before the trigger is sent.
    EXPECT_EQ(order.mSeen, (std::vector<std::string>{"played", "sent"}));
    EXPECT_EQ(s.GetSequences()[0].mActiveId, 1u);

    // An empty root: nothing, but the manager advances sequences again.
    ASSERT_TRUE(Parse("{ }"));
    EXPECT_TRUE(Empty());
}

// Checks what an entry gets when a key is missing, holds another kind of value or is unknown. None
// of these cases makes the description fail.
TEST_F(SceneDesc, EntryDefaultsAndValueKinds)
{
    CSceneManager& s = *mScenes;
    ASSERT_TRUE(Parse(R"({
        .Groups { .g { .File @"groups/rink.grp" .Layer 3.0 } .h { .File @"groups/crowd.grp" .Layer x } }
        .Cameras { .bare { } .odd { .Fov x .Far 20 } }
        .Anims {
            .nil { .File @"anims/sweep.anm" .Types [ ] }
            .prop { .File @"anims/sweep.anm" .Types [ Property Property Other ] .Flags { .Loop false .Smooth 0 } }
            .both { .File @"anims/sweep.anm" .Flags { .AnimTime 0.5 .Speed 3.0 .Extra 1 } }
        }
        .Sequences { .l { .Loop 1 } .n { } }
    })"));
    // Layer 3.0 is read as 3, while the word x leaves layer 0. An empty type list gives mask 0, a
    // missing one gives 3, and a repeated Property still gives 2 because it only sets a bit. In
    // "prop", .Smooth 0 clears smoothing but .Loop false leaves looping at its default, giving
    // "10": these flags take numbers. A sequence, in contrast, takes .Loop 1 as true.
    EXPECT_EQ(Lower(Dump(s)), Lower("G g rink 3\n"
                                    "G h crowd 0\n"
                                    "C bare 0.5388 1.5 0.5 1000\n"
                                    "C odd 0.5388 1.5 0.5 20\n"
                                    "A nil sweep 0 1 11 0\n"
                                    "A prop sweep 0 1 10 2\n"
                                    "A both sweep 0.5 3 11 3\n"
                                    "S l 1\n"
                                    "S n 0\n"));
    // Names compare without letter case.
    EXPECT_EQ(s.FindGroup(HStr("H")), 1u);
}

// Reading is all or nothing. Each faulty section is paired with a good one, and after the failure
// both must be gone.
TEST_F(SceneDesc, AnythingThatFailsEmptiesTheManager)
{
    // A well-formed section beside the faulty one: it must be gone too.
    auto good = [](const std::string& c) {
        // Picks a section the faulty text does not use, so that no section occurs twice: a faulty
        // .Groups is paired with .Cameras, and everything else with .Groups.
        return c.find(".Groups") == std::string::npos ? std::string(R"(.Groups { .rink { .File @"groups/rink.grp" } })")
                                                      : std::string(".Cameras { .c { } }");
    };
    // Some of these are well formed but fail later. A start list may name an unknown sequence or
    // trigger, and the trigger that loads "nothing" is read correctly and fails only when it is
    // sent.
    const char* cases[] = {
        // entries
        R"(.Groups { .x { .Layer 1 } })",
        R"(.Groups { .x { .File rink } })",
        R"(.Anims { .a { } })",
        R"(.Anims { .a { .File @"anims/missing.anm" } })",
        R"(.Anims { .a { .File @"groups/notanim.grp" } })",
        R"(.Sequences { .s { .Shots { .a { .ReferenceGroup 1 } } } })",
        R"(.Sequences { .s { .Shots { .a { .Actions [ { .Bogus { } } ] } } } })",
        // start lists
        R"(.PlaySequences [ Intro ])",
        R"(.SendTriggers [ none ])",
        R"(.PlaySequences [ 1 ])",
        R"(.Triggers { .t [ { .LoadGroup [ nothing ] } ] } .SendTriggers [ t ])",
        // a value of another kind where a dictionary or an array belongs
        R"(.Groups [ ])",
        R"(.Cameras 1)",
        R"(.Anims [ ])",
        R"(.Sequences x)",
        R"(.Triggers [ ])",
        R"(.Groups { .x 5 })",
        R"(.Cameras { .x [ ] })",
        R"(.Sequences { .s { .Shots [ ] } })",
        R"(.Sequences { .s [ ] })",
        R"(.Sequences { .s { .Shots { .a [ ] } } })",
        R"(.Sequences { .s { .Shots { .a { .Actions { } } } } })",
        R"(.Anims { .a { .File @"anims/sweep.anm" .Flags [ ] } })",
        R"(.Anims { .a { .File @"anims/sweep.anm" .Types Hierarchy } })",
        R"(.Triggers { .t { } })",
        R"(.Triggers { .t 1 })",
        R"(.PrepareTriggers x)",
        R"(.PlaySequences { })",
        R"(.Triggers { .t [ { .SetAnimation { .Group g .Anim a .Events { } } } ] })",
        R"(.Triggers { .t [ { .StopAnimation { .Group g .Types 1 } } ] })",
        R"(.Triggers { .t [ { .SetAnimation x } ] })",
    };
    for (const char* c : cases) {
        EXPECT_FALSE(Parse("{ " + good(c) + " " + c + " }")) << c;
        EXPECT_TRUE(Empty()) << c;
    }
    // The same document without the faulty part reads.
    EXPECT_TRUE(Parse("{ " + good("") + " }"));
    EXPECT_EQ(mScenes->GetGroups().size(), 1u);
}

// An entry may be a file reference in place of a dictionary; its keys are then read from that
// document.
TEST_F(SceneDesc, EntriesGivenAsFilesAreReadFromThoseDocuments)
{
    mHost->AddFile("entry", R"({ .File @"groups/crowd.grp" .Layer 7 })");
    ASSERT_TRUE(Parse(R"({ .Groups { .g @"groups/entry.grp" } .Cameras { .c @"groups/missing.grp" } })"));
    // The group takes file and layer 7 from the entry document. The camera's document does not
    // exist, yet the parse succeeds and the camera gets its default values.
    EXPECT_EQ(Lower(Dump(*mScenes)), "g g crowd 7\nc c 0.5388 1.5 0.5 1000\n");
}

// A table of action lists with the dump each should give. Neighbouring entries of the same kind
// become one action, and an entry of another kind between them prevents that.
TEST_F(SceneDesc, ActionListsAndTheMergeRule)
{
    struct TCase {
        const char* mList;
        const char* mActions; // DumpActions, or null when the list fails
    };
    // The flags show how the rule works. Cullable is bit 8, so two entries with .Cullable 1 have
    // equal mask and value and merge into "a,b,m8v8"; with 1 and 0 the values differ and two
    // actions remain. Visible 0 with Enabled 1 gives mask 1 + 16 = 17 and value 16. A flag name
    // that is not known acts on bit 1, as Sparkle does.
    const TCase cases[] = {
        // single and list forms merge across entries; another kind ends the run
        {"[ { .SetAnimation { .Group a .Anim x } } { .SetAnimationList [ { .Group b .Anim y } { .Camera c .Anim z } ] "
         "} ]",
         " [0:a//x{}b//y{}/c/z{}]"},
        {"[ { .SetAnimation { .Group a .Anim x } } { .StopAnimation { .Group a } } { .SetAnimation [ { .Group b .Anim "
         "y } ] } ]",
         " [0:a//x{}] [1:a/t3;] [0:b//y{}]"},
        {"[ { .LoadGroup { .Group a } } { .LoadGroupList [ b ] } { .UnloadGroup [ c ] } { .UnloadGroupList { .Group d "
         "} } ]",
         " [3:a,b,] [4:c,d,]"},
        {"[ { .LoadGroup a } ]", nullptr},
        {"[ { .LoadGroup [ { .Group a } ] } ]", nullptr},
        // set-flags merge only with equal mask and values
        {"[ { .SetFlags { .Group a .Flags { .Cullable 1 } } } { .SetFlagsList { .Group [ b ] .Flags { .Cullable 1 } } "
         "} ]",
         " [5:a,b,m8v8]"},
        {"[ { .SetFlags { .Group a .Flags { .Cullable 1 } } } { .SetFlags { .Group b .Flags { .Cullable 0 } } } ]",
         " [5:a,m8v8] [5:b,m8v0]"},
        {"[ { .SetFlags { .Group a .Flags { .Sparkle 1 } } } ]", " [5:a,m1v1]"},
        {"[ { .SetFlags { .Group a .Flags { .Visible 0 .Enabled 1 } } } ]", " [5:a,m17v16]"},
        {"[ { .SetFlags { .Group a } } ]", nullptr},
        {"[ { .SetFlags { .Group 1 .Flags { } } } ]", nullptr},
        // speeds are reals only
        {"[ { .SetAnimSpeed { .Group a .Speed 2 } } ]", nullptr},
        {"[ { .SetAnimSpeed { .Group a .Speed 2.0 .Types [ Property ] } } ]", " [2:a/t2x2;]"},
        {"[ { .SetAnimSpeed { .Speed 2.0 } } ]", nullptr},
        // animation items need a target and an animation
        {"[ { .SetAnimation { .Camera c .Anim x } } ]", " [0:/c/x{}]"},
        {"[ { .SetAnimation { .Group 5 .Anim x } } ]", nullptr},
        {"[ { .SetAnimation { .Group a } } ]", nullptr},
        {"[ { .StopAnimation { .Types [ ] } } ]", nullptr},
        // events
        {"[ { .SetAnimation { .Group a .Anim x .Events [ { .OnAnimTime { .Time 500 .Name e } } ] } } ]",
         " [0:a//x{e@500t3;}]"},
        {"[ { .SetAnimation { .Group a .Anim x .Events [ { .OnAnimTime { .Time 5.0 .Name e } } ] } } ]", nullptr},
        {"[ { .SetAnimation { .Group a .Anim x .Events [ { .OnTime { .Time 5 .Name e } } ] } } ]", nullptr},
        {"[ { .SetAnimation { .Group a .Anim x .Events [ { .OnAnimTime { .Time 5 } } ] } } ]", nullptr},
        // cameras, transforms, customs
        {"[ { .SetActiveCamera { .Camera c } } { .SetActiveCamera { .Camera c .Group g } } ]", " [6:/c] [6:g/c]"},
        {"[ { .SetActiveCamera { .Group g } } ]", nullptr},
        {"[ { .SetTransform { .Group g .Rotation [ 0.0 1.0 0.0 0.0 ] } } ]", " [7:g(0,0,0)(0,1,0,0)]"},
        {"[ { .SetTransform { .Group g .Position [ 1.0 2.0 3.0 4.0 ] } } ]", nullptr},
        {"[ { .SetTransform { .Group g } } ]", nullptr},
        {"[ { .CustomAction { .Name noone } } { .CustomAction { .Name noone } } ]", " [8:noone] [8:noone]"},
        {"[ { .CustomAction { } } ]", nullptr},
        // the shape of the list itself
        {"[ { .LoadGroup [ a ] .UnloadGroup [ b ] } ]", nullptr},
        {"[ [ ] ]", nullptr},
        {"[ ]", ""},
    };
    for (const TCase& c : cases) {
        TActions actions;
        const bool ok = Actions(c.mList, actions);
        // A null expectation means that the list must be refused, which differs from the empty
        // string expected for an empty list.
        EXPECT_EQ(ok, c.mActions != nullptr) << c.mList;
        if (ok && c.mActions) EXPECT_EQ(Lower(DumpActions(actions)), Lower(c.mActions)) << c.mList;
    }
}

// A shot without a reference group takes the group of its first animated item that has one.
TEST_F(SceneDesc, ShotReferenceGroupSkipsCameraOnlyItems)
{
    ASSERT_TRUE(Parse(R"({ .Sequences { .s { .Shots {
        .a { .Actions [ { .SetAnimation [ { .Camera c .Anim x } { .Group rink .Anim x } ] } ] }
        .b { .Actions [ { .SetAnimation { .Camera c .Anim x } } ] } } } } })"));
    const auto& shots = mScenes->GetSequences()[0].mShots;
    ASSERT_EQ(shots.size(), 2u);
    // The first item names only a camera and is passed over, so the second one supplies rink.
    EXPECT_EQ(Lower(shots[0].mReferenceGroup.GetStr()), "rink");
    // No item names a group, so the reference stays empty and the description is still accepted.
    EXPECT_EQ(Lower(shots[1].mReferenceGroup.GetStr()), "");
}

TEST_F(SceneDesc, WriterKeyOrderVersionAndForms)
{
    // An empty manager: the version and five empty sections.
    const std::string empty = Written();
    // The version must come first, then the sections in the order the writer keeps even when they
    // are empty.
    const char* order[] = {"version", "groups", "cameras", "anims", "sequences", "triggers"};
    std::size_t at = 0;
    const std::string lowerEmpty = Lower(empty);
    for (const char* key : order) {
        // Each search starts where the previous key was found, so a key that comes too early is
        // missed and reported.
        const std::size_t p = lowerEmpty.find(std::string(".") + key, at);
        ASSERT_NE(p, std::string::npos) << key;
        at = p;
    }
    EXPECT_NE(lowerEmpty.find(".version 0.1"), std::string::npos) << empty;

    CSceneManager& s = *mScenes;
    TActions actions;
    // These calls form one action with three items. Only the first two have a target, and the
    // third must be left out of the written text.
    CSceneManager::AddSetAnimation(actions, HStr("x"), HStr("rink"), HStr());
    CSceneManager::AddSetAnimation(actions, HStr("x"), HStr(), HStr("cam"));
    // An item naming neither group nor camera would not read back.
    CSceneManager::AddSetAnimation(actions, HStr("x"), HStr(), HStr());
    CSceneManager::AddLoadGroup(actions, HStr("rink"));
    // The mask is 17 and the values are 20. Bit 4 is set outside the mask, so it must not be
    // written, and reading back gives m17v16.
    EXPECT_TRUE(CSceneManager::AddSetFlags(actions, HStr("rink"), 1u | 16u, 16u | 4u));
    CSceneManager::TSetActiveCamera cam;
    cam.mCamera = HStr("cam");
    ASSERT_TRUE(actions.push_back(cam));
    // Its only item has no target, so the writer should leave out the entire action and not write
    // an empty one.
    CSceneManager::AddStopAnimation(actions, HStr(), HStr(), 3);
    s.AddTrigger(HStr("t"), actions);
    // Type mask 2 is what makes the writer produce the property entry looked for below.
    s.AddAnim(HStr("h"), qor::resFileId("anims/", "sweep", "anm"), qor::res::CResRef(), Once(), 2);

    const std::string text = Written();
    const std::string lower = Lower(text);
    auto has = [&](const char* piece) { return lower.find(piece) != std::string::npos; };
    EXPECT_TRUE(has(".loadgroup [")) << text;
    // The writer uses the plain keys even for several items, never the List forms. The search
    // covers the whole text, so no name in this test may contain "list".
    EXPECT_FALSE(has("list")) << text;
    EXPECT_TRUE(has(".types [ property ]")) << text;
    const std::size_t visible = lower.find(".visible 0");
    const std::size_t enabled = lower.find(".enabled 1");
    // Flags are written from the low bit up: visible is bit 1 and enabled is bit 16.
    EXPECT_TRUE(visible != std::string::npos && enabled != std::string::npos && visible < enabled) << text;
    EXPECT_FALSE(has("shadowrecv")) << text; // a value bit outside the mask
    EXPECT_FALSE(has("stopanimation")) << text;

    ASSERT_TRUE(Parse(text)) << text;
    // The item without a target and the stop action are gone, and the rest comes back with the
    // same grouping.
    EXPECT_EQ(Lower(DumpActions(s.GetTriggers()[0].mActions)),
              " [0:rink//x{}/cam/x{}] [3:rink,] [5:rink,m17v16] [6:/cam]");
}

// Writes to a path on disk over an existing file, then tries targets that cannot be written.
TEST_F(SceneDesc, SerializeReplacesTheFileOrLeavesItAlone)
{
    char dir[] = "/tmp/qor_scene_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/scene.seq";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Longer than what will be written, so a writer that only overwrote the start of the file
    // would leave a visible tail.
    std::fputs("old content that is longer than the new description, which must not keep any of it", f);
    std::fclose(f);

    mScenes->AddGroup(HStr("rink"), qor::resFileId("groups/", "rink", "grp"), 2);
    ASSERT_TRUE(mScenes->Serialize(qor::vyn::io::CFileId(path.c_str())));
    std::string text;
    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Large enough for a description with a single group; anything past 4096 bytes would not be
    // read.
    char buffer[4096];
    const std::size_t n = std::fread(buffer, 1, sizeof(buffer), f);
    std::fclose(f);
    text.assign(buffer, n);
    EXPECT_EQ(text.find("old content"), std::string::npos);
    // Parsing replaces the tables, so the dump that follows shows what the file held and not the
    // group added above.
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(Lower(Dump(*mScenes)), "g rink rink 2\n");

    // A directory cannot be replaced: false, and the directory stays.
    EXPECT_FALSE(mScenes->Serialize(qor::vyn::io::CFileId((std::string(dir) + "/").c_str())));
    EXPECT_FALSE(mScenes->Serialize(qor::vyn::io::CFileId(dir)));
    EXPECT_EQ(access(dir, F_OK), 0);
    // The file must go first, because rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace scene_desc_test
} // namespace
