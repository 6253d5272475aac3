// Inspection binders of frames, scene objects and the spatial manager, walked
// through the bindings registry as an inspector walks them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gfx/api/CScene.h"
#include "gal/base/ColorProp.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnReflector.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/CVisual.h"
#include "gfx/bindings/bindings_scene.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/CGuiLayer.h"
#include "gfx/gui/CGuiSceneDrawObj.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/root/CAPI.h"
#include "vyn/mem/memory.h"
#include "gfx/visuals/CVisualPS.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CMaterial.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "res/resFileIdProp.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/io/FileSystem.h"
#include "vyn/ptable/CPropTable.h"
#include "ObjectFixture.h"
#include "VynScope.h"

namespace {
namespace scene_bindings_test {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// The root registers the scene's binders while it lives.
class SceneBindingsTest : public qortest::CObjectTest {
protected:
    // A parent object at (1, 0, 0) with two visuals and a child object at
    // (0, 2, 0) under it.
    gfxScnObj Parent()
    {
        // Visuals and the child are looked up by index in the tests: body is visual 0, plate is
        // visual 1, and the single kid ends up at (1, 2, 0) in the world, its own (0, 2, 0) added
        // to the parent's (1, 0, 0).
        return Object("{ .Type 'Object' .Properties { .Position [ 1 0 0 ] } .Visuals { .body " + Ref(mQuad) +
                      " .plate " + Ref(mWide) +
                      " } .Childs { .kid { .Type 'Object' .Properties { .Position [ 0 2 0 ] } } } }");
    }
    static vynBindedObj AsFrame(CScnFrame* f)
    {
        // The three pointers are the owner, the object as writable and the object as constant.
        // Binding under the frame's type id, whatever the object's real kind, makes the registry
        // walk the binders from the frame on down.
        vynBindedObj b;
        b._init(dtl::TypeId<CScnFrame>(), f, f, f);
        return b;
    }
    // Parent() makes exactly one child, so the child returned here is the one named kid.
    static CScnFrame* Kid(CScnFrame* f) { return f->GetChild(); }
    // A light of the test's world, held by `hold`.
    CScnLight* Lamp(gfxScnFrame& hold)
    {
        // The raw pointer stays usable as long as the caller's hold does, so hold has to be
        // declared in the test's own scope. The light is not checked here; callers assert that it
        // is not null before using it.
        CScnLight* light = mWorld->CreateLight(THStr("lamp"), res::CResLock(), nullptr, false);
        hold = gfxScnFrame(light);
        return light;
    }
};

// Key and type of each entry, in order.
void ExpectLayout(const CPropTable& t, std::initializer_list<std::pair<const char*, const CPropType*>> rows)
{
    // Sizes are compared first so that the loop cannot index past the table. A fatal assertion
    // leaves this helper and not the calling test, so a test goes on after a wrong layout.
    ASSERT_EQ(t.GetSize(), rows.size());
    std::uint32_t i = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(t.GetName(i), HStr(r.first)) << i;
        EXPECT_EQ(t.GetType(i), r.second) << r.first;
        ++i;
    }
}

TEST_F(SceneBindingsTest, AnObjectShowsFrameThenObjectEntriesOnOneTable)
{
    gfxScnObj obj = Parent();
    ASSERT_TRUE(obj.IsOk());
    CPropTable t;
    // One call runs each binder registered for the frame's id in turn, and they append to the same
    // table. That is why frame, child, object and visual entries can be checked as one list below.
    ASSERT_TRUE(AsFrame(obj.Get()).GetProperties(t));
    // A table that has just been read carries no modified marks. Binders that write by mark, as
    // the material's does, depend on this to tell an edited entry from one merely read.
    EXPECT_FALSE(t.IsAnyModified());
    const CPropType* hs = PropTypeOf<HStr>();
    const CPropType* b = PropTypeOf<bool>();
    const CPropType* u = PropTypeOf<unsigned>();
    const CPropType* ref = PropTypeOf<vynBindedObj>();
    // Entries 0 to 5 come from the frame, 6 is the child, 7 to 15 are the object's own, and 16 to
    // 18 are the visuals with their heading. The fixed indices used further down follow this
    // order, so an entry inserted anywhere shifts them.
    ExpectLayout(t, {{"Name", hs},
                     {"Frame_Type", hs},
                     {"Position", PropTypeOf<GVec3<float>>()},
                     {"Rotation", PropTypeOf<numeric::TQuaternion<float>>()},
                     {"Flags", u},
                     {"Category", hs},
                     {"kid", ref},
                     {"Category", hs},
                     {"Visible", b},
                     {"ShadowCaster", b},
                     {"ShadowReceiver", b},
                     {"Cullable", b},
                     {"Static", b},
                     {"Align2Camera", u},
                     {"Layer", PropTypeOf<unsigned char>()},
                     {"PolyCount", u},
                     {"Category", hs},
                     {"body", ref},
                     {"plate", ref}});
    // The key "Category" appears three times and marks the start of a section; the section's title
    // is in the value. A search by key could not tell them apart, so they are read by index.
    EXPECT_EQ(*t.GetValueAs<HStr>(1), HStr("Object"));
    EXPECT_EQ(*t.GetValueAs<HStr>(5), HStr("Childs"));
    EXPECT_EQ(*t.GetValueAs<HStr>(7), HStr("Object"));
    EXPECT_EQ(*t.GetValueAs<HStr>(16), HStr("Visuals"));
    EXPECT_EQ(*t.GetValueAs<unsigned>(15), obj.Get()->GetPolyCount());

    // The references hold their targets and open as frames and visuals.
    const vynBindedObj* kid = t.GetValueAs<vynBindedObj>(6);
    EXPECT_EQ(kid->GetBindedPtr(), Kid(obj.Get()));
    // The reference names the child as its own owner, not the parent whose table it was found in.
    EXPECT_EQ(kid->GetOwner(), Kid(obj.Get()));
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(18)->GetBindedPtr(), obj.Get()->GetVisual(1));
    CPropTable kidTable;
    ASSERT_TRUE(kid->GetProperties(kidTable));
    EXPECT_EQ(*kidTable.GetValueAs<GVec3<float>>(2), (GVec3<float>{1, 2, 0})); // world position

    // Reached as an object: the object binder alone.
    vynBindedObj asObj;
    // The object's own id skips the frame binder, so the seven frame and child entries are
    // missing: 19 - 7 = 12. The table still held the 19 entries from before, which shows that
    // reading replaces the contents instead of appending.
    asObj._init(dtl::TypeId<CScnObj>(), obj.Get(), obj.Get(), obj.Get());
    ASSERT_TRUE(asObj.GetProperties(t));
    EXPECT_EQ(t.GetSize(), 12u);
    EXPECT_EQ(t.GetName(0), HStr("Category"));
}

TEST_F(SceneBindingsTest, FramesOfOtherKindsAndNullObjects)
{
    gfxScnObj obj = Parent();
    // A group frame: the frame binder's six entries, the object binder adds
    // nothing, the group binder its own section of three.
    CScnGrp* g = mWorld->CreateGroup(THStr("g"), Doc("{ .Scene { } }"), nullptr, false);
    ASSERT_NE(g, nullptr);
    gfxScnFrame hold(g);
    CPropTable t;
    ASSERT_TRUE(AsFrame(g).GetProperties(t));
    // The group has no children, so nothing stands between the frame's heading at 5 and the
    // group's section: 6 + 3 = 9 entries, with the group's heading at 6.
    ASSERT_EQ(t.GetSize(), 9u);
    EXPECT_EQ(*t.GetValueAs<HStr>(1), HStr("Group"));
    EXPECT_EQ(*t.GetValueAs<HStr>(5), HStr("Childs"));
    EXPECT_EQ(*t.GetValueAs<HStr>(6), HStr("Group"));

    // Null objects: the frame binder stops the walk; the object id refuses.
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CScnFrame>(), t, nullptr));
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CScnObj>(), t, nullptr));
    // Listing actions for a null object succeeds, unlike reading its properties under the same id.
    EXPECT_TRUE(vyn::GetActions(dtl::TypeId<CScnObj>(), t, nullptr));
    // A constant reference refuses writes and actions.
    vynBindedObj ro;
    // With the writable pointer null and the constant one set, the target can still be identified
    // but not changed.
    ro._init(dtl::TypeId<CScnFrame>(), nullptr, nullptr, obj.Get());
    EXPECT_FALSE(ro.SetProperties(t));
    EXPECT_FALSE(ro.DoAction(gid_Add_Visual, CPropTable()));
}

TEST_F(SceneBindingsTest, PositionIsSetInWorldSpaceThroughTheParent)
{
    gfxScnObj obj = Parent();
    CScnFrame* kid = Kid(obj.Get());
    const vynBindedObj b = AsFrame(kid);
    CPropTable t;
    ASSERT_TRUE(b.GetProperties(t));
    *t.GetValueAs<GVec3<float>>(2) = GVec3<float>{5, 5, 5};
    // Entry 2 is a world position and is turned into a local one through the parent: (5, 5, 5)
    // less the parent's (1, 0, 0) stores (4, 5, 5) on the node.
    ASSERT_TRUE(b.SetProperties(t));
    EXPECT_EQ(kid->GetNode()->GetLocalPos(), (GVec3<float>{4, 5, 5}));
    EXPECT_EQ(kid->GetNode()->GetGlobal().mPos, (GVec3<float>{5, 5, 5}));

    // Read by position: too short a table, a wrong type or a value that is no
    // pose keeps the pose.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const GVec3<float> before = kid->GetNode()->GetGlobal().mPos;
    // The four entries have the keys and types of the frame's layout, so they get past any check
    // of shape and reach the check of values. Position holds a NaN and the rotation has length
    // zero, which cannot be normalised.
    CPropTable bad;
    bad.Add<HStr>(gid_Name, HStr("x"));
    bad.Add<HStr>(gid_Frame_Type, HStr("x"));
    bad.Add<GVec3<float>>(gid_Position, GVec3<float>{nan, 0, 0});
    bad.Add<numeric::TQuaternion<float>>(gid_Rotation, numeric::TQuaternion<float>{0, 0, 0, 0});
    const CPropTable empty;
    for (const CPropTable* in : {static_cast<const CPropTable*>(&bad), &empty}) {
        // Input that is refused still reports success. A caller sees that nothing was applied by
        // reading the pose back, not from the result.
        ASSERT_TRUE(b.SetProperties(*in));
        EXPECT_EQ(kid->GetNode()->GetGlobal().mPos, before);
        const numeric::TQuaternion<float> q = kid->GetNode()->GetGlobalRot();
        // A zero quaternion that was stored or normalised anyway would show up here as NaN or
        // infinity, even with the position unchanged.
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
    }
}

TEST_F(SceneBindingsTest, ObjectFlagsAreWrittenAsTheTableSays)
{
    gfxScnObj obj = Parent();
    CScnFrame* kid = Kid(obj.Get());
    const vynBindedObj b = AsFrame(obj.Get());
    // Flag words are compared whole, so a stray change to an unrelated bit fails as well. Bit 0x1
    // is visibility. Align value 2 adds 0x40: 0x129 becomes 0x169, and the kid's 0x109 becomes
    // 0x149 without taking over the parent's 0x20. Layer 18 is binary 10010; its low bits, 2, land
    // at bit 28 and give 0x20000000, and the kid's layer stays as it was.
    struct Case {
        const char* what;
        unsigned before;
        bool visible;
        unsigned align;
        unsigned char layer;
        unsigned parentAfter;
        unsigned kidAfter; // kid starts at 0x109
    } cases[] = {
        {"hide the subtree", 0x109u, false, 0, 0, 0x108u, 0x108u},
        {"show it again", 0x108u, true, 0, 0, 0x109u, 0x109u},
        {"align bit 2 added to 1", 0x129u, true, 2, 0, 0x169u, 0x149u},
        {"align 3 is no single bit", 0x109u, true, 3, 0, 0x109u, 0x109u},
        {"layer 18 keeps its low bits", 0x109u, true, 0, 18, 0x20000109u, 0x109u},
    };
    for (const Case& c : cases) {
        // Parent and kid are both reset on each round, so no case depends on what the previous one
        // left behind.
        obj.Get()->SetFlags(c.before);
        kid->SetFlags(0x109u);
        CPropTable t;
        // The table is read after the flags are set, so the switches that the case does not touch
        // are written back with their current values. Otherwise they would change too and spoil
        // the comparison.
        ASSERT_TRUE(b.GetProperties(t));
        *t.GetValueAs<bool>(t.Find(gid_Visible, PropTypeOf<bool>())) = c.visible;
        *t.GetValueAs<unsigned>(t.Find(gid_Align2Camera, PropTypeOf<unsigned>())) = c.align;
        *t.GetValueAs<unsigned char>(t.Find(gid_Layer, PropTypeOf<unsigned char>())) = c.layer;
        ASSERT_TRUE(b.SetProperties(t)) << c.what;
        EXPECT_EQ(obj.Get()->GetFlags(), c.parentAfter) << c.what;
        EXPECT_EQ(kid->GetFlags(), c.kidAfter) << c.what;
    }
    // A table without the switches reads them as false: the subtree is hidden.
    obj.Get()->SetFlags(0x109u);
    // Absent switches count as false here, whereas a missing position leaves the pose alone. A
    // tool that sends a partial table to an object therefore turns off what it leaves out.
    ASSERT_TRUE(b.SetProperties(CPropTable()));
    EXPECT_EQ(obj.Get()->GetFlags() & 1u, 0u);
    EXPECT_EQ(kid->GetFlags() & 1u, 0u);
}

TEST_F(SceneBindingsTest, AddVisualAddsOnlyWhatItMade)
{
    gfxScnObj obj = Parent();
    const vynBindedObj b = AsFrame(obj.Get());
    CPropTable actions;
    // Each action is one entry: the key is its name, and the value is a table of its parameters
    // that the caller fills in and passes back to DoAction.
    ASSERT_TRUE(b.GetActions(actions));
    ASSERT_EQ(actions.GetSize(), 1u);
    EXPECT_EQ(actions.GetName(0), HStr("Add_Visual"));
    CPropTable params = *actions.GetValueAs<CPropTable>(0);
    ASSERT_NE(params.GetValueAs<resFileId>(0), nullptr);

    // No file, and a file that makes no visual: nothing added, false.
    EXPECT_FALSE(b.DoAction(gid_Add_Visual, params));
    *params.GetValueAs<resFileId>(0) = resFileId((mFolder + "missing.vis").c_str());
    EXPECT_FALSE(b.DoAction(gid_Add_Visual, params));
    // The two visuals are those made by Parent(); neither failed attempt may leave an empty slot
    // behind.
    EXPECT_EQ(obj.GetNumVisuals(), 2);

    // Names come from remote tools: only one inside the game's data (here
    // the test's folder) is read, never one past it.
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    // The file system is one instance shared by the whole process, so its folder is saved here and
    // put back right after the last action. Between the switch and the restore only non-fatal
    // checks are used, since a fatal one would return early and leave later tests in the wrong
    // folder.
    const vyn::io::CPath saved = files->GetWorkingFolder();
    ASSERT_TRUE(files->Init(vyn::io::CPath(mFolder.c_str())));
    // Two ways of pointing outside are tried: the fixture's path as it stands, and the bare file
    // name behind a step up. A path ending in /quad.vis would give ../quad.vis.
    for (const std::string& outside : {mQuad, std::string("../") + mQuad.substr(mQuad.rfind('/') + 1)}) {
        *params.GetValueAs<resFileId>(0) = resFileId(outside.c_str());
        EXPECT_FALSE(b.DoAction(gid_Add_Visual, params)) << outside;
    }
    EXPECT_EQ(obj.GetNumVisuals(), 2);
    *params.GetValueAs<resFileId>(0) = resFileId("quad.vis");
    EXPECT_TRUE(b.DoAction(gid_Add_Visual, params));
    (void)files->Init(saved);
    ASSERT_EQ(obj.GetNumVisuals(), 3);
    // The new visual is appended after the existing two and takes the file name as its id.
    EXPECT_EQ(obj.GetVisualId(2), HStr("quad.vis"));

    // Other names are not the object's: true, nothing done.
    EXPECT_TRUE(b.DoAction(HStr("Unknown_Action"), params));
    EXPECT_EQ(obj.GetNumVisuals(), 3);
}

TEST_F(SceneBindingsTest, SpatialManagerSwitches)
{
    CSpatialMgr mgr;
    vynBindedObj b;
    // The manager is a local variable with no owner to hold it, so the owner is null. The writable
    // pointer alone is enough for the writes below.
    b._init(dtl::TypeId<CSpatialMgr>(), nullptr, &mgr, &mgr);
    CPropTable t;
    ASSERT_TRUE(b.GetProperties(t));
    ASSERT_EQ(t.GetSize(), 4u);
    const char* keys[] = {"Draw_SpatialNode", "Draw_SpatialItem", "Draw_ScnObjVol", "Draw_ScnObjSph"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.GetName(i), HStr(keys[i]));
        EXPECT_FALSE(*t.GetValueAs<bool>(i));
    }
    CPropTable one;
    one.Add<bool>(gid_Draw_ScnObjVol, true);
    // The starting value has bits that the single switch does not mention. They are gone
    // afterwards, so the flag word is rebuilt from the table and not merged with what was there.
    mgr.mDebugFlags = 0xF0u;
    // The switch is entry 0 here but entry 2 in the layout just read, so this binder looks its
    // entries up by key, not by position.
    ASSERT_TRUE(b.SetProperties(one));
    EXPECT_EQ(mgr.mDebugFlags, CSpatialMgr::kDrawObjVol);
    ASSERT_TRUE(b.SetProperties(CPropTable()));
    EXPECT_EQ(mgr.mDebugFlags, 0u);

    EXPECT_TRUE(b.DoAction(HStr("anything"), CPropTable()));
    // A null manager is refused even for an action name that would be ignored on a real one.
    EXPECT_FALSE(vyn::DoAction(dtl::TypeId<CSpatialMgr>(), CPropTable(), nullptr, HStr("anything")));
    // Both argument values report success while the root's own registration is in place.
    EXPECT_TRUE(DefaultBindings_Scene(false));
    EXPECT_TRUE(DefaultBindings_Scene(true));
}

TEST_F(SceneBindingsTest, CameraTablesAreReadByPositionAfterTheFieldOfView)
{
    CScnCam* cam = mWorld->CreateCamera(THStr("cam"), res::CResLock(), nullptr, false);
    ASSERT_NE(cam, nullptr);
    gfxScnCam hold(cam);
    // The values differ from each other, so a projection entry read from the wrong place shows up
    // in the checks below.
    cam->SetProjectionFOV(1.f, 1.5f, 0.5f, 80.f, true);
    const vynBindedObj b = AsFrame(cam);
    CPropTable t;
    ASSERT_TRUE(b.GetProperties(t));
    const std::uint32_t fov = t.Find(gid_Field_of_view, PropTypeOf<float>());
    ASSERT_EQ(fov, 6u); // after the frame's six entries
    // The field of view is followed by three more camera entries: 6 + 4 = 10.
    ASSERT_EQ(t.GetSize(), 10u);
    // The round trip also covers the offset: the field of view sits at 6 here but at 0 in the
    // tables built below, and the rest is counted from wherever it is found.
    ASSERT_TRUE(b.SetProperties(t)); // the same table back: the same projection
    EXPECT_FLOAT_EQ(cam->GetFOV(true), 1.f);
    EXPECT_FLOAT_EQ(cam->GetFar(), 80.f);

    // Three entries with other keys after the field of view still count; a
    // field of view among the last three changes nothing.
    CPropTable other;
    other.Add<float>(gid_Field_of_view, 0.8f);
    other.Add<float>(gid_Width, 2.f);
    other.Add<float>(gid_Height, 1.f);
    other.Add<float>(gid_Intensity, 40.f);
    // The field of view is found by key and the next three by distance from it. One place on, the
    // value under Width becomes the aspect ratio 2; three places on, the value under Intensity
    // becomes the far distance 40.
    ASSERT_TRUE(b.SetProperties(other));
    EXPECT_FLOAT_EQ(cam->GetFOV(true), 0.8f);
    EXPECT_FLOAT_EQ(cam->GetAspect(), 2.f);
    EXPECT_FLOAT_EQ(cam->GetFar(), 40.f);
    CPropTable shortTable;
    shortTable.Add<float>(gid_Field_of_view, 0.3f);
    shortTable.Add<float>(gid_Width, 3.f);
    // One entry follows the field of view where three are needed, so the whole projection is left
    // alone, including the 0.3 that was found. The call still returns true.
    ASSERT_TRUE(b.SetProperties(shortTable));
    EXPECT_FLOAT_EQ(cam->GetFOV(true), 0.8f);
}

TEST_F(SceneBindingsTest, LightLayoutsByKind)
{
    gfxScnFrame hold;
    CScnLight* light = Lamp(hold);
    ASSERT_NE(light, nullptr);
    vynBindedObj b;
    // Bound under the light's own id, so the frame's entries are absent and the light's heading is
    // entry 0.
    b._init(dtl::TypeId<CScnLight>(), light, light, light);
    const struct {
        ELightType kind;
        std::vector<const char*> tail; // after "Intensity"
    } cases[] = {{eLightType_Directional, {"Direction"}},
                 {eLightType_Spot, {"Direction", "Range_Base", "Range_Max", "Outer_Angle", "Inner_Angle"}},
                 {eLightType_Point, {"Range_Base", "Range_Max"}}};
    const char* head[] = {"Category", "Light_Type", "Enabled", "Shadow_Cast",
                          "Diffuse",  "Specular",   "Ambient", "Intensity"};
    for (const auto& c : cases) {
        light->SetLightType(c.kind);
        CPropTable t;
        ASSERT_TRUE(b.GetProperties(t));
        // Eight shared entries plus those of the kind: 9 for a directional light, 13 for a spot
        // and 10 for a point light. The first entry that depends on the kind is therefore at index
        // 8.
        ASSERT_EQ(t.GetSize(), 8 + c.tail.size()) << c.kind;
        for (std::uint32_t i = 0; i < t.GetSize(); ++i)
            EXPECT_EQ(t.GetName(i), HStr(i < 8 ? head[i] : c.tail[i - 8])) << c.kind << " " << i;
    }
    // Null objects: refused under the light's id, passed on as a frame.
    CPropTable t;
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CScnLight>(), t, nullptr));
    EXPECT_TRUE(TLightBindings::GetProperties(dtl::TypeId<CScnFrame>(), t, nullptr));
}

TEST_F(SceneBindingsTest, LightTablesAreAppliedInTheLightsOwnLayout)
{
    gfxScnFrame hold;
    CScnLight* light = Lamp(hold);
    ASSERT_NE(light, nullptr);
    vynBindedObj b;
    b._init(dtl::TypeId<CScnLight>(), light, light, light);
    // This direction has unit length, so normalising it changes nothing and it can serve as the
    // starting value for each kind.
    const GVec3<float> keep{0, 0, -1};
    const struct {
        const char* what;
        ELightType kind;
        GVec3<float> given;
        GVec3<float> stored;
    } dirs[] = {
        {"directional normalised", eLightType_Directional, {2, 0, 0}, {1, 0, 0}},
        {"spot kept as given", eLightType_Spot, {2, 0, 0}, {2, 0, 0}},
        {"zero length refused", eLightType_Directional, {0, 0, 0}, keep},
        {"zero length refused for a spot too", eLightType_Spot, {0, 0, 0}, keep},
        {"not finite refused", eLightType_Directional, {std::numeric_limits<float>::infinity(), 0, 0}, keep},
    };
    for (const auto& c : dirs) {
        light->SetLightType(c.kind);
        light->SetDirection(keep);
        CPropTable t;
        ASSERT_TRUE(b.GetProperties(t));
        *t.GetValueAs<GVec3<float>>(8) = c.given;
        // A refused direction does not fail the call; the other entries are still applied and the
        // old direction stays.
        ASSERT_TRUE(b.SetProperties(t)) << c.what;
        EXPECT_EQ(light->GetDirection(), c.stored) << c.what;
    }

    // A spot table sent to what is now a point light: read in the point
    // layout, the light stays a point light.
    light->SetLightType(eLightType_Spot);
    // The shadow bit 0x2 is set beforehand so that clearing it is a visible change, and 0x100 is
    // set as a neighbour that has to survive.
    light->SetFlags(light->GetFlags() | 0x2u | 0x100u);
    CPropTable t;
    ASSERT_TRUE(b.GetProperties(t));
    *t.GetValueAs<bool>(3) = false; // "Shadow_Cast"
    *t.GetValueAs<gal::TColor>(4) = gal::TColor{0.25f, 0.5f, 0.75f, 1.f};
    *t.GetValueAs<float>(7) = 3.f;                          // "Intensity"
    *t.GetValueAs<GVec3<float>>(8) = GVec3<float>{0, 1, 0}; // read as a range: no value
    *t.GetValueAs<float>(9) = 7.f;                          // the spot's base range, the point's maximum
    // The kind changes between reading and writing, as when another user edits the light while a
    // tool still holds an old table. The same indices now mean something else: 8 was the direction
    // and becomes the base range, 9 was the base range and becomes the maximum.
    light->SetLightType(eLightType_Point);
    // Taken after the change of kind, so the comparison covers just what SetProperties does to the
    // flags.
    const unsigned flagsBefore = light->GetFlags();
    ASSERT_TRUE(b.SetProperties(t));
    EXPECT_EQ(light->GetLightType(), eLightType_Point);
    EXPECT_EQ(light->GetFlags(), flagsBefore & ~0x2u); // only the shadow bit
    EXPECT_EQ(light->GetDiffuse().b, 0.75f);
    EXPECT_EQ(light->GetIntensity(), 3.f);
    // Entry 8 holds a vector where a float is expected, so the typed read finds nothing and the
    // range becomes 0 instead of keeping its old value.
    EXPECT_EQ(light->GetRangeBase(), 0.f);
    EXPECT_EQ(light->GetRangeMax(), 7.f);
}

TEST_F(SceneBindingsTest, OtherKindsPassOverFramesAndReflectorsReadOnly)
{
    gfxScnObj obj = Parent();
    CPropTable t;
    // The three binders are called directly with the frame's id and an object of another kind.
    // Each has to answer true without adding anything, because false would stop the walk before
    // later binders get their turn.
    for (auto get :
         {&TCameraBindings::GetProperties, &TLightBindings::GetProperties, &TReflectorBindings::GetProperties}) {
        EXPECT_TRUE(get(dtl::TypeId<CScnFrame>(), t, obj.Get()));
        EXPECT_EQ(t.GetSize(), 0u);
    }
    CScnReflector* r = mWorld->CreateReflector(THStr("mirror"), res::CResLock(), nullptr, false);
    ASSERT_NE(r, nullptr);
    gfxScnFrame hold(r);
    vynBindedObj b;
    b._init(dtl::TypeId<CScnReflector>(), r, r, r);
    ASSERT_TRUE(b.GetProperties(t));
    ASSERT_EQ(t.GetSize(), 9u);
    EXPECT_EQ(*t.GetValueAs<HStr>(0), HStr("Reflector"));
    EXPECT_EQ(t.GetType(2), PropTypeOf<float>());
    EXPECT_EQ(t.GetName(8), HStr("Category"));
    EXPECT_TRUE(t.GetValueAs<HStr>(8)->IsEmpty());
}

// A particle system with one emitter and the test's shader.
std::string PSDoc(const std::string& shader)
{
    // The two curves differ in the first pair alone: ones for size and alpha, zeros for
    // acceleration and rotation speed.
    const std::string c1 = "{ .values [ [ 1 1 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] }";
    const std::string c0 = "{ .values [ [ 0 0 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] }";
    // The name given to .material at the end has to match the entry under .Materials, here Spark.
    return "{ .Type 'visPS' .Materials { .Spark { .ShaderType @\"" + shader +
           "\" } } .emitter { .emissions_per_second 10 .particles_per_emission [ 3 3 ] .emmision_area_min [ 0 0 0 ] "
           ".emmision_area_max [ 0 0 0 ] .particles { .lifetime [ 5 5 ] .start_speed [ 1 1 ] .direction [ 0 1 0 ] "
           ".dir_rand_x [ 0 0 ] .dir_rand_y [ 0 0 ] .dir_rand_z [ 0 0 ] .size " +
           c1 + " .color { .values [ [ [ 1 1 1 ] [ 1 1 1 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] " +
           "[ [ 0 0 0 ] [ 0 0 0 ] ] ] .enabled [ 0 0 0 ] } .alpha " + c1 + " .acceleration " + c0 +
           " .rotation_speed " + c0 + " } } .max_particles 20 .gravity 0 .sorting_type 0 .material 'Spark' }";
}

TEST_F(SceneBindingsTest, VisualsByTheTypeIdTheyAreReachedThrough)
{
    // These references keep the visuals alive for the whole test, since the bound objects below
    // are built from raw pointers.
    const dtl::CRefPtr<CVisual> quad = Visual(mQuad);
    const dtl::CRefPtr<CVisual> ps = Visual(WriteDoc("ps.vis", PSDoc(mShader)));
    ASSERT_TRUE(quad && ps);
    // Binds under the base id even when the visual is a particle system, so the binders have to
    // find out the real kind for themselves.
    auto asVisual = [](CVisual* v) {
        vynBindedObj b;
        b._init(dtl::TypeId<CVisual>(), v, v, v);
        return b;
    };
    CPropTable t;
    ASSERT_TRUE(asVisual(quad.get()).GetProperties(t));
    // The five entries are the visual's heading, its polygon count, the materials' heading, one
    // material and a closing heading with no text.
    ASSERT_EQ(t.GetSize(), 5u);
    EXPECT_EQ(*t.GetValueAs<HStr>(0), HStr("Visual"));
    EXPECT_EQ(*t.GetValueAs<unsigned>(1), quad->GetPolyCount());
    EXPECT_EQ(*t.GetValueAs<HStr>(2), HStr("Materials"));
    EXPECT_EQ(t.GetName(3), HStr("Skin"));
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(3)->GetBindedPtr(), quad->GetMaterial(0));
    EXPECT_TRUE(t.GetValueAs<HStr>(4)->IsEmpty());

    // The particle system: the visual's section, then its own parameters;
    // through its own id only its own.
    CPropTable own;
    // Reading straight from the particle system gives the expected entries without a fixed count,
    // so adding a parameter there does not break this test.
    ASSERT_TRUE(static_cast<CVisualPS*>(ps.get())->GetProperties(own));
    // With no parameters of its own, the sum of sizes below would hold even if the second section
    // were missing.
    ASSERT_GT(own.GetSize(), 0u);
    ASSERT_TRUE(asVisual(ps.get()).GetProperties(t));
    EXPECT_EQ(t.GetSize(), 5u + own.GetSize());
    EXPECT_EQ(t.GetName(5), own.GetName(0));
    vynBindedObj psOwn;
    psOwn._init(dtl::TypeId<CVisualPS>(), ps.get(), ps.get(), ps.get());
    ASSERT_TRUE(psOwn.GetProperties(t));
    EXPECT_EQ(t.GetSize(), own.GetSize());
    // Visual binder: setting does nothing; a null visual stops the walk.
    EXPECT_TRUE(asVisual(quad.get()).SetProperties(CPropTable()));
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CVisual>(), t, nullptr));
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CVisualPS>(), t, nullptr));
}

TEST_F(SceneBindingsTest, MaterialsAreCopiedOnTheirFirstWriteOnly)
{
    const dtl::CRefPtr<CVisual> a = Visual(mQuad);
    const dtl::CRefPtr<CVisual> b = Visual(mQuad);
    ASSERT_TRUE(a && b);
    CMaterial* ma = a->GetMaterial(0);
    CMaterial* mb = b->GetMaterial(0);
    // Both visuals come from the same file and start on one instance, so a write through one
    // material would reach the other unless it is copied first.
    ASSERT_EQ(ma->GetInstance(), mb->GetInstance()); // one shared instance
    vynBindedObj bound;
    bound._init(dtl::TypeId<CMaterial>(), ma, ma, ma);

    CPropTable t;
    ASSERT_TRUE(bound.GetProperties(t));
    ASSERT_EQ(t.GetSize(), 2u);
    EXPECT_EQ(t.GetName(0), HStr("SubSets"));
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(0)->GetBindedType(), dtl::TypeId<TPropTableImp>());
    const auto* subsets = static_cast<const TPropTableImp*>(t.GetValueAs<vynBindedObj>(0)->GetBindedConstPtr());
    ASSERT_NE(subsets, nullptr);
    // The wrapper takes a non-constant pointer, hence the cast; the table is just read here.
    const CPropTable subsetTable(const_cast<TPropTableImp*>(subsets));
    ASSERT_EQ(subsetTable.GetSize(), 1u);
    EXPECT_EQ(subsetTable.GetName(0), HStr("Body"));
    EXPECT_TRUE(subsetTable.GetValueAs<vynBindedObj>(0)->IsConstant());
    EXPECT_EQ(t.GetValueAs<vynBindedObj>(1)->GetBindedConstPtr(), ma->GetInstance());

    // A table of the instance's values: nothing marked, nothing written.
    const std::uint32_t gloss = ma->Find(CPropDef(HStr("Gloss"), PropTypeOf<float>()));
    const std::uint32_t mode = ma->Find(CPropDef(HStr("Mode"), PropTypeOf<unsigned>()));
    // Both indices are used on the value table below, so a parameter that was not found has to end
    // the test here.
    ASSERT_NE(gloss, CPropTable::INVALID_PROPERTY);
    ASSERT_NE(mode, CPropTable::INVALID_PROPERTY);
    CPropTable values;
    // One entry is added per parameter, so entry p belongs to parameter p. The keys are all "x" on
    // purpose: matching goes by position and type, not by name.
    const std::uint32_t n = ma->GetInstance()->GetParams().size();
    for (std::uint32_t p = 0; p < n; ++p)
        values.Add<float>(HStr("x"), p == gloss ? 0.9f : 0.f); // a float only where the parameter is one
    values.ClearAllModified();
    // The table holds 0.9 for Gloss while the instance holds 0.5, yet nothing is written. The
    // marks decide, not a comparison of values.
    ASSERT_TRUE(bound.SetProperties(values));
    EXPECT_TRUE(ma->IsShared());

    // Marked entries: only the one of the parameter's own type is written,
    // into a copy made once.
    *values.GetValueAs<float>(gloss) = 0.9f;
    *values.GetValueAs<float>(mode) = 7.f; // a float for an unsigned parameter
    // Gloss was already 0.9 in the table, so it is the writable access that marks it, not a change
    // of value. Mode is marked too but holds a float, so the unsigned parameter keeps its 1.
    ASSERT_TRUE(bound.SetProperties(values));
    EXPECT_FALSE(ma->IsShared());
    EXPECT_NE(ma->GetInstance(), mb->GetInstance());
    EXPECT_EQ(*ma->GetParam<float>(gloss), 0.9f);
    EXPECT_EQ(*ma->GetParam<unsigned>(mode), 1u);
    // The other material still sees the shared instance with its original value.
    EXPECT_EQ(*mb->GetParam<float>(gloss), 0.5f);
    const gal::CShaderInstance* copy = ma->GetInstance();
    // The marks on the table were not cleared, so this writes again, but the material now has its
    // own instance and needs no further copy.
    ASSERT_TRUE(bound.SetProperties(values));
    EXPECT_EQ(ma->GetInstance(), copy); // copied once
    EXPECT_FALSE(vyn::SetProperties(dtl::TypeId<CMaterial>(), values, nullptr));
}

TEST_F(SceneBindingsTest, GuiLayersObjectsAndLiveSceneDrawParameters)
{
    // A GUI of its own on the test's root: layers "a" and "b", on "a" a
    // scene-draw object and a sprite batch.
    const dtl::CRefPtr<CGui> gui(vyn::mem::New<CGui>());
    ASSERT_TRUE(gui->Init(mApi.Get()));
    vynBindedObj root;
    root._init(dtl::TypeId<CGui>(), gui.get(), gui.get(), gui.get());
    CPropTable t;
    // A GUI without layers is a valid, empty result and not a failure.
    ASSERT_TRUE(root.GetProperties(t));
    EXPECT_EQ(t.GetSize(), 0u);
    const dtl::CRefPtr<CGuiLayer> a = gui->CreateLayer(HStr("a"), false);
    const dtl::CRefPtr<CGuiLayer> b = gui->CreateLayer(HStr("b"), false);
    const dtl::CRefPtr<CGuiObj> draw(vyn::mem::New<CGuiSceneDrawObj>(HStr("view")));
    const dtl::CRefPtr<CGuiObj> batch(vyn::mem::New<CGuiSpriteBatchObj>(gui.get(), HStr("sprites")));
    // Objects are listed in the order they were added, so the scene draw is entry 0 of the layer
    // and the sprite batch entry 1.
    ASSERT_TRUE(a->AddObj(draw) && a->AddObj(batch));

    ASSERT_TRUE(root.GetProperties(t));
    ASSERT_EQ(t.GetSize(), 2u);
    EXPECT_EQ(t.GetName(1), HStr("b"));
    // Taken by value, because the next read fills the same table and replaces the entry this came
    // from. The two object references below are kept for the same reason.
    const vynBindedObj layerRef = *t.GetValueAs<vynBindedObj>(0);
    EXPECT_EQ(layerRef.GetBindedPtr(), a.get());
    ASSERT_TRUE(layerRef.GetProperties(t));
    ASSERT_EQ(t.GetSize(), 2u);
    const vynBindedObj drawRef = *t.GetValueAs<vynBindedObj>(0);
    const vynBindedObj batchRef = *t.GetValueAs<vynBindedObj>(1);

    // The sprite batch: its three entries, and the walk succeeds.
    ASSERT_TRUE(batchRef.GetProperties(t));
    ASSERT_EQ(t.GetSize(), 3u);
    EXPECT_EQ(*t.GetValueAs<HStr>(2), HStr("SpriteBatch"));
    // The scene draw adds its parameter table, the object's own.
    ASSERT_TRUE(drawRef.GetProperties(t));
    ASSERT_EQ(t.GetSize(), 4u);
    EXPECT_EQ(*t.GetValueAs<HStr>(2), HStr("SceneDraw"));
    EXPECT_EQ(t.GetName(3), HStr("SceneDrawParam"));
    const auto* imp = static_cast<const TPropTableImp*>(t.GetValueAs<vynBindedObj>(3)->GetBindedConstPtr());
    // The wrapper works on the object's own storage, so the value added through it is found by
    // GetParams() without any call to SetProperties.
    CPropTable live(const_cast<TPropTableImp*>(imp));
    live.Add<float>(gid_Intensity, 2.f);
    EXPECT_EQ(static_cast<CGuiSceneDrawObj*>(draw.get())->GetParams().GetValue<float>(gid_Intensity, 0.f), 2.f);

    // "Enabled" is written, and read false when absent.
    ASSERT_TRUE(drawRef.GetProperties(t));
    *t.GetValueAs<bool>(1) = false;
    ASSERT_TRUE(drawRef.SetProperties(t));
    EXPECT_FALSE(draw->IsEnabled());
    *t.GetValueAs<bool>(1) = true;
    ASSERT_TRUE(drawRef.SetProperties(t));
    EXPECT_TRUE(draw->IsEnabled());
    // An empty table disables the batch, by the same rule that hides an object when its switches
    // are missing.
    ASSERT_TRUE(batchRef.SetProperties(CPropTable()));
    EXPECT_FALSE(batch->IsEnabled());
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CGuiObj>(), t, nullptr));
    EXPECT_FALSE(vyn::GetProperties(dtl::TypeId<CGuiLayer>(), t, nullptr));
}

using FileIdNames = qortest::CVynTest;

TEST_F(FileIdNames, FileNameIsBuiltInTheCallersStorage)
{
    struct {
        const char *folder, *name, *ext, *file;
    } cases[] = {{"a/b", "spruce41", "tex", "spruce41.tex"}, {"", "spruce41", "", "spruce41"}, {"x", "", "", ""}};
    for (const auto& c : cases) {
        // The folder is not part of the file name, and the dot is written only when there is an
        // extension. An empty name with no extension gives an empty string and still counts as
        // success.
        const resFileId id(c.folder, c.name, c.ext);
        // The longest case, spruce41.tex, needs 12 characters and the terminator, 13 of the 16
        // bytes.
        char buf[16];
        EXPECT_TRUE(id.GetFileName(buf, sizeof buf));
        EXPECT_STREQ(buf, c.file);
        EXPECT_EQ(id.GetFileName(), HStr(c.file));
    }
    const resFileId longer("", "abcdefgh", "ijk"); // 12 characters and the end
    char small[12];
    // 8 + 1 + 3 characters and the terminator make 13 bytes, one more than the buffer has. The
    // result is an empty string rather than a shortened name that could match another file.
    EXPECT_FALSE(longer.GetFileName(small, sizeof small));
    EXPECT_STREQ(small, "");
    // The overload without a buffer follows the same rule: a name of kFullNameSize characters
    // gives an empty hash string, not a cut one.
    const std::string huge(resFileId::kFullNameSize, 'n');
    EXPECT_TRUE(resFileId("", huge.c_str(), "").GetFileName().IsEmpty());
}

} // namespace scene_bindings_test
} // namespace
