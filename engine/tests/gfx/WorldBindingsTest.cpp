// Inspection binders of the world, scenes and groups, and the registration
// of the graphics module's binders, walked as an inspector walks them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ObjectFixture.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/bindings/bindings.h"
#include "gfx/bindings/bindings_scene.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/root/CAPI.h"
#include "res/resFileIdProp.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/io/FileSystem.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace {
namespace world_bindings_test {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// The registry's records per type id, in the order they answer.
std::map<dtl::TTypeId, std::vector<vyn::TBindHolder>> Snapshot()
{
    // Buckets are walked by index and each record is appended, so the records of one type keep
    // their order within a bucket. With no registry the map is empty, and a type with no record
    // has no key, which is why the tests below can use count().
    std::map<dtl::TTypeId, std::vector<vyn::TBindHolder>> out;
    if (!vyn::sBindManager) return out;
    for (unsigned b = 0; b < vyn::kBindBuckets; ++b)
        for (const vyn::TMethodHolder& h : vyn::sBindManager[b]) out[h.mTypeId].push_back(h);
    return out;
}

// Binds under the static type T, so the same group can be reached as a CScnGrp here or as a
// CScnFrame through its scene's table. With the default null owner nothing is counted, and the
// object must outlive the binding.
template <class T> vynBindedObj Bound(T* object, dtl::CRefCount* owner = nullptr)
{
    vynBindedObj b;
    b._init(dtl::TypeId<T>(), owner, object, object);
    return b;
}

class WorldBindingsTest : public qortest::CObjectTest {
protected:
    void SetUp() override
    {
        qortest::CObjectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mScene = gfxWorld(mWorld).CreateScene(HStr("ice"));
        ASSERT_TRUE(mScene.IsOk());
        mGroupDoc = WriteDoc("rink.grp", "{ .Childs { .boards { .Type 'Object' .Visuals { .body " + Ref(mQuad) +
                                             " } } .lamp { .Type 'Object' } } }");
    }
    // The scene handle is let go before the base fixture takes down the world it came from.
    void TearDown() override
    {
        mScene = gfxScene();
        qortest::CObjectTest::TearDown();
    }
    // Runs fn with the test's folder as the game's data.
    template <class F> void InData(F fn)
    {
        // The working folder is process-wide state, so it is put back after fn. A failed ASSERT
        // inside a lambda passed as fn returns from that lambda only, and the folder is still
        // restored. If the first Init fails, fn does not run.
        vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
        const vyn::io::CPath saved = files->GetWorkingFolder();
        ASSERT_TRUE(files->Init(vyn::io::CPath(mFolder.c_str())));
        fn();
        (void)files->Init(saved);
    }
    // Builds the parameters of a load action, with the file id as the first entry, because the
    // action looks at that entry.
    static CPropTable FileParams(const resFileId& file)
    {
        CPropTable t;
        (void)t.Add<resFileId>(HStr("File"), file);
        return t;
    }
    gfxScene mScene;
    std::string mGroupDoc;
};

TEST_F(WorldBindingsTest, EachTypeIdIsAnsweredInTheRegistrationOrder)
{
    const auto live = Snapshot();
    // The order within a list is part of the check. Frames are answered by six binders with the
    // group binder fourth, so a group shown as a frame gets its own entries after those of the
    // frame binder. The same group binder also answers for CScnGrp, where it is alone.
    const struct {
        dtl::TTypeId type;
        std::vector<vyn::TBindHolder> holders;
    } cases[] = {
        {dtl::TypeId<CWorld>(), {TWorldBindings()}},
        {dtl::TypeId<CScene>(), {TSceneBindings()}},
        {dtl::TypeId<CScnGrp>(), {TGroupBindings()}},
        {dtl::TypeId<CScnFrame>(),
         {TFrameBindings(), TObjectBindings(), TCameraBindings(), TGroupBindings(), TLightBindings(),
          TReflectorBindings()}},
        {dtl::TypeId<CVisual>(), {TVisualBindings(), TVisualPSBindings(), TVisualLensFlareBindings()}},
        {dtl::TypeId<CGuiObj>(), {TGuiObjBindings(), TSceneDrawBindings()}},
        {dtl::TypeId<CSpatialMgr>(), {TSpatialMgrBindings()}},
    };
    for (const auto& c : cases) {
        const auto it = live.find(c.type);
        // Stops the test before the iterator is read if the type has no record at all.
        ASSERT_NE(it, live.end());
        EXPECT_EQ(it->second, c.holders);
    }

    // Removal takes every registration back, and adding again restores the
    // same answers; true then false leaves the registry as it was.
    EXPECT_TRUE(DefaultBindings(false));
    const auto bare = Snapshot();
    for (const auto& c : cases) EXPECT_EQ(bare.count(c.type), 0u);
    EXPECT_TRUE(DefaultBindings(true));
    EXPECT_EQ(Snapshot(), live);
    EXPECT_TRUE(DefaultBindings(false));
    EXPECT_EQ(Snapshot(), bare);
    // Registers the bindings again, so the test ends with the registry as it found it.
    EXPECT_TRUE(DefaultBindings(true));
}

// The sets under test are plain functions that take only a bool, so they leave their trace in this
// global. Each case has to clear it first.
std::vector<int> gCalls;
// Logs N when adding and -N when removing, then returns R. Set<2, false>(true) logs 2 and reports
// failure.
template <int N, bool R> bool Set(bool add)
{
    gCalls.push_back(add ? N : -N);
    return R;
}

TEST(BindingSets, RunInOrderAndStopAtTheFirstFailure)
{
    // Removal runs in the same forward order as adding, not in reverse. A set that fails has still
    // been called, so it is in the log: with the second of three failing, the calls are 1 and 2,
    // and 3 is never reached.
    const struct {
        std::vector<TBindingSet> sets;
        bool add, result;
        std::vector<int> calls;
    } cases[] = {
        {{&Set<1, true>, &Set<2, true>, &Set<3, true>}, true, true, {1, 2, 3}},
        {{&Set<1, true>, &Set<2, true>, &Set<3, true>}, false, true, {-1, -2, -3}},
        {{&Set<1, true>, &Set<2, false>, &Set<3, true>}, true, false, {1, 2}},
        {{&Set<1, false>, &Set<2, true>, &Set<3, true>}, false, false, {-1}},
    };
    for (const auto& c : cases) {
        gCalls.clear();
        EXPECT_EQ(RunBindingSets(c.add, c.sets.data(), static_cast<unsigned>(c.sets.size())), c.result);
        EXPECT_EQ(gCalls, c.calls);
    }
}

// Records the graphics roots the expose registry hands its exposers.
class CRootRecorder : public vynExpose::IExposer {
public:
    // Other objects may be attached too, so only those bound as CAPI are kept. The three names are
    // joined as "+exposer/name/side".
    void OnAttachObject(const vynBindedObj& obj, const vyn::TBindName& exposer, const vyn::TBindName& name,
                        const vyn::TBindName& side) override
    {
        if (obj.GetBindedType() == dtl::TypeId<CAPI>())
            mEvents.push_back(std::string("+") + exposer.c_str() + "/" + name.c_str() + "/" + side.c_str());
    }
    // A detach brings no names, so a bare "-" marks it.
    void OnDettachObject(const vynBindedObj& obj) override
    {
        if (obj.GetBindedType() == dtl::TypeId<CAPI>()) mEvents.push_back("-");
    }
    std::vector<std::string> mEvents;
};

TEST_F(WorldBindingsTest, TheRootExposesItselfWhileItLives)
{
    CRootRecorder recorder;
    ASSERT_TRUE(vynExpose::AddExposer(HStr("Recorder"), &recorder));
    recorder.mEvents.clear(); // a new exposer is first shown the roots attached already
    // The handle is emptied before the root is reset, as its scene belongs to the world of that
    // root. The reset should give the "-" event and the new root the "+" event.
    mScene = gfxScene();
    mApi.Reset();
    ASSERT_TRUE(mApi.Create(mRender, &mResManager, vyn::io::CFileSystem::GetInstance(), mAnm.mModule));
    // The old world went with the old root, so the fixture's pointer must be taken again.
    mWorld = mApi.Get()->GetWorld();
    // The events are copied and the recorder is unregistered before the size is asserted. A
    // failure there leaves the test at once, and the registry would otherwise keep a pointer to a
    // local object.
    const std::vector<std::string> events = recorder.mEvents;
    EXPECT_TRUE(vynExpose::RemoveExposer(HStr("Recorder"), &recorder));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "-");
    EXPECT_EQ(HStr(events[1].c_str()), HStr("+Tree/gfxApi/Top"));
}

TEST_F(WorldBindingsTest, TheWorldListsItsScenesAsCountedReferences)
{
    // The second scene; "ice" comes from SetUp, and the table lists them in the order they were
    // created.
    gfxScene hud = gfxWorld(mWorld).CreateScene(HStr("hud"));
    CPropTable t;
    ASSERT_TRUE(Bound(mWorld).GetProperties(t));
    ASSERT_EQ(t.GetSize(), 2u);
    // Read while the table is alive, so the number includes the count held by the table's entry.
    // The local handle keeps the scene alive once the table is emptied.
    const std::int32_t held = hud.Get()->GetRefCount();
    const char* names[] = {"ice", "hud"};
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(t.GetName(i), HStr(names[i]));
        const vynBindedObj* ref = t.GetValueAs<vynBindedObj>(i);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->GetBindedType(), dtl::TypeId<CScene>());
    }
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(1)->GetBindedPtr(), hud.Get());
    t = CPropTable();
    EXPECT_EQ(hud.Get()->GetRefCount(), held - 1) << "the entry held a count on its scene";

    // Null objects end the walk with an empty table.
    (void)t.Add<bool>(HStr("stale"), true);
    // The call returns false and still clears the table, so the "stale" entry must be gone.
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CWorld>(), t, nullptr));
    EXPECT_EQ(t.GetSize(), 0u);
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CScene>(), t, nullptr));
    EXPECT_EQ(t.GetSize(), 0u);
}

TEST_F(WorldBindingsTest, ASceneShowsItsSpatialManagerThenItsGroupsAsFrames)
{
    CScene* scene = mScene.Get();
    // An empty resource reference makes a group without content, which is enough to test the
    // listing.
    for (const char* name : {"back", "front"}) ASSERT_TRUE(mScene.CreateGroup(HStr(name), res::CResRef(), true).IsOk());
    CPropTable t;
    ASSERT_TRUE(Bound(scene).GetProperties(t));
    ASSERT_EQ(t.GetSize(), 3u);
    EXPECT_EQ(t.GetName(0), gid_SpatialMgr);
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(0)->GetBindedType(), dtl::TypeId<CSpatialMgr>());
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(0)->GetBindedPtr(), scene->GetSpatialMgr());
    const char* names[] = {"back", "front"};
    for (std::uint32_t i = 0; i < 2; ++i) {
        // The spatial manager takes entry 0, so group i is at entry i + 1.
        EXPECT_EQ(t.GetName(i + 1), HStr(names[i]));
        // Groups are bound under the frame type id, not their own, so that all the frame binders
        // get to answer for them.
        EXPECT_EQ(t.GetValueAs<vynBindedObj>(i + 1)->GetBindedType(), dtl::TypeId<CScnFrame>());
        EXPECT_EQ(t.GetValueAs<vynBindedObj>(i + 1)->GetBindedPtr(), scene->GetGroup(i).get());
    }

    CPropTable actions;
    ASSERT_TRUE(Bound(scene).GetActions(actions));
    ASSERT_EQ(actions.GetSize(), 3u);
    // Entry 0 holds the section's name as its value. The actions follow, each with a table of its
    // parameters; load_group offers an empty file id to fill in.
    EXPECT_EQ(*actions.GetValueAs<HStr>(0), HStr("Scene"));
    EXPECT_EQ(actions.GetName(1), HStr("load_group"));
    EXPECT_EQ(actions.GetName(2), HStr("clear_scene"));
    EXPECT_TRUE(actions.GetValueAs<CPropTable>(1)->GetValueAs<resFileId>(0)->IsEmpty());

    // Unknown actions and other type ids end the walk: the scene binder is
    // the only one of scenes.
    EXPECT_FALSE(Bound(scene).DoAction(HStr("Unknown"), CPropTable()));
    EXPECT_FALSE(vyn::DoAction(dtl::TypeId<CScene>(), CPropTable(), nullptr, gid_Clear_Scene));

    // The capitals must reach the same action that was listed as "clear_scene".
    EXPECT_TRUE(Bound(scene).DoAction(HStr("CLEAR_SCENE"), CPropTable()));
    EXPECT_EQ(scene->GetGroupCount(), 0u);
    // Clearing a scene that is already empty succeeds as well.
    EXPECT_TRUE(Bound(scene).DoAction(gid_Clear_Scene, CPropTable()));
}

TEST_F(WorldBindingsTest, LoadGroupAddsOnlyAGroupItMadeFromTheGamesData)
{
    CScene* scene = mScene.Get();
    const vynBindedObj b = Bound(scene);
    // Keeps what follows the last slash, as the load action takes names relative to the data
    // folder. Without a slash, rfind gives npos, adding 1 wraps to 0, and the whole name is kept.
    const std::string file = mGroupDoc.substr(mGroupDoc.rfind('/') + 1);
    // The second entry names a good file, so getting an empty group shows that only the first
    // entry counts.
    CPropTable notFirst;
    (void)notFirst.Add<HStr>(HStr("Other"), HStr("x"));
    (void)notFirst.Add<resFileId>(HStr("File"), resFileId(file.c_str()));
    // A missing or wrong first entry is not an error but makes an empty group. A file id that is
    // given but cannot be used fails and must leave the scene unchanged.
    const struct {
        const char* what;
        CPropTable params;
        bool result;
        const char* added; // name of the group added, or null
    } cases[] = {
        {"no parameter", CPropTable(), true, "Empty_Group"},
        {"first entry not a file id", notFirst, true, "Empty_Group"},
        {"absolute name", FileParams(resFileId(mGroupDoc.c_str())), false, nullptr},
        {"past the data", FileParams(resFileId(("../" + file).c_str())), false, nullptr},
        {"missing file", FileParams(resFileId("missing.grp")), false, nullptr},
        {"the group", FileParams(resFileId(file.c_str())), true, "rink.grp"},
    };
    InData([&] {
        for (const auto& c : cases) {
            // A new group goes to the end, so its index is the count from before the call. The
            // first two cases add groups at 0 and 1, both named "Empty_Group", the refusals keep
            // the count at 2, and the last case adds "rink.grp" at 2.
            const unsigned before = scene->GetGroupCount();
            EXPECT_EQ(b.DoAction(gid_Load_Group, c.params), c.result) << c.what;
            ASSERT_EQ(scene->GetGroupCount(), before + (c.added ? 1u : 0u)) << c.what;
            if (c.added) EXPECT_EQ(scene->GetGroup(before)->GetName(), HStr(c.added)) << c.what;
        }
    });
    const CScnGrp* rink = scene->FindGroup(HStr("rink.grp")).get();
    ASSERT_NE(rink, nullptr);
    // Finding the child shows that the document's content was loaded, not just a group with the
    // file's name.
    EXPECT_NE(rink->FindChild(HStr("boards"), true), nullptr);
    EXPECT_TRUE(b.DoAction(gid_Clear_Scene, CPropTable()));
    EXPECT_EQ(scene->GetGroupCount(), 0u);
}

TEST_F(WorldBindingsTest, AGroupReachedThroughItsSceneAnswersAfterTheFrameBinders)
{
    CScene* scene = mScene.Get();
    ASSERT_TRUE(mScene.CreateGroup(HStr("rink"), Doc("{ .Childs { .boards { .Type 'Object' } } }"), true).IsOk());
    CPropTable sceneTable;
    ASSERT_TRUE(Bound(scene).GetProperties(sceneTable));
    // Entry 1 is the first group, after the spatial manager. This binding carries the frame type
    // id, unlike Bound(grp) further down.
    const vynBindedObj group = *sceneTable.GetValueAs<vynBindedObj>(1);
    // A plain pointer that holds no count, so it is not used after the group is removed from the
    // scene below.
    CScnGrp* grp = scene->GetGroup(0).get();

    CPropTable t;
    ASSERT_TRUE(group.GetProperties(t));
    // Stays at this value if no "Group" section is found, which the first assertion catches. The
    // type is checked before the value is read, because GetValueAs gives null for an entry of
    // another type.
    std::uint32_t at = CPropTable::INVALID_PROPERTY;
    for (std::uint32_t i = 0; i < t.GetSize(); ++i)
        if (t.GetName(i) == HStr("Category") && t.GetValueAs<HStr>(i) && *t.GetValueAs<HStr>(i) == HStr("Group"))
            at = i;
    ASSERT_NE(at, CPropTable::INVALID_PROPERTY) << "the group's section follows the frame's";
    ASSERT_GT(at, 0u);
    // The section is the category, "Visible" and "PolyCount", and it ends the table: the light and
    // reflector binders run later but add nothing for a group.
    ASSERT_EQ(t.GetSize(), at + 3);
    EXPECT_EQ(t.GetName(at + 1), HStr("Visible"));
    EXPECT_TRUE(*t.GetValueAs<bool>(at + 1));
    EXPECT_EQ(t.GetName(at + 2), HStr("PolyCount"));
    EXPECT_EQ(*t.GetValueAs<std::uint32_t>(at + 2), grp->GetPolyCount());

    // A table without "Visible" hides the group; the frame's own entries are
    // read by the frame binder.
    EXPECT_TRUE(group.SetProperties(CPropTable()));
    EXPECT_EQ(grp->GetFlags() & kFrameVisible, 0u);
    *t.GetValueAs<bool>(at + 1) = true;
    EXPECT_TRUE(group.SetProperties(t));
    EXPECT_NE(grp->GetFlags() & kFrameVisible, 0u);

    CPropTable actions;
    ASSERT_TRUE(group.GetActions(actions));
    // Searched by name and type, since the frame binders may put actions of their own in front.
    const std::uint32_t load = actions.Find(gid_Load_Object, PropTypeOf<CPropTable>());
    ASSERT_NE(load, CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(actions.GetName(load + 1), gid_Remove_from_Scene);

    // Unknown names: true through the frame id (the other frame binders go
    // on), false through the group's own id.
    EXPECT_TRUE(group.DoAction(HStr("Unknown"), CPropTable()));
    EXPECT_FALSE(Bound(grp).DoAction(HStr("Unknown"), CPropTable()));
    EXPECT_FALSE(vyn::DoAction(dtl::TypeId<CScnGrp>(), CPropTable(), nullptr, gid_Remove_from_Scene));

    // The second removal, after the group has left the scene, must also return true.
    EXPECT_TRUE(group.DoAction(gid_Remove_from_Scene, CPropTable()));
    EXPECT_EQ(scene->GetGroupCount(), 0u);
    EXPECT_TRUE(group.DoAction(gid_Remove_from_Scene, CPropTable())) << "in no scene: nothing to do";
}

TEST_F(WorldBindingsTest, OtherFramesPassTheGroupBinderBy)
{
    // A plain object shares the frame type id with groups, so the group binder is asked about it
    // too and has to tell them apart. True here means that the walk goes on to the next binder.
    gfxScnObj obj = Object("{ .Type 'Object' }");
    CScnFrame* frame = obj.Get();
    CPropTable out;
    EXPECT_TRUE(TGroupBindings::GetProperties(dtl::TypeId<CScnFrame>(), out, frame));
    EXPECT_TRUE(TGroupBindings::GetActions(dtl::TypeId<CScnFrame>(), out, frame));
    EXPECT_EQ(out.GetSize(), 0u);
    // The same empty table hides a group, so the object staying visible shows that the binder did
    // not touch it.
    EXPECT_TRUE(TGroupBindings::SetProperties(dtl::TypeId<CScnFrame>(), CPropTable(), frame));
    EXPECT_NE(frame->GetFlags() & kFrameVisible, 0u);
    EXPECT_TRUE(TGroupBindings::DoAction(dtl::TypeId<CScnFrame>(), CPropTable(), frame, gid_Remove_from_Scene));
    // The frame and the action are the same as in the call above, so the type id alone causes the
    // refusal.
    EXPECT_FALSE(TGroupBindings::DoAction(dtl::TypeId<CWorld>(), CPropTable(), frame, gid_Remove_from_Scene));
}

TEST_F(WorldBindingsTest, LoadObjectAddsOnlyAnObjectItMadeFromTheGamesData)
{
    CScnGrp* grp = mScene.CreateGroup(HStr("rink"), res::CResRef(), true).Get();
    ASSERT_NE(grp, nullptr);
    const vynBindedObj b = Bound(grp);
    const std::string objDoc = WriteDoc("puck.obj", "{ .Type 'Object' .Visuals { .body " + Ref(mQuad) + " } }");
    const std::string file = objDoc.substr(objDoc.rfind('/') + 1);
    // Unlike load_group, a call without a parameter fails here and makes no empty object. The good
    // file has to stay last: the loop looks for "puck.obj" after each case, and once it is loaded
    // a refused case would find it too.
    const struct {
        const char* what;
        CPropTable params;
        bool result;
    } cases[] = {
        {"no parameter", CPropTable(), false},
        {"absolute name", FileParams(resFileId(objDoc.c_str())), false},
        {"past the data", FileParams(resFileId(("../" + file).c_str())), false},
        {"missing file", FileParams(resFileId("missing.obj")), false},
        {"the object", FileParams(resFileId(file.c_str())), true},
    };
    InData([&] {
        for (const auto& c : cases) {
            // The result and the content of the group must agree, so a refusal that still added
            // the object would fail on the next line.
            EXPECT_EQ(b.DoAction(gid_Load_Object, c.params), c.result) << c.what;
            EXPECT_EQ(grp->FindObject(HStr("puck.obj"), false) != nullptr, c.result) << c.what;
        }
    });
}

} // namespace world_bindings_test
} // namespace
