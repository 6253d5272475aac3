// The inspection commands over a small scene of property tables attached to
// the expose registry, run as remote commands through the real services.
#include "dbg_fixture.h"

#include "gal/base/ColorProp.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "res/resFileId.h"
#include "vyn/bindings/Expose.h"
#include "vyn/dbg/DebugServices.h"
#include "vyn/time/ManualTimeSource.h"

using namespace qortest;
using namespace qor::vyn::dbg;

namespace {

// Both pointers given to _init are the table's implementation, so two calls on the same table
// describe the same object. That is what lets TearDown detach the scene with a freshly built
// value. The table must have had MakeImp called first.
qor::vynBindedObj Bound(qor::CPropTable& table)
{
    qor::vynBindedObj bound;
    bound._init(qor::dtl::TypeId<qor::TPropTableImp>(), nullptr, table.GetImp(), table.GetImp());
    return bound;
}

class Inspect : public DbgTest {
protected:
    // The order matters: the manual clock is in place before the services start, and the factory
    // is set before Init, which then takes mMgr as its manager. The client can subscribe only once
    // Init has registered the services by name.
    void SetUp() override
    {
        DbgTest::SetUp();
        mTime = std::make_unique<qor::vyn::time::CScopedTimeSource>(mClock);
        mServices.SetMgrFactory([](void* user) -> CDebugMgr* { return static_cast<CRecordingMgr*>(user); }, &mMgr);
        ASSERT_EQ(mServices.Init(nullptr), 1);
        ASSERT_NE(mServices.GetInspector(), nullptr);
        mMgr.Connect(&mClient);
        for (const char* service : {"Log", "Command", "Watches"})
            ASSERT_TRUE(mMgr.SuscribeClient(HStrNS(service), &mClient));

        ASSERT_TRUE(mPuck.MakeImp());
        mPuck.Add(HStrNS("Speed"), 2.5f);
        ASSERT_TRUE(mScene.MakeImp());
        // Tests address these entries by position, so the order is part of the fixture: Lives is
        // 0, Tint is 5, the two Puck entries are 7 and 8, Light is 9. Adding an entry also changes
        // the line count that the first test expects.
        mScene.Add(HStrNS("Lives"), 3);
        mScene.Add(HStrNS("Paused"), false);
        mScene.Add(HStrNS("Team"), HStrNS("home"));
        mScene.Add(HStrNS("Pos"), qor::GVec3<float>(1, 2, 3));
        mScene.Add(HStrNS("Turn"), qor::numeric::TQuaternion<float>{0, 0, 0, 1});
        mScene.Add(HStrNS("Tint"), qor::GVec3<unsigned char>(1, 2, 3));
        mScene.Add(HStrNS("Map"), qor::resFileId("maps/rink.grp"));
        // The same table is added twice under one name, which gives the paths Puck[0] and Puck[1].
        // Both lead to mPuck.
        mScene.Add(HStrNS("Puck"), Bound(mPuck));
        mScene.Add(HStrNS("Puck"), Bound(mPuck));
        mScene.Add(HStrNS("Light"), qor::gal::TColor(0.5f, 0.5f, 0.5f, 1.0f));
        qor::vynExpose::AttachObject(Bound(mScene), HStrNS("Tree"), HStrNS("Scene"), HStrNS("Left"));
    }
    // The expose registry outlives the test, so the scene is detached while its table still
    // exists. The services end before the tables and the clock they may still read are released.
    void TearDown() override
    {
        qor::vynExpose::DettachObject(Bound(mScene));
        mServices.End();
        mScene = qor::CPropTable();
        mPuck = qor::CPropTable();
        mTime.reset();
        DbgTest::TearDown();
    }
    // The output lines of one remote command, "kind text".
    std::vector<std::string> Run(const std::string& request)
    {
        // Dropping earlier records leaves only this command's output. Each returned line starts
        // with its kind: 1 for a result, 2 for a title, 3 for an error. Unread watch messages are
        // lost here too, so call Watched() before the next Run().
        mMgr.mSent.clear();
        EXPECT_TRUE(mMgr.Deliver("RemoteCommand", &mClient, request)) << request;
        std::vector<std::string> out;
        for (const TSentMsg& msg : mMgr.Sent("CommandOutput"))
            for (const auto& line : msg.mLines) out.push_back(std::to_string(line.first) + " " + line.second);
        return out;
    }
    // Turns the recorded watch messages, in order, into "path=value" for an update and "-path" for
    // a removal, then clears them, so each call reports only what came since the last one.
    std::vector<std::string> Watched()
    {
        std::vector<std::string> out;
        for (const TSentMsg& msg : mMgr.mSent) {
            // The first text starts at byte 20, and the number at byte 8 is the distance from
            // there to the second text.
            if (msg.mName == "DebugWatchMsg")
                out.push_back(Text(msg.mBytes, 20) + "=" + Text(msg.mBytes, 20 + U32(msg.mBytes, 8)));
            if (msg.mName == "RemoveDebugWatchMsg") out.push_back("-" + Text(msg.mBytes, 0));
        }
        mMgr.mSent.clear();
        return out;
    }
    using V = std::vector<std::string>;

    // Members are destroyed in reverse order, so the clock outlives the scoped source that refers
    // to it, and the manager outlives the services that point to it.
    qor::vyn::time::CManualTimeSource mClock;
    std::unique_ptr<qor::vyn::time::CScopedTimeSource> mTime;
    CRecordingMgr mMgr;
    CDebugServices mServices;
    qor::CPropTable mScene, mPuck;
    // Only the address is used, as the client's identity.
    int mClient = 0;
};

TEST_F(Inspect, RootsPathsAndValuesReadAsKeyTypeAndValueLines)
{
    const V roots = Run("{ .Command \"inspect.roots\" }");
    EXPECT_NE(std::find(roots.begin(), roots.end(), "1 Scene"), roots.end());
    // The title first; other roots may be attached by what ran before in this
    // process, so only the scene's presence is asserted.
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots[0], "2 Roots:");
    // The root is found whatever the case of its name, while the title repeats the path as it was
    // typed.
    EXPECT_EQ(Run("{ .Command \"inspect.get\" .Params [ \"scene/Puck[1]\" ] }"),
              (V{"2 scene/Puck[1]", "1 Speed : real = 2.500"}));
    // A trailing slash is accepted. The title plus ten entries make 11 lines, so entry n is at
    // all[n + 1]: Lives, entry 0, is all[1] and the first Puck, entry 7, is all[8].
    const V all = Run("{ .Command \"inspect.get\" .Params [ \"Scene/\" ] }");
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(all[1], "1 Lives : int = 3");
    EXPECT_EQ(all[8], "1 Puck[0] : object = ");
    // In turn: an unknown root, an index past the two entries, a plain value where an object is
    // needed, an unclosed index, an index that is no number, and an empty step. Each gives one
    // error line and no title.
    for (const char* path :
         {"Nothing", "Scene/Puck[2]", "Scene/Lives", "Scene/Puck[", "Scene/Puck[x]", "Scene//Puck"}) {
        const std::string request = std::string("{ .Command \"inspect.get\" .Params [ \"") + path + "\" ] }";
        EXPECT_EQ(Run(request), V{"3 path '" + std::string(path) + "' not found"}) << path;
    }
}

TEST_F(Inspect, ValuesAreSetFromTextWithOnlyTheChangedEntryModified)
{
    struct TCase {
        const char* key;
        const char* text;
        bool ok;
        const char* shown; // the value as inspect.get prints it afterwards
    };
    // The cases run in order on one scene, so a refused text must leave what the previous case
    // set: Lives stays 7 after "7.5" and after 99999999999, which no 32-bit int holds. A colour
    // component stops at 255, a file may be neither absolute nor climb out with "..", and "nan" is
    // refused although it parses as a float.
    const TCase cases[] = {
        {"Lives", "7", true, "Lives : int = 7"},
        {"Lives", "7.5", false, "Lives : int = 7"},
        {"Lives", "99999999999", false, "Lives : int = 7"},
        {"Paused", "true", true, "Paused : bool = true"},
        {"Paused", "maybe", false, "Paused : bool = true"},
        {"Team", "away", true, "Team : name = away"},
        {"Pos", "4 5 6", true, "Pos : vec3 = 4 5 6"},
        {"Pos", "4 5", false, "Pos : vec3 = 4 5 6"},
        {"Tint", "255 0 128", true, "Tint : colour = 255 0 128"},
        {"Tint", "256 0 0", false, nullptr},
        {"Turn", "0 0 1 0", true, "Turn : quat = 0 0 1 0"},
        {"Map", "maps/other.grp", true, "Map : file = maps/other.grp"},
        {"Map", "/etc/passwd", false, nullptr},
        {"Map", "../../secret", false, nullptr},
        {"Light", "1 0 0.25", true, "Light : rgba = 1 0 0.25 1"},
        {"Light", "0.5 0.75 0 0", true, "Light : rgba = 0.5 0.75 0 0"},
        {"Light", "1 0", false, "Light : rgba = 0.5 0.75 0 0"},
        {"Light", "nan 0 0", false, "Light : rgba = 0.5 0.75 0 0"},
        {"Nothing", "1", false, nullptr},
    };
    for (const TCase& c : cases) {
        const std::string request =
            std::string("{ .Command \"inspect.set\" .Params [ \"Scene\" \"") + c.key + "\" \"" + c.text + "\" ] }";
        const V out = Run(request);
        ASSERT_EQ(out.size(), 1u) << request;
        // The first character is the kind of the line, so '1' means the value was set.
        EXPECT_EQ(out[0][0] == '1', c.ok) << request << " -> " << out[0];
        // A null "shown" marks a case where only the answer is checked.
        if (!c.shown) continue;
        const V all = Run("{ .Command \"inspect.get\" .Params [ \"Scene\" ] }");
        EXPECT_NE(std::find(all.begin(), all.end(), std::string("1 ") + c.shown), all.end())
            << request << " -> " << ::testing::PrintToString(all);
    }
    // Reading the table directly shows that the command wrote to the attached table itself and not
    // to a copy.
    EXPECT_EQ(*mScene.GetValueAs<int>(0), 7);
    EXPECT_EQ(static_cast<const qor::CPropTableConst&>(mScene).GetValueAs<qor::GVec3<unsigned char>>(5)->x, 255);
}

TEST_F(Inspect, ActionsListAndRun)
{
    // The fixture attaches only Scene, so vynAPI has to be in the registry without its help.
    const V actions = Run("{ .Command \"inspect.actions\" .Params [ \"vynAPI\" ] }");
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions[0], "2 Actions of vynAPI:");
    EXPECT_EQ(Run("{ .Command \"inspect.do\" .Params [ \"vynAPI\" \"No Such\" ] }"),
              V{"3 no action 'No Such' on vynAPI"});
}

TEST_F(Inspect, AWatchedPathSendsOneMessagePerChangeAndGoesWithItsPath)
{
    EXPECT_EQ(Run("{ .Command \"inspect.watch\" .Params [ \"Scene/Puck\" \"Speed\" ] }"),
              V{"1 watching Scene/Puck/Speed"});
    // The manual clock stands still unless it is advanced, so every Refresh in this test is given
    // its own step of 501 ms.
    mClock.AdvanceMili(501);
    mServices.GetWatches()->Refresh();
    EXPECT_EQ(Watched(), V{"Scene/Puck/Speed=2.500"});
    // The second 3.0 changes nothing, so three writes give only two messages.
    for (float speed : {3.0f, 3.0f, 4.0f}) {
        *mPuck.GetValueAs<float>(0) = speed;
        // The updater reads the path afresh after the comparisons: the change
        // goes at the following refresh.
        for (int i = 0; i < 2; ++i) {
            mClock.AdvanceMili(501);
            mServices.GetWatches()->Refresh();
        }
    }
    EXPECT_EQ(Watched(), (V{"Scene/Puck/Speed=3.000", "Scene/Puck/Speed=4.000"}));
    // The path goes: the watch is removed and announced.
    mScene.Remove(7, 9);
    // Both Puck entries have to go: with one left, Scene/Puck would still lead to mPuck and the
    // watch would live on.
    for (int i = 0; i < 2; ++i) {
        mClock.AdvanceMili(501);
        mServices.GetWatches()->Refresh();
    }
    EXPECT_EQ(Watched(), V{"-Scene/Puck/Speed"});
    // The inspector must forget the watch as well, not only announce its removal.
    EXPECT_EQ(mServices.GetInspector()->GetWatchCount(), 0u);
}

// An object whose one action lists two parameters and keeps what it got.
struct TPlacer {
    // The table listed under the action's name holds its parameters with their defaults: Position
    // (1, 2) and an empty file.
    static bool GetActions(qor::dtl::TTypeId, qor::CPropTable& out, const void*)
    {
        qor::CPropTable params;
        params.Add(HStrNS("Position"), qor::GVec2<float>(1, 2));
        params.Add(HStrNS("File"), qor::resFileId());
        out.Add(HStrNS("Place"), params);
        return true;
    }
    static bool DoAction(qor::dtl::TTypeId, const qor::CPropTable& params, void* object, const qor::vyn::TBindName&)
    {
        auto* self = static_cast<TPlacer*>(object);
        ++self->mRuns;
        // The copy keeps the values readable after the command has returned.
        self->mGot = params.Clone();
        return true;
    }
    int mRuns = 0;
    qor::CPropTable mGot;
};

TEST_F(Inspect, AnActionGetsItsListedParametersWithTheGivenOnesSet)
{
    qor::vyn::TBindHolder holder;
    holder.mGetActions =
        qor::dtl::static_delegate<bool(qor::dtl::TTypeId, qor::CPropTable&, const void*), &TPlacer::GetActions>();
    holder.mDoAction =
        qor::dtl::static_delegate<bool(qor::dtl::TTypeId, const qor::CPropTable&, void*, const qor::vyn::TBindName&),
                                  &TPlacer::DoAction>();
    // The binding ties the two functions to the type, and the inspector reaches them through the
    // attached object's type id.
    ASSERT_TRUE(qor::vyn::AddBind(qor::dtl::TypeId<TPlacer>(), holder));
    TPlacer placer;
    qor::vynBindedObj bound;
    bound._init(qor::dtl::TypeId<TPlacer>(), nullptr, &placer, &placer);
    qor::vynExpose::AttachObject(bound, HStrNS("Tree"), HStrNS("Placer"), HStrNS("Left"));

    struct TCase {
        const char* params; // after the path and the action
        bool ok;
        float x, y;
        const char* file;
    };
    // Parameters not given keep their defaults, names match in any case and order, and one bad
    // item refuses the whole command: a rooted file, one number for a two-part vector, an unlisted
    // name, or a name without a value.
    const TCase cases[] = {
        {"", true, 1, 2, ""},
        {"\"Position\" \"3 4\"", true, 3, 4, ""},
        {"\"file\" \"maps/rink.grp\" \"Position\" \"5 6\"", true, 5, 6, "maps/rink.grp"},
        {"\"File\" \"/etc/passwd\"", false, 0, 0, nullptr},
        {"\"Position\" \"3\"", false, 0, 0, nullptr},
        {"\"Speed\" \"1\"", false, 0, 0, nullptr},
        {"\"Position\"", false, 0, 0, nullptr},
    };
    for (const TCase& c : cases) {
        const int runs = placer.mRuns;
        const std::string request =
            std::string("{ .Command \"inspect.do\" .Params [ \"Placer\" \"Place\" ") + c.params + " ] }";
        const V out = Run(request);
        ASSERT_EQ(out.size(), 1u) << request;
        EXPECT_EQ(out[0][0] == '1', c.ok) << request << " -> " << out[0];
        // An accepted command runs the action exactly once, a refused one never reaches the
        // object.
        ASSERT_EQ(placer.mRuns, runs + (c.ok ? 1 : 0)) << request;
        if (!c.ok) continue;
        const qor::CPropTableConst& got = placer.mGot;
        // Given values replace the listed ones, so the count stays at two.
        ASSERT_EQ(got.GetSize(), 2u) << request;
        EXPECT_EQ(got.GetValueAs<qor::GVec2<float>>(0)->x, c.x) << request;
        EXPECT_EQ(got.GetValueAs<qor::GVec2<float>>(0)->y, c.y) << request;
        // The buffer starts empty, so a default file id compares equal to "" even if nothing is
        // written for it.
        char name[qor::resFileId::kFullNameSize] = "";
        (void)got.GetValueAs<qor::resFileId>(1)->GetFullName(name, sizeof(name));
        EXPECT_STREQ(name, c.file) << request;
    }
    // The placer is a local and the registry is not, so it must be detached before the test
    // returns. The binding goes last, with the same holder that added it.
    qor::vynExpose::DettachObject(bound);
    placer.mGot = qor::CPropTable();
    EXPECT_TRUE(qor::vyn::RemoveBind(qor::dtl::TypeId<TPlacer>(), holder));
}

} // namespace
