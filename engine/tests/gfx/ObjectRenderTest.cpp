// Scene objects during the frame: local volumes, the spatial volume the
// index receives, the render update and pass mask, commits queued on the
// render target, the ray test and debug drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gal/GeometryBatcher.h"
#include "gal/RenderPrimitive.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "phy/col/FixedDir.h"
#include "vyn/stats.h"
#include "ObjectFixture.h"

namespace {
namespace object_render_test {

using namespace qor;
using namespace qor::gfx;
using HStr = THStr;

class ObjectRender : public qortest::CObjectTest {
protected:
    void TearDown() override
    {
        mGroup.Reset();
        mScene.Reset();
        qortest::CObjectTest::TearDown();
    }
    // The object "obj" of a one-object group in a scene, registered in the
    // scene's spatial index.
    CScnObj* InScene(const std::string& objectNode)
    {
        mScene = gfxWorld(mWorld).CreateScene(HStr("s"));
        mGroup = gfxScnGrp(
            mWorld->CreateGroup(HStr("g"), Doc("{ .Scene { .Childs { .obj " + objectNode + " } } }"), nullptr, false));
        EXPECT_TRUE(mScene.IsOk() && mGroup.IsOk());
        if (!mGroup.IsOk()) return nullptr;
        mScene.AddGroup(mGroup);
        CScnFrame* f = mGroup.Get()->FindChild(HStr("obj"), true);
        return f && f->GetType() == eFrameType_Object ? static_cast<CScnObj*>(f) : nullptr;
    }
    phy::col::FixedVol<float> Volume(CScnObj* obj)
    {
        EXPECT_TRUE(mScene.Get()->GetSpatialMgr()->Update());
        return obj->GetSpatialNode()->mVol;
    }
    // Opens a block of the opaque pass on a small colour target.
    gal::CRenderTargetBase* Begin(const galPass& pass)
    {
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        mColor = mRender->GetRenderManager()->GetTarget(16, 16, HStr("R8G8B8A8"), gal::EFilterType(0),
                                                        gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
        EXPECT_TRUE(target && mColor);
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(mColor);
        EXPECT_TRUE(target->Validate());
        EXPECT_TRUE(target->BeginBlock(pass));
        return target;
    }
    void End(gal::CRenderTargetBase* target)
    {
        target->EndBlock();
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        mRender->GetRenderManager()->ReleaseTarget(mColor);
    }

    gfxScene mScene;
    gfxScnGrp mGroup;
    gal::CTextureBase* mColor = nullptr;
};

// Ranges of a box of corners lo..hi, as the index compares them.
phy::col::FixedVol<float> BoxVol(GVec3<float> lo, GVec3<float> hi)
{
    auto v = phy::col::FixedVol<float>::Empty();
    for (unsigned c = 0; c < 8; ++c)
        phy::col::FixedDir::AddToRanges(
            GVec3<float>{(c & 4) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 1) ? hi.z : lo.z}, v.mRanges);
    return v;
}

void ExpectVol(const phy::col::FixedVol<float>& got, const phy::col::FixedVol<float>& want, const char* what)
{
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) {
        EXPECT_NEAR(got.mRanges[k].mMin, want.mRanges[k].mMin, 1e-4f) << what << " direction " << k;
        EXPECT_NEAR(got.mRanges[k].mMax, want.mRanges[k].mMax, 1e-4f) << what << " direction " << k;
    }
}

TEST_F(ObjectRender, LocalVolumesFollowTheVisuals)
{
    gfxScnObj obj = Object("{ .Type 'Object' }");
    ASSERT_TRUE(obj.IsOk());
    obj.Get()->UpdateVolume();
    EXPECT_EQ(obj.GetAABB()->mMin, (GVec3<float>{-1, -1, -1}));
    EXPECT_EQ(obj.GetAABB()->mMax, (GVec3<float>{1, 1, 1}));
    EXPECT_EQ(obj.Get()->GetBSphere().mRadius, 1.0f);

    ASSERT_TRUE(obj.AddVisual(HStr("a"), gfxVisual(Visual(mQuad).get())));
    EXPECT_EQ(obj.GetAABB()->mMax, (GVec3<float>{1, 2, 3}));
    EXPECT_EQ(obj.Get()->GetBSphere().mRadius, 4.0f);
    ASSERT_TRUE(obj.AddVisual(HStr("b"), gfxVisual(Visual(mWide).get())));
    EXPECT_EQ(obj.GetAABB()->mMin, (GVec3<float>{-1, -2, -3}));
    EXPECT_EQ(obj.GetAABB()->mMax, (GVec3<float>{4, 2, 3}));
    // The sphere grows to hold both.
    const TBoundingSphere<float>& s = obj.Get()->GetBSphere();
    EXPECT_GE(s.mRadius, 4.0f);
    EXPECT_TRUE(obj.RemoveVisual(0));
    EXPECT_EQ(obj.GetAABB()->mMin, (GVec3<float>{0, 0, 0}));
    EXPECT_EQ(obj.Get()->GetBSphere().mRadius, 1.0f);
}

TEST_F(ObjectRender, TheSpatialVolumeFollowsPoseScaleAndAlignment)
{
    const std::string visuals = " .Visuals { .a " + Ref(mQuad) + " } ";
    const float turn = std::sqrt(0.5f);
    const struct {
        const char* name;
        std::string props;
        bool drawnAsIs;
        phy::col::FixedVol<float> want;
    } cases[] = {
        {"at the origin: no world matrix", "", true, BoxVol({-1, -2, -3}, {1, 2, 3})},
        // Within the tolerance the volume takes the cheap path, but the small
        // offset stays in the world matrix the visuals are drawn with.
        {"a small offset is kept", ".Properties { .Position [ 0.0005 0 0 ] }", false,
         BoxVol({-0.9995f, -2, -3}, {1.0005f, 2, 3})},
        {"moved", ".Properties { .Position [ 10 0 0 ] }", false, BoxVol({9, -2, -3}, {11, 2, 3})},
        {"scaled", ".Properties { .Scale [ 2 1 1 ] }", false, BoxVol({-2, -2, -3}, {2, 2, 3})},
        {"turned a quarter about z",
         ".Properties { .Rotation [ 0 0 " + std::to_string(turn) + " " + std::to_string(turn) + " ] }", false,
         BoxVol({-2, -1, -3}, {2, 1, 3})},
    };
    for (const auto& c : cases) {
        CScnObj* obj = InScene("{ .Type 'Object' " + c.props + visuals + " }");
        ASSERT_NE(obj, nullptr) << c.name;
        ExpectVol(Volume(obj), c.want, c.name);
        EXPECT_EQ(obj->GetRenderMatrix() == nullptr, c.drawnAsIs) << c.name;
        if (!c.drawnAsIs) {
            // The commit draws with the node's whole world transform.
            gal::CRenderTargetBase* target = Begin(mPass);
            ASSERT_NE(target, nullptr);
            EXPECT_TRUE(obj->_Commit(mPass, target, 0));
            const auto& queue = target->GetBatcher()->GetQueue();
            EXPECT_EQ(queue.size(), 1u) << c.name;
            if (!queue.empty()) {
                ASSERT_NE(queue[0].mPrimitive.mObject, nullptr) << c.name;
                EXPECT_EQ(queue[0].mPrimitive.mObject->m[3], obj->GetNode()->GetGlobal().mPos.x) << c.name;
            }
            End(target);
        }
        mGroup.Reset();
        mScene.Reset();
    }

    // Facing the camera: the sphere (radius 4) scaled by the largest scale.
    CScnObj* obj = InScene("{ .Type 'Object' .Properties { .Flags 0x21 .Scale [ 1 3 2 ] } " + visuals + " }");
    ASSERT_NE(obj, nullptr);
    auto want = phy::col::FixedVol<float>::Empty();
    float sums[9] = {};
    phy::col::FixedDir::AddToRanges(GVec3<float>{0.5f, 0.25f, 0.125f}, 12.f, want.mRanges, sums);
    ExpectVol(Volume(obj), want, "facing the camera");

    // Moving the object queues it again; a still object is not refreshed.
    (void)Volume(obj);
    EXPECT_EQ(mScene.Get()->GetSpatialMgr()->GetUpdatedCount(), 0u);
    obj->GetNode()->SetLocal(GVec3<float>{0, 0, 5}, kIdentityQuat);
    EXPECT_EQ(Volume(obj).mRanges[2].mMin, 5.125f - 12.f);
}

TEST_F(ObjectRender, TheRenderUpdateRefreshesPassesOnlyWhenSomethingChanged)
{
    gfxScnObj obj = Object("{ .Type 'Object' .Visuals { .a " + Ref(mQuad) + " } }");
    ASSERT_TRUE(obj.IsOk());
    EXPECT_TRUE(obj.Get()->IsDirty());
    const unsigned bit = 1u << static_cast<unsigned>(mPass.mIndex);
    EXPECT_EQ(obj.Get()->GetPasses(), bit); // refreshed on demand
    EXPECT_FALSE(obj.Get()->IsDirty());
    obj.GetVisual(0).Get()->SetDirty(); // a visual's change reaches its object
    EXPECT_TRUE(obj.Get()->IsDirty());
    obj.Get()->UpdateForRender(16, 0);
    EXPECT_FALSE(obj.Get()->IsDirty());
    EXPECT_FALSE(obj.GetVisual(0).Get()->IsDirty());
}

// A visual that counts its updates; flag 0x1 asks for one every render update.
class CCountingVisual : public CVisual {
public:
    explicit CCountingVisual(std::uint32_t flags) : CVisual(nullptr) { mFlags = flags; }
    const HStr& GetType() const override { return mType; }
    bool Update(float seconds) override
    {
        mTimes.push_back(seconds);
        return CVisual::Update(seconds);
    }
    galMesh GetGeometry() override { return galMesh(); }
    galMesh GetGeometry() const override { return galMesh(); }
    TAABB GetBBox() const override { return TAABB(GVec3<float>{0, 0, 0}, GVec3<float>{1, 1, 1}); }
    TBoundingSphere<float> GetBSphere() const override { return {GVec3<float>{0, 0, 0}, 1.f}; }
    HStr mType{"visTest"};
    std::vector<float> mTimes;
};

TEST_F(ObjectRender, AVisualThatAsksForItKeepsEveryVisualUpdating)
{
    CCountingVisual particles(CVisual::kUpdateEveryFrame), mesh(CVisual::kUsesWorldMatrix);
    particles.AddRef(); // owned by the test: the object's release never frees it
    mesh.AddRef();
    {
        gfxScnObj obj = Object("{ .Type 'Object' }");
        ASSERT_TRUE(obj.Get()->AddVisual(HStr("mesh"), dtl::CRefPtr<CVisual>(&mesh)));
        obj.Get()->UpdateForRender(0, 0);
        EXPECT_EQ(mesh.mTimes, (std::vector<float>{0.f}));
        obj.Get()->UpdateForRender(16, 4); // still: not updated
        EXPECT_EQ(mesh.mTimes.size(), 1u);

        ASSERT_TRUE(obj.Get()->AddVisual(HStr("sparks"), dtl::CRefPtr<CVisual>(&particles)));
        obj.Get()->UpdateForRender(16, 4);
        obj.Get()->UpdateForRender(10, 0);
        // Step and lead in seconds.
        const float twenty = 20.f * 0.001f, ten = 10.f * 0.001f;
        EXPECT_EQ(mesh.mTimes, (std::vector<float>{0.f, twenty, ten}));
        EXPECT_EQ(particles.mTimes, (std::vector<float>{twenty, ten}));
    }
    EXPECT_EQ(mesh.GetRefCount(), 1);
    EXPECT_EQ(particles.GetOwner(), nullptr);
}

TEST_F(ObjectRender, CommitsQueueOneDrawPerSubsetInVisualOrder)
{
    gfxScnObj first = Object("{ .Type 'Object' .Properties { .Position [ 1 0 0 ] } .Visuals { .a " + Ref(mQuad) +
                             " .b " + Ref(mWide) + " } }");
    gfxScnObj second = Object("{ .Type 'Object' .Visuals { .c " + Ref(mQuad) + " } }");
    ASSERT_TRUE(first.IsOk() && second.IsOk());
    (void)first.Get()->GetPasses();
    (void)second.Get()->GetPasses();
    const unsigned unsorted = vyn::Stats_FindOrCreate<int>(HStr("RenderService"), HStr("UnsortedRenderPrimitives"));
    const unsigned sorted = vyn::Stats_FindOrCreate<int>(HStr("RenderService"), HStr("SortedRenderPrimitives"));
    ASSERT_NE(unsorted, vyn::kStatInvalid);
    const int unsorted0 = vyn::Stats_Get<int>(unsorted), sorted0 = vyn::Stats_Get<int>(sorted);

    gal::CRenderTargetBase* target = Begin(mPass);
    const CScnObj* objects[] = {first.Get(), second.Get()};
    EXPECT_TRUE(CScnObj::Commit(objects, objects + 2, mPass, target, CScnObj::TKeyDelegate()));
    const auto& queue = target->GetBatcher()->GetQueue();
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_STREQ(queue[0].mPrimitive.mUserData, "a");
    EXPECT_STREQ(queue[1].mPrimitive.mUserData, "b");
    EXPECT_STREQ(queue[2].mPrimitive.mUserData, "c");
    EXPECT_EQ(queue[0].mPrimitive.mObject, first.Get()->GetRenderMatrix());
    EXPECT_EQ(queue[0].mPrimitive.mObject->m[3], 1.0f); // the object's place
    EXPECT_EQ(queue[0].mPrimitive.mWorld2Cam, &target->GetWorld2Cam());
    EXPECT_EQ(queue[0].mOrder, 0u);
    // The record is filed whole: its place, the camera's projection and the
    // state it shares with the other draw of the same visual resource.
    for (std::uint32_t i = 0; i < queue.size(); ++i) EXPECT_EQ(queue[i].mSequence, i);
    EXPECT_EQ(queue[0].mPrimitive.mCam2View, &target->GetCam2View());
    EXPECT_EQ(queue[0].mPrimitive.mSubset, 0u);
    EXPECT_TRUE(queue[0].mBatchID == queue[2].mBatchID);
    EXPECT_EQ(queue[0].mPrimitive.mVariation, queue[2].mPrimitive.mVariation);
    EXPECT_NE(queue[0].mPrimitive.mGeometry, nullptr);
    EXPECT_EQ(vyn::Stats_Get<int>(unsorted), unsorted0 + 3);

    // A key builder: its keys order the draws and count them as sorted
    // unless an object's key is 0.
    struct TKeys {
        const CScnObj* zero;
        unsigned Key(const CScnObj* o) { return o == zero ? 0u : 7u; }
    } keys{second.Get()};
    EXPECT_TRUE(CScnObj::Commit(objects, objects + 2, mPass, target, CScnObj::TKeyDelegate(&keys, &TKeys::Key)));
    ASSERT_EQ(queue.size(), 6u);
    EXPECT_EQ(queue[3].mOrder, 7u);
    EXPECT_EQ(queue[5].mOrder, 0u);
    EXPECT_EQ(vyn::Stats_Get<int>(sorted), sorted0 + 2);
    EXPECT_EQ(vyn::Stats_Get<int>(unsorted), unsorted0 + 4);

    // A pass no instance draws in gives nothing.
    EXPECT_TRUE(CScnObj::Commit(objects, objects + 2, galPass(HStr("nowhere"), -1), target, CScnObj::TKeyDelegate()));
    EXPECT_EQ(queue.size(), 6u);
    End(target);
    EXPECT_EQ(target->GetBatcher()->GetQueued(), 0u);

    // Without visuals only the pose stamp is written.
    gfxScnObj empty = Object("{ .Type 'Object' }");
    empty.Get()->GetNode()->SetLocal(GVec3<float>{0, 1, 0}, kIdentityQuat);
    EXPECT_TRUE(empty.Get()->_Commit(mPass, target, 0));
    EXPECT_EQ(empty.Get()->GetPoseStamp(), static_cast<CHierarchyRoot*>(empty.Get()->GetNode())->GetUpdateCounter());
}

// Queued instance draws share their batch's record and keep only what
// differs, yet each reads back as the record its own primitive makes: over
// random runs of draws of a few instances (one of which changes geometry in
// the middle of a block), subsets, object, camera and skin matrices, names
// and order keys, with plain primitives queued in between and blocks drawn
// now and then.
TEST_F(ObjectRender, QueuedInstanceDrawsReadBackAsTheirOwnPrimitivesOverRandomRuns)
{
    using TBatchRS = gal::CGeometryBatcher::TBatchRS;
    const dtl::CRefPtr<CVisual> quad = Visual(mQuad), wide = Visual(mWide);
    ASSERT_TRUE(quad && wide && quad->GetMaterialCount() > 0 && wide->GetMaterialCount() > 0);
    const gal::CShaderInstance* quadInstance = quad->GetMaterial(0)->GetInstance();
    const gal::CShaderInstance* wideInstance = wide->GetMaterial(0)->GetInstance();
    ASSERT_TRUE(quadInstance && wideInstance);
    const dtl::CRefPtrConst<gal::CShaderInstance> own = quadInstance->Clone();
    ASSERT_TRUE(own);
    auto* changing = const_cast<gal::CShaderInstance*>(own.get());
    const gal::CShaderInstance* instances[] = {quadInstance, wideInstance, changing};
    const dtl::CRefPtrConst<gal::CGeometry> geometries[] = {
        dtl::CRefPtrConst<gal::CGeometry>(gal::CRenderPrimitive::GeometryOf(quadInstance->GetParams())),
        dtl::CRefPtrConst<gal::CGeometry>(gal::CRenderPrimitive::GeometryOf(wideInstance->GetParams()))};
    ASSERT_TRUE(geometries[0] && geometries[1]);

    GMat3x4<float> objects[6] = {};
    GMat3x4<float> bones[3] = {};
    GMat3x4<float> otherView{};
    GMat4x4<float> otherProjection{};
    const char* const names[] = {"a", "b", nullptr};
    std::uint32_t seed = 5;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const auto pass = static_cast<std::uint32_t>(mPass.mIndex);
    gal::CRenderTargetBase* target = Begin(mPass);
    const auto& queue = target->GetBatcher()->GetQueue();
    std::vector<TBatchRS> want;
    auto expectQueue = [&](unsigned step) {
        ASSERT_EQ(queue.size(), want.size()) << "step " << step;
        for (std::uint32_t i = 0; i < want.size(); ++i) {
            const TBatchRS got = queue[i];
            const TBatchRS& w = want[i];
            const gal::CRenderPrimitive& a = got.mPrimitive;
            const gal::CRenderPrimitive& b = w.mPrimitive;
            EXPECT_EQ(got.mSequence, i);
            EXPECT_EQ(got.mOrder, w.mOrder) << "step " << step << " draw " << i;
            EXPECT_TRUE(got.mBatchID == w.mBatchID) << "step " << step << " draw " << i;
            EXPECT_TRUE(a.mParams == b.mParams && a.mData == b.mData && a.mVariation == b.mVariation &&
                        a.mObject == b.mObject && a.mWorld2Cam == b.mWorld2Cam && a.mCam2View == b.mCam2View &&
                        a.mSkin == b.mSkin && a.mSubset == b.mSubset && a.mGeometry == b.mGeometry &&
                        a.mUserData == b.mUserData && a.mID == b.mID && a.mLayoutKey == b.mLayoutKey &&
                        a.GetPalette() == b.GetPalette())
                << "step " << step << " draw " << i;
        }
    };
    // The changing instance's last draw, drawn again at once after a change.
    struct TDraw {
        std::uint32_t subset;
        const GMat3x4<float>* view;
        const GMat4x4<float>* projection;
        dtl::TBaseStrideIterator skin;
    } again{0, &target->GetWorld2Cam(), &target->GetCam2View(), dtl::TBaseStrideIterator()};
    auto commit = [&](const gal::CShaderInstance& instance, std::uint32_t subset, const GMat3x4<float>* object,
                      const GMat3x4<float>* view, const GMat4x4<float>* projection,
                      const dtl::TBaseStrideIterator& skin, const char* name, std::uint32_t order) {
        dtl::typed_buffer::const_iterator cache;
        const gal::CShaderInstance::TPassIDs ids = instance.GetPassIDs(pass);
        target->Commit(instance, subset, object, view, projection, skin, name, order);
        if (&instance == changing) again = TDraw{subset, view, projection, skin};
        if (!instance.GetPassCache(pass, cache)) return;
        const gal::CVariation& variation =
            instance.GetShader()->GetVariationAt(static_cast<std::uint32_t>(instance.GetPassVariation(pass)));
        want.push_back(TBatchRS{
            order, gal::TBatchID{{ids.first, ids.second}},
            gal::CRenderPrimitive(instance.GetParams(), cache, variation, object, view, projection, skin, subset, name),
            0});
    };
    for (unsigned step = 0; step < 800; ++step) {
        const gal::CShaderInstance& instance = *instances[next(3)];
        const std::uint32_t subset = next(3);
        const GMat3x4<float>* object = next(6) == 0 ? nullptr : &objects[next(6)];
        const GMat3x4<float>* view = next(4) == 0 ? &otherView : &target->GetWorld2Cam();
        const GMat4x4<float>* projection = next(4) == 0 ? &otherProjection : &target->GetCam2View();
        const std::uint32_t skinned = next(4);
        const dtl::TBaseStrideIterator skin =
            skinned < 2 ? dtl::TBaseStrideIterator()
                        : dtl::TStrideConstIterator<GMat3x4<float>>(bones + (skinned - 2), 3 - (skinned - 2));
        const char* name = names[next(3)];
        const std::uint32_t order = next(3) == 0 ? 0u : next(4);
        dtl::typed_buffer::const_iterator cache;
        const bool drawn = instance.GetPassCache(pass, cache);
        const gal::CShaderInstance::TPassIDs ids = instance.GetPassIDs(pass);
        switch (next(8)) {
        case 0: {
            // The instance's geometry changes between two draws of one block,
            // its pass data brought up to date or not yet.
            ASSERT_TRUE(changing->SetParam(0, geometries[next(2)]));
            if (changing->mDirty && next(2)) changing->_Update(false, true);
            commit(*changing, again.subset, object, again.view, again.projection, again.skin, name, order);
            break;
        }
        case 1:
            if (next(4) == 0) {
                expectQueue(step);
                End(target);
                target = Begin(mPass);
                want.clear();
            }
            break;
        case 2:
            if (drawn) {
                const gal::CVariation& variation =
                    instance.GetShader()->GetVariationAt(static_cast<std::uint32_t>(instance.GetPassVariation(pass)));
                const gal::CRenderPrimitive primitive(instance.GetParams(), cache, variation, object, view, projection,
                                                      skin, subset, name);
                target->Commit(primitive, gal::TBatchID{{ids.first, ids.second}}, order);
                want.push_back(TBatchRS{order, gal::TBatchID{{ids.first, ids.second}}, primitive, 0});
            }
            break;
        default: commit(instance, subset, object, view, projection, skin, name, order); break;
        }
    }
    expectQueue(800);
    End(target);
    EXPECT_EQ(target->GetBatcher()->GetQueued(), 0u);
}

// A range committed at once queues what committing its objects one at a
// time queues, in the same order, and counts the same draws as sorted and
// unsorted: random ranges of objects with one, two or no visuals, bones or
// none, random keys (0 among them) and the same object more than once.
TEST_F(ObjectRender, ARangeCommitsAsItsObjectsOneAtATime)
{
    const std::string texts[] = {
        "{ .Type 'Object' .Visuals { .a " + Ref(mQuad) + " } }",
        "{ .Type 'Object' .Properties { .Position [ 1 2 3 ] } .Visuals { .a " + Ref(mQuad) + " .b " + Ref(mWide) +
            " } }",
        "{ .Type 'Object' .Visuals { .body " + Ref(mSkin) + " } .Childs { .hip { .Childs { .knee { } } } } }",
        "{ .Type 'Object' }",
    };
    std::vector<gfxScnObj> objects;
    for (unsigned i = 0; i < 12; ++i) {
        objects.push_back(Object(texts[i % 4]));
        ASSERT_TRUE(objects.back().IsOk());
        (void)objects.back().Get()->GetPasses();
    }
    const unsigned unsorted = vyn::Stats_FindOrCreate<int>(HStr("RenderService"), HStr("UnsortedRenderPrimitives"));
    const unsigned sorted = vyn::Stats_FindOrCreate<int>(HStr("RenderService"), HStr("SortedRenderPrimitives"));
    ASSERT_NE(unsorted, vyn::kStatInvalid);
    ASSERT_NE(sorted, vyn::kStatInvalid);
    struct TKeys {
        std::map<const CScnObj*, unsigned> keys;
        unsigned Key(const CScnObj* o) { return keys[o]; }
    } keys;
    std::uint32_t seed = 11;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    gal::CRenderTargetBase* target = Begin(mPass);
    const auto& queue = target->GetBatcher()->GetQueue();
    for (unsigned round = 0; round < 60; ++round) {
        std::vector<const CScnObj*> range(next(16));
        for (const CScnObj*& o : range) o = objects[next(static_cast<std::uint32_t>(objects.size()))].Get();
        for (const gfxScnObj& o : objects) keys.keys[o.Get()] = next(3) == 0 ? 0u : 1u + next(50);
        const bool keyed = next(4) != 0;
        const CScnObj::TKeyDelegate key = keyed ? CScnObj::TKeyDelegate(&keys, &TKeys::Key) : CScnObj::TKeyDelegate();

        const int unsorted0 = vyn::Stats_Get<int>(unsorted), sorted0 = vyn::Stats_Get<int>(sorted);
        const std::uint32_t start = queue.size();
        EXPECT_TRUE(CScnObj::Commit(range.data(), range.data() + range.size(), mPass, target, key));
        const std::uint32_t middle = queue.size();
        const int unsorted1 = vyn::Stats_Get<int>(unsorted), sorted1 = vyn::Stats_Get<int>(sorted);
        for (const CScnObj* o : range) EXPECT_TRUE(o->_Commit(mPass, target, keyed ? keys.Key(o) : 0u));
        ASSERT_EQ(queue.size() - middle, middle - start) << "round " << round;
        EXPECT_EQ(unsorted1 - unsorted0, vyn::Stats_Get<int>(unsorted) - unsorted1) << "round " << round;
        EXPECT_EQ(sorted1 - sorted0, vyn::Stats_Get<int>(sorted) - sorted1) << "round " << round;
        for (std::uint32_t i = 0; i < middle - start; ++i) {
            const auto& a = queue[start + i];
            const auto& b = queue[middle + i];
            EXPECT_EQ(a.mOrder, b.mOrder) << "round " << round << " draw " << i;
            EXPECT_EQ(a.mPrimitive.mObject, b.mPrimitive.mObject) << "round " << round << " draw " << i;
            EXPECT_EQ(a.mPrimitive.mVariation, b.mPrimitive.mVariation) << "round " << round << " draw " << i;
            EXPECT_EQ(a.mPrimitive.mSubset, b.mPrimitive.mSubset) << "round " << round << " draw " << i;
            EXPECT_EQ(a.mPrimitive.mGeometry, b.mPrimitive.mGeometry) << "round " << round << " draw " << i;
            EXPECT_STREQ(a.mPrimitive.mUserData, b.mPrimitive.mUserData) << "round " << round << " draw " << i;
        }
        if (queue.size() > 200) {
            End(target);
            target = Begin(mPass);
        }
    }
    End(target);
}

// What a commit of the object queues, read from its lists as they stand:
// one draw per subset of every material whose instance draws in the pass,
// visual by visual, with the visual's id and the world matrix when the
// visual asks for it.
struct TPlainDraw {
    std::uint32_t mSubset;
    const char* mId;
    const GMat3x4<float>* mObject;
    const ptable* mParams;
};

std::vector<TPlainDraw> PlainDraws(const CScnObj& obj, const galPass& pass)
{
    std::vector<TPlainDraw> draws;
    const std::uint32_t bit = pass.mIndex >= 0 && pass.mIndex < 32 ? 1u << pass.mIndex : 0u;
    for (int i = 0; i < obj.GetNumVisuals(); ++i) {
        const CScnObj::TVisualInfo& v = obj.GetVisualInfo(i);
        if (!v.mVisual) continue;
        const bool world = (v.mVisual->GetFlags() & CVisual::kUsesWorldMatrix) != 0;
        for (std::uint32_t m = 0; m < v.mVisual->GetMaterialCount(); ++m) {
            const CMaterial* material = v.mVisual->GetMaterial(m);
            const gal::CShaderInstance* instance = material ? material->GetInstance() : nullptr;
            if (!instance || !(instance->GetPassMask() & bit)) continue;
            for (std::uint32_t s : material->GetSubsets())
                draws.push_back({s, v.mId.c_str(), world ? obj.GetRenderMatrix() : nullptr, &instance->GetParams()});
        }
    }
    return draws;
}

// An object keeps the draws it queues and replays them while nothing they
// came from changed. Over random edits between commits, through every way
// the lists change (visuals added, replaced, removed, sent back, on objects
// that share one; a material's first parameter write, new geometry, subsets
// added and dropped; a visual set up again with other flags; skin tables
// and the object reset from its document), each commit queues what the
// lists say, and the same as the full walk over the visuals queues.
TEST_F(ObjectRender, KeptDrawsFollowEveryEditOfVisualsMaterialsAndSubsets)
{
    const std::string texts[] = {
        "{ .Type 'Object' .Visuals { .a " + Ref(mQuad) + " } }",
        "{ .Type 'Object' .Properties { .Position [ 1 2 3 ] } .Visuals { .a " + Ref(mQuad) + " .b " + Ref(mWide) +
            " } }",
        "{ .Type 'Object' .Visuals { .body " + Ref(mSkin) + " } .Childs { .hip { .Childs { .knee { } } } } }",
        "{ .Type 'Object' }",
    };
    std::vector<gfxScnObj> objects;
    for (const std::string& t : texts) {
        objects.push_back(Object(t));
        ASSERT_TRUE(objects.back().IsOk());
    }
    const std::string paths[] = {mQuad, mWide, mSkin};
    // Each entry added gets an id of its own, so that a draw shows which it came from.
    unsigned added = 0;
    auto newId = [&added]() { return HStr(("v" + std::to_string(++added)).c_str()); };
    // Visuals made in the test; some go on two objects at once.
    std::vector<dtl::CRefPtr<CVisual>> made;
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto anyVisual = [&](CScnObj* o) -> CVisual* {
        return o->GetNumVisuals() ? o->GetVisual(static_cast<int>(next(static_cast<std::uint32_t>(o->GetNumVisuals()))))
                                  : nullptr;
    };
    auto anyMaterial = [&](CScnObj* o) -> CMaterial* {
        CVisual* v = anyVisual(o);
        return v && v->GetMaterialCount() ? v->GetMaterial(next(v->GetMaterialCount())) : nullptr;
    };
    auto newVisual = [&]() {
        made.push_back(Visual(paths[next(3)]));
        return made.back();
    };
    unsigned replayed = 0, walked = 0;
    for (unsigned round = 0; round < 400; ++round) {
        CScnObj* obj = objects[next(static_cast<std::uint32_t>(objects.size()))].Get();
        const int count = obj->GetNumVisuals();
        const int at = count ? static_cast<int>(next(static_cast<std::uint32_t>(count))) : 0;
        switch (next(13)) {
        // Most objects keep to two draws or fewer, which they keep.
        case 0:
            if (count < 2) EXPECT_TRUE(obj->AddVisual(newId(), newVisual()));
            break;
        case 1:
            if (count) {
                // The same visual on another object too.
                CScnObj* other = objects[next(static_cast<std::uint32_t>(objects.size()))].Get();
                if (other->GetNumVisuals() < 3)
                    EXPECT_TRUE(other->AddVisual(newId(), dtl::CRefPtr<CVisual>(obj->GetVisual(at))));
            }
            break;
        case 2:
            if (count)
                EXPECT_TRUE(next(2) ? obj->SetVisual(at, newVisual())
                                    : obj->SetVisual(obj->GetVisualId(at), newVisual()));
            break;
        case 3:
            if (count) EXPECT_TRUE(next(2) ? obj->RemoveVisual(at) : obj->RemoveVisual(obj->GetVisualId(at)));
            break;
        case 4:
        case 11: {
            // Among the objects with the most visuals, one sends its first to the back.
            CScnObj* most = obj;
            for (const gfxScnObj& o : objects)
                if (o.Get()->GetNumVisuals() > most->GetNumVisuals()) most = o.Get();
            most->SendVisualToBack(0);
            break;
        }
        case 5:
            // A first write to a shared material gives it an instance of its own.
            if (CMaterial* m = anyMaterial(obj); m && m->GetInstance())
                for (std::uint32_t p = 0; p < m->GetInstance()->GetParams().size(); ++p)
                    if (m->GetParam<float>(p)) {
                        EXPECT_TRUE(m->SetParam(p, static_cast<float>(next(100))));
                        break;
                    }
            break;
        case 6:
            if (CMaterial* m = anyMaterial(obj)) {
                made.push_back(Visual(paths[next(2)]));
                m->SetGeometry(made.back()->GetGeometry().mGeometry.get());
            }
            break;
        case 7:
            if (CMaterial* m = anyMaterial(obj)) {
                if (next(2))
                    (void)m->EditSubsets().push_back(0u);
                else if (!m->GetSubsets().empty())
                    (void)m->EditSubsets().pop_back();
            }
            break;
        case 8:
            // Set up again: no materials, and a world matrix or none.
            if (CVisual* v = anyVisual(obj)) (void)v->_Init(mManager, next(2) ? CVisual::kUsesWorldMatrix : 0u);
            break;
        case 9: obj->ResetSkinTable(); break;
        case 10: obj->ResetFromRes(res::CResRef(Doc(texts[next(4)]))); break;
        default: break;
        }
        // Each round's draws are drawn before the next edits, which may free
        // what they point at (a palette, a geometry).
        gal::CRenderTargetBase* target = Begin(mPass);
        const auto& queue = target->GetBatcher()->GetQueue();
        const galPass pass = next(8) ? mPass : galPass(HStr("nowhere"), -1);
        std::vector<const CScnObj*> range;
        for (const gfxScnObj& o : objects) {
            range.push_back(o.Get());
            (o.Get()->DrawsKept() ? replayed : walked) += 1;
        }
        const std::uint32_t start = queue.size();
        EXPECT_TRUE(CScnObj::Commit(range.data(), range.data() + range.size(), pass, target, CScnObj::TKeyDelegate()));
        const std::uint32_t middle = queue.size();
        std::uint32_t at2 = start;
        for (const CScnObj* o : range)
            for (const TPlainDraw& d : PlainDraws(*o, pass)) {
                ASSERT_LT(at2, middle) << "round " << round;
                EXPECT_EQ(queue[at2].mPrimitive.mSubset, d.mSubset) << "round " << round;
                EXPECT_STREQ(queue[at2].mPrimitive.mUserData, d.mId) << "round " << round;
                EXPECT_EQ(queue[at2].mPrimitive.mObject, d.mObject) << "round " << round;
                EXPECT_EQ(queue[at2].mPrimitive.mParams, d.mParams) << "round " << round;
                ++at2;
            }
        EXPECT_EQ(at2, middle) << "round " << round;
        // The full walk, every kept list being out of date.
        CDrawListStamp::Bump();
        for (const CScnObj* o : range) EXPECT_TRUE(o->_Commit(pass, target, 0));
        ASSERT_EQ(queue.size() - middle, middle - start) << "round " << round;
        for (std::uint32_t i = 0; i < middle - start; ++i) {
            const auto& a = queue[start + i];
            const auto& b = queue[middle + i];
            EXPECT_EQ(a.mPrimitive.mVariation, b.mPrimitive.mVariation) << "round " << round << " draw " << i;
            EXPECT_EQ(a.mPrimitive.mGeometry, b.mPrimitive.mGeometry) << "round " << round << " draw " << i;
            EXPECT_EQ(a.mPrimitive.mSubset, b.mPrimitive.mSubset) << "round " << round << " draw " << i;
            EXPECT_EQ(a.mPrimitive.mObject, b.mPrimitive.mObject) << "round " << round << " draw " << i;
            EXPECT_EQ(a.mPrimitive.mParams, b.mPrimitive.mParams) << "round " << round << " draw " << i;
            EXPECT_TRUE(a.mBatchID == b.mBatchID) << "round " << round << " draw " << i;
        }
        End(target);
    }
    // Both ways were taken, often.
    EXPECT_GT(replayed, 100u);
    EXPECT_GT(walked, 100u);
}

// A skinned object is never replayed from kept draws: its second commit, the
// stamp unchanged, still carries its palette.
TEST_F(ObjectRender, ASkinnedObjectKeepsItsPaletteOnTheSecondCommit)
{
    gfxScnObj obj =
        Object("{ .Type 'Object' .Visuals { .body " + Ref(mSkin) + " } .Childs { .hip { .Childs { .knee { } } } } }");
    ASSERT_TRUE(obj.IsOk());
    gal::CRenderTargetBase* target = Begin(mPass);
    const auto& queue = target->GetBatcher()->GetQueue();
    const std::uint32_t a = queue.size();
    EXPECT_TRUE(obj.Get()->_Commit(mPass, target, 0));
    const std::uint32_t b = queue.size();
    ASSERT_GT(b, a);
    EXPECT_FALSE(queue[a].mPrimitive.mSkin.empty());
    EXPECT_FALSE(obj.Get()->DrawsKept());
    EXPECT_TRUE(obj.Get()->_Commit(mPass, target, 0));
    ASSERT_EQ(queue.size() - b, b - a);
    for (std::uint32_t i = 0; i < b - a; ++i)
        EXPECT_TRUE(queue[b + i].mPrimitive.mSkin == queue[a + i].mPrimitive.mSkin) << i;
    End(target);
}

// A new geometry for a material, and nothing else, renews the kept draws.
TEST_F(ObjectRender, ANewGeometryAloneRenewsKeptDraws)
{
    gfxScnObj obj = Object("{ .Type 'Object' .Visuals { .a " + Ref(mQuad) + " } }");
    ASSERT_TRUE(obj.IsOk());
    const dtl::CRefPtr<CVisual> other = Visual(mWide); // made before the commits
    gal::CRenderTargetBase* target = Begin(mPass);
    const auto& queue = target->GetBatcher()->GetQueue();
    EXPECT_TRUE(obj.Get()->_Commit(mPass, target, 0));
    ASSERT_TRUE(obj.Get()->DrawsKept());
    CMaterial* m = obj.Get()->GetVisual(0)->GetMaterial(0);
    m->SetGeometry(other->GetGeometry().mGeometry.get());
    const std::uint32_t at = queue.size();
    EXPECT_TRUE(obj.Get()->_Commit(mPass, target, 0));
    ASSERT_GT(queue.size(), at);
    EXPECT_EQ(queue[at].mPrimitive.mParams, &m->GetInstance()->GetParams());
    End(target);
}

// A visual made again with no materials (its flags only) renews the kept draws.
TEST_F(ObjectRender, AVisualsFlagsAloneRenewKeptDraws)
{
    gfxScnObj obj = Object("{ .Type 'Object' .Properties { .Position [ 1 2 3 ] } .Visuals { .a " + Ref(mQuad) + " } }");
    ASSERT_TRUE(obj.IsOk());
    CVisual* v = obj.Get()->GetVisual(0);
    // Keep the material alive elsewhere so clearing it destroys nothing.
    const dtl::CRefPtr<CMaterial> held(v->GetMaterial(0));
    gal::CRenderTargetBase* target = Begin(mPass);
    EXPECT_TRUE(obj.Get()->_Commit(mPass, target, 0));
    (void)v->_Init(mManager, 0u); // drops the material: nothing drawn any more
    const auto& queue = target->GetBatcher()->GetQueue();
    const std::uint32_t at = queue.size();
    EXPECT_TRUE(obj.Get()->_Commit(mPass, target, 0));
    EXPECT_EQ(queue.size(), at);
    End(target);
}

// The world matrix a draw is queued with, worked out from scratch: the
// node's world transform, turned to the camera when the object faces it,
// and scaled.
GMat3x4<float> PlainRenderMatrix(const CScnObj& obj, const gal::CRenderTargetBase& target)
{
    const CHierarchyNode* n = obj.GetNode();
    const TAffinef world = n->GetGlobal();
    GMat3x4<float> m = ToMat3x4(world);
    if (obj.GetFlags() & kObjFaceCamera)
        Align2Camera(world.mPos, n->GetGlobalRot(), target.GetWorld2Cam(), m, (obj.GetFlags() & kObjAlignAxial) != 0,
                     true);
    const GVec3<float> s = n->GetScale();
    for (unsigned r = 0; r < 3; ++r) {
        m(r, 0) *= s.x;
        m(r, 1) *= s.y;
        m(r, 2) *= s.z;
    }
    return m;
}

// Every draw is queued with the matrix worked out from scratch, bit for bit,
// whether the volume refresh or the commit built it: random histories of
// moves (of objects, of an object's parent object and of the group), scales
// (zeros of both signs among them), camera facing switched on and off,
// visuals taken away and given back, refreshes or none, and world
// transforms read by others between a move and the commit.
TEST_F(ObjectRender, QueuedMatricesMatchAFreshBuildOverRandomHistories)
{
    const std::string quad = " .Visuals { .a " + Ref(mQuad) + " } ";
    mScene = gfxWorld(mWorld).CreateScene(HStr("s"));
    mGroup = gfxScnGrp(mWorld->CreateGroup(HStr("g"),
                                           Doc("{ .Scene { .Childs { .o0 { .Type 'Object' " + quad +
                                               " } .o1 { .Type 'Object' .Properties { .Position [ 1 2 3 ] } " + quad +
                                               " } .o2 { .Type 'Object' " + quad +
                                               " .Childs { .o3 { .Type 'Object' .Properties { .Position [ 0 1 0 ] } " +
                                               quad + " } } } .o4 { .Type 'Object' .Properties { .Flags 0x21 } " +
                                               quad + " } .o5 { .Type 'Object' .Visuals { .body " + Ref(mSkin) +
                                               " } .Childs { .hip { .Childs { .knee { } } } } } } } }"),
                                           nullptr, false));
    ASSERT_TRUE(mScene.IsOk() && mGroup.IsOk());
    mScene.AddGroup(mGroup);
    std::vector<CScnObj*> objects;
    for (const char* name : {"o0", "o1", "o2", "o3", "o4", "o5"}) {
        CScnFrame* f = mGroup.Get()->FindChild(HStr(name), true);
        ASSERT_TRUE(f && f->GetType() == eFrameType_Object) << name;
        objects.push_back(static_cast<CScnObj*>(f));
        (void)objects.back()->GetPasses();
    }
    CSpatialMgr* spatial = mScene.Get()->GetSpatialMgr();
    std::uint32_t seed = 29;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto unit = [&next]() { return static_cast<float>(next(2001)) / 1000.f - 1.f; };
    const GVec3<float> scales[] = {{1, 1, 1}, {2, 1, 0.5f}, {-0.f, 1, 1}, {0.f, 1, 1}, {1, 3, 1}, {1, 1, -1}};
    gal::CRenderTargetBase* target = Begin(mPass);
    const auto& queue = target->GetBatcher()->GetQueue();
    unsigned checked = 0;
    for (unsigned step = 0; step < 600; ++step) {
        CScnObj* obj = objects[next(static_cast<std::uint32_t>(objects.size()))];
        std::uint32_t start = queue.size();
        switch (next(11)) {
        case 0:
        case 1: {
            if (next(5) == 0) {
                obj->GetNode()->SetLocal(GVec3<float>{0, 0, 0}, kIdentityQuat); // drawn as is
                break;
            }
            GVec4<float> q{unit(), unit(), unit(), unit()};
            const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            const TQuatf rot = len > 0.1f ? TQuatf{q.x / len, q.y / len, q.z / len, q.w / len} : kIdentityQuat;
            obj->GetNode()->SetLocal(GVec3<float>{5 * unit(), 5 * unit(), 5 * unit()}, rot);
            break;
        }
        case 2: obj->GetNode()->SetScale(scales[next(6)]); break;
        case 3:
            (next(2) ? objects[2]->GetNode() : mGroup.Get()->GetNode())
                ->SetLocal(GVec3<float>{unit(), unit(), 0}, TQuatf{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)});
            break;
        case 4:
            // Often drawn at once, so that a matrix built facing the camera
            // meets a commit that no longer faces it with nothing moved.
            obj->SetFlags(obj->GetFlags() ^ (next(3) ? kObjFaceCamera : kObjAlignAxial));
            if (next(2)) EXPECT_TRUE(obj->_Commit(mPass, target, 0));
            break;
        case 5:
            if (obj->GetNumVisuals() > 0 && obj != objects[5])
                EXPECT_TRUE(obj->RemoveVisual(0));
            else if (obj->GetNumVisuals() == 0)
                EXPECT_TRUE(obj->AddVisual(HStr("a"), Visual(mQuad)));
            break;
        case 6:
        case 7: EXPECT_TRUE(spatial->Update()); break;
        case 8:
            // Someone else reads the world transform: the node is clean again
            // without the object having seen the move.
            (void)obj->GetNode()->GetGlobal();
            break;
        case 9: {
            std::vector<const CScnObj*> range(objects.begin(), objects.end());
            EXPECT_TRUE(
                CScnObj::Commit(range.data(), range.data() + range.size(), mPass, target, CScnObj::TKeyDelegate()));
            break;
        }
        default: EXPECT_TRUE(obj->_Commit(mPass, target, 0)); break;
        }
        for (std::uint32_t i = start; i < queue.size(); ++i) {
            const GMat3x4<float>* m = queue[i].mPrimitive.mObject;
            if (!m) continue;
            const CScnObj* owner = nullptr;
            for (const CScnObj* o : objects)
                if (m == &o->GetTmpRenderMatrix()) owner = o;
            ASSERT_NE(owner, nullptr) << "step " << step;
            const GMat3x4<float> want = PlainRenderMatrix(*owner, *target);
            EXPECT_EQ(std::memcmp(m->m, want.m, sizeof(want.m)), 0)
                << "step " << step << ", object " << owner->GetName().c_str();
            ++checked;
        }
        if (queue.size() > 200) {
            End(target);
            target = Begin(mPass);
        }
    }
    End(target);
    EXPECT_GT(checked, 200u);
}

// The commit's counters reach the named statistics of whichever statistics
// manager runs: after a restart where other statistics took the first ids,
// and for the sorted and unsorted counters apart.
TEST_F(ObjectRender, CommitCountersFollowARestartedStatisticsManager)
{
    gfxScnObj obj = Object("{ .Type 'Object' .Visuals { .a " + Ref(mQuad) + " } }");
    ASSERT_TRUE(obj.IsOk());
    (void)obj.Get()->GetPasses();
    const CScnObj* objects[] = {obj.Get()};
    struct TKeys {
        unsigned Key(const CScnObj*) { return 5u; }
    } keys;
    for (unsigned restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        if (restart) {
            vyn::Stats_End();
            ASSERT_TRUE(vyn::Stats_Init());
            (void)vyn::Stats_AddGroup(HStr("Other"));
            ASSERT_NE(vyn::Stats_FindOrCreate<int>(HStr("Other"), HStr("First")), vyn::kStatInvalid);
        }
        gal::CRenderTargetBase* target = Begin(mPass);
        EXPECT_TRUE(CScnObj::Commit(objects, objects + 1, mPass, target, CScnObj::TKeyDelegate()));
        EXPECT_TRUE(CScnObj::Commit(objects, objects + 1, mPass, target, CScnObj::TKeyDelegate()));
        EXPECT_TRUE(CScnObj::Commit(objects, objects + 1, mPass, target, CScnObj::TKeyDelegate(&keys, &TKeys::Key)));
        End(target);
        const unsigned unsorted = vyn::Stats_FindOrCreate<int>(HStr("RenderService"), HStr("UnsortedRenderPrimitives"));
        const unsigned sorted = vyn::Stats_FindOrCreate<int>(HStr("RenderService"), HStr("SortedRenderPrimitives"));
        ASSERT_NE(unsorted, vyn::kStatInvalid);
        if (restart) {
            EXPECT_EQ(vyn::Stats_Get<int>(unsorted), 2);
            EXPECT_EQ(vyn::Stats_Get<int>(sorted), 1);
            EXPECT_EQ(vyn::Stats_Get<int>(vyn::Stats_FindOrCreate<int>(HStr("Other"), HStr("First"))), 0);
        }
    }
}

TEST_F(ObjectRender, RaysHitTheNearestTriangleInWorldSpace)
{
    CScnObj* obj = InScene("{ .Type 'Object' .Properties { .Position [ 0 0 -5 ] .Scale [ 2 2 2 ] } .Visuals { .a " +
                           Ref(mQuad) + " } }");
    ASSERT_NE(obj, nullptr);
    (void)Volume(obj);
    float dist = 100.f;
    // The quad (-1..1 in x and y, scaled to -2..2) faces +z: a ray from the
    // front along -z meets it 5 units away.
    EXPECT_TRUE(obj->TestNearestRayCollision({1.5f, 0, 0}, {0, 0, -1}, dist));
    EXPECT_NEAR(dist, 5.f, 1e-4f);
    float far = 100.f;
    EXPECT_FALSE(obj->TestNearestRayCollision({3, 0, 0}, {0, 0, -1}, far)); // beside it
    float nearer = 1.f;
    EXPECT_FALSE(obj->TestNearestRayCollision({0, 0, 0}, {0, 0, -1}, nearer)); // a nearer hit already known
    EXPECT_EQ(nearer, 1.f);
}

// A skinned strip (x -0.1..0.1, y 0..2 in its bind pose, facing +z) answers
// rays where its bones draw it: once the knee moves 1 right, its top leans
// over, and rays meet the face where it now is, not where it was bound, nor
// in the spheres round its bones. Bones named directly and through the
// subset's palette alike.
TEST_F(ObjectRender, RaysHitASkinnedFaceWhereItsBonesPutIt)
{
    for (const bool paletted : {false, true}) {
        SCOPED_TRACE(paletted ? "paletted" : "bones named directly");
        const std::string mesh = WriteDoc(paletted ? "pal.geo" : "direct.geo",
                                          qortest::SkinDoc({1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0}, paletted));
        const std::string visual = WriteDoc(paletted ? "pal.vis" : "direct.vis", VisualText(mesh));
        CScnObj* obj = InScene("{ .Type 'Object' .Properties { .Position [ 0 0 -5 ] } .Visuals { .body " + Ref(visual) +
                               " } .Childs { .hip { .Childs { .knee { .Properties { .Position [ 0 1 0 ] } } } } } }");
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(obj->IsSkinned());
        const struct {
            float x, y;
            bool hit;
        } bound[] = {{0, 1.8f, true}, {0.05f, 0.2f, true}, {0.9f, 1.8f, false}},
          leaning[] = {
              {0.9f, 1.8f, true},   // the top, where the knee took it
              {0.05f, 0.2f, true},  // the foot, where the hip keeps it
              {0, 1.8f, false},     // where the top was bound
              {-0.3f, 0.5f, false}, // inside the hip's sphere, beside the face
          };
        auto expect = [obj](const auto& rays, const char* pose) {
            for (const auto& r : rays) {
                float dist = 100.f;
                EXPECT_EQ(obj->TestNearestRayCollision({r.x, r.y, 0}, {0, 0, -1}, dist), r.hit)
                    << pose << " " << r.x << " " << r.y;
                EXPECT_NEAR(dist, r.hit ? 5.f : 100.f, 1e-4f) << pose << " " << r.x << " " << r.y;
            }
        };
        (void)Volume(obj);
        expect(bound, "bound");
        obj->GetNode()->FindChild(HStr("knee"))->SetLocal(GVec3<float>{1, 1, 0}, kIdentityQuat);
        (void)Volume(obj);
        expect(leaning, "leaning");
        mGroup.Reset();
        mScene.Reset();
    }
}

TEST_F(ObjectRender, AGroupPicksItsNearestVisibleObject)
{
    // Three quads one behind the other along -z, the nearest hidden, and a
    // nested group's quad in front of them all but off to the side.
    const std::string quad = " .Visuals { .a " + Ref(mQuad) + " } }";
    mScene = gfxWorld(mWorld).CreateScene(HStr("s"));
    mGroup = gfxScnGrp(
        mWorld->CreateGroup(HStr("g"),
                            Doc("{ .Scene { .Childs {"
                                " .near { .Type 'Object' .Properties { .Position [ 0 0 -2 ] .Flags 0x100 }" +
                                quad + " .mid { .Type 'Object' .Properties { .Position [ 0 0 -4 ] }" + quad +
                                " .far { .Type 'Object' .Properties { .Position [ 0 0 -6 ] }" + quad + " } } }"),
                            nullptr, false));
    ASSERT_TRUE(mScene.IsOk() && mGroup.IsOk());
    mScene.AddGroup(mGroup);
    ASSERT_TRUE(mScene.Get()->GetSpatialMgr()->Update());
    GVec3<float> unused{0, 0, 0};

    float distance = 0.f;
    gfxScnObj hit = mGroup.SelectObj({0.5f, 0, 0}, {0, 0, -1}, distance, unused);
    ASSERT_TRUE(hit.IsOk());
    EXPECT_EQ(hit.Get()->GetName(), HStr("mid")) << "the hidden nearer object is never picked";
    EXPECT_NEAR(distance, 4.f, 1e-4f);
    EXPECT_TRUE(mGroup.TestNearestRayCollision({0.5f, 0, 0}, {0, 0, -1}, distance, unused));
    EXPECT_NEAR(distance, 4.f, 1e-4f);

    EXPECT_FALSE(mGroup.SelectObj({5, 0, 0}, {0, 0, -1}, distance, unused).IsOk()) << "a ray beside them all";
    EXPECT_EQ(distance, 3.4028235e38f);
    EXPECT_FALSE(gfxScnGrp().TestNearestRayCollision({0, 0, 0}, {0, 0, -1}, distance, unused));
    EXPECT_EQ(distance, 3.4028235e38f) << "an empty handle still starts from the farthest distance";

    // Objects are found, released and added back by name and handle.
    gfxScnObj far = mGroup.FindObject(HStr("far"), false);
    ASSERT_TRUE(far.IsOk());
    const unsigned all = mGroup.GetPolyCount();
    EXPECT_GT(all, 0u);
    mGroup.ReleaseObject(far);
    EXPECT_FALSE(mGroup.FindObject(HStr("far"), false).IsOk());
    EXPECT_LT(mGroup.GetPolyCount(), all);
    EXPECT_TRUE(mGroup.AddObject(far));
    EXPECT_EQ(mGroup.GetPolyCount(), all);
}

// A visual draws in the views it is meant for: the scene's own, a mirror's
// reflected view, or both. Two objects: one of three draws, walked at every
// commit, and one of two, replayed from its kept draws after the first.
TEST_F(ObjectRender, EachViewDrawsOnlyTheVisualsMeantForIt)
{
    gfxScnObj walked = Object("{ .Type 'Object' .Visuals { .viewsboth " + Ref(mQuad) + " .viewsfine " + Ref(mWide) +
                              " .viewslight " + Ref(mQuad) + " } }");
    gfxScnObj kept =
        Object("{ .Type 'Object' .Visuals { .viewsfine2 " + Ref(mQuad) + " .viewslight2 " + Ref(mQuad) + " } }");
    ASSERT_TRUE(walked.IsOk() && kept.IsOk());
    EXPECT_TRUE(walked.SetVisualViews(HStr("viewsfine"), kViewScene));
    EXPECT_TRUE(walked.SetVisualViews(HStr("viewslight"), kViewMirror));
    EXPECT_TRUE(kept.SetVisualViews(HStr("viewsfine2"), kViewScene));
    EXPECT_TRUE(kept.SetVisualViews(HStr("viewslight2"), kViewMirror));
    // Refused, nothing changed: an absent id, a bit beyond the two views.
    EXPECT_FALSE(walked.SetVisualViews(HStr("viewsnone"), kViewScene));
    EXPECT_FALSE(walked.SetVisualViews(HStr("viewsboth"), 0x4));
    EXPECT_EQ(walked.Get()->GetVisualInfo(0).mViews, kViewBoth);

    gal::CRenderTargetBase* target = Begin(mPass);
    const auto& queue = target->GetBatcher()->GetQueue();
    const CScnObj* objects[] = {walked.Get(), kept.Get()};
    const struct {
        std::uint8_t mView;
        std::vector<std::string> mIds;
    } cases[] = {
        {kViewScene, {"viewsboth", "viewsfine", "viewsfine2"}},
        {kViewMirror, {"viewsboth", "viewslight", "viewslight2"}},
        {kViewScene, {"viewsboth", "viewsfine", "viewsfine2"}},
        {kViewMirror, {"viewsboth", "viewslight", "viewslight2"}},
    };
    for (const auto& c : cases) {
        const std::uint32_t first = queue.size();
        EXPECT_TRUE(CScnObj::Commit(objects, objects + 2, mPass, target, CScnObj::TKeyDelegate(), c.mView));
        std::vector<std::string> ids;
        for (std::uint32_t i = first; i < queue.size(); ++i) ids.emplace_back(queue[i].mPrimitive.mUserData);
        EXPECT_EQ(ids, c.mIds) << "view " << int(c.mView);
    }
    EXPECT_TRUE(kept.Get()->DrawsKept());
    // A visual meant for no view draws nowhere.
    EXPECT_TRUE(kept.SetVisualViews(HStr("viewsfine2"), 0));
    const std::uint32_t first = queue.size();
    EXPECT_TRUE(kept.Get()->_Commit(mPass, target, 0));
    EXPECT_EQ(queue.size(), first);
    End(target);
}

} // namespace object_render_test
} // namespace
